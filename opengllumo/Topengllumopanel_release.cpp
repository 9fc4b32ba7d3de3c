// The release event: the program frees its objects in the panel's context before it goes.
#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

// The font lists and the program's objects are deleted in the panel's own
// context. When it cannot be made current, the lists are not deleted in
// whatever context is (another panel's names): deleting the context frees
// them; the event still comes, with no context current, so that what the
// program counts still balances.
// An exception or fault in the handler goes to the application: the context
// must still go.
void TOpenGLLumoPanel::ReleaseInOwnContext() {
  const bool releasing = FOnContextRelease.Assigned();
  if (!releasing && !FFont3D && !FFont2D) return;
  if (!MakeCurrent()) {
    ForgetFontLists();
    if (releasing) sys.wglMakeCurrent(nullptr, nullptr);
  }
  if (!releasing) return;
  // Another panel's members called from the handler leave this context current.
  THandlerRunning running;
  CallHandler([&] { FOnContextRelease(this); });
}
