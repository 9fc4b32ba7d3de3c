#include "ExtCtrls.h"

LUMO_IMPLEMENT_COMPONENT(TCustomPanel, TCustomControl)

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  FWidth = 185;
  FHeight = 41;
  FColor = clBtnFace;
}

void TCustomPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

void TCustomPanel::Paint() {
  if (FCaption.empty()) return;
  RECT r;
  GetClientRect(FHandle, &r);
  UINT align = FAlignment == taLeftJustify ? DT_LEFT : FAlignment == taRightJustify ? DT_RIGHT
                                                                                     : DT_CENTER;
  HGDIOBJ old = SelectObject(PaintDC(), FFont->Handle());
  SetBkMode(PaintDC(), TRANSPARENT);
  SetTextColor(PaintDC(), ColorToRGB(FFont->Color()));
  DrawTextA(PaintDC(), FCaption.c_str(), -1, &r, align | DT_VCENTER | DT_SINGLELINE);
  SelectObject(PaintDC(), old);
}

LUMO_IMPLEMENT_COMPONENT(TTimer, TComponent)

namespace {
const char* const TimerWindowClass = "LumoTimerWindow";
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

// Freed inside its own OnTimer, the timer's window goes inside its own
// message, which the window procedure allows: nothing touches it after.
TTimer::~TTimer() {
  if (FWindow) DestroyWindow(FWindow);
}

void TTimer::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned Value) {
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = Value;
  UpdateTimer();
}

// A message-only window of its own, made on the first start: the timer's
// messages reach it from any loop that dispatches the thread's messages.
void TTimer::UpdateTimer() {
  if (FWindow) KillTimer(FWindow, 1);
  if (!FEnabled || FInterval == 0 || !FOnTimer.Assigned()) return;
  if (!FWindow) {
    WNDCLASSA c = {};
    c.lpfnWndProc = &WndProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = TimerWindowClass;
    // Registered first: a timer started meanwhile on another thread may have
    // registered it between a check and the registration.
    if (!RegisterClassA(&c) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      throw EOutOfResources("Cannot register window class " + AnsiString(TimerWindowClass));
    FWindow = CreateWindowExA(0, TimerWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              c.hInstance, nullptr);
    if (!FWindow) throw EOutOfResources("Error creating window of " + ClassName());
    SetWindowLongPtrA(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  if (!SetTimer(FWindow, 1, FInterval, nullptr))
    throw EOutOfResources("Not enough timers available");
}

LRESULT CALLBACK TTimer::WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
  if (Msg != WM_TIMER || !timer) return DefWindowProcA(Wnd, Msg, WParam, LParam);
  // An exception must not unwind through the system's frames.
  try {
    timer->WMTimer();
  } catch (...) {
    WindowExceptionHook(std::current_exception());
  }
  return 0;
}

void TTimer::WMTimer() {
  if (FOnTimer.Assigned()) FOnTimer(this);
}

TOneShotTimer::TOneShotTimer(unsigned Ms, std::function<void()> What) : FWhat(std::move(What)) {
  FTimer.SetInterval(Ms);
  FTimer.SetOnTimer(Bind<&TOneShotTimer::Timer>(this));
}

// Stopped first: What may run a loop of its own, where the timer would fire
// again.
void TOneShotTimer::Timer(TObject*) {
  FTimer.SetEnabled(false);
  FWhat();
}
