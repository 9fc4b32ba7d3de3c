// Paint throughput with several panels on one form: every paint switches the
// current context, on both sides.
#include <cstdio>
#include <memory>
#include <utility>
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

// Seconds one pass takes, repainting every window once.
double OnePass(const std::vector<HWND>& windows) {
  double start = Now();
  for (HWND w : windows) {
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
  }
  return Now() - start;
}

double Sum(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum;
}

// One round: `passes` passes of each side, alternated pass by pass, so that
// whatever slows the machine for a moment slows both sides alike. Gives each
// side's paints per second.
std::pair<double, double> InterleavedRound(const std::vector<HWND>& a, const std::vector<HWND>& b,
                                           int passes) {
  Alternated times = Alternate(passes, [&] { return OnePass(a); }, [&] { return OnePass(b); });
  return {passes * a.size() / Sum(times.a), passes * b.size() / Sum(times.b)};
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
  const int passes = std::max(2, paints / n);
  InterleavedRound(panels, raws, std::max(2, passes / 4));  // warm-up
  Alternated run;
  for (int r = 0; r < rounds; ++r) {
    auto [a, b] = InterleavedRound(panels, raws, passes);
    run.a.push_back(a);
    run.b.push_back(b);
    run.ratios.push_back(a / b);
  }
  double ratio = Median(run.ratios);
  char detail[256];
  std::snprintf(detail, sizeof detail, "%s; %.0f vs %.0f paints/s", Spread(run.ratios).c_str(),
                Median(run.a), Median(run.b));
  std::string name = "paint throughput, " + std::to_string(n) + " panels/raw";
  report.Add(name, ratio, "ratio", ">= 0.97", ratio >= 0.97, detail);
}

}  // namespace

void ManyPanelsPaint(int rounds, int paints, Report& report) {
  for (int n : {1, 4, 16}) PanelsAgainstRaw(n, rounds, paints, report);
}
