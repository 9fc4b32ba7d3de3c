// Debug output: a debug context's messages reach OnDebugMessage inside the
// GL call that raised them.
#include <cstring>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

const GLenum kDebugOutput = 0x92E0, kDebugOutputSynchronous = 0x8242;

typedef void(APIENTRY* DebugProc)(GLenum, GLenum, GLuint, GLenum, GLsizei, const char*, const void*);
typedef void(APIENTRY* DebugMessageCallback)(DebugProc, const void*);

// NOTE: the driver's frames lie between this and the GL call, and an
// exception cannot cross them, so one thrown by the handler (or a fault in
// it) goes to the application from here.
void APIENTRY Deliver(GLenum Source, GLenum Type, GLuint Id, GLenum Severity, GLsizei Length,
                      const char* Message, const void* Panel) {
  auto* panel = static_cast<TOpenGLLumoPanel*>(const_cast<void*>(Panel));
  if (!panel->OnDebugMessage().Assigned()) return;
  CallHandler([&] {
    AnsiString text(Message, Length >= 0 ? static_cast<size_t>(Length) : std::strlen(Message));
    panel->DeliverDebugMessage(Source, Type, Id, Severity, text);
  });
}

}  // namespace

// A debug context without a way to deliver its messages would give less than
// was asked, so that ends the creation, with the context taken down again.
bool TOpenGLLumoPanel::StartDebugOutput() {
  if (!FContextRequest.Debug) return true;
  auto install = reinterpret_cast<DebugMessageCallback>(
      reinterpret_cast<void*>(sys.wglGetProcAddress("glDebugMessageCallback")));
  if (!install) {
    ReportFixedError(("glDebugMessageCallback: not offered by the driver, needed for " +
                      DescribeRequest(nullptr)).c_str());
    DestroyRenderingContext();
    return false;
  }
  sys.glEnable(kDebugOutput);
  sys.glEnable(kDebugOutputSynchronous);
  install(&Deliver, this);
  return true;
}

// Another panel's members called from the handler leave this context current.
void TOpenGLLumoPanel::DeliverDebugMessage(GLenum Source, GLenum Type, GLuint Id, GLenum Severity,
                                           const AnsiString& Text) {
  if (!FOnDebugMessage.Assigned()) return;
  THandlerRunning running;
  FOnDebugMessage(this, Source, Type, Id, Severity, Text);
}
