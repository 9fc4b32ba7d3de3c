// The frame clock on real forms, panels and loops: what a tick paints,
// which swap waits, when it stops and starts again, and the answers to a
// handler that throws, frees or re-creates what the tick is using.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "PanelsForm.h"
#include "support/PrintPage.h"
#include "support/RobustDriver.h"
#include "opengllumo/Topengllumopanel_frameclock.h"
#include "platform/PlatformOps.h"
#include "vcl/ExtCtrls.h"

namespace {

using platform::Replace;
using platform::sys;

// Counts a panel's paints.
struct PaintCount {
  int paints = 0;
  void Paint(TObject*) {
    ++paints;
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

// Records the ticks; a test hooks what it needs into each.
struct FrameLog {
  std::vector<double> times, deltas;
  std::function<void()> each;
  void Frame(TObject*, double Time, double Delta) {
    times.push_back(Time);
    deltas.push_back(Delta);
    if (each) each();
  }
};

// The clock's reports, in order.
struct ClockErrors {
  std::vector<AnsiString> seen;
  void OnError(TObject* Sender) { seen.push_back(static_cast<TOpenGLLumoFrameClock*>(Sender)->LastError()); }
};

// A shown form with N panels counting their paints, and a clock at 100 Hz
// with every panel added and its ticks and reports logged.
struct ClockedForm {
  PanelsForm f;
  std::vector<PanelProbe*> panels;
  std::vector<PaintCount> counts;
  FrameLog log;
  ClockErrors errors;
  TOpenGLLumoFrameClock* clock = new TOpenGLLumoFrameClock(f.form.get());

  explicit ClockedForm(int N = 3) : counts(N) {
    for (int i = 0; i < N; ++i) {
      panels.push_back(f.AddPanel(70 * i));
      panels.back()->SetOnPaint(Bind<&PaintCount::Paint>(&counts[i]));
    }
    f.Show();
    clock->SetRate(100);
    clock->SetOnFrame(Bind<&FrameLog::Frame>(&log));
    clock->SetOnError(Bind<&ClockErrors::OnError>(&errors));
    for (PanelProbe* p : panels) EXPECT_TRUE(clock->Add(p));
  }
  int Ticks() const { return static_cast<int>(log.times.size()); }
};

// Each tick fires the frame event, with times from the counter, and then
// paints each showing panel once; a hidden one is passed over.
TEST(FrameClock, EachTickFiresTheEventThenPaintsEachShowingPanelOnce) {
  ClockedForm c;
  c.panels[2]->SetVisible(false);
  SettleMessages();
  for (PaintCount& n : c.counts) n.paints = 0;
  ASSERT_TRUE(c.clock->Start()) << c.clock->LastError();
  EXPECT_NEAR(c.clock->Period(), 0.01, 1e-6);
  RunFor(400);
  c.clock->Stop();
  ASSERT_GE(c.Ticks(), 10);
  EXPECT_EQ(c.clock->Ticks(), static_cast<unsigned long>(c.Ticks()));
  for (int i : {0, 1}) {
    EXPECT_GE(c.counts[i].paints, c.Ticks());
    EXPECT_LE(c.counts[i].paints, c.Ticks() + 2);  // the display's own exposes
  }
  EXPECT_EQ(c.counts[2].paints, 0);
  for (std::size_t i = 1; i < c.log.times.size(); ++i) {
    EXPECT_GT(c.log.times[i], c.log.times[i - 1]);
    EXPECT_NEAR(c.log.deltas[i], c.log.times[i] - c.log.times[i - 1], 1e-9);
  }
  // Stopped, the clock posts nothing more.
  const int ticks = c.Ticks();
  RunFor(60);
  EXPECT_EQ(c.Ticks(), ticks);
  EXPECT_FALSE(c.clock->Active());
}

// Which interval each context was given, in order.
std::vector<std::pair<HGLRC, int>> intervals;
BOOL RecordInterval(int Interval) {
  intervals.emplace_back(wglGetCurrentContext(), Interval);
  return platform::real.wglSwapIntervalEXT(Interval);
}

// One swap a tick waits: the first panel painted gets 1, the rest 0, each
// told once. A program's own interval stands and, when it waits, no panel of
// the clock's gets 1; a panel taken off gets 1 back.
TEST(FrameClock, OneSwapATickWaitsAndAProgramsOwnIntervalStands) {
  ClockedForm c;
  Replace spy(sys.wglSwapIntervalEXT, &RecordInterval);
  intervals.clear();
  ASSERT_TRUE(c.clock->Start());
  RunFor(150);
  auto given = [&] {
    std::map<HGLRC, std::vector<int>> byContext;
    for (auto& [rc, interval] : intervals) byContext[rc].push_back(interval);
    intervals.clear();
    return byContext;
  };
  auto first = given();
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(first[c.panels[0]->FRC], std::vector<int>{1});
  EXPECT_EQ(first[c.panels[1]->FRC], std::vector<int>{0});
  EXPECT_EQ(first[c.panels[2]->FRC], std::vector<int>{0});

  // The program makes the last panel wait for two blanks.
  ASSERT_TRUE(c.panels[2]->SetSwapInterval(2));
  RunFor(150);
  auto second = given();
  EXPECT_EQ(second[c.panels[2]->FRC], std::vector<int>{2});  // its own call only
  EXPECT_EQ(second[c.panels[0]->FRC], std::vector<int>{0});
  EXPECT_EQ(second.count(c.panels[1]->FRC), 0u);
  EXPECT_EQ(c.panels[2]->SwapInterval(), 2);

  // The first panel hidden, the second would lead, but the program's waits.
  c.clock->Remove(c.panels[0]);
  auto third = given();
  EXPECT_EQ(third[c.panels[0]->FRC], std::vector<int>{1});
  c.clock->Stop();
}

// With no panel showing the clock waits for nothing and posts nothing; a
// panel that shows again starts it by itself.
TEST(FrameClock, StopsWithNoPanelShowingAndStartsAgainByItself) {
  const struct {
    const char* name;
    std::function<void(ClockedForm&)> away, back;
  } cases[] = {
      {"form minimised", [](ClockedForm& c) { ShowWindow(c.f.form->Handle(), SW_MINIMIZE); },
       [](ClockedForm& c) { ShowWindow(c.f.form->Handle(), SW_RESTORE); }},
      {"panels hidden",
       [](ClockedForm& c) {
         for (PanelProbe* p : c.panels) p->SetVisible(false);
       },
       [](ClockedForm& c) { c.panels[1]->SetVisible(true); }},
      {"form hidden", [](ClockedForm& c) { c.f.form->Hide(); }, [](ClockedForm& c) { c.f.form->Show(); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ClockedForm c;
    ASSERT_TRUE(c.clock->Start());
    RunFor(100);
    EXPECT_FALSE(c.clock->Idle());
    k.away(c);
    RunFor(100);
    EXPECT_TRUE(c.clock->Idle());
    const int ticks = c.Ticks();
    RunFor(100);
    EXPECT_EQ(c.Ticks(), ticks);
    k.back(c);
    RunFor(150);
    EXPECT_FALSE(c.clock->Idle());
    EXPECT_GE(c.Ticks(), ticks + 5);
  }
}

// The counter, in seconds.
double Now() {
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Frames that take longer than the period skip the ticks due meanwhile and
// count them; the next tick comes on the grid after the late one ends (half
// a period after, here), not at once from a queue.
TEST(FrameClock, SlowFramesSkipTicksWithoutABurst) {
  ClockedForm c(1);
  const double period = 0.05;
  c.clock->SetRate(1 / period);
  std::vector<double> seen;
  double slowEnd = 0;
  c.log.each = [&] {
    seen.push_back(Now());
    if (c.Ticks() != 5) return;
    while (Now() < seen.back() + 2.5 * period) Sleep(1);
    slowEnd = Now();
  };
  ASSERT_TRUE(c.clock->Start());
  RunFor(700);
  c.clock->Stop();
  ASSERT_GE(c.Ticks(), 8);
  EXPECT_GE(c.clock->SkippedTicks(), 2u);
  EXPECT_LE(c.clock->SkippedTicks(), 3u);
  EXPECT_GT(seen[5] - slowEnd, period / 4);
  for (std::size_t i = 6; i < seen.size(); ++i) EXPECT_GT(seen[i] - seen[i - 1], period / 2) << i;
}

// A handler that throws, frees or re-creates what the tick uses: the tick
// ends soundly and the clock goes on (or is gone, when it was freed).
TEST(FrameClock, HandlersThatThrowFreeOrRecreateAreSurvived) {
  {
    SCOPED_TRACE("the frame event throws");
    ClockedForm c;
    Application->ClearLastException();
    c.log.each = [&] {
      if (c.Ticks() == 3) throw std::runtime_error("frame 3 went wrong");
    };
    ASSERT_TRUE(c.clock->Start());
    RunFor(200);
    EXPECT_EQ(Application->LastException(), "frame 3 went wrong");
    EXPECT_GE(c.Ticks(), 8);
    EXPECT_GE(c.counts[0].paints, c.Ticks());  // the tick that threw painted too
  }
  {
    SCOPED_TRACE("a panel freed in the frame event, another in a panel's paint");
    ClockedForm c;
    c.log.each = [&] {
      if (c.Ticks() == 3) delete c.panels[2];
    };
    struct FreeInPaint {
      ClockedForm* c;
      void Paint(TObject*) {
        if (c->Ticks() == 5 && c->panels[1]) {
          delete c->panels[1];
          c->panels[1] = nullptr;
        }
      }
    } freer{&c};
    c.panels[0]->SetOnPaint(Bind<&FreeInPaint::Paint>(&freer));
    ASSERT_TRUE(c.clock->Start());
    RunFor(200);
    EXPECT_EQ(c.clock->PanelCount(), 1);
    EXPECT_EQ(c.clock->Panels(0), c.panels[0]);
    EXPECT_GE(c.Ticks(), 8);
  }
  {
    SCOPED_TRACE("a panel's window made again in the frame event");
    ClockedForm c;
    Replace spy(sys.wglSwapIntervalEXT, &RecordInterval);
    intervals.clear();
    HGLRC before = nullptr;
    c.log.each = [&] {
      if (c.Ticks() != 3) return;
      before = c.panels[0]->FRC;
      c.panels[0]->RecreateWnd();
    };
    ASSERT_TRUE(c.clock->Start());
    RunFor(150);
    c.clock->Stop();
    ASSERT_NE(c.panels[0]->FRC, nullptr);
    ASSERT_NE(c.panels[0]->FRC, before);
    const std::pair<HGLRC, int> leader{c.panels[0]->FRC, 1};
    EXPECT_EQ(std::count(intervals.begin(), intervals.end(), leader), 1);
  }
  {
    SCOPED_TRACE("the clock freed in its own frame event");
    ClockedForm c;
    c.log.each = [&] {
      if (c.Ticks() == 3) {
        delete c.clock;
        c.clock = nullptr;
      }
    };
    ASSERT_TRUE(c.clock->Start());
    RunFor(150);
    EXPECT_EQ(c.Ticks(), 3);
    for (PanelProbe* p : c.panels) EXPECT_EQ(p->FrameClock(), nullptr);
  }
}

// Starting twice keeps one thread and takes the new rate; a panel follows
// one clock; a freed panel or clock leaves no pointer behind.
TEST(FrameClock, StartTwiceTwoClocksAndFreedPartners) {
  ClockedForm c(2);
  ASSERT_TRUE(c.clock->Start());
  c.clock->SetRate(50);
  ASSERT_TRUE(c.clock->Start());
  EXPECT_NEAR(c.clock->Period(), 0.02, 1e-6);
  RunFor(300);
  EXPECT_GE(c.Ticks(), 8);
  EXPECT_LE(c.Ticks(), 17);  // one stream at 50 a second, not two

  ErrorLog errors;
  c.panels[0]->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  TOpenGLLumoFrameClock other(nullptr);
  EXPECT_FALSE(other.Add(c.panels[0]));
  ASSERT_EQ(errors.seen.size(), 1u);
  EXPECT_NE(errors.seen[0].find("another frame clock"), AnsiString::npos) << errors.seen[0];
  EXPECT_EQ(c.panels[0]->FrameClock(), c.clock);
  EXPECT_TRUE(c.clock->Add(c.panels[0]));  // twice is once
  EXPECT_EQ(c.clock->PanelCount(), 2);
  c.clock->Remove(c.panels[0]);
  EXPECT_TRUE(other.Add(c.panels[0]));
  EXPECT_EQ(c.panels[0]->FrameClock(), &other);

  delete c.panels[1];
  EXPECT_EQ(c.clock->PanelCount(), 0);
  delete c.clock;
  c.clock = nullptr;
  EXPECT_EQ(other.PanelCount(), 1);
}

// A rate it cannot keep, and a system that refuses what the clock needs:
// the clock's report names the member and the call, and nothing runs.
TEST(FrameClock, RefusalsAreReportedAndLeaveTheClockStopped) {
  TOpenGLLumoFrameClock clock(nullptr);
  ClockErrors log;
  std::vector<AnsiString>& seen = log.seen;
  clock.SetOnError(Bind<&ClockErrors::OnError>(&log));
  for (double rate : {-1.0, 5000.0, std::numeric_limits<double>::quiet_NaN()}) {
    clock.SetRate(rate);
    EXPECT_FALSE(clock.Start());
    EXPECT_FALSE(clock.Active());
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].rfind("Start: Rate -1: ", 0), 0u) << seen[0];
  EXPECT_NE(seen[2].find("Rate nan"), AnsiString::npos) << seen[2];

  clock.SetRate(0);
  {
    Replace refuse(sys.CreateThread, [](LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID,
                                        DWORD, LPDWORD) -> HANDLE {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    });
    EXPECT_FALSE(clock.Start());
  }
  EXPECT_EQ(clock.LastError().rfind("Start: CreateThread: ", 0), 0u) << clock.LastError();
  EXPECT_GT(clock.LastError().size(), std::strlen("Start: CreateThread: "));
  EXPECT_FALSE(clock.Active());
  EXPECT_TRUE(clock.Start());  // nothing of the failed start stays in the way
  EXPECT_GT(clock.Period(), 0.0);
}

// Ticks go on in the loops a program does not run: a modal form, a message
// box, a popup menu and the system's move loop, each ended by a timer.
TEST(FrameClock, TicksGoOnInModalLoops) {
  ClockedForm c(1);
  ASSERT_TRUE(c.clock->Start());
  TTimer ender(nullptr);
  ender.SetInterval(300);
  std::function<void()> end;
  struct Ender {
    std::function<void()>* end;
    void Timer(TObject* Sender) {
      static_cast<TTimer*>(Sender)->SetEnabled(false);
      (*end)();
    }
  } e{&end};
  const HWND owner = c.f.form->Handle();
  const struct {
    const char* name;
    std::function<void()> run, stop;
  } loops[] = {
      {"modal form",
       [&] {
         TForm modal(nullptr);
         end = [&] { modal.SetModalResult(mrOk); };
         EXPECT_EQ(modal.ShowModal(), mrOk);
       },
       nullptr},
      {"message box", [&] { MessageBoxA(owner, "ticking", "frame clock", MB_OK); },
       [] {
         HWND box = FindWindowA(nullptr, "frame clock");
         PostMessageA(box, WM_COMMAND, IDOK, 0);
       }},
      {"popup menu",
       [&] {
         HMENU menu = CreatePopupMenu();
         AppendMenuA(menu, MF_STRING, 1, "item");
         TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner, nullptr);
         DestroyMenu(menu);
       },
       [&] { PostMessageA(owner, WM_CANCELMODE, 0, 0); }},
      {"move loop", [&] { SendMessageA(owner, WM_SYSCOMMAND, SC_MOVE, 0); },
       [&] {
         PostMessageA(owner, WM_KEYDOWN, VK_RETURN, 0);
         ReleaseCapture();
       }},
  };
  for (const auto& loop : loops) {
    SCOPED_TRACE(loop.name);
    if (loop.stop) end = loop.stop;
    ender.SetOnTimer(Bind<&Ender::Timer>(&e));
    ender.SetEnabled(true);
    const int ticks = c.Ticks();
    const DWORD start = GetTickCount();
    loop.run();
    const DWORD took = GetTickCount() - start;
    EXPECT_GE(took, 250u);
    EXPECT_GE(c.Ticks() - ticks, static_cast<int>(took / 10 / 2)) << took << " ms";
  }
}

// A panel taken off its form in the frame event has no window: the tick
// passes it over without making one (or making its new form's), and the
// clock goes on.
TEST(FrameClockMeets, APanelTakenOffItsFormInTheFrameEventIsPassedOver) {
  const struct {
    const char* name;
    bool toHiddenForm;
  } cases[] = {{"no parent", false}, {"a form never shown", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TForm away(nullptr);
    ClockedForm c;
    Application->ClearLastException();
    c.log.each = [&] {
      if (c.Ticks() == 3) c.panels[1]->SetParent(k.toHiddenForm ? &away : nullptr);
    };
    ASSERT_TRUE(c.clock->Start());
    std::string escaped;
    try {
      RunFor(250);
    } catch (const std::exception& e) {
      escaped = e.what();
      RunFor(150);
    }
    EXPECT_EQ(escaped, "") << "out of the message dispatch";
    EXPECT_EQ(Application->LastException(), "");
    EXPECT_FALSE(c.panels[1]->HandleAllocated());
    EXPECT_FALSE(away.HandleAllocated());
    EXPECT_GE(c.Ticks(), 10);
    c.clock->Stop();
    c.panels[1]->SetParent(c.f.form.get());
  }
}

// A rate so small that its period does not fit the counter's arithmetic is
// either refused or kept: it never ticks at the thread's full speed. Nor does
// a display that reports a refresh beyond what the clock can keep.
TEST(FrameClockMeets, RatesBeyondTheArithmeticAreRefusedOrKept) {
  for (double rate : {1e-6, 1e-13, 1e-300, 5e-324}) {
    SCOPED_TRACE(rate);
    ClockedForm c(1);
    c.clock->SetRate(rate);
    const bool started = c.clock->Start();
    RunFor(300);
    EXPECT_LE(c.Ticks(), 1) << (started ? "started" : "refused: ") << c.clock->LastError();
    if (started) {
      EXPECT_GT(c.clock->Period(), 1.0);
    }
  }
  {
    SCOPED_TRACE("a display at 100000 Hz");
    Replace display(sys.EnumDisplaySettingsA, [](LPCSTR, DWORD, DEVMODEA* Mode) -> BOOL {
      Mode->dmDisplayFrequency = 100000;
      return TRUE;
    });
    ClockedForm c(1);
    c.clock->SetRate(0);
    ASSERT_TRUE(c.clock->Start());
    EXPECT_GE(c.clock->Period(), 1.0 / 1000 - 1e-9);
    c.clock->Stop();
  }
}

// The intervals given through the platform table, each with the context and
// the window it went to; a context's go with it.
struct GivenInterval {
  HGLRC context;
  HWND window;
  int interval;
};
std::vector<GivenInterval> givenIntervals;
BOOL RecordGiven(int Interval) {
  givenIntervals.push_back({wglGetCurrentContext(), WindowFromDC(wglGetCurrentDC()), Interval});
  return platform::real.wglSwapIntervalEXT(Interval);
}
BOOL WINAPI ForgetGiven(HGLRC Context) {
  std::erase_if(givenIntervals, [Context](const GivenInterval& g) { return g.context == Context; });
  return platform::real.wglDeleteContext(Context);
}
struct IntervalTable {
  Replace<decltype(sys.wglSwapIntervalEXT)> set{sys.wglSwapIntervalEXT, &RecordGiven};
  Replace<decltype(sys.wglDeleteContext)> gone{sys.wglDeleteContext, &ForgetGiven};
  IntervalTable() { givenIntervals.clear(); }
  // How many of the double-buffered panels' swaps wait, for a driver that
  // keeps the interval by context and for one that keeps it by window (as
  // Wine's does): the last interval given there, else the default 1.
  static std::pair<int, int> Waiting(const std::vector<PanelProbe*>& Panels) {
    auto last = [](auto There) {
      int interval = 1;
      for (const GivenInterval& g : givenIntervals)
        if (There(g)) interval = g.interval;
      return interval;
    };
    std::pair<int, int> waiting;
    for (PanelProbe* p : Panels) {
      if (!p->FDoubleBuffered || !p->HandleAllocated()) continue;
      waiting.first += last([p](const GivenInterval& g) { return g.context == p->FRC; }) != 0;
      waiting.second += last([p](const GivenInterval& g) { return g.window == p->Handle(); }) != 0;
    }
    return waiting;
  }
};
const std::pair<int, int> oneWaits{1, 1};

// Two panels on a running clock, the second keeping its context, after the
// clock has given them their intervals.
struct KeptContextClock : ClockedForm {
  HGLRC kept = nullptr;
  KeptContextClock() : ClockedForm(2) {
    panels[1]->SetKeepContext(true);
    EXPECT_TRUE(clock->Start());
    RunFor(150);
    kept = panels[1]->FRC;
  }
};

// A kept context moved to another form (a new window for the same context),
// a robust panel's context made again after a reset (a new context for the
// same window), and a single-buffered panel whose program asked for 1 (it has
// no swap to wait on). In each, exactly one swap of the tick waits, whether
// the driver keeps the interval by context or by window.
TEST(FrameClockMeets, ExactlyOneSwapWaitsAfterOtherCapabilitiesChangeAContext) {
  {
    SCOPED_TRACE("a kept context moved to another form");
    PanelsForm dock(PanelsForm::shown);
    IntervalTable table;
    KeptContextClock c;
    ASSERT_EQ(table.Waiting(c.panels), oneWaits);
    c.panels[1]->SetParent(dock.form.get());
    RunFor(150);
    ASSERT_EQ(c.panels[1]->FRC, c.kept) << c.panels[1]->LastError();
    EXPECT_EQ(table.Waiting(c.panels), oneWaits);
    c.clock->Stop();
    c.panels[1]->SetParent(c.f.form.get());
  }
  {
    SCOPED_TRACE("a robust panel's context made again after a reset");
    RobustDriver driver;
    IntervalTable table;
    PanelsForm f;
    std::vector<PanelProbe*> panels{f.AddPanel(0), f.AddPanel(70)};
    TOpenGLContextRequest request;
    request.Robust = true;
    PaintCount counts[2];
    panels[1]->SetContextRequest(request);
    for (int i = 0; i < 2; ++i) panels[i]->SetOnPaint(Bind<&PaintCount::Paint>(&counts[i]));
    f.Show();
    TOpenGLLumoFrameClock clock(nullptr);
    clock.SetRate(100);
    for (PanelProbe* p : panels) ASSERT_TRUE(clock.Add(p));
    ASSERT_TRUE(clock.Start());
    RunFor(150);
    ASSERT_EQ(table.Waiting(panels), oneWaits);
    struct Lost {
      int n = 0;
      void Event(TObject*, GLenum) { ++n; }
    } lost;
    panels[1]->SetOnContextLost(Bind<&Lost::Event>(&lost));
    const HGLRC before = panels[1]->FRC;
    RobustDriver::next = 0x8253;  // GL_GUILTY_CONTEXT_RESET
    RunFor(150);
    ASSERT_EQ(lost.n, 1);
    ASSERT_NE(panels[1]->FRC, nullptr);
    EXPECT_EQ(table.Waiting(panels), oneWaits) << (panels[1]->FRC == before ? "same handle" : "new handle");
    clock.Stop();
  }
  {
    SCOPED_TRACE("a single-buffered panel whose program asked for 1");
    IntervalTable table;
    PanelsForm f;
    std::vector<PanelProbe*> panels{f.AddPanel(0), f.AddPanel(70)};
    panels[0]->SetPFDFlags({f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL});
    PaintCount counts[2];
    for (int i = 0; i < 2; ++i) panels[i]->SetOnPaint(Bind<&PaintCount::Paint>(&counts[i]));
    f.Show();
    ASSERT_FALSE(panels[0]->FDoubleBuffered);
    ASSERT_TRUE(panels[0]->SetSwapInterval(1));
    TOpenGLLumoFrameClock clock(nullptr);
    clock.SetRate(100);
    for (PanelProbe* p : panels) ASSERT_TRUE(clock.Add(p));
    ASSERT_TRUE(clock.Start());
    RunFor(150);
    EXPECT_EQ(table.Waiting(panels), oneWaits);
    EXPECT_EQ(panels[0]->SwapInterval(), 1) << "the program's own interval stands";
    clock.Stop();
  }
}

// Two clocks on one thread: the thread handles the ticks of both, so a
// waiting swap of each would halve both. One leads (the faster, else the
// first started); with no panel showing or stopped, the other takes over.
TEST(FrameClockMeets, TwoClocksOnOneThreadWaitOnceARefresh) {
  IntervalTable table;
  ClockedForm a(1), b(1);
  const std::vector<PanelProbe*> both{a.panels[0], b.panels[0]};
  ASSERT_TRUE(a.clock->Start());
  ASSERT_TRUE(b.clock->Start());
  RunFor(150);
  EXPECT_EQ(table.Waiting(both), oneWaits);
  EXPECT_EQ(table.Waiting(a.panels), oneWaits) << "the first started leads";
  a.f.form->Hide();
  RunFor(150);
  ASSERT_TRUE(a.clock->Idle());
  EXPECT_EQ(table.Waiting(b.panels), oneWaits) << "the other leads while the first waits";
  a.f.form->Show();
  RunFor(150);
  EXPECT_EQ(table.Waiting(both), oneWaits);
  b.clock->Stop();
  b.clock->SetRate(200);
  ASSERT_TRUE(b.clock->Start());
  RunFor(150);
  EXPECT_EQ(table.Waiting(both), oneWaits);
  EXPECT_EQ(table.Waiting(b.panels), oneWaits) << "the faster leads";
  a.clock->Stop();
  b.clock->Stop();
}

// Started again in its own frame event, the clock's ticks can nest in a loop
// the handler runs; freed after that, the outer tick must still end there and
// paint nothing more.
TEST(FrameClockMeets, AClockRestartedThenFreedInItsOwnEventPaintsNothingMore) {
  ClockedForm c;
  bool gone = false, done = false;
  int paintsAfter = 0;
  struct Watch {
    bool* gone;
    int* after;
    void Paint(TObject*) {
      if (*gone) ++*after;
    }
  } watch{&gone, &paintsAfter};
  for (PanelProbe* p : c.panels) p->SetOnPaint(Bind<&Watch::Paint>(&watch));
  // The freed clock's memory, taken again at once and marked: a tick that
  // went on after the clock was freed writes into it.
  const std::size_t size = sizeof(TOpenGLLumoFrameClock);
  std::vector<unsigned char> marked(size, 0xAB);
  void* reused = nullptr;
  bool sameBlock = false;
  int nested = 0;
  c.log.each = [&] {
    if (done && !gone) ++nested;
    if (c.Ticks() != 3 || std::exchange(done, true)) return;
    c.clock->Stop();
    ASSERT_TRUE(c.clock->Start());
    RunFor(80);
    void* old = c.clock;
    delete c.clock;
    c.clock = nullptr;
    gone = true;
    reused = std::malloc(size);
    sameBlock = reused == old;
    std::memset(reused, 0xAB, size);
  };
  ASSERT_TRUE(c.clock->Start());
  RunFor(200);
  ASSERT_TRUE(gone);
  EXPECT_GE(nested, 2);
  EXPECT_EQ(paintsAfter, 0);
  if (sameBlock) {
    EXPECT_EQ(std::memcmp(reused, marked.data(), size), 0) << "written after it was freed";
  }
  std::free(reused);
}

// Waits the system refuses for good on the clock's thread: with the wait on
// the timer refused the clock keeps time by a coarser one; with that refused
// too it stops ticking. Either way it says so, once a refusal, and it does
// not spin on the refused call.
DWORD mainThread = 0;
std::atomic<int> refusedWaits{0};
DWORD WINAPI RefuseMultipleWait(DWORD, const HANDLE*, BOOL, DWORD) {
  ++refusedWaits;
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}
DWORD WINAPI RefuseWaitOffMainThread(HANDLE Handle, DWORD Ms) {
  if (GetCurrentThreadId() == mainThread) return platform::real.WaitForSingleObject(Handle, Ms);
  ++refusedWaits;
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}
TEST(FrameClockMeets, AWaitRefusedForGoodIsReportedOrSurvived) {
  const struct {
    const char* name;
    bool singleToo;
  } cases[] = {{"the wait on the timer", false}, {"every wait", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ClockedForm c(1);
    const std::vector<AnsiString>& errors = c.errors.seen;
    mainThread = GetCurrentThreadId();
    refusedWaits = 0;
    {
      Replace multiple(sys.WaitForMultipleObjects, &RefuseMultipleWait);
      Replace single(sys.WaitForSingleObject,
                     k.singleToo ? &RefuseWaitOffMainThread : platform::real.WaitForSingleObject);
      ASSERT_TRUE(c.clock->Start());
      RunFor(250);
      c.clock->Stop();
    }
    EXPECT_LE(refusedWaits, 2) << "spun on the refused wait";
    ASSERT_GE(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Frame clock: WaitForMultipleObjects: ", 0), 0u) << errors[0];
    if (!k.singleToo) {
      EXPECT_EQ(errors.size(), 1u);
      EXPECT_GE(c.Ticks(), 12) << "kept time by the coarser wait";
      continue;
    }
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].rfind("Frame clock: WaitForSingleObject: ", 0), 0u) << errors[1];
    EXPECT_NE(errors[1].find("the clock stopped"), AnsiString::npos) << errors[1];
    EXPECT_LE(c.Ticks(), 1);
  }
}

// A clock-paced panel captured, captured off screen or printed in the frame
// event, or hidden, or its form minimised there: each works as it does
// outside a tick, and the clock goes on painting the rest.
TEST(FrameClockMeets, CapturesPrintsAndHidingInTheFrameEvent) {
  const struct {
    const char* name;
    std::function<bool(ClockedForm&)> act;
    bool painting;  // panel 0 still painted afterwards
  } cases[] = {
      {"captured", [](ClockedForm& c) { OpenGLLumoFrame f; return c.panels[0]->CaptureFrame(f) && f.Width == 64; }, true},
      {"captured off screen",
       [](ClockedForm& c) { OpenGLLumoFrame f; return c.panels[0]->CaptureFrame(f, 128, 96) && f.Width == 128; }, true},
      {"printed",
       [](ClockedForm& c) {
         PrintPage page;
         RECT r = {0, 0, 200, 150};
         return c.panels[0]->DrawFrameTo(page.dc, r);
       },
       true},
      {"hidden", [](ClockedForm& c) { c.panels[0]->SetVisible(false); return true; }, false},
      {"form minimised", [](ClockedForm& c) { ShowWindow(c.f.form->Handle(), SW_MINIMIZE); return true; }, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ClockedForm c(2);
    bool acted = false, ok = false;
    c.log.each = [&] {
      if (c.Ticks() == 3) {
        ok = k.act(c);
        acted = true;
      }
    };
    ASSERT_TRUE(c.clock->Start());
    RunFor(100);
    ASSERT_TRUE(acted);
    EXPECT_TRUE(ok) << c.panels[0]->LastError();
    const int before = c.counts[0].paints, ticks = c.Ticks();
    RunFor(150);
    if (k.painting) {
      EXPECT_GE(c.Ticks(), ticks + 5);
      EXPECT_GE(c.counts[0].paints - before, c.Ticks() - ticks);
    } else {
      EXPECT_EQ(c.counts[0].paints, before);
    }
    c.clock->Stop();
  }
}

// The wake-up refused for good while the clock waits for a panel to show:
// stopping must neither wait for ever on a thread that cannot hear it nor
// free what that thread still uses; it says what was refused. Waits of this
// thread for ever are cut short here, so that the fault shows instead of
// hanging.
int waitsCutShort = 0;
DWORD WINAPI ShortWait(HANDLE Handle, DWORD Ms) {
  if (GetCurrentThreadId() != mainThread || Ms != INFINITE) return platform::real.WaitForSingleObject(Handle, Ms);
  const DWORD result = platform::real.WaitForSingleObject(Handle, 500);
  if (result == WAIT_TIMEOUT) ++waitsCutShort;
  return result;
}
BOOL WINAPI RefuseTimer(HANDLE, const LARGE_INTEGER*, LONG, PTIMERAPCROUTINE, LPVOID, BOOL) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}
TEST(FrameClockMeets, StoppingAWaitingClockWhoseWakeUpIsRefused) {
  const struct {
    const char* name;
    bool timerToo;
  } cases[] = {{"the wake-up", false}, {"the wake-up and the timer", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ClockedForm c(1);
    const std::vector<AnsiString>& errors = c.errors.seen;
    c.panels[0]->SetVisible(false);
    ASSERT_TRUE(c.clock->Start());
    RunFor(50);
    ASSERT_TRUE(c.clock->Idle());
    mainThread = GetCurrentThreadId();
    waitsCutShort = 0;
    const DWORD start = GetTickCount();
    {
      Replace refuse(sys.SetEvent, [](HANDLE) -> BOOL {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      });
      Replace timer(sys.SetWaitableTimer, k.timerToo ? &RefuseTimer : platform::real.SetWaitableTimer);
      Replace cut(sys.WaitForSingleObject, &ShortWait);
      c.clock->Stop();
    }
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_FALSE(c.clock->Active());
    EXPECT_EQ(waitsCutShort, 0) << "Stop waited for ever on a thread it could not wake";
    ASSERT_GE(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Stop: SetEvent: ", 0), 0u) << errors[0];
    if (k.timerToo) {
      ASSERT_EQ(errors.size(), 2u);
      EXPECT_NE(errors[1].find("did not end"), AnsiString::npos) << errors[1];
    } else {
      EXPECT_EQ(errors.size(), 1u) << "the timer roused it";
    }
    // Nothing of the refused stop is in the way of the next start.
    c.panels[0]->SetVisible(true);
    ASSERT_TRUE(c.clock->Start()) << c.clock->LastError();
    const int ticks = c.Ticks();
    RunFor(150);
    EXPECT_GE(c.Ticks(), ticks + 5);
    c.clock->Stop();
  }
}


// A modal form opened from the frame event (a dialog at the end of a level):
// the clock's panels on another form go on painting while it runs.
TEST(FrameClockMeets, AModalFormOpenedInTheFrameEventKeepsTheOtherPanelsPainting) {
  ClockedForm c(1);
  PanelsForm other;
  PanelProbe* watched = other.AddPanel();
  PaintCount count;
  watched->SetOnPaint(Bind<&PaintCount::Paint>(&count));
  other.Show();
  ASSERT_TRUE(c.clock->Add(watched));
  int paintsInModal = -1, framesInModal = -1;
  c.log.each = [&] {
    if (c.Ticks() != 3) return;
    TForm modal(nullptr);
    TOneShotTimer end(400, [&] { modal.SetModalResult(mrOk); });
    const int before = count.paints, frames = c.Ticks();
    modal.ShowModal();
    paintsInModal = count.paints - before;
    framesInModal = c.Ticks() - frames;
  };
  ASSERT_TRUE(c.clock->Start());
  RunFor(700);
  c.clock->Stop();
  EXPECT_GE(paintsInModal, 400 / 10 / 2) << "ticks while the modal form ran";
  // The frame event goes on inside its own loop, as a timer's does.
  EXPECT_GE(framesInModal, 400 / 10 / 2);
  EXPECT_GE(c.Ticks(), 700 / 10 / 2) << "the clock stopped after the modal form";
}

// The rate set while the clock waits for a panel to show is the one it
// resumes at; with 0, the display's refresh as the system tells it then.
int displayHz = 50;
BOOL WINAPI DisplayAt(LPCSTR, DWORD, DEVMODEA* Mode) {
  Mode->dmDisplayFrequency = displayHz;
  return TRUE;
}
TEST(FrameClockMeets, ARateSetWhileWaitingIsTheOneItResumesAt) {
  Replace display(sys.EnumDisplaySettingsA, &DisplayAt);
  const struct {
    const char* name;
    double first, then;
    int hzThen;
  } cases[] = {{"a rate of its own", 100, 25, 50}, {"the display's refresh", 0, 0, 25}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    displayHz = 50;
    ClockedForm c(1);
    c.clock->SetRate(k.first);
    ASSERT_TRUE(c.clock->Start());
    RunFor(100);
    c.f.form->Hide();
    RunFor(100);
    ASSERT_TRUE(c.clock->Idle());
    c.clock->SetRate(k.then);
    displayHz = k.hzThen;
    c.f.form->Show();
    RunFor(100);
    ASSERT_FALSE(c.clock->Idle());
    EXPECT_NEAR(c.clock->Period(), 1.0 / 25, 1e-6);
    c.clock->Stop();
  }
}

// Two clocks on one thread where the program itself turned waiting off for
// the leading clock's only panel: the other clock's panel must still wait,
// or no swap of the thread waits at all.
TEST(FrameClockMeets, TwoClocksWhereTheLeadersPanelMayNotWait) {
  IntervalTable table;
  ClockedForm a(1), b(1);
  ASSERT_TRUE(a.panels[0]->SetSwapInterval(0));
  a.clock->SetRate(200);  // the faster leads
  ASSERT_TRUE(a.clock->Start());
  ASSERT_TRUE(b.clock->Start());
  RunFor(150);
  EXPECT_EQ(table.Waiting({a.panels[0], b.panels[0]}), oneWaits);
  a.clock->Stop();
  b.clock->Stop();
}

// A panel that keeps its context, given no wait by the clock, taken off its
// form and then off the clock while it has no window: docked again, it
// waits as a panel never added does.
TEST(FrameClockMeets, AKeptContextTakenOffTheClockWithoutAWindowWaitsAgain) {
  IntervalTable table;
  KeptContextClock c;
  ASSERT_EQ(table.Waiting(c.panels), oneWaits);
  c.panels[1]->SetParent(nullptr);
  RunFor(50);
  c.clock->Remove(c.panels[1]);
  c.clock->Stop();
  c.panels[1]->SetParent(c.f.form.get());
  SettleMessages();
  ASSERT_EQ(c.panels[1]->FRC, c.kept) << c.panels[1]->LastError();
  EXPECT_EQ(table.Waiting({c.panels[1]}), oneWaits);
}

// A start the system refuses, retried from the clock's OnError (as a
// program does): the retry that succeeded stands, and the refused start
// leaves no window of the clock's behind.
struct Retry {
  TOpenGLLumoFrameClock* clock;
  int errors = 0;
  bool retried = false;
  void OnError(TObject*) {
    ++errors;
    if (std::exchange(retried, true)) return;
    retried = clock->Start();
  }
};
int refusedThreads = 0;
HANDLE WINAPI RefuseOneThread(LPSECURITY_ATTRIBUTES A, SIZE_T S, LPTHREAD_START_ROUTINE R, LPVOID P, DWORD F,
                              LPDWORD I) {
  if (refusedThreads++ == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return platform::real.CreateThread(A, S, R, P, F, I);
}
BOOL CALLBACK CountClockWindows(HWND Wnd, LPARAM Count) {
  char name[64] = {};
  GetClassNameA(Wnd, name, sizeof name);
  if (std::strncmp(name, "LumoFrameClock", 14) == 0) ++*reinterpret_cast<int*>(Count);
  return TRUE;
}
std::string ClockClass() {
  for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
       w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr)) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    if (std::strncmp(name, "LumoFrameClock", 14) == 0) return name;
  }
  return "";
}
int ClockWindows() {
  int n = 0;
  for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
       w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr))
    CountClockWindows(w, reinterpret_cast<LPARAM>(&n));
  return n;
}
TEST(FrameClockMeets, AStartRetriedFromOnErrorStands) {
  ClockedForm c(1);
  Retry retry{c.clock};
  c.clock->SetOnError(Bind<&Retry::OnError>(&retry));
  const int windowsBefore = ClockWindows();
  refusedThreads = 0;
  {
    Replace refuse(sys.CreateThread, &RefuseOneThread);
    c.clock->Start();
  }
  ASSERT_TRUE(retry.retried) << c.clock->LastError();
  const int ticks = c.Ticks();
  RunFor(150);
  EXPECT_TRUE(c.clock->Active());
  EXPECT_GE(c.Ticks(), ticks + 5);
  c.clock->Stop();
  EXPECT_EQ(ClockWindows(), windowsBefore);
  // What the refused start left, so that no later test finds it.
  for (HWND w; ClockWindows() > windowsBefore && (w = FindWindowExA(HWND_MESSAGE, nullptr, ClockClass().c_str(), nullptr));)
    DestroyWindow(w);
}


// A panel's OnError that takes every panel off the clock (the program stops
// animating when the driver refuses an interval) while the tick gives its
// panels their intervals: a panel taken off gets 1 back, and nothing of the
// tick gives it another afterwards.
HGLRC refusedContext = nullptr;
BOOL RefuseOneContext(int Interval) {
  if (wglGetCurrentContext() == refusedContext) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  return RecordGiven(Interval);
}
struct TakeAllOff {
  TOpenGLLumoFrameClock* clock;
  void OnError(TObject*) {
    while (clock->PanelCount()) clock->Remove(clock->Panels(0));
  }
};
TEST(FrameClockMeets, PanelsTakenOffInAPanelsOnErrorDuringTheTick) {
  IntervalTable table;
  ClockedForm c(2);
  TakeAllOff off{c.clock};
  c.panels[0]->SetOnError(Bind<&TakeAllOff::OnError>(&off));
  refusedContext = c.panels[0]->FRC;
  Replace refuse(sys.wglSwapIntervalEXT, &RefuseOneContext);
  ASSERT_TRUE(c.clock->Start());
  RunFor(150);
  c.clock->Stop();
  ASSERT_EQ(c.clock->PanelCount(), 0);
  EXPECT_EQ(table.Waiting({c.panels[1]}), oneWaits) << "taken off the clock, yet left without a wait";
}

// The same refusal, the panel's OnError freeing the clock instead: the tick
// ends there. The clock lives in storage of the test's own, wiped when it is
// freed, so that a tick that went on would show in the table, not crash.
alignas(TOpenGLLumoFrameClock) unsigned char clockStorage[sizeof(TOpenGLLumoFrameClock)];
struct FreeClock {
  TOpenGLLumoFrameClock* clock;
  std::size_t givenAtFree = 0;
  void OnError(TObject*) {
    if (!clock) return;
    std::exchange(clock, nullptr)->~TOpenGLLumoFrameClock();
    std::memset(clockStorage, 0, sizeof clockStorage);
    givenAtFree = givenIntervals.size();
  }
};
TEST(FrameClockMeets, AClockFreedInAPanelsOnErrorDuringTheTick) {
  IntervalTable table;
  PanelsForm f;
  std::vector<PanelProbe*> panels{f.AddPanel(), f.AddPanel(70)};
  PaintCount counts[2];
  for (int i = 0; i < 2; ++i) panels[i]->SetOnPaint(Bind<&PaintCount::Paint>(&counts[i]));
  f.Show();
  const int windowsBefore = ClockWindows();
  FreeClock freer{new (clockStorage) TOpenGLLumoFrameClock(nullptr)};
  freer.clock->SetRate(100);
  for (PanelProbe* p : panels) ASSERT_TRUE(freer.clock->Add(p));
  panels[0]->SetOnError(Bind<&FreeClock::OnError>(&freer));
  refusedContext = panels[0]->FRC;
  Replace refuse(sys.wglSwapIntervalEXT, &RefuseOneContext);
  ASSERT_TRUE(freer.clock->Start());
  RunFor(150);
  const bool freed = freer.clock == nullptr;
  if (!freed) freer.clock->~TOpenGLLumoFrameClock();
  ASSERT_TRUE(freed) << "no refusal reached the panel";
  EXPECT_EQ(givenIntervals.size(), freer.givenAtFree) << "the freed clock went on giving intervals";
  EXPECT_EQ(panels[1]->FrameClock(), nullptr);
  EXPECT_EQ(table.Waiting({panels[1]}), oneWaits);
  EXPECT_EQ(ClockWindows(), windowsBefore) << "the freed clock's window stayed";
}

// Clocks started at once on two threads (each with its own forms, as a
// program with a second window thread has): both start.
std::atomic<int> registrations{0};
ATOM WINAPI MeetAtRegistration(const WNDCLASSEXA* Class) {
  if (std::strncmp(Class->lpszClassName, "LumoFrameClock", 14) == 0) {
    ++registrations;
    for (DWORD start = GetTickCount(); registrations < 2 && GetTickCount() - start < 2000;) Sleep(1);
  }
  return platform::real.RegisterClassExA(Class);
}
struct ThreadStart {
  bool started = false;
  AnsiString error;
  static DWORD WINAPI Run(LPVOID Data) {
    auto& r = *static_cast<ThreadStart*>(Data);
    TOpenGLLumoFrameClock clock(nullptr);
    r.started = clock.Start();
    r.error = clock.LastError();
    clock.Stop();
    return 0;
  }
};
TEST(FrameClockMeets, ClocksStartedAtOnceOnTwoThreads) {
  // The clock's window class, as before any clock of the process started.
  char name[64] = {};
  {
    TOpenGLLumoFrameClock probe(nullptr);
    ASSERT_TRUE(probe.Start());
    for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); w && !name[0];
         w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr)) {
      GetClassNameA(w, name, sizeof name);
      if (std::strncmp(name, "LumoFrameClock", 14) != 0) name[0] = 0;
    }
  }
  ASSERT_NE(name[0], 0);
  ASSERT_TRUE(UnregisterClassA(name, GetModuleHandleA(nullptr))) << GetLastError();
  registrations = 0;
  Replace meet(sys.RegisterClassExA, &MeetAtRegistration);
  ThreadStart a, b;
  HANDLE threads[2] = {CreateThread(nullptr, 0, &ThreadStart::Run, &a, 0, nullptr),
                       CreateThread(nullptr, 0, &ThreadStart::Run, &b, 0, nullptr)};
  WaitForMultipleObjects(2, threads, TRUE, 10000);
  for (HANDLE t : threads) CloseHandle(t);
  EXPECT_EQ(registrations, 2);
  EXPECT_TRUE(a.started) << a.error;
  EXPECT_TRUE(b.started) << b.error;
}


// A panel on a form of a second window thread and a clock made on the
// first: the panel's context belongs to its own thread, where its paints
// rely on it staying current. Added with its window (or its form's) there,
// it is refused; added before it has either, and shown there afterwards, it
// is passed over and reported once. Either way the clock never touches it
// and it keeps painting on its own thread.
struct SecondThread {
  bool showFirst = true;
  PanelProbe* panel = nullptr;
  PaintCount count;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE show = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> quit{false};
  AnsiString panelError;
  HGLRC currentAtEnd = nullptr, own = nullptr;
  ~SecondThread() {
    CloseHandle(ready);
    CloseHandle(show);
  }
  static DWORD WINAPI Run(LPVOID Data) {
    auto& t = *static_cast<SecondThread*>(Data);
    {
      PanelsForm f;
      t.panel = f.AddPanel();
      t.panel->SetName("farPanel");
      t.panel->SetOnPaint(Bind<&PaintCount::Paint>(&t.count));
      if (t.showFirst) f.Show();
      SetEvent(t.ready);
      if (!t.showFirst) {
        WaitForSingleObject(t.show, 5000);
        f.Show();
      }
      t.own = t.panel->FRC;
      // Until told, and until it has painted a few frames of its own.
      for (const DWORD start = GetTickCount(); !t.quit || (t.count.paints <= 5 && GetTickCount() - start < 5000);) {
        RunFor(20);
        t.panel->Invalidate();
      }
      t.currentAtEnd = wglGetCurrentContext();
      t.panelError = t.panel->LastError();
    }
    return 0;
  }
};
TEST(FrameClockMeets, APanelOfAnotherWindowThread) {
  for (bool showFirst : {true, false}) {
    SCOPED_TRACE(showFirst ? "added with its window" : "shown on its thread after it was added");
    SecondThread t;
    t.showFirst = showFirst;
    HANDLE thread = CreateThread(nullptr, 0, &SecondThread::Run, &t, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(t.ready, 5000), WAIT_OBJECT_0);
    ClockedForm c(1);
    const bool added = c.clock->Add(t.panel);
    EXPECT_EQ(added, !showFirst);
    SetEvent(t.show);
    ASSERT_TRUE(c.clock->Start());
    RunFor(250);
    c.clock->Stop();
    if (added) c.clock->Remove(t.panel);
    const HGLRC currentHere = wglGetCurrentContext();
    t.quit = true;
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    EXPECT_NE(currentHere, t.own) << "the other thread's context was made current here";
    ASSERT_EQ(c.errors.seen.size(), 1u);
    const AnsiString& error = c.errors.seen[0];
    EXPECT_EQ(error.rfind(showFirst ? "Add: panel farPanel" : "Frame clock: panel farPanel", 0), 0u) << error;
    EXPECT_NE(error.find("the clock's is " + std::to_string(GetCurrentThreadId())), AnsiString::npos) << error;
    EXPECT_NE(error.find(showFirst ? "not added" : "passed over"), AnsiString::npos) << error;
    EXPECT_GT(c.counts[0].paints, 10) << "the clock's own panel";
    EXPECT_EQ(t.panelError, "");
    EXPECT_EQ(t.currentAtEnd, t.own) << "its own thread lost the context its paints rely on";
    EXPECT_GT(t.count.paints, 5);
  }
}


// The first panel added has no OnPaint yet (a view still being set up), so
// its paint swaps nothing: the tick's wait must go to a panel that swaps.
TEST(FrameClockMeets, TheWaitGoesToAPanelThatSwaps) {
  IntervalTable table;
  ClockedForm c(2);
  c.panels[0]->SetOnPaint(TNotifyEvent());
  ASSERT_TRUE(c.clock->Start());
  RunFor(150);
  c.clock->Stop();
  EXPECT_EQ(table.Waiting({c.panels[1]}), oneWaits);
}


// Panels whose programs swap by themselves in OnPaint: the tick still has
// one swap that waits, as each panel had before it was added.
struct ManualSwap {
  PanelProbe* panel;
  int swaps = 0;
  void Paint(TObject*) {
    glClear(GL_COLOR_BUFFER_BIT);
    ++swaps;
    SwapBuffers(panel->FDC);
  }
};
// Open fault, not mended yet: enable with its mend.
TEST(FrameClockMeets, DISABLED_PanelsThatSwapThemselvesStillHaveOneWaitingSwap) {
  IntervalTable table;
  ClockedForm c(2);
  std::vector<ManualSwap> manual{{c.panels[0]}, {c.panels[1]}};
  for (int i = 0; i < 2; ++i) {
    c.panels[i]->SetGLSwapBuffers(Manual);
    c.panels[i]->SetOnPaint(Bind<&ManualSwap::Paint>(&manual[i]));
  }
  ASSERT_TRUE(c.clock->Start());
  RunFor(150);
  c.clock->Stop();
  ASSERT_GT(manual[0].swaps, 5);
  EXPECT_EQ(table.Waiting(c.panels), oneWaits);
}

// Each tick's swaps, in order with the intervals given, for a driver that
// keeps the interval by window (as Wine's does).
struct SwapLog {
  enum Kind { Tick, Given, Swap };
  struct Event {
    Kind kind;
    HWND window;
    int interval;
  };
  static inline std::vector<Event> events;
  static BOOL Interval(int Interval) {
    events.push_back({Given, WindowFromDC(wglGetCurrentDC()), Interval});
    return platform::real.wglSwapIntervalEXT(Interval);
  }
  static BOOL WINAPI Swapped(HDC Dc) {
    events.push_back({Swap, WindowFromDC(Dc), 0});
    return platform::real.SwapBuffers(Dc);
  }
  Replace<decltype(sys.wglSwapIntervalEXT)> set{sys.wglSwapIntervalEXT, &Interval};
  Replace<decltype(sys.SwapBuffers)> swap{sys.SwapBuffers, &Swapped};
  SwapLog() { events.clear(); }
  // Waiting swaps of each tick that swapped at all.
  static std::vector<int> WaitingPerTick() {
    std::map<HWND, int> interval;
    std::vector<int> waiting;
    int swaps = 0, waits = 0;
    bool ticking = false;  // the paints before the first tick are the form's own
    for (const Event& e : events) {
      if (e.kind == Tick) {
        if (ticking && swaps) waiting.push_back(waits);
        ticking = true;
        swaps = waits = 0;
      } else if (e.kind == Given) {
        interval[e.window] = e.interval;
      } else {
        ++swaps;
        auto it = interval.find(e.window);
        waits += (it == interval.end() ? 1 : it->second) != 0;
      }
    }
    if (ticking && swaps) waiting.push_back(waits);
    return waiting;
  }
};

// The panel whose swap waits is hidden (or taken off the clock's form) by
// the frame event: that tick's other swaps must not all go unpaced.
// Open fault, not mended yet: enable with its mend.
TEST(FrameClockMeets, DISABLED_EveryTickHasOneWaitingSwapWhenTheFrameEventHidesAPanel) {
  const struct {
    const char* name;
    std::function<void(ClockedForm&)> act;
  } cases[] = {
      {"hidden", [](ClockedForm& c) { c.panels[0]->SetVisible(false); }},
      {"removed", [](ClockedForm& c) { c.clock->Remove(c.panels[0]); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SwapLog log;
    ClockedForm c(3);
    c.log.each = [&] {
      SwapLog::events.push_back({SwapLog::Tick, nullptr, 0});
      if (c.Ticks() == 5) k.act(c);
    };
    ASSERT_TRUE(c.clock->Start());
    RunFor(200);
    c.clock->Stop();
    ASSERT_GT(c.Ticks(), 8);
    const std::vector<int> waiting = SwapLog::WaitingPerTick();
    for (std::size_t i = 0; i < waiting.size(); ++i) EXPECT_EQ(waiting[i], 1) << "tick " << i + 1;
  }
}

// A panel that takes itself off the clock in its own paint, in a tick: it
// gets the default wait back, and that tick must not have two.
struct OffInPaint {
  ClockedForm* c;
  PanelProbe* panel;
  void Paint(TObject*) {
    glClear(GL_COLOR_BUFFER_BIT);
    if (c->Ticks() == 5) c->clock->Remove(panel);
  }
};
// Open fault, not mended yet: enable with its mend.
TEST(FrameClockMeets, DISABLED_EveryTickHasOneWaitingSwapWhenAPanelLeavesInItsPaint) {
  SwapLog log;
  ClockedForm c(3);
  OffInPaint off{&c, c.panels[1]};
  c.panels[1]->SetOnPaint(Bind<&OffInPaint::Paint>(&off));
  c.log.each = [] { SwapLog::events.push_back({SwapLog::Tick, nullptr, 0}); };
  ASSERT_TRUE(c.clock->Start());
  RunFor(200);
  c.clock->Stop();
  ASSERT_GT(c.Ticks(), 8);
  ASSERT_EQ(c.clock->PanelCount(), 2);
  const std::vector<int> waiting = SwapLog::WaitingPerTick();
  for (std::size_t i = 0; i < waiting.size(); ++i) EXPECT_EQ(waiting[i], 1) << "tick " << i + 1;
}

// A panel's OnError that throws when the driver refuses the interval the
// tick gives it: as a frame event that throws, the exception goes to the
// application and the clock goes on.
struct ThrowOnError {
  const char* text = "the interval was refused";
  void OnError(TObject*) { throw std::runtime_error(text); }
};
// Open fault, not mended yet: enable with its mend.
TEST(FrameClockMeets, DISABLED_APanelsOnErrorThatThrowsDuringTheTickGoesToTheApplication) {
  ClockedForm c(2);
  ThrowOnError thrower;
  c.panels[0]->SetOnError(Bind<&ThrowOnError::OnError>(&thrower));
  refusedContext = c.panels[0]->FRC;
  Replace refuse(sys.wglSwapIntervalEXT, &RefuseOneContext);
  Application->ClearLastException();
  ASSERT_TRUE(c.clock->Start());
  try {
    RunFor(200);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "out of the tick into the test's loop: " << e.what();
  }
  c.clock->Stop();
  EXPECT_EQ(Application->LastException(), "the interval was refused");
  EXPECT_GE(c.Ticks(), 8);
  EXPECT_GE(c.counts[1].paints, c.Ticks() - 1);
}

// After such a throw, wherever it went, a slow frame still skips the ticks
// due meanwhile: the next comes on the grid, not at once from the queue.
// Open fault, not mended yet: enable with its mend.
TEST(FrameClockMeets, DISABLED_SlowFramesAfterAThrowInATickStillSkipWithoutABurst) {
  ClockedForm c(2);
  const double period = 0.05;
  c.clock->SetRate(1 / period);
  ThrowOnError thrower;
  c.panels[0]->SetOnError(Bind<&ThrowOnError::OnError>(&thrower));
  refusedContext = c.panels[0]->FRC;
  Replace refuse(sys.wglSwapIntervalEXT, &RefuseOneContext);
  std::vector<double> seen;
  double slowEnd = 0;
  int slowAt = -1;
  c.log.each = [&] {
    seen.push_back(Now());
    if (c.Ticks() != slowAt) return;
    while (Now() < seen.back() + 2.5 * period) Sleep(1);
    slowEnd = Now();
  };
  ASSERT_TRUE(c.clock->Start());
  try {
    RunFor(150);
  } catch (const std::exception&) {
  }
  slowAt = c.Ticks() + 2;
  const unsigned long skipped = c.clock->SkippedTicks();
  RunFor(700);
  c.clock->Stop();
  ASSERT_GT(c.Ticks(), slowAt + 2);
  EXPECT_GE(c.clock->SkippedTicks() - skipped, 2u);
  EXPECT_GT(seen[slowAt] - slowEnd, period / 4) << "the tick after the slow one came at once";
}

// The clock's own OnError throwing on a refusal that reaches it through its
// window (the wait on the timer refused): the application hears of it and
// the clock goes on by the coarser wait.
// Open fault, not mended yet: enable with its mend.
TEST(FrameClockMeets, DISABLED_AClocksOnErrorThatThrowsOnARefusedWaitGoesToTheApplication) {
  ClockedForm c(1);
  ThrowOnError thrower{"the wait was refused"};
  c.clock->SetOnError(Bind<&ThrowOnError::OnError>(&thrower));
  Application->ClearLastException();
  Replace multiple(sys.WaitForMultipleObjects, &RefuseMultipleWait);
  ASSERT_TRUE(c.clock->Start());
  try {
    RunFor(250);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "out of the clock's window into the test's loop: " << e.what();
  }
  c.clock->Stop();
  EXPECT_EQ(Application->LastException(), "the wait was refused");
}

}  // namespace

namespace frame_clock_fault {

void (*volatile missing)() = nullptr;
bool untranslated = false;

// Last in line: a null call that nothing before it took returns at once, so
// that the program goes on and the test can say what happened.
LONG CALLBACK SkipNullCall(EXCEPTION_POINTERS* Info) {
  CONTEXT& c = *Info->ContextRecord;
  if (Info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || c.Rip != 0)
    return EXCEPTION_CONTINUE_SEARCH;
  untranslated = true;
  c.Rip = *reinterpret_cast<DWORD64*>(c.Rsp);
  c.Rsp += 8;
  return EXCEPTION_CONTINUE_EXECUTION;
}

struct Faulty {
  int frames = 0;
  void Frame(TObject*, double, double) {
    if (frames++ == 0) missing();
  }
};

int handled = 0;
void Count(std::exception_ptr) { ++handled; }

// A null call in OnFrame goes to the application's handling, as one in
// OnPaint does, and the clock goes on.
TEST(FrameClock, AFaultInOnFrameGoesToTheApplication) {
  PanelsForm f;
  PanelProbe* panel = f.AddPanel();
  f.Show();
  auto* clock = new TOpenGLLumoFrameClock(f.form.get());
  Faulty faulty;
  clock->SetRate(100);
  clock->SetOnFrame(Bind<&Faulty::Frame>(&faulty));
  ASSERT_TRUE(clock->Add(panel));
  untranslated = false;
  handled = 0;
  void* skip = AddVectoredExceptionHandler(0, &SkipNullCall);
  auto* saved = WindowExceptionHook;
  WindowExceptionHook = &Count;
  ASSERT_TRUE(clock->Start()) << clock->LastError();
  RunFor(200);
  clock->Stop();
  WindowExceptionHook = saved;
  RemoveVectoredExceptionHandler(skip);
  EXPECT_GE(faulty.frames, 2);
  EXPECT_FALSE(untranslated) << "the fault went past the framework, to the program's end";
  EXPECT_EQ(handled, 1);
}

// The first panel's paint takes the second off its form during a tick: the
// tick passes the second over, and nothing reaches the application.
struct Undocker {
  TOpenGLLumoPanel* other = nullptr;
  int paints = 0;
  void Paint(TObject*) {
    if (++paints == 3) other->SetParent(nullptr);
  }
};

TEST(FrameClock, APanelUndockedByAnEarlierPanelsPaintIsPassedOver) {
  PanelsForm f;
  PanelProbe* first = f.AddPanel();
  PanelProbe* second = f.AddPanel(70);
  Undocker undocker{second};
  PaintCount count;
  first->SetOnPaint(Bind<&Undocker::Paint>(&undocker));
  second->SetOnPaint(Bind<&PaintCount::Paint>(&count));
  f.Show();
  auto* clock = new TOpenGLLumoFrameClock(f.form.get());
  clock->SetRate(100);
  ASSERT_TRUE(clock->Add(first));
  ASSERT_TRUE(clock->Add(second));
  handled = 0;
  auto* saved = WindowExceptionHook;
  WindowExceptionHook = &Count;
  ASSERT_TRUE(clock->Start()) << clock->LastError();
  std::string escaped;
  try {
    RunFor(300);
  } catch (const std::exception& e) {
    escaped = e.what();
  }
  clock->Stop();
  WindowExceptionHook = saved;
  EXPECT_EQ(escaped, "");
  EXPECT_EQ(handled, 0);
  EXPECT_GT(undocker.paints, 5) << "the clock stopped painting";
  EXPECT_FALSE(second->HandleAllocated());
}

}  // namespace frame_clock_fault
