// Recovery from a GPU reset: a robust context found reset after a paint is made again.
#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

// A panel whose creation failed has no context to ask.
void TOpenGLLumoPanel::CheckForReset() {
  if (!FRC) return;
  const GLenum status = sys.glGetGraphicsResetStatus();
  if (status != GL_NO_ERROR) RecoverFromReset(status);
}

// The window and its pixel format stay; only the context is lost. The new one
// has the same request and partners, the font lists, and OnResize before
// OnInit as at creation (what the program set for the size went with the
// old context); the next paint draws with it.
// NOTE: the handlers' exceptions are dropped: the driver reports a reset once,
// and a recovery left half way would leave a dead context for good.
void TOpenGLLumoPanel::RecoverFromReset(GLenum Status) {
  try {
    if (FOnContextLost.Assigned()) FOnContextLost(this, Status);
  } catch (...) {
  }
  DeleteContext();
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
  try {
    Resize();
    THandlerRunning running;
    FireEvent(FOnInit);
  } catch (...) {
  }
  sys.InvalidateRect(FHandle, nullptr, FALSE);
}
