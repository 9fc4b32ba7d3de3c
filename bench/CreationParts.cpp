// What the panel's window creation adds over the raw one: with the default
// properties, all of it is the three style setters that the creation must
// run, each changing the width twice on a window that already has its
// context.
#include <cstdio>
#include <vector>

#include "Clock.h"
#include "Growth.h"
#include "RawGL.h"
#include "Stats.h"
#include "opengllumo/Topengllumopanel.h"

namespace {

// The panel's creation less the style setters (the fonts are off).
class TPanelWithoutStyles : public TOpenGLLumoPanel {
 public:
  using TOpenGLLumoPanel::TOpenGLLumoPanel;
  void Dispatch(void* Message) override {
    if (static_cast<TMessage*>(Message)->Msg == WM_CREATE) {
      CreateRenderingContext();
      return;
    }
    TOpenGLLumoPanel::Dispatch(Message);
  }
};

template <typename Panel>
double CreatePanel(TForm& form) {
  auto* panel = new Panel(&form);
  panel->SetBounds(8, 8, 256, 256);
  double start = Now();
  panel->SetParent(&form);
  double seconds = Now() - start;
  delete panel;
  return seconds;
}

double CreateRaw(TForm& form) {
  double start = Now();
  auto* raw = new RawGLWindow(form.Handle(), 8, 8, 256, 256);
  double seconds = Now() - start;
  delete raw;
  return seconds;
}

}  // namespace

void WindowCreationParts(int rounds, int creations, TForm& form, Report& report) {
  std::vector<double> ratios, styles;
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> whole, less, raw;
    for (int i = 0; i < creations; ++i) {
      whole.push_back(CreatePanel<TOpenGLLumoPanel>(form));
      less.push_back(CreatePanel<TPanelWithoutStyles>(form));
      raw.push_back(CreateRaw(form));
    }
    ratios.push_back(Median(less) / Median(raw));
    styles.push_back((Median(whole) - Median(less)) * 1e3);
  }
  report.Info("window creation, panel less its style setters/raw", Median(ratios), "ratio",
              Spread(ratios));
  report.Info("taken by the style setters' six width changes", Median(styles), "ms",
              Spread(styles));
}
