// Recovery from a GPU reset: a robust context found reset after a paint is made again.
#include "Topengllumopanel.h"
#include "Topengllumopanel_survives.h"
#include "Topengllumopanel_frameclock.h"
#include "platform/PlatformOps.h"

using platform::sys;

// A panel whose creation failed has no context to ask.
bool TOpenGLLumoPanel::CheckForReset() {
  if (!FRC) return false;
  const GLenum status = sys.glGetGraphicsResetStatus();
  if (status == GL_NO_ERROR) return false;
  RecoverFromReset(status);
  return true;
}

// A frame drawn by a context that was lost meanwhile holds nothing to trust.
bool TOpenGLLumoPanel::ReportLostFrame(const char* Member) {
  ReportFixedError((AnsiString(Member) + ": the context was reset while the frame was drawn" +
                    (FRC ? "; a new one took its place" : ""))
                       .c_str());
  return false;
}

// The window and its pixel format stay; only the context is lost. The new one
// has the same request and partners, the font lists, and OnResize before
// OnInit as at creation (what the program set for the size went with the
// old context); the next paint draws with it.
// NOTE: the handlers' exceptions go to the application and the recovery goes
// on: the driver reports a reset once, and a recovery left half way would
// leave a dead context for good.
void TOpenGLLumoPanel::RecoverFromReset(GLenum Status) {
  ++FResets;
  const HGLRC lost = FRC;
  // A program that gives the panel up may free it in any handler here; the
  // caller asks the watch it keeps.
  if (FOnContextLost.Assigned()) {
    THandlerRunning running;
    FContextLosing = true;
    if (!Survives(this, [&] { CallHandler([&] { FOnContextLost(this, Status); }); })) return;
    FContextLosing = false;
  }
  // A handler that moved the panel let the lost context go with the old
  // window, or made a new one with the new window: nothing is left to
  // recover. One kept for a window to come is the lost one: it goes, and the
  // next window makes a context of its own.
  if (FRC != lost) return;
  if (ContextKept()) return ReleaseKeptContext();
  if (!Survives(this, [&] { DeleteContext(); })) return;
  if (FFrameClock) FFrameClock->PanelContextChanged(this);
  FObtained = OpenGLLumoObtained();
  FObtainedRead = false;
  FRC = NewRenderingContext();
  if (!FRC || !MakeCurrent() || !ObtainedMeetsRequest() || !StartDebugOutput() ||
      !ApplyAskedSwapInterval()) {
    // As a failed creation: no context that never saw OnInit is kept.
    DeleteContext();
    ReportFixedError("Open GL Context Create Failed");
    return;
  }
  BuildFontLists();
  if (!Survives(this, [&] { Resize(); })) return;
  THandlerRunning running;
  if (!Survives(this, [&] { FireEvent(FOnInit); })) return;
  sys.InvalidateRect(FHandle, nullptr, FALSE);
}
