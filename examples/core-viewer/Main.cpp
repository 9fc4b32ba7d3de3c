// A 4.5 core debug panel drawing a lit, textured cube. Started with no
// arguments it runs until its window is closed, the cube turning; with
// --check [PICTURE.png] it draws the cube at rest, checks its own picture
// and, given a file name, keeps that picture.
#include <cstdio>
#include <cstring>

#include "ViewerForm.h"

namespace {

int Check(TViewerForm* form, const char* picture) {
  form->HoldTurn(0);
  form->Show();
  Application->ProcessMessages();
  std::vector<std::string> faults = form->Check();
  if (picture && !form->View->SaveFrameToPng(picture)) faults.push_back(form->View->LastError());
  for (const std::string& fault : faults) std::printf("  %s\n", fault.c_str());
  std::printf("core viewer check: %s\n", faults.empty() ? "ok" : "FAILED");
  std::fflush(stdout);
  return faults.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  TViewerForm* form = nullptr;
  Application->CreateForm(form);
  if (argc > 1 && !std::strcmp(argv[1], "--check")) return Check(form, argc > 2 ? argv[2] : nullptr);
  Application->OnIdle = Bind<&TViewerForm::ApplicationIdle>(form);
  Application->Run();
  return 0;
}
