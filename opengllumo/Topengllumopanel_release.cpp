// The release event: the program frees its objects in the panel's context before it goes.
// A new window is not made from inside the making of one or a release.
#include "Topengllumopanel.h"
#include "Topengllumopanel_survives.h"
#include "platform/PlatformOps.h"

using platform::sys;

// The font lists and the program's objects are deleted in the panel's own
// context. When it cannot be made current, the lists are not deleted in
// whatever context is (another panel's names): deleting the context frees
// them; the event still comes, with no context current and HasContext()
// false, so that what the program counts still balances and a handler that
// asks does not call a loaded function with nothing current.
// An exception or fault in the handler goes to the application: the context
// must still go.
// A handler that frees the panel (or its form) ends the release there: the
// panel's destructor deletes the context, with no second event.
void TOpenGLLumoPanel::ReleaseInOwnContext() {
  if (FReleasing) return;
  const bool releasing = FOnContextRelease.Assigned();
  if (!releasing && !FFont3D && !FFont2D) return;
  const bool current = MakeCurrent();
  if (!current) {
    ForgetFontLists();
    if (releasing) sys.wglMakeCurrent(nullptr, nullptr);
  }
  if (!releasing) return;
  const HGLRC context = FRC;
  if (!current) FRC = nullptr;
  FReleasing = true;
  {
    // Another panel's members called from the handler leave this context current.
    THandlerRunning running;
    if (!Survives(this, [&] { CallHandler([&] { FOnContextRelease(this); }); })) return;
  }
  FReleasing = false;
  FRC = context;
  // The handler may have made another panel current: the lists go in this
  // context, or are left to its deletion, never deleted in another's.
  if (current && !MakeCurrent()) ForgetFontLists();
}

void TOpenGLLumoPanel::RecreateWnd() {
  if (CreatingWindow()) return ReportFixedError("RecreateWnd: refused while the panel's window is being made");
  if (FReleasing) return ReportFixedError("RecreateWnd: refused while the panel's context is being released");
  inherited::RecreateWnd();
}
