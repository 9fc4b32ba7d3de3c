// What the context's lifetime costs: a re-parent that keeps the context
// against one that makes it again, and the reset check a robust context
// makes after each paint.
#include <vector>

#include "Clock.h"
#include "Growth.h"
#include "Report.h"
#include "Stats.h"
#include "opengllumo/Topengllumopanel.h"
#include "support/Pump.h"
#include "vcl/Forms.h"

namespace {

// A multisampled panel with both fonts, moved between two forms.
TOpenGLLumoPanel* NewMovingPanel(TForm& home, bool keep) {
  auto* panel = new TOpenGLLumoPanel(&home);
  panel->SetBounds(8, 8, 256, 256);
  panel->SetMultiSample(true);
  panel->SetFont3D_Enabled(true);
  panel->SetFont2D_Enabled(true);
  panel->SetKeepContext(keep);
  panel->SetParent(&home);
  return panel;
}

double Move(TOpenGLLumoPanel* panel, TForm& to) {
  const double start = Now();
  panel->SetParent(&to);
  const double seconds = Now() - start;
  PumpMessages();
  return seconds;
}

// Gives the bench the check the paint makes.
class TCheckingPanel : public TOpenGLLumoPanel {
 public:
  using TOpenGLLumoPanel::TOpenGLLumoPanel;
  using TOpenGLLumoPanel::CheckForReset;
};

}  // namespace

void ReParentKeptAgainstRecreated(int rounds, int moves, Report& report) {
  TForm a(nullptr), b(nullptr);
  a.SetClientSize(272, 272);
  b.SetClientSize(272, 272);
  a.Show();
  b.Show();
  TOpenGLLumoPanel* kept = NewMovingPanel(a, true);
  TOpenGLLumoPanel* recreated = NewMovingPanel(a, false);
  std::vector<double> ratios, keptMs, recreatedMs;
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> k, f;
    for (int i = 0; i < moves; ++i) {
      TForm& to = i % 2 == 0 ? b : a;
      // Whichever goes first after the other pays for the switch: A B, B A, ...
      if ((r + i) % 2 == 0) {
        k.push_back(Move(kept, to));
        f.push_back(Move(recreated, to));
      } else {
        f.push_back(Move(recreated, to));
        k.push_back(Move(kept, to));
      }
    }
    ratios.push_back(Median(k) / Median(f));
    keptMs.push_back(Median(k) * 1e3);
    recreatedMs.push_back(Median(f) * 1e3);
  }
  delete kept;
  delete recreated;
  const double ratio = Median(ratios);
  report.Add("re-parent, context kept/re-created", ratio, "ratio", "<= 0.2", ratio <= 0.2,
             Spread(ratios));
  report.Info("re-parent, context kept", Median(keptMs), "ms", Spread(keptMs));
  report.Info("re-parent, context re-created (multisample, both fonts)", Median(recreatedMs), "ms",
              Spread(recreatedMs));
}

// The check alone, many times over with the panel's context current: a
// paint's share is far below what one paint can time.
void ResetCheckCost(int rounds, TForm& form, Report& report) {
  auto* panel = new TCheckingPanel(&form);
  panel->SetBounds(8, 8, 64, 64);
  panel->SetParent(&form);
  panel->MakeCurrent();
  const int calls = 200000;
  std::vector<double> perCall;
  for (int r = 0; r < rounds; ++r) {
    const double start = Now();
    for (int i = 0; i < calls; ++i) panel->CheckForReset();
    perCall.push_back((Now() - start) / calls * 1e6);
  }
  delete panel;
  const double us = Median(perCall);
  report.Add("reset check per paint", us, "us", "<= 0.1", us <= 0.1, Spread(perCall, 4));
}
