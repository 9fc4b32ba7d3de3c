// The frame clock's thread, timer and window: the thread waits for each due
// time on a grid from the counter and posts the tick, unless the last one
// still waits to be handled.
#include <algorithm>
#include <cstdio>

#include "Topengllumopanel_frameclock.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

const UINT WM_FRAMETICK = WM_APP + 0x4C0;
// A wait of the thread refused: WParam the system's error, LParam whether
// the thread ended.
const UINT WM_FRAMECLOCKFAULT = WM_FRAMETICK + 1;
// Older systems refuse the flag; their timers are coarser, not wrong.
const DWORD HighResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// How long Stop waits for a thread it has told to end.
const DWORD StopWaitMs = 1000;

__int64 CounterNow() {
  LARGE_INTEGER now = {};
  sys.QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// The clocks alive on this thread, in the order started, so that a tick
// posted to a clock freed meanwhile finds none, and the clocks of one thread
// pace its swaps together.
std::vector<TOpenGLLumoFrameClock*>& Clocks() {
  static thread_local std::vector<TOpenGLLumoFrameClock*> clocks;
  return clocks;
}

}  // namespace

TOpenGLLumoFrameClock::Shared::~Shared() {
  for (HANDLE h : {timer, wake})
    if (h) sys.CloseHandle(h);
}

HANDLE TOpenGLLumoFrameClock::NewTimer() {
  HANDLE timer = sys.CreateWaitableTimerExW(nullptr, nullptr, HighResolutionTimer, TIMER_ALL_ACCESS);
  if (timer) return timer;
  return sys.CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

// Waits for the timer (when Timed) or the wake-up; the timer also rouses a
// thread told nothing through the wake-up. A refused wait on both is
// reported and given up for the wake-up alone with a timeout, which keeps
// time more coarsely; that refused too ends the thread, reported.
TOpenGLLumoFrameClock::Woken TOpenGLLumoFrameClock::WaitForTick(Shared& S, bool Timed, DWORD Ms,
                                                                 bool& Coarse) {
  if (Timed && !Coarse) {
    const HANDLE both[2] = {S.wake, S.timer};
    const DWORD woke = sys.WaitForMultipleObjects(2, both, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0) return Woken::Told;
    if (woke == WAIT_OBJECT_0 + 1) return Woken::Due;
    Coarse = true;
    sys.PostMessageA(S.window, WM_FRAMECLOCKFAULT, sys.GetLastError(), FALSE);
  }
  const DWORD woke = sys.WaitForSingleObject(S.wake, Ms);
  if (woke == WAIT_OBJECT_0) return Woken::Told;
  if (woke == WAIT_TIMEOUT) return Woken::Due;
  if (!S.quit) sys.PostMessageA(S.window, WM_FRAMECLOCKFAULT, sys.GetLastError(), TRUE);
  return Woken::Refused;
}

// The next index on the grid after now (and after the last one posted, so
// that a timer that wakes a little early never posts one index twice).
DWORD WINAPI TOpenGLLumoFrameClock::ThreadMain(LPVOID Data) {
  const std::unique_ptr<std::shared_ptr<Shared>> held(static_cast<std::shared_ptr<Shared>*>(Data));
  Shared& s = **held;
  unsigned generation = s.generation.load() - 1;
  __int64 last = 0;
  bool coarse = false;
  for (;;) {
    if (s.quit) return 0;
    if (s.paused) {
      if (WaitForTick(s, true, INFINITE, coarse) == Woken::Refused) return 0;
      continue;
    }
    const unsigned g = s.generation.load();
    const __int64 origin = s.origin.load(), period = s.period.load();
    if (g != generation) {
      generation = g;
      last = 0;
    }
    const __int64 now = CounterNow();
    __int64 index = (now - origin) / period + 1;
    if (index <= last) index = last + 1;
    const __int64 counts = origin + index * period - now;
    LARGE_INTEGER due;
    due.QuadPart = -(counts * 10000000 / s.frequency);  // relative, in 100 ns
    if (due.QuadPart == 0) due.QuadPart = -1;
    // A timer refused: the wait for the wake-up keeps time, more coarsely.
    const bool timed = !coarse && sys.SetWaitableTimer(s.timer, &due, 0, nullptr, nullptr, FALSE);
    const Woken woke = WaitForTick(s, timed, static_cast<DWORD>(-due.QuadPart / 10000), coarse);
    if (woke == Woken::Refused) return 0;
    if (woke == Woken::Told) continue;
    if (s.quit || s.paused || s.generation.load() != generation) continue;
    last = index;
    if (s.posted.exchange(true)) continue;
    if (!sys.PostMessageA(s.window, WM_FRAMETICK, static_cast<WPARAM>(index), g)) s.posted = false;
  }
}

LRESULT CALLBACK TOpenGLLumoFrameClock::WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg != WM_FRAMETICK && Msg != WM_FRAMECLOCKFAULT) return sys.DefWindowProcA(Wnd, Msg, WParam, LParam);
  for (TOpenGLLumoFrameClock* clock : Clocks()) {
    if (clock->FWindow != Wnd || !clock->FShared) continue;
    if (Msg == WM_FRAMECLOCKFAULT) {
      clock->WMFrameClockFault(static_cast<DWORD>(WParam), LParam != FALSE);
      return 0;
    }
    if (static_cast<unsigned>(LParam) != clock->FShared->generation.load()) {
      clock->FShared->posted = false;  // of a grid given up
      return 0;
    }
    clock->WMFrameTick(static_cast<__int64>(WParam));
    return 0;
  }
  return 0;
}

// A thread that ended on a refused wait leaves a clock that ticks no more:
// it is stopped, so that Start tries again.
void TOpenGLLumoFrameClock::WMFrameClockFault(DWORD Code, bool Stopped) {
  if (!Stopped) {
    Fail(SystemText("Frame clock: WaitForMultipleObjects: ", Code));
    return;
  }
  EndThread();
  Fail(SystemText("Frame clock: WaitForSingleObject: ", Code, " (the clock stopped)"));
}

// A message-only window: every loop that dispatches the thread's messages
// delivers its ticks. The class is named after this module's procedure, so
// that the program and a package each have their own.
bool TOpenGLLumoFrameClock::MakeWindow() {
  char name[48];
  std::snprintf(name, sizeof name, "LumoFrameClock%p", reinterpret_cast<void*>(&WndProc));
  const HINSTANCE instance = sys.GetModuleHandleA(nullptr);
  // Registered first: a clock started meanwhile on another thread may have
  // registered it between a check and the registration.
  WNDCLASSEXA c = {};
  c.cbSize = sizeof c;
  c.lpfnWndProc = &WndProc;
  c.hInstance = instance;
  c.lpszClassName = name;
  if (!sys.RegisterClassExA(&c) && sys.GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return Fail(SystemText("Start: RegisterClassExA: ", sys.GetLastError()));
  FWindow = sys.CreateWindowExA(0, name, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!FWindow) return Fail(SystemText("Start: CreateWindowExA: ", sys.GetLastError()));
  Clocks().push_back(this);
  return true;
}

// Counts of the high-resolution counter between ticks at the rate to keep.
__int64 TOpenGLLumoFrameClock::PeriodCounts(__int64 Frequency) {
  const double exact = static_cast<double>(Frequency) / RateToKeep();
  return std::max<__int64>(static_cast<__int64>(exact), 1);
}

bool TOpenGLLumoFrameClock::Start() {
  if (!RateIsValid("Start")) return false;
  LARGE_INTEGER frequency = {};
  sys.QueryPerformanceFrequency(&frequency);
  const __int64 counts = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
  const __int64 period = PeriodCounts(counts);
  const __int64 now = CounterNow();
  if (FThread) {
    FShared->period = period;
    Rebase(now);
    const AnsiString refused = Wake("Start");
    if (!refused.empty()) Fail(refused);
    return true;
  }
  // Cleaned up before the report, which reads the system's error first: a
  // handler may start the clock again or free it.
  auto failed = [this](const char* Prefix) {
    const AnsiString text = SystemText(Prefix, sys.GetLastError());
    EndThread();
    return Fail(text);
  };
  if (!MakeWindow()) return false;
  FShared = std::make_shared<Shared>();
  FShared->window = FWindow;
  FShared->frequency = counts;
  FShared->period = period;
  FShared->timer = NewTimer();
  if (!FShared->timer) return failed("Start: CreateWaitableTimerExW: ");
  FShared->wake = sys.CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!FShared->wake) return failed("Start: CreateEventA: ");
  FShared->paused = !AnyShowing();
  FStartTime = FLastTime = now;
  Rebase(now);
  auto* held = new std::shared_ptr<Shared>(FShared);
  FThread = sys.CreateThread(nullptr, 0, &ThreadMain, held, 0, nullptr);
  if (!FThread) {
    delete held;
    return failed("Start: CreateThread: ");
  }
  // The thread only waits and posts: waking on time is all it does.
  sys.SetThreadPriority(FThread, THREAD_PRIORITY_TIME_CRITICAL);
  return true;
}

// Through the wake-up, else through the timer, which a waiting thread also
// waits on. Empty, or the refused wake-up's report for Member; Told says
// whether either reached the thread.
AnsiString TOpenGLLumoFrameClock::Wake(const char* Member, bool* Told) {
  if (sys.SetEvent(FShared->wake)) {
    if (Told) *Told = true;
    return AnsiString();
  }
  const AnsiString refused = SystemText((AnsiString(Member) + ": SetEvent: ").c_str(), sys.GetLastError());
  LARGE_INTEGER now;
  now.QuadPart = -1;
  const bool timed = sys.SetWaitableTimer(FShared->timer, &now, 0, nullptr, nullptr, FALSE) != FALSE;
  if (Told) *Told = timed;
  return refused;
}

// Also what a failed start made. A thread that does not end in time is left
// with what it uses (it holds that too), and said so. The reports come once
// all is cleaned up, as a handler may start the clock again or free it.
void TOpenGLLumoFrameClock::EndThread() {
  AnsiString refused, late;
  if (FThread) {
    FShared->quit = true;
    bool told = false;
    refused = Wake("Stop", &told);
    if (sys.WaitForSingleObject(FThread, StopWaitMs) != WAIT_OBJECT_0) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "Stop: the clock's thread did not end within %lu ms%s; it is left to end by itself",
                    static_cast<unsigned long>(StopWaitMs), told ? "" : " (it could not be woken)");
      late = text;
    }
    sys.CloseHandle(FThread);
    FThread = nullptr;
  }
  FShared.reset();
  if (FWindow) {
    std::erase(Clocks(), this);
    sys.DestroyWindow(FWindow);
    FWindow = nullptr;
  }
  // The flag changes only when a handler frees the clock (in the clock's own
  // end it has fallen already, and stays so).
  const std::shared_ptr<bool> alive = FAlive;
  const bool wasAlive = *alive;
  if (!refused.empty()) Fail(refused);
  if (*alive == wasAlive && !late.empty()) Fail(late);
}

void TOpenGLLumoFrameClock::Stop() { EndThread(); }

// A new grid from now; a tick of the old one still queued is dropped (and
// lets the thread post again).
void TOpenGLLumoFrameClock::Rebase(__int64 Now) {
  FShared->origin = Now;
  FShared->generation = FShared->generation.load() + 1;
  FLastIndex = 0;
  FFreshFrom = 0;
}

// Rate is read again, as at Start; one out of range is reported and the
// clock resumes at the period it had.
void TOpenGLLumoFrameClock::Resume() {
  if (!FThread || !FShared->paused) return;
  const std::shared_ptr<bool> alive = FAlive;
  if (RateIsValid("Resume")) FShared->period = PeriodCounts(FShared->frequency);
  if (!*alive || !FThread) return;
  Rebase(CounterNow());
  FShared->paused = false;
  const AnsiString refused = Wake("Resume");
  if (!refused.empty()) Fail(refused);
}

bool TOpenGLLumoFrameClock::LeadsThread() const {
  const TOpenGLLumoFrameClock* lead = nullptr;
  for (const TOpenGLLumoFrameClock* clock : Clocks()) {
    if (!clock->FThread || clock->Idle() || !clock->CanWait()) continue;
    if (!lead || clock->FShared->period < lead->FShared->period) lead = clock;
  }
  return !lead || lead == this;
}
