// The frame clock: ticks kept through modal loops and at 120 Hz, the cost of
// a tick of 16 panels against a raw program's own timer loop, and how far
// each tick lands from its due time against the framework's timer.
#include "FrameClockBench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Alternate.h"
#include "Clock.h"
#include "RawGL.h"
#include "ScenePanel.h"
#include "Stats.h"
#include "opengllumo/Topengllumopanel_frameclock.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace {

// Counts the clock's ticks and keeps their times from the counter.
struct TickLog {
  std::vector<double> times;
  void Frame(TObject*, double, double) { times.push_back(Now()); }
  void Timer(TObject*) { times.push_back(Now()); }
};

// Handles messages for Seconds, waiting for them.
void RunFor(double Seconds) {
  const double end = Now() + Seconds;
  for (double now = Now(); now < end; now = Now()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>((end - now) * 1000) + 1, QS_ALLINPUT);
    Application->ProcessMessages();
  }
}

const char* const kBoxTitle = "frame clock bench";

// A shown form with one scene panel, its window made.
struct OnePanelForm {
  TForm form{nullptr};
  TScenePanel* panel = new TScenePanel(&form);
  OnePanelForm() {
    form.SetClientSize(200, 160);
    panel->SetBounds(8, 8, 128, 128);
    panel->SetParent(&form);
    form.Show();
    Application->ProcessMessages();
  }
};

// Many short rounds alternated, so that a moment's load falls on both sides
// alike, and the figure compares the medians of all of a side's values: a
// side's round adds its values to All and gives their median.
double Kept(std::vector<double>& All, const std::vector<double>& Round) {
  All.insert(All.end(), Round.begin(), Round.end());
  return Median(Round);
}

void TicksInModalLoops(Report& report) {
  OnePanelForm f;
  TOpenGLLumoFrameClock clock(nullptr);
  TickLog log;
  clock.SetOnFrame(Bind<&TickLog::Frame>(&log));
  clock.Add(f.panel);
  clock.Start();
  RunFor(0.2);
  const HWND owner = f.form.Handle();
  const unsigned ms = 1500;
  const struct {
    const char* name;
    std::function<void()> run, end;
  } loops[] = {
      {"modal form", nullptr, nullptr},
      {"message box", [&] { MessageBoxA(owner, "ticking", kBoxTitle, MB_OK); },
       [] { PostMessageA(FindWindowA(nullptr, kBoxTitle), WM_COMMAND, IDOK, 0); }},
      {"move loop", [&] { SendMessageA(owner, WM_SYSCOMMAND, SC_MOVE, 0); },
       [&] {
         PostMessageA(owner, WM_KEYDOWN, VK_RETURN, 0);
         ReleaseCapture();
       }},
  };
  double kept = 0, due = 0;
  char detail[256] = {};
  int at = 0;
  for (const auto& loop : loops) {
    TForm modal(nullptr);
    std::function<void()> run = loop.run, end = loop.end;
    if (!run) {
      run = [&] { modal.ShowModal(); };
      end = [&] { modal.SetModalResult(mrOk); };
    }
    TOneShotTimer stop(ms, end);
    const std::size_t before = log.times.size();
    const double start = Now();
    run();
    const double seconds = Now() - start;
    const double loopDue = std::floor(seconds / clock.Period());
    const double loopKept = static_cast<double>(log.times.size() - before);
    kept += loopKept;
    due += loopDue;
    at += std::snprintf(detail + at, sizeof detail - at, "%s%s %.0f of %.0f", at ? ", " : "", loop.name,
                        loopKept, loopDue);
  }
  const double ratio = due > 0 ? kept / due : 0;
  report.Add("frame clock: ticks kept in a modal loop", ratio, "ratio", ">= 0.95", ratio >= 0.95, detail);
}

void TicksAt120Hz(Report& report) {
  OnePanelForm f;
  TOpenGLLumoFrameClock clock(nullptr);
  TickLog log;
  clock.SetOnFrame(Bind<&TickLog::Frame>(&log));
  clock.SetRate(120);
  clock.Add(f.panel);
  std::vector<double> ratios;
  for (int round = 0; round < 5; ++round) {
    log.times.clear();
    clock.Start();
    const double start = Now();
    RunFor(1.0);
    const double seconds = Now() - start;
    clock.Stop();
    ratios.push_back(static_cast<double>(log.times.size()) / std::floor(seconds * 120));
  }
  const double ratio = Median(ratios);
  char detail[200];
  std::snprintf(detail, sizeof detail, "delivered/due per 1 s round: %s; skipped %lu", Spread(ratios).c_str(),
                clock.SkippedTicks());
  report.Add("frame clock: ticks delivered at 120 Hz", ratio, "ratio", ">= 0.95", ratio >= 0.95, detail);
}

// The raw program: 16 windows repainted one after another from its own timer.
struct RawTimerLoop {
  std::vector<std::unique_ptr<RawGLWindow>> windows;
  HWND timerWindow = nullptr;
  static LRESULT CALLBACK WndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m != WM_TIMER) return DefWindowProcA(w, m, wp, lp);
    auto* self = reinterpret_cast<RawTimerLoop*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    for (auto& r : self->windows) {
      InvalidateRect(r->Handle(), nullptr, FALSE);
      UpdateWindow(r->Handle());
    }
    return 0;
  }
  RawTimerLoop() {
    WNDCLASSA c = {};
    c.lpfnWndProc = &WndProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "BenchRawTimerLoop";
    RegisterClassA(&c);
    timerWindow = CreateWindowExA(0, c.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, c.hInstance,
                                  nullptr);
    SetWindowLongPtrA(timerWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~RawTimerLoop() { DestroyWindow(timerWindow); }
};

// Times the handling of each message to one of Windows, for Ticks of them:
// the whole of a tick's work, however it is dispatched.
std::vector<double> TimedTicks(const std::vector<HWND>& Windows, int Ticks) {
  std::vector<double> costs;
  MSG msg;
  while (static_cast<int>(costs.size()) < Ticks && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    const bool tick = std::find(Windows.begin(), Windows.end(), msg.hwnd) != Windows.end();
    const double start = Now();
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (tick) costs.push_back(Now() - start);
  }
  return costs;
}

HWND ClockWindow() {
  // The clock's window is the thread's only one of its class.
  struct Find {
    HWND found = nullptr;
    static BOOL CALLBACK Each(HWND w, LPARAM data) {
      char name[64] = {};
      GetClassNameA(w, name, sizeof name);
      if (std::string(name).rfind("LumoFrameClock", 0) != 0) return TRUE;
      reinterpret_cast<Find*>(data)->found = w;
      return FALSE;
    }
  } find;
  HWND child = nullptr;
  while ((child = FindWindowExA(HWND_MESSAGE, child, nullptr, nullptr)))
    if (!Find::Each(child, reinterpret_cast<LPARAM>(&find))) break;
  return find.found;
}

void SixteenPanelsCost(Report& report) {
  const int side = 64, n = 16;
  TForm form(nullptr);
  form.SetClientSize(2 * 4 * (side + 4) + 16, 4 * (side + 4) + 8);
  form.Show();
  TOpenGLLumoFrameClock clock(nullptr);
  clock.SetRate(60);
  for (int i = 0; i < n; ++i) {
    auto* panel = new TScenePanel(&form);
    panel->SetBounds(4 + (i % 4) * (side + 4), 4 + (i / 4) * (side + 4), side, side);
    panel->SetParent(&form);
    clock.Add(panel);
  }
  RawTimerLoop raw;
  for (int i = 0; i < n; ++i)
    raw.windows.push_back(std::make_unique<RawGLWindow>(form.Handle(), 8 + 4 * (side + 4) + (i % 4) * (side + 4),
                                                        4 + (i / 4) * (side + 4), side, side));
  Application->ProcessMessages();
  const int ticks = 10;
  std::vector<double> clockCosts, rawCosts;
  const Alternated rounds = Alternate(
      40,
      [&] {
        clock.Start();
        const std::vector<double> c = TimedTicks({ClockWindow()}, ticks);
        clock.Stop();
        return Kept(clockCosts, c);
      },
      [&] {
        SetTimer(raw.timerWindow, 1, 16, nullptr);
        const std::vector<double> c = TimedTicks({raw.timerWindow}, ticks);
        KillTimer(raw.timerWindow, 1);
        return Kept(rawCosts, c);
      });
  const double ratio = Median(clockCosts) / Median(rawCosts);
  char detail[200];
  std::snprintf(detail, sizeof detail, "tick median %.0f us against %.0f us, 400 ticks each; per round %s",
                Median(clockCosts) * 1e6, Median(rawCosts) * 1e6, Spread(rounds.ratios).c_str());
  report.Add("frame clock: 16 panels, cost per tick, clock/raw loop", ratio, "ratio", "<= 1.05", ratio <= 1.05,
             detail);
}

// Each tick's distance from its due time, the last tick's time and the
// period later: what an animation sees as judder.
std::vector<double> IntervalErrors(const std::vector<double>& Times, double Period) {
  std::vector<double> errors;
  for (std::size_t i = 1; i < Times.size(); ++i) errors.push_back(std::fabs(Times[i] - Times[i - 1] - Period));
  return errors;
}

void IntervalErrorAgainstTimer(Report& report) {
  OnePanelForm f;
  // 62.5 a second: a period the timer can ask for exactly (16 ms), so only
  // how each lands is compared, not the timer's rounding to whole ms.
  const double rate = 62.5, period = 1 / rate;
  TOpenGLLumoFrameClock clock(nullptr);
  clock.SetRate(rate);
  clock.Add(f.panel);
  TickLog clockLog, timerLog;
  clock.SetOnFrame(Bind<&TickLog::Frame>(&clockLog));
  // The timer's side paints the same panel in its handler, as a program does.
  struct Painter {
    TickLog* log;
    TOpenGLLumoPanel* panel;
    void Timer(TObject* Sender) {
      log->Timer(Sender);
      panel->Repaint();
    }
  } painter{&timerLog, f.panel};
  TTimer timer(nullptr);
  timer.SetEnabled(false);
  timer.SetInterval(16);
  timer.SetOnTimer(Bind<&Painter::Timer>(&painter));
  // A side's round: a quarter of a second from a clear log.
  std::vector<double> clockErrors, timerErrors;
  auto side = [&](TickLog& Log, std::vector<double>& All, const std::function<void()>& Start,
                  const std::function<void()>& Stop) {
    Log.times.clear();
    Start();
    RunFor(0.25);
    Stop();
    return Kept(All, IntervalErrors(Log.times, period));
  };
  const Alternated rounds = Alternate(
      40, [&] { return side(clockLog, clockErrors, [&] { clock.Start(); }, [&] { clock.Stop(); }); },
      [&] { return side(timerLog, timerErrors, [&] { timer.SetEnabled(true); }, [&] { timer.SetEnabled(false); }); });
  const double ratio = Median(clockErrors) / Median(timerErrors);
  char detail[240];
  std::snprintf(detail, sizeof detail,
                "median |interval - 16 ms| %.0f us against %.0f us over %zu and %zu ticks; p90 %.0f against %.0f "
                "us; per round %s",
                Median(clockErrors) * 1e6, Median(timerErrors) * 1e6, clockErrors.size(), timerErrors.size(),
                Percentile(clockErrors, 0.9) * 1e6, Percentile(timerErrors, 0.9) * 1e6,
                Spread(rounds.ratios).c_str());
  report.Add("frame clock: interval error median, clock/TTimer", ratio, "ratio", "<= 1.10", ratio <= 1.10,
             detail);
}

}  // namespace

void FrameClockFigures(Report& report) {
  TicksInModalLoops(report);
  SixteenPanelsCost(report);
  TicksAt120Hz(report);
  IntervalErrorAgainstTimer(report);
}
