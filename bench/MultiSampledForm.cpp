// A form of four multisampled panels against a raw program that makes four
// multisample windows from one helper window's query, as most programs do.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "Alternate.h"
#include "Clock.h"
#include "Growth.h"
#include "RawGL.h"
#include "Stats.h"
#include "opengllumo/Topengllumopanel.h"

namespace {

const int kPanels = 4;

// The helper window of a raw program, made once per form; 0 when no format is found.
int RawMultiSampleFormat() {
  static const ATOM helperClass = [] {
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "RawMultiSampleHelper";
    return RegisterClassA(&wc);
  }();
  HWND wnd = CreateWindowExA(0, MAKEINTATOM(helperClass), "", WS_POPUP, 0, 0, 1, 1, nullptr,
                             nullptr, nullptr, nullptr);
  const int format = RawMultiSampleQuery(wnd);
  DestroyWindow(wnd);
  return format;
}

int X(int i) { return 8 + 132 * i; }

// Seconds to make the four panels; `multisampled` counts those that got it.
double PanelSide(TForm& form, int& multisampled) {
  // Each round is a program's first form: nothing found before.
  TOpenGLLumoPanel::ForgetMultiSampleFormats();
  TOpenGLLumoPanel* panels[kPanels];
  for (int i = 0; i < kPanels; ++i) {
    panels[i] = new TOpenGLLumoPanel(&form);
    panels[i]->SetBounds(X(i), 8, 128, 128);
    panels[i]->SetMultiSample(true);
  }
  double start = Now();
  for (TOpenGLLumoPanel* p : panels) p->SetParent(&form);
  double seconds = Now() - start;
  multisampled = 0;
  for (TOpenGLLumoPanel* p : panels) {
    multisampled += p->MultiSample();
    delete p;
  }
  return seconds;
}

double RawSide(TForm& form, int& multisampled) {
  std::unique_ptr<RawGLWindow> windows[kPanels];
  double start = Now();
  int format = RawMultiSampleFormat();
  for (int i = 0; i < kPanels; ++i)
    windows[i].reset(new RawGLWindow(form.Handle(), X(i), 8, 128, 128, format));
  double seconds = Now() - start;
  multisampled = format ? kPanels : 0;
  return seconds;
}

}  // namespace

void MultiSampledCreation(int rounds, TForm& form, Report& report) {
  int panelSamples = 0, rawSamples = 0;
  Alternated run = Alternate(
      rounds, [&] { return PanelSide(form, panelSamples); },
      [&] { return RawSide(form, rawSamples); });
  double ratio = Median(run.ratios);
  char detail[256];
  std::snprintf(detail, sizeof detail, "%s; %.1f vs %.1f ms; multisampled %d and %d of %d",
                Spread(run.ratios).c_str(), Median(run.a) * 1e3, Median(run.b) * 1e3,
                panelSamples, rawSamples, kPanels);
  report.Add("creation of 4 multisampled panels, panel/raw", ratio, "ratio", "<= 1.10",
             ratio <= 1.10, detail);
}
