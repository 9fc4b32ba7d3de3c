// The swap interval: asked for before or after creation, applied to the live
// context, read back from the driver.
#include <string>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

bool TOpenGLLumoPanel::SetSwapInterval(int Value) {
  // A context waiting for a window gets the value with its next window.
  if (FRC && !ContextKept()) {
    TCallersContext caller(*this, "wglMakeCurrent:");
    if (!caller.Restored(ApplySwapInterval(Value))) return false;
  }
  FSwapInterval = Value;
  FSwapIntervalAsked = true;
  return true;
}

// Without the extension the driver's value is unknown: what was asked stands
// in for it rather than the table's 0, which would say "never syncs".
int TOpenGLLumoPanel::SwapInterval() {
  if (!FRC || ContextKept()) return FSwapInterval;
  TCallersContext caller(*this, "wglMakeCurrent:");
  if (!MakeCurrent()) return caller.Restored(FSwapInterval);
  sys.SetLastError(0);
  const int interval = sys.wglGetSwapIntervalEXT();
  if (interval == 0 && sys.GetLastError() == ERROR_PROC_NOT_FOUND) return caller.Restored(FSwapInterval);
  return caller.Restored(interval);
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
