// A panel that keeps its context while it is docked on another form and
// back, and rebuilds it after a GPU reset. Started with no arguments it runs
// until its window is closed; with --check it moves the panel, changes its
// style, has the driver report a reset, and checks the picture and the
// program's texture after each step.
#include <cstdio>
#include <cstring>
#include <memory>

#include "DockingForm.h"
#include "SimulatedReset.h"

namespace {

const GLenum kGuiltyContextReset = 0x8253;

struct Expected {
  int inits, releases, losses;
};

// Paints the view and compares what the program saw with what each step
// should leave; the step's name otherwise.
bool Paints(TDockingForm* form, const char* step, Expected e) {
  form->LastPixel = CLR_INVALID;
  form->View->Repaint();
  Application->ProcessMessages();
  const bool ok = form->LastPixel == kTextureColour && form->Inits == e.inits &&
                  form->Releases == e.releases && form->Losses == e.losses &&
                  form->View->LastError().empty();
  const COLORREF p = form->LastPixel;
  std::printf("%s: OnInit %d, released %d, lost %d, pixel %d,%d,%d: %s\n", step, form->Inits,
              form->Releases, form->Losses, GetRValue(p), GetGValue(p), GetBValue(p),
              ok ? "ok" : "FAILED");
  if (!form->View->LastError().empty()) std::printf("  %s\n", form->View->LastError().c_str());
  return ok;
}

int Check() {
  TSimulatedRobustDriver driver;
  auto* form = new TDockingForm(nullptr, true);
  auto* dock = new TForm(nullptr);
  dock->SetCaption("Dock");
  dock->SetClientSize(200, 120);
  form->Show();
  dock->Show();
  struct Step {
    const char* name;
    void (*act)(TDockingForm*, TForm*);
    Expected expected;
  };
  const Step steps[] = {
      {"shown", [](TDockingForm*, TForm*) {}, {1, 0, 0}},
      {"docked on a second form", [](TDockingForm* f, TForm* d) { f->View->SetParent(d); }, {1, 0, 0}},
      {"back on its form", [](TDockingForm* f, TForm*) { f->View->SetParent(f); }, {1, 0, 0}},
      {"border and tool-window style",
       [](TDockingForm* f, TForm*) {
         f->View->SetBorder(true);
         f->View->SetToolWindow(true);
       },
       {1, 0, 0}},
      {"window made again", [](TDockingForm* f, TForm*) { f->View->RecreateWnd(); }, {1, 0, 0}},
      {"driver reports a reset",
       [](TDockingForm* f, TForm*) {
         TSimulatedRobustDriver::ReportReset(kGuiltyContextReset);
         f->View->Repaint();  // the paint that finds the reset
       },
       {2, 1, 1}},
  };
  const char* failed = nullptr;
  for (const Step& step : steps) {
    step.act(form, dock);
    Application->ProcessMessages();
    if (!Paints(form, step.name, step.expected) && !failed) failed = step.name;
  }
  // The panel goes: its last context is released too, and every texture an
  // OnInit made was freed by a release.
  delete form->View;
  std::printf("panel deleted: OnInit %d, released %d, textures held %d, all alive when freed: %s\n",
              form->Inits, form->Releases, form->TexturesHeld, form->FreedLiveTextures ? "yes" : "no");
  const bool balanced =
      form->Releases == form->Inits && form->TexturesHeld == 0 && form->FreedLiveTextures;
  if (!balanced && !failed) failed = "panel deleted";
  delete dock;
  delete form;
  if (failed) {
    std::printf("docking check: FAILED at %s\n", failed);
    return 1;
  }
  std::printf("docking check: ok\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && !std::strcmp(argv[1], "--check")) {
    const int status = Check();
    std::fflush(stdout);
    return status;
  }
  // A driver without robustness refuses a robust request, so only the check,
  // which offers it through the table, asks for one.
  auto* form = new TDockingForm(Application, false);
  Application->SetMainForm(form);
  Application->Run();
  return 0;
}
