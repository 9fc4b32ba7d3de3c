// Frames at any size, off screen: OnResize at that size and OnPaint drawn
// into an off-screen target, then OnResize at the window's size again.
#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

const GLenum kMaxRenderbufferSize = 0x84E8, kMaxViewportDims = 0x0D3A, kViewport = 0x0BA2;
const GLenum kDrawFramebuffer = 0x8CA9, kReadFramebuffer = 0x8CA8, kRenderbuffer = 0x8D41;
const GLenum kDrawFramebufferBinding = 0x8CA6, kReadFramebufferBinding = 0x8CAA;
const GLenum kRenderbufferBinding = 0x8CA7;


// The viewport and the framebuffer and renderbuffer bindings the
// application had, put back after the frame.
struct BindingsKept {
  explicit BindingsKept(bool Framebuffers) : framebuffers(Framebuffers) {
    sys.glGetIntegerv(kViewport, viewport);
    if (!framebuffers) return;
    sys.glGetIntegerv(kDrawFramebufferBinding, &draw);
    sys.glGetIntegerv(kReadFramebufferBinding, &read);
    sys.glGetIntegerv(kRenderbufferBinding, &renderbuffer);
  }
  void Restore() const {
    sys.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (!framebuffers) return;
    sys.glBindFramebuffer(kDrawFramebuffer, draw);
    sys.glBindFramebuffer(kReadFramebuffer, read);
    sys.glBindRenderbuffer(kRenderbuffer, renderbuffer);
  }
  bool framebuffers;
  GLint viewport[4] = {};
  GLint draw = 0, read = 0, renderbuffer = 0;
};

}  // namespace

bool TOpenGLLumoPanel::CaptureFrame(OpenGLLumoFrame& Frame, int Width, int Height) {
  const AnsiString refusal = OffscreenRefusal("CaptureFrame", Width, Height);
  if (!refusal.empty()) {
    ReportFixedError(refusal.c_str());
    return false;
  }
  OpenGLLumoFrame frame;
  if (!RenderOffscreen("CaptureFrame", Width, Height, frame)) return false;
  Frame = std::move(frame);
  return true;
}

AnsiString TOpenGLLumoPanel::OffscreenRefusal(const char* Member, int Width, int Height) {
  const AnsiString prefix = AnsiString(Member) + ": ";
  if (ComponentState().Contains(csDesigning)) return prefix + "nothing is painted at design time";
  if (!FRC) return prefix + "the panel has no OpenGL context";
  if (ContextKept()) return prefix + "the panel has no window";
  if (!FOnPaint.Assigned()) return prefix + "OnPaint is not assigned, nothing draws a frame";
  if (FPainting || FOffscreenWidth)
    return prefix + "called during a paint; capture after OnPaint returns";
  if (FContextLosing) return prefix + "the context was reset; capture after OnContextLost returns";
  if (Width < 1 || Height < 1)
    return prefix + std::to_string(Width) + "x" + std::to_string(Height) +
           " is no frame size; both sides must be at least 1 pixel";
  return AnsiString();
}

// Beyond these the driver refuses the viewport or the storage outright.
bool TOpenGLLumoPanel::WithinDriverLimits(const char* Member, int Width, int Height) {
  GLint viewport[2] = {}, renderbuffer = 0;
  sys.glGetIntegerv(kMaxViewportDims, viewport);
  AnsiString limit = "GL_MAX_VIEWPORT_DIMS";
  GLint side = std::min(viewport[0], viewport[1]);
  if (Obtained().MajorVersion >= 3) {
    sys.glGetIntegerv(kMaxRenderbufferSize, &renderbuffer);
    if (renderbuffer < side) side = renderbuffer, limit = "GL_MAX_RENDERBUFFER_SIZE";
  }
  if (Width <= side && Height <= side) return true;
  ReportFixedError((AnsiString(Member) + ": " + std::to_string(Width) + "x" + std::to_string(Height) +
                    " is beyond the driver's limit of " + std::to_string(side) + " pixels a side (" +
                    limit + ")")
                       .c_str());
  return false;
}

// A handler's exception ends the frame as a failed read does (the
// application's bindings and the window's OnResize again), then goes on to
// the caller. A window destroyed during the frame ends it at once; a panel
// freed by a handler ends it with nothing of the panel touched.
bool TOpenGLLumoPanel::RenderOffscreen(const char* Member, int Width, int Height,
                                       OpenGLLumoFrame& Frame) {
  // Ends last, so that it sees a panel freed by any handler below.
  const THandlerScope watch(this);
  // The calling thread's current contexts are put back whatever happens.
  TCallersContext caller(*this, "wglMakeCurrent:");
  if (!MakeCurrent() || !WithinDriverLimits(Member, Width, Height)) return caller.Restored(false);
  for (int i = 0; i < 64 && sys.glGetError() != GL_NO_ERROR; ++i) {
  }
  const BindingsKept bindings(Obtained().MajorVersion >= 3);
  bool made, ended = false;
  std::exception_ptr thrown;
  {
    OffscreenTarget target(*this, Width, Height);
    made = target.Make(Member);
    if (made) {
      try {
        DrawOffscreen(Member, target, Frame, watch);
      } catch (...) {
        thrown = std::current_exception();
      }
      ended = target.Ended();
    }
  }
  if (watch.Freed()) caller.Unreport();
  if (ended || watch.Freed()) {
    if (thrown) std::rethrow_exception(thrown);
    return caller.Restored(false);
  }
  // The refusal is reported; a handler's exception still goes on to the caller.
  if (!MakeCurrent()) {
    if (thrown) std::rethrow_exception(thrown);
    return caller.Restored(false);
  }
  bindings.Restore();
  // A panel that only draws off screen sees its resets here.
  // OnPaint's exception still goes on to the caller, after the report.
  if (FContextRequest.Robust && CheckForReset()) {
    if (watch.Freed()) caller.Unreport();
    caller.Restore();
    if (!watch.Freed()) ReportLostFrame(Member);
    if (thrown) std::rethrow_exception(thrown);
    return false;
  }
  // The next paint draws the window at its own size again.
  if (made) {
    THandlerRunning running;
    FireEvent(FOnResize);
  }
  if (thrown) std::rethrow_exception(thrown);
  if (watch.Freed()) {
    caller.Unreport();
    return caller.Restored(false);
  }
  return caller.Restored(Frame.Width != 0);
}

// OnResize and OnPaint see the frame's size in DrawableWidth and
// DrawableHeight; no palette, no swap and no Fps: the window is not painted.
void TOpenGLLumoPanel::DrawOffscreen(const char* Member, OffscreenTarget& Target, OpenGLLumoFrame& Frame,
                                     const THandlerScope& Watch) {
  struct Drawing {
    TOpenGLLumoPanel& panel;
    const THandlerScope& watch;
    ~Drawing() {
      if (watch.Freed()) return;
      panel.FOffscreenWidth = panel.FOffscreenHeight = 0;
      panel.FDrawFramebuffer = 0;
      panel.FOffscreenTarget = nullptr;
      panel.FPainting = false;
    }
  } drawing{*this, Watch};
  // Another panel's members called from these handlers leave this context current.
  THandlerRunning running;
  FOffscreenWidth = Target.Width();
  FOffscreenHeight = Target.Height();
  FDrawFramebuffer = Target.Framebuffer();
  FOffscreenTarget = &Target;
  const std::string windowGone = std::string(Member) + ": the panel's window was destroyed during the frame";
  sys.glViewport(0, 0, FOffscreenWidth, FOffscreenHeight);
  FireEvent(FOnResize);
  if (Watch.Freed()) return;
  if (Target.Ended()) return ReportFixedError(windowGone.c_str());
  FPainting = true;
  FOnPaint(this);
  if (Watch.Freed()) return;
  FPainting = false;
  if (Target.Ended()) return ReportFixedError(windowGone.c_str());
  if (const GLenum buffer = Target.ReadyToRead(Member)) ReadPixelsInto(Member, buffer, Frame);
}
