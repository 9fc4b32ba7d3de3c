// Two OpenGL panels on a form read from a form file. Started with no
// arguments it runs until its window is closed; with --check it resizes the
// form and the panels, paints after each step and checks every picture and
// where the panels are.
#include <cstdio>
#include <cstring>
#include <string>

#include "MainForm.h"

namespace {

void PaintBoth(TMainForm* form) {
  Application->ProcessMessages();
  for (TOpenGLLumoPanel* view : {form->LeftView, form->RightView}) {
    view->Repaint();
    Application->ProcessMessages();
  }
}

// Wine resizes a window's GL drawable asynchronously, so on a busy machine
// the first frame after a resize may still be drawn at the old size; a wrong
// viewport shows in every frame, so a few paints tell the two apart.
std::vector<std::string> PaintAndCheck(TMainForm* form) {
  std::vector<std::string> faults;
  for (int paint = 0; paint < 5; ++paint) {
    if (paint) Sleep(100);
    PaintBoth(form);
    form->CheckLayout();
    faults = form->TakeFaults();
    if (faults.empty()) break;
  }
  return faults;
}

// The form forwards palette messages to its panels, which leave no context
// current: the next OnResize must still set its own panel's viewport.
void PaletteMessage(TMainForm* form) { SendMessageA(form->Handle(), WM_QUERYNEWPALETTE, 0, 0); }

// The program carries the kit's manifest declaring per-monitor DPI awareness
// (Wine treats every program as aware, so only the resource can be checked).
bool CarriesDpiManifest() {
  try {
    return TResourceStream(nullptr, 1, RT_MANIFEST).DataString().find("PerMonitorV2") != std::string::npos;
  } catch (const EResNotFound&) {
    return false;
  }
}

int Check(TMainForm* form) {
  form->SetChecking(true);
  form->Show();
  struct Step {
    const char* what;
    void (*act)(TMainForm*);
  };
  const Step steps[] = {
      {"shown", [](TMainForm*) {}},
      {"form 360x200", [](TMainForm* f) { f->SetClientSize(360, 200); }},
      {"left panel 220 wide", [](TMainForm* f) { f->LeftView->SetWidth(220); }},
      {"palette message, form 300x260",
       [](TMainForm* f) {
         PaletteMessage(f);
         f->SetClientSize(300, 260);
       }},
      {"palette message, left panel 100 wide",
       [](TMainForm* f) {
         PaletteMessage(f);
         f->LeftView->SetWidth(100);
       }},
  };
  int failures = 0;
  for (const Step& step : steps) {
    step.act(form);
    std::vector<std::string> faults = PaintAndCheck(form);
    std::printf("%s: LeftView %dx%d, RightView %dx%d: %s\n", step.what, form->LeftView->Width(),
                form->LeftView->Height(), form->RightView->Width(), form->RightView->Height(),
                faults.empty() ? "ok" : "FAILED");
    for (const std::string& f : faults) std::printf("  %s\n", f.c_str());
    failures += !faults.empty();
  }
  const bool manifest = CarriesDpiManifest();
  std::printf("per-monitor DPI manifest: %s\n", manifest ? "carried" : "MISSING");
  failures += !manifest;
  for (TOpenGLLumoPanel* view : {form->LeftView, form->RightView})
    if (!view->LastError().empty()) {
      std::printf("%s: %s\n", view->Name().c_str(), view->LastError().c_str());
      ++failures;
    }
  std::printf("two panels check: %s\n", failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  TMainForm* form = nullptr;
  Application->CreateForm(form);
  if (argc > 1 && !std::strcmp(argv[1], "--check")) {
    const int status = Check(form);
    std::fflush(stdout);
    return status;
  }
  Application->Run();
  return 0;
}
