// The frame clock's thread, timer and window: the thread waits for each due
// time on a grid from the counter and posts the tick, unless the last one
// still waits to be handled.
#include <cstdio>

#include "Topengllumopanel_frameclock.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

const UINT WM_FRAMETICK = WM_APP + 0x4C0;
// Older systems refuse the flag; their timers are coarser, not wrong.
const DWORD HighResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

__int64 CounterNow() {
  LARGE_INTEGER now = {};
  sys.QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// The clocks alive on this thread, so that a tick posted to a clock freed
// meanwhile finds none.
std::vector<TOpenGLLumoFrameClock*>& Clocks() {
  static std::vector<TOpenGLLumoFrameClock*> clocks;
  return clocks;
}

}  // namespace

HANDLE TOpenGLLumoFrameClock::NewTimer() {
  HANDLE timer = sys.CreateWaitableTimerExW(nullptr, nullptr, HighResolutionTimer, TIMER_ALL_ACCESS);
  if (timer) return timer;
  return sys.CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

// The next index on the grid after now (and after the last one posted, so
// that a timer that wakes a little early never posts one index twice).
DWORD WINAPI TOpenGLLumoFrameClock::ThreadMain(LPVOID Data) {
  Shared& s = *static_cast<Shared*>(Data);
  unsigned generation = s.generation.load() - 1;
  __int64 last = 0;
  for (;;) {
    if (s.quit) return 0;
    if (s.paused) {
      sys.WaitForSingleObject(s.wake, INFINITE);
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
    const HANDLE both[2] = {s.timer, s.wake};
    if (sys.SetWaitableTimer(s.timer, &due, 0, nullptr, nullptr, FALSE)) {
      if (sys.WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) continue;
    } else if (sys.WaitForSingleObject(s.wake, static_cast<DWORD>(-due.QuadPart / 10000)) != WAIT_TIMEOUT) {
      continue;  // a timer refused: the wait for the wake-up keeps time, more coarsely
    }
    if (s.quit || s.paused || s.generation.load() != generation) continue;
    last = index;
    if (s.posted.exchange(true)) continue;
    if (!sys.PostMessageA(s.window, WM_FRAMETICK, static_cast<WPARAM>(index), g)) s.posted = false;
  }
}

LRESULT CALLBACK TOpenGLLumoFrameClock::WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg != WM_FRAMETICK) return sys.DefWindowProcA(Wnd, Msg, WParam, LParam);
  for (TOpenGLLumoFrameClock* clock : Clocks()) {
    if (clock->FShared.window != Wnd) continue;
    if (static_cast<unsigned>(LParam) != clock->FShared.generation.load()) {
      clock->FShared.posted = false;  // of a grid given up
      return 0;
    }
    clock->WMFrameTick(static_cast<__int64>(WParam));
    return 0;
  }
  return 0;
}

// A message-only window: every loop that dispatches the thread's messages
// delivers its ticks. The class is named after this module's procedure, so
// that the program and a package each have their own.
bool TOpenGLLumoFrameClock::MakeWindow() {
  char name[48];
  std::snprintf(name, sizeof name, "LumoFrameClock%p", reinterpret_cast<void*>(&WndProc));
  const HINSTANCE instance = sys.GetModuleHandleA(nullptr);
  WNDCLASSEXA existing = {};
  existing.cbSize = sizeof existing;
  if (!sys.GetClassInfoExA(instance, name, &existing)) {
    WNDCLASSEXA c = {};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &WndProc;
    c.hInstance = instance;
    c.lpszClassName = name;
    if (!sys.RegisterClassExA(&c)) return FailSystem("Start: RegisterClassExA: ");
  }
  FShared.window = sys.CreateWindowExA(0, name, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                                       nullptr);
  if (!FShared.window) return FailSystem("Start: CreateWindowExA: ");
  Clocks().push_back(this);
  return true;
}

bool TOpenGLLumoFrameClock::Start() {
  if (!RateIsValid()) return false;
  LARGE_INTEGER frequency = {};
  sys.QueryPerformanceFrequency(&frequency);
  FShared.frequency = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
  FShared.period = static_cast<__int64>(static_cast<double>(FShared.frequency) / RateToKeep());
  if (FShared.period < 1) FShared.period = 1;
  const __int64 now = CounterNow();
  if (FThread) {
    Rebase(now);
    sys.SetEvent(FShared.wake);
    return true;
  }
  // The report reads the system's error before the clean-up can change it.
  auto failed = [this](const char* Prefix) {
    FailSystem(Prefix);
    EndThread();
    return false;
  };
  if (!MakeWindow()) {
    EndThread();
    return false;
  }
  FShared.timer = NewTimer();
  if (!FShared.timer) return failed("Start: CreateWaitableTimerExW: ");
  FShared.wake = sys.CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!FShared.wake) return failed("Start: CreateEventA: ");
  FShared.quit = false;
  FShared.posted = false;
  FShared.paused = !AnyShowing();
  FStartTime = FLastTime = now;
  Rebase(now);
  FThread = sys.CreateThread(nullptr, 0, &ThreadMain, &FShared, 0, nullptr);
  if (!FThread) return failed("Start: CreateThread: ");
  // The thread only waits and posts: waking on time is all it does.
  sys.SetThreadPriority(FThread, THREAD_PRIORITY_TIME_CRITICAL);
  return true;
}

// Also what a failed start made.
void TOpenGLLumoFrameClock::EndThread() {
  if (FThread) {
    FShared.quit = true;
    // The thread must be gone before what it uses is: a refused call is
    // asked again.
    for (int i = 0; i < 3 && !sys.SetEvent(FShared.wake); ++i) {
    }
    for (int i = 0; i < 3 && sys.WaitForSingleObject(FThread, INFINITE) != WAIT_OBJECT_0; ++i) {
    }
    sys.CloseHandle(FThread);
    FThread = nullptr;
  }
  for (HANDLE* h : {&FShared.timer, &FShared.wake}) {
    if (*h) sys.CloseHandle(*h);
    *h = nullptr;
  }
  if (FShared.window) {
    std::erase(Clocks(), this);
    sys.DestroyWindow(FShared.window);
    FShared.window = nullptr;
  }
}

void TOpenGLLumoFrameClock::Stop() { EndThread(); }

// A new grid from now; a tick of the old one still queued is dropped (and
// lets the thread post again).
void TOpenGLLumoFrameClock::Rebase(__int64 Now) {
  FShared.origin = Now;
  FShared.generation = FShared.generation.load() + 1;
  FLastIndex = 0;
}

void TOpenGLLumoFrameClock::Resume() {
  if (!FThread || !FShared.paused) return;
  Rebase(CounterNow());
  FShared.paused = false;
  sys.SetEvent(FShared.wake);
}
