// Paint throughput with several panels on one form: every paint switches the
// current context, on both sides.
#include <cstdio>
#include <memory>
#include <vector>

#include "Alternate.h"
#include "Clock.h"
#include "Growth.h"
#include "RawGL.h"
#include "ScenePanel.h"
#include "Stats.h"

namespace {

const int kSide = 128, kGap = 4, kColumns = 4;
const int kGrid = kColumns * (kSide + kGap);  // the width of one side's windows

int Column(int i) { return 8 + (i % kColumns) * (kSide + kGap); }
int Row(int i) { return 8 + (i / kColumns) * (kSide + kGap); }

// Paints per second over `cycles` passes, each repainting every window once.
double PaintsPerSecond(const std::vector<HWND>& windows, int cycles) {
  double start = Now();
  for (int c = 0; c < cycles; ++c)
    for (HWND w : windows) {
      InvalidateRect(w, nullptr, FALSE);
      UpdateWindow(w);
    }
  return cycles * windows.size() / (Now() - start);
}

void PanelsAgainstRaw(int n, int rounds, int paints, Report& report) {
  TForm form(nullptr);
  form.SetClientSize(2 * kGrid + 16, kGrid + 12);
  form.Show();
  std::vector<HWND> panels, raws;
  for (int i = 0; i < n; ++i) {
    auto* panel = new TScenePanel(&form);
    panel->SetBounds(Column(i), Row(i), kSide, kSide);
    panel->SetParent(&form);
    panels.push_back(panel->Handle());
  }
  // Declared after the form, so gone before its window.
  std::vector<std::unique_ptr<RawGLWindow>> raw;
  for (int i = 0; i < n; ++i) {
    raw.emplace_back(new RawGLWindow(form.Handle(), kGrid + 8 + Column(i), Row(i), kSide, kSide));
    raws.push_back(raw.back()->Handle());
  }
  const int cycles = std::max(1, paints / n);
  PaintsPerSecond(panels, std::max(1, cycles / 4));  // warm-up
  PaintsPerSecond(raws, std::max(1, cycles / 4));
  Alternated run = Alternate(
      rounds, [&] { return PaintsPerSecond(panels, cycles); },
      [&] { return PaintsPerSecond(raws, cycles); });
  double ratio = Median(run.ratios);
  char detail[160];
  std::snprintf(detail, sizeof detail, "%s; %.0f vs %.0f paints/s", Spread(run.ratios).c_str(),
                Median(run.a), Median(run.b));
  std::string name = "paint throughput, " + std::to_string(n) + " panels/raw";
  report.Add(name, ratio, "ratio", ">= 0.97", ratio >= 0.97, detail);
}

}  // namespace

void ManyPanelsPaint(int rounds, int paints, Report& report) {
  for (int n : {1, 4, 16}) PanelsAgainstRaw(n, rounds, paints, report);
}
