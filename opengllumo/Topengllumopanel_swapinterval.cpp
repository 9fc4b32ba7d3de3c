// The swap interval: asked for before or after creation, applied to the live
// context, read back from the driver.
#include <string>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

bool TOpenGLLumoPanel::SetSwapInterval(int Value) {
  // A context waiting for a window gets the value with its next window.
  if (FRC && !ContextKept() && !ApplySwapInterval(Value)) return false;
  FSwapInterval = Value;
  FSwapIntervalAsked = true;
  return true;
}

int TOpenGLLumoPanel::SwapInterval() {
  if (!FRC || ContextKept() || !MakeCurrent()) return FSwapInterval;
  return sys.wglGetSwapIntervalEXT();
}

// The text names the value asked for: a driver may refuse one without giving
// the system a reason.
bool TOpenGLLumoPanel::ApplySwapInterval(int Value) {
  if (!MakeCurrent()) return false;
  const std::string prefix = "SwapInterval " + std::to_string(Value) + ": wglSwapIntervalEXT: ";
  if (sys.wglSwapIntervalEXT(Value)) return true;
  ReportSystemError(prefix.c_str());
  return false;
}

// A new context that cannot have the interval asked for is not kept.
bool TOpenGLLumoPanel::ApplyAskedSwapInterval() {
  if (!FSwapIntervalAsked || ApplySwapInterval(FSwapInterval)) return true;
  DestroyRenderingContext();
  return false;
}
