// The context kept across windows: the next window takes the same format and the same context.
#include <cstdio>
#include <cstring>
#include <utility>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

// A hidden window of a system class, given a pixel format, so that a context
// whose own window is gone can be current once more, for its release.
class FormatHolder {
 public:
  FormatHolder(int Format, const PIXELFORMATDESCRIPTOR& Description)
      : wnd_(sys.CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                 nullptr)) {
    if (wnd_) dc_ = sys.GetDC(wnd_);
    if (dc_) sys.SetPixelFormat(dc_, Format, &Description);
  }
  ~FormatHolder() {
    if (dc_) sys.ReleaseDC(wnd_, dc_);
    if (wnd_) sys.DestroyWindow(wnd_);
  }
  FormatHolder(const FormatHolder&) = delete;
  FormatHolder& operator=(const FormatHolder&) = delete;
  HDC DC() const { return dc_; }

 private:
  HWND wnd_;
  HDC dc_ = nullptr;
};

AnsiString Refusal(const char* What, int Format, const AnsiString& Why) {
  char text[96];
  std::snprintf(text, sizeof text, "%s pixel format %d", What, Format);
  return Why.empty() ? AnsiString(text) : text + (" (" + Why + ")");
}

}  // namespace

// Only a window that goes while the panel lives on keeps its context: the
// panel's own end releases it with its window.
bool TOpenGLLumoPanel::DetachContext() {
  if (!FKeepContext || !FRC || !FDC) return false;
  FKeptFormat = sys.GetPixelFormat(FDC);
  if (FKeptFormat == 0) return false;
  if (sys.wglGetCurrentContext() == FRC) sys.wglMakeCurrent(nullptr, nullptr);
  if (!sys.ReleaseDC(FHandle, FDC)) ReportSystemError("ReleaseDC Failed:");
  FDC = nullptr;
  return true;
}

// True when the new window took the kept context: same format, context
// current on it. Otherwise OnContextNotKept says why, the kept context is
// released, and the caller makes a new one.
bool TOpenGLLumoPanel::AdoptKeptContext() {
  if (!ContextKept()) return false;
  FDC = sys.GetDC(FHandle);
  const AnsiString refusal = KeptContextRefusal();
  if (refusal.empty()) {
    // A refused interval is reported; the context stays.
    if (FSwapIntervalAsked) ApplySwapInterval(FSwapInterval);
    else if (std::exchange(FSwapIntervalOwed, false)) ApplySwapInterval(1);
    return true;
  }
  if (FDC) sys.ReleaseDC(FHandle, FDC);
  FDC = nullptr;
  // The kept context is released whatever the handler did; a handler that
  // freed the panel released it with the panel.
  const THandlerScope watch(this);
  if (FOnContextNotKept.Assigned()) CallHandler([&] { FOnContextNotKept(this, refusal); });
  if (watch.Freed()) return false;
  ReleaseKeptContext();
  return false;
}

// Empty when the new window has the kept context's pixel format and the
// context is current on it. The format is checked before it is set: a window
// takes one format for its life, which the new context must then be able to get.
AnsiString TOpenGLLumoPanel::KeptContextRefusal() {
  const PIXELFORMATDESCRIPTOR request = PixelFormatRequest();
  if (std::memcmp(&request, &FChosenForDescriptor, sizeof request) != 0 ||
      !(FFormatRequest == FChosenForRequest) ||
      FMultiSample != FMultiSampleActive)
    return "the pixel format asked for has changed since the context was made";
  if (!(FContextRequest == FContextMadeFor))
    return "the context request has changed since the context was made";
  if (FShareWith != FContextSharedWith) return "ShareWith has changed since the context was made";
  PIXELFORMATDESCRIPTOR there = {};
  if (!sys.DescribePixelFormat(FDC, FKeptFormat, sizeof there, &there) ||
      std::memcmp(&there, &FPFD, sizeof there) != 0)
    return Refusal("the new window's device does not describe", FKeptFormat, "");
  // The system's refusals are failures in their own right, reported as such.
  if (sys.SetPixelFormat(FDC, FKeptFormat, &FPFD) != TRUE) {
    ReportSystemError("SetPixelFormat:");
    return Refusal("the new window refused", FKeptFormat, FLastError);
  }
  if (!sys.wglMakeCurrent(FDC, FRC)) {
    ReportSystemError("wglMakeCurrent:");
    return Refusal("the context cannot be made current on the new window of", FKeptFormat,
                   FLastError);
  }
  return AnsiString();
}

// The release event needs the context current, and a context is current only
// on a drawable of its format: a hidden window holds the format for the moment.
void TOpenGLLumoPanel::ReleaseKeptContext() {
  FormatHolder holder(FKeptFormat, FPFD);
  FDC = holder.DC();
  DeleteContextAndPalette();
  FDC = nullptr;
}

// The panel goes: a context still waiting for a window goes now, and one in
// a window goes with it.
void TOpenGLLumoPanel::EndKeptContext() {
  FKeepContext = false;
  if (ContextKept()) ReleaseKeptContext();
}
