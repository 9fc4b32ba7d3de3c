// TOpenGLLumoFrameClock: one paced clock for any number of panels. A thread
// waits on a high-resolution timer and posts each tick to a window of the
// clock's own, so ticks come from every loop that dispatches the thread's
// messages: the application's, a modal form's, a message box's, a menu's and
// the system's move and size loop.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Topengllumopanel.h"

// A tick: its time and the time since the last tick, in seconds, from the
// high-resolution counter (the time counts from Start).
typedef TEvent<TObject*, double, double> TOpenGLFrameEvent;

class TOpenGLLumoFrameClock : public TComponent {
  LUMO_DECLARE_CLASS(TOpenGLLumoFrameClock, TComponent)
 public:
  explicit TOpenGLLumoFrameClock(TComponent* AOwner);
  // Stops the thread and lets every panel go.
  ~TOpenGLLumoFrameClock() override;

  // Ticks a second: 0 follows the display's refresh where the system tells
  // it, else 60. Read when the clock starts and when it resumes.
  LUMO_FIELD_PROPERTY(double, Rate)
  // Fired first in each tick; then each added panel that shows is repainted,
  // once, in the order added.
  LUMO_FIELD_PROPERTY(TOpenGLFrameEvent, OnFrame)
  LUMO_FIELD_PROPERTY(TNotifyEvent, OnError)
  const AnsiString& LastError() const { return FLastError; }

  // A panel follows one clock: adding it to a second fails (LastError and
  // OnError of the panel) until it is removed from the first. Adding twice
  // adds once. A freed panel leaves by itself. A panel whose window (or,
  // with none yet, its form's) belongs to another thread than the one that
  // made the clock is refused (LastError and OnError of the clock); one that
  // gets a window on another thread later is passed over and reported once.
  bool Add(TOpenGLLumoPanel* Panel);
  void Remove(TOpenGLLumoPanel* Panel);
  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  TOpenGLLumoPanel* Panels(int Index) const { return FPanels.at(Index); }

  // Starts the thread; starting a running clock reads Rate again. False,
  // with LastError and OnError, for a rate it cannot keep or a system that
  // refuses the timer or the thread.
  bool Start();
  void Stop();
  bool Active() const { return FThread != nullptr; }
  // Whether the clock waits for a panel to show, costing nothing.
  bool Idle() const { return FThread && FShared->paused.load(); }

  // The seconds between ticks now; 0 while stopped.
  double Period() const;
  // Ticks delivered, and ticks due that no frame event had because the
  // frames before them took too long (the next tick comes after the late
  // one, never a burst).
  unsigned long Ticks() const { return FTicks; }
  unsigned long SkippedTicks() const { return FSkippedTicks; }

  // A panel of this clock has a paint: the clock goes on if it waited.
  void PanelPainting();
  // A panel of this clock has a new context or a new window: the driver may
  // hold any interval there, so the clock gives its own again.
  void PanelContextChanged(TOpenGLLumoPanel* Panel);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // What the thread and the clock share. The thread holds it too: a thread
  // that cannot be stopped in time is left with it, not with freed memory.
  struct Shared {
    HANDLE timer = nullptr;
    HANDLE wake = nullptr;  // quit, pause and resume are told through it
    HWND window = nullptr;  // the clock's, to post to
    __int64 frequency = 1;
    std::atomic<__int64> origin{0};  // the counter at tick 0
    std::atomic<__int64> period{1};  // counts between ticks
    std::atomic<unsigned> generation{0};  // a new grid: ticks of the old one are dropped
    std::atomic<bool> quit{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> posted{false};  // a tick waits in the queue
    ~Shared();
  };
  enum class Woken { Due, Told, Refused };
  static DWORD WINAPI ThreadMain(LPVOID Data);
  static Woken WaitForTick(Shared& S, bool Timed, DWORD Ms, bool& Coarse);
  static LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  static HANDLE NewTimer();
  bool Fail(const AnsiString& Text);
  // Prefix, the system's text for the error Code, then Suffix.
  static AnsiString SystemText(const char* Prefix, DWORD Code, const char* Suffix = "");
  void WMFrameClockFault(DWORD Code, bool Stopped);
  bool MakeWindow();
  AnsiString Wake(const char* Member, bool* Told = nullptr);
  bool RateIsValid(const char* Member);
  double RateToKeep();
  __int64 PeriodCounts(__int64 Frequency);
  void Rebase(__int64 Now);
  void Resume();
  bool AnyShowing();
  static DWORD WindowThread(TOpenGLLumoPanel* Panel);
  AnsiString OtherThread(const char* Member, TOpenGLLumoPanel* Panel, DWORD Thread, const char* Outcome);
  void ReportPanelsOfOtherThreads(const bool& Alive);
  static bool Showing(TOpenGLLumoPanel* Panel);
  // Whether this clock's swaps pace the thread: of the thread's clocks that
  // tick with a panel whose swap may wait, the fastest, the first started on
  // a tie.
  bool LeadsThread() const;
  bool CanWait() const;
  static bool Swaps(const TOpenGLLumoPanel* Panel);
  static bool WaitsByItself(const TOpenGLLumoPanel* Panel);
  static bool Paceable(const TOpenGLLumoPanel* Panel);
  void WMFrameTick(__int64 Index);
  void FireFrame(__int64 Now);
  void PaintPanels(std::vector<TOpenGLLumoPanel*>& Showing, const bool& Alive);
  void PaceSwaps(const std::vector<TOpenGLLumoPanel*>& Painted, const bool& Alive);
  static void GiveDefaultInterval(TOpenGLLumoPanel* Panel);
  void ApplyInterval(TOpenGLLumoPanel* Panel, int Interval);
  void Forget(TOpenGLLumoPanel* Panel);
  void EndThread();

  // The thread that made the clock: its ticks are handled there, and only
  // panels whose windows are there are painted.
  DWORD FThreadId;
  std::vector<TOpenGLLumoPanel*> FReportedOnOtherThread;
  double FRate = 0;
  TOpenGLFrameEvent FOnFrame;
  TNotifyEvent FOnError;
  AnsiString FLastError;
  std::vector<TOpenGLLumoPanel*> FPanels;
  // The interval the clock gave each panel's present context and window, so
  // that it is set only when it changes; forgotten when either is new.
  struct Given {
    TOpenGLLumoPanel* panel;
    int interval;
  };
  std::vector<Given> FGiven;
  std::shared_ptr<Shared> FShared;  // while the thread runs
  HWND FWindow = nullptr;
  HANDLE FThread = nullptr;
  __int64 FLastIndex = 0;
  // Ticks handled now, nested in one another's loops.
  int FTickDepth = 0;
  // The first index not yet due when the last tick ended: an earlier one
  // handled after it came late.
  __int64 FFreshFrom = 0;
  __int64 FStartTime = 0;
  __int64 FLastTime = 0;
  unsigned long FTicks = 0;
  unsigned long FSkippedTicks = 0;
  // Falls with the clock: each tick holds it, however ticks nest (a loop run
  // in a handler handles further ticks), and ends where it finds it fallen.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
