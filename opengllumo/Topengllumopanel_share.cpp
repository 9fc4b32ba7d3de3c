// Sharing objects (display lists, textures, buffers) with other panels. The
// link is kept in both panels and through the framework's free notification,
// so either panel may be destroyed first without leaving a dangling pointer.
#include <algorithm>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

void Forget(std::vector<TOpenGLLumoPanel*>& Panels, const TComponent* Panel) {
  Panels.erase(std::remove(Panels.begin(), Panels.end(), Panel), Panels.end());
}

}  // namespace

void TOpenGLLumoPanel::SetShareWith(TOpenGLLumoPanel* Value) {
  if (Value == FShareWith) return;
  if (FShareWith) {
    Forget(FShareWith->FSharedBy, this);
    // A panel that names this one in turn still needs the link.
    if (FShareWith->FShareWith != this) RemoveFreeNotification(FShareWith);
  }
  FShareWith = Value;
  if (!Value || Value == this) return;
  Value->FSharedBy.push_back(this);
  FreeNotification(Value);
}

void TOpenGLLumoPanel::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FShareWith) FShareWith = nullptr;
  if (AComponent == FContextSharedWith) FContextSharedWith = nullptr;
  Forget(FSharedBy, AComponent);
}

// Sharing is transitive: every panel reached through ShareWith, in either
// direction, is in one group, so whichever window is made first, the later
// ones find a context to share with.
TOpenGLLumoPanel* TOpenGLLumoPanel::SharePartner() {
  std::vector<TOpenGLLumoPanel*> group{this};
  for (size_t i = 0; i < group.size(); ++i) {
    TOpenGLLumoPanel* panel = group[i];
    if (panel != this && panel->FRC) return panel;
    auto reach = [&group](TOpenGLLumoPanel* p) {
      if (p && std::find(group.begin(), group.end(), p) == group.end()) group.push_back(p);
    };
    reach(panel->FShareWith);
    for (TOpenGLLumoPanel* p : panel->FSharedBy) reach(p);
  }
  return nullptr;
}

// wglShareLists needs a context that has never been current and holds no
// objects, which a context just made is.
bool TOpenGLLumoPanel::ShareLists(TOpenGLLumoPanel* Partner, HGLRC Context) {
  if (sys.wglShareLists(Partner->FRC, Context)) return true;
  ReportSystemError(("wglShareLists: " + DescribeRequest(Partner) + " refused: ").c_str());
  sys.wglDeleteContext(Context);
  return false;
}
