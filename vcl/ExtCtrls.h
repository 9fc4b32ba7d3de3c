// Panels.
#pragma once

#include <functional>

#include "Controls.h"

class TCustomPanel : public TCustomControl {
  LUMO_DECLARE_CLASS(TCustomPanel, TCustomControl)
 public:
  explicit TCustomPanel(TComponent* AOwner);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

 protected:
  // Draws the caption in the panel's font.
  void Paint() override;

  TAlignment FAlignment = taCenter;
};

// Fires OnTimer every Interval milliseconds while Enabled, Interval is not 0
// and OnTimer is assigned, from the thread's message loop (modal loops
// included). The system's timer: on Windows it ticks no finer than 10 ms, on
// a grid of about 15.6 ms. An exception from OnTimer goes to the application.
class TTimer : public TComponent {
  LUMO_DECLARE_CLASS(TTimer, TComponent)
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned Value);
  TNotifyEvent OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);

 private:
  static LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  // Starts, restarts or stops the system's timer as the properties say.
  void UpdateTimer();
  void WMTimer();

  HWND FWindow = nullptr;
  bool FEnabled = true;
  unsigned FInterval = 1000;
  TNotifyEvent FOnTimer;
};

// Runs What once, Ms milliseconds after it is made, from any loop that
// dispatches the thread's messages: the way out of a loop the program does
// not run itself (a modal form's, a message box's, the system's move loop).
// Freed before then, it runs nothing.
class TOneShotTimer {
 public:
  TOneShotTimer(unsigned Ms, std::function<void()> What);
  TOneShotTimer(const TOneShotTimer&) = delete;
  TOneShotTimer& operator=(const TOneShotTimer&) = delete;

 private:
  void Timer(TObject* Sender);

  TTimer FTimer{nullptr};
  std::function<void()> FWhat;
};
