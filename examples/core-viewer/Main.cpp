// A 4.5 core debug panel drawing a lit, textured cube. Started with no
// arguments it runs until its window is closed, the cube turning; with
// --check it draws the cube at rest and checks its own picture.
#include <cstdio>
#include <cstring>

#include "ViewerForm.h"

namespace {

int Check(TViewerForm* form) {
  form->HoldTurn(0);
  form->Show();
  Application->ProcessMessages();
  const std::vector<std::string> faults = form->Check();
  for (const std::string& fault : faults) std::printf("  %s\n", fault.c_str());
  std::printf("core viewer check: %s\n", faults.empty() ? "ok" : "FAILED");
  std::fflush(stdout);
  return faults.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  TApplication application(nullptr);
  TViewerForm* form = nullptr;
  Application->CreateForm(form);
  if (argc > 1 && !std::strcmp(argv[1], "--check")) return Check(form);
  Application->OnIdle = Bind<&TViewerForm::ApplicationIdle>(form);
  Application->Run();
  return 0;
}
