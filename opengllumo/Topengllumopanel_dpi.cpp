// The window's DPI: the font lists are built at it, so text keeps its size in
// points when the window moves to a monitor of another DPI.
#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {
const int kDefaultDpi = 96;
}

int TOpenGLLumoPanel::Dpi() const {
  if (!HandleAllocated()) return kDefaultDpi;
  const int dpi = static_cast<int>(sys.WindowDpi(FHandle));
  return dpi > 0 ? dpi : kDefaultDpi;
}

// The DPI the font lists are built at: read once per window, when first needed.
int TOpenGLLumoPanel::FontDpi() {
  if (!FWindowDpi) FWindowDpi = Dpi();
  return FWindowDpi;
}

// Sent to a top-level window; the new DPI is in the low word.
void TOpenGLLumoPanel::WMDpiChanged(TMessage& Message) {
  RebuildFontsAt(LOWORD(Message.WParam));
  Message.Result = 0;
}

// Sent by the system to child windows of a per-monitor (v2) program after
// their top-level window's DPI changed.
void TOpenGLLumoPanel::WMDpiChangedAfterParent(TMessage& Message) {
  RebuildFontsAt(Dpi());
  inherited::Dispatch(&Message);
}

// The same DPI told twice (by the system and by a form passing it on) is one
// change. Lists that cannot be rebuilt, for want of their context, stay at
// the DPI they were built at, and the change is not taken.
void TOpenGLLumoPanel::RebuildFontsAt(int NewDpi) {
  const int oldDpi = FWindowDpi;
  if (NewDpi <= 0 || NewDpi == oldDpi) return;
  if (!MakeOwnContextCurrent()) return;
  FWindowDpi = NewDpi;
  if (FRC && FFont3D) RebuildFont3D();
  if (FRC && FFont2D) RebuildFont2D();
  if (!FOnDpiChanged.Assigned()) return;
  THandlerRunning running;
  CallHandler([&] { FOnDpiChanged(this, oldDpi, NewDpi); });
}
