#include "Controls.h"

#include "FaultPlace.h"

#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace {

std::unordered_map<HWND, TWinControl*>& WindowMap() {
  static std::unordered_map<HWND, TWinControl*> map;
  return map;
}

// The control whose window is being created; its first message binds it.
thread_local TWinControl* CreationControl = nullptr;

TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s << ssShift;
  if (keys & MK_CONTROL) s << ssCtrl;
  if (keys & MK_LBUTTON) s << ssLeft;
  if (keys & MK_RBUTTON) s << ssRight;
  if (keys & MK_MBUTTON) s << ssMiddle;
  if (GetKeyState(VK_MENU) < 0) s << ssAlt;
  return s;
}

void PrintException(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    std::fprintf(stderr, "exception in a window message: %s\n", x.what());
  } catch (...) {
    std::fprintf(stderr, "unknown exception in a window message\n");
  }
}

// A message being handled by a control, innermost last. A control freed
// meanwhile marks its entries so the code that called a handler returns.
typedef TDispatchFrame DispatchFrame;
thread_local std::vector<DispatchFrame*> Frames;
// Messages being handled on all threads: a fault elsewhere never touches the
// thread's own list, which would be made on first use.
std::atomic<int> AllFrames{0};
// Controls whose freeing waits for their messages to end.
thread_local std::vector<TControl*> PendingFrees;

bool Inside(const TControl* Control, const TControl* Outer) {
  for (const TControl* c = Control; c; c = c->Parent())
    if (c == Outer) return true;
  return false;
}

bool HandlingMessage(const TControl* Control) {
  for (const DispatchFrame* f : Frames)
    if (!f->Freed && Inside(f->Control, Control)) return true;
  return false;
}

void FreePending() {
  for (std::size_t i = 0; i < PendingFrees.size();) {
    TControl* c = PendingFrees[i];
    if (HandlingMessage(c)) {
      ++i;
      continue;
    }
    PendingFrees.erase(PendingFrees.begin() + i);
    c->Free();
    i = 0;  // the destructor may have freed others on the list
  }
}

void Forget(const TControl* Control) {
  for (DispatchFrame* f : Frames)
    if (f->Control == Control) f->Freed = true;
  std::erase(PendingFrees, Control);
}

// Holds a flag up for one scope, also when the scope ends in an exception.
struct FlagScope {
  bool& flag;
  explicit FlagScope(bool& f) : flag(f) { flag = true; }
  ~FlagScope() { flag = false; }
};

}  // namespace

void (*WindowExceptionHook)(std::exception_ptr) = &PrintException;

// Hardware faults in a message handler.
namespace {

bool InSystemModule(const void* Address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(Address), &module))
    return false;
  char path[MAX_PATH] = {}, windows[MAX_PATH] = {};
  GetModuleFileNameA(module, path, sizeof path);
  UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  return n && _strnicmp(path, windows, n) == 0;
}

bool InProgramModule(const void* Address) {
  HMODULE module = nullptr;
  return GetModuleHandleExA(
             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
             static_cast<LPCSTR>(Address), &module) &&
         !InSystemModule(Address);
}

bool Executable(const void* Address) {
  MEMORY_BASIC_INFORMATION info;
  if (!VirtualQuery(Address, &info, sizeof info) || info.State != MEM_COMMIT) return false;
  return info.Protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                         PAGE_EXECUTE_WRITECOPY);
}

char FaultText[4 * MAX_PATH];

[[noreturn]] void RaiseAccessViolation() { throw EAccessViolation(FaultText); }

#if defined(_M_X64) || defined(__x86_64__)
#define LUMO_PC(c) (c)->Rip
#define LUMO_SP(c) (c)->Rsp
typedef DWORD64 Register;
#else
#define LUMO_PC(c) (c)->Eip
#define LUMO_SP(c) (c)->Esp
typedef DWORD Register;
#endif

// A fault of the program's own code while a message is handled becomes an
// EAccessViolation raised where the fault happened, so it unwinds to the
// window procedure like any exception. Faults inside the system's modules
// (which catch some of their own) and outside any message are left alone.
LONG CALLBACK TranslateFault(EXCEPTION_POINTERS* Info) {
  const EXCEPTION_RECORD& record = *Info->ExceptionRecord;
  if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || AllFrames == 0 || Frames.empty())
    return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT& context = *Info->ContextRecord;
  auto* pc = reinterpret_cast<void*>(LUMO_PC(&context));
  auto* sp = reinterpret_cast<Register*>(LUMO_SP(&context));
  const bool badCall = !Executable(pc);  // a call through a bad pointer: the return address is on top
  if (badCall ? !InProgramModule(reinterpret_cast<void*>(*sp)) : !InProgramModule(pc))
    return EXCEPTION_CONTINUE_SEARCH;
  // Where, by module and offset, so that a report repeated in every paint
  // still says which code to look at.
  char where[3 * MAX_PATH];
  FaultWhere(pc, &context, where, sizeof where);
  std::snprintf(FaultText, sizeof FaultText, "Access violation %s: %s of address %p", where,
                record.ExceptionInformation[0] == 8 ? "execution" :
                    record.ExceptionInformation[0] ? "write" : "read",
                reinterpret_cast<void*>(record.ExceptionInformation[1]));
  if (!badCall) {
    // As if the faulting instruction had called the raiser.
    *--sp = reinterpret_cast<Register>(pc) + 1;
    LUMO_SP(&context) = reinterpret_cast<Register>(sp);
  }
  LUMO_PC(&context) = reinterpret_cast<Register>(&RaiseAccessViolation);
  return EXCEPTION_CONTINUE_EXECUTION;
}

const PVOID FaultHandler = AddVectoredExceptionHandler(1, &TranslateFault);

}  // namespace

THandlerScope::THandlerScope(TControl* Watched) : FFrame{Watched, false} {
  Frames.push_back(&FFrame);
  ++AllFrames;
}

THandlerScope::~THandlerScope() {
  --AllFrames;
  std::erase(Frames, &FFrame);
  if (Frames.empty()) FreePending();
}

void FreeAfterMessages(TControl* Control) {
  if (std::find(PendingFrees.begin(), PendingFrees.end(), Control) == PendingFrees.end())
    PendingFrees.push_back(Control);
  if (Frames.empty()) FreePending();
}

// ---------------------------------------------------------------- TControl

LUMO_IMPLEMENT_COMPONENT(TControl, TComponent)

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(new TFont) {}

TControl::~TControl() {
  Destroying();
  Forget(this);
  if (FParent) FParent->RemoveControl(this);
  delete FFont;
}

bool TControl::FreedInMessage(const TControl* Control) {
  for (auto it = Frames.rbegin(); it != Frames.rend(); ++it)
    if ((*it)->Control == Control) return (*it)->Freed;
  return false;
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (FPopupMenu) RemoveFreeNotification(FPopupMenu);
  FPopupMenu = Value;
  FreeNotification(Value);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetParent(TWinControl* Value) {
  if (FParent == Value) return;
  if (Value == this) throw EInvalidOperation("A control cannot have itself as its parent");
  // Leaving the old parent may free the control (a handler of its own).
  const THandlerScope watch(this);
  if (FParent) FParent->RemoveControl(this);
  if (!watch.Freed() && Value) Value->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  StoreBounds(ALeft, ATop, AWidth, AHeight);
  RequestAlign();
}

void TControl::StoreBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
}

// An aligned control's size and visibility decide where its aligned
// siblings go.
void TControl::RequestAlign() {
  if (FAlign != alNone && FParent) FParent->AlignControls();
}

void TControl::SetVisible(bool Value) {
  const bool changed = FVisible != Value;
  FVisible = Value;
  if (changed) RequestAlign();
}
void TControl::SetEnabled(bool Value) { FEnabled = Value; }
void TControl::SetColor(TColor Value) { FColor = Value; }
void TControl::SetCaption(const AnsiString& Value) { FCaption = Value; }

void TControl::SetAlign(TAlign Value) {
  FAlign = Value;
  if (FParent && FParent->HandleAllocated()) FParent->AlignControls();
}

void TControl::Click() {
  if (FOnClick.Assigned()) FOnClick(this);
}

void TControl::DblClick() {
  if (FOnDblClick.Assigned()) FOnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (FOnMouseDown.Assigned()) FOnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (FOnMouseMove.Assigned()) FOnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (FOnMouseUp.Assigned()) FOnMouseUp(this, Button, Shift, X, Y);
}

bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (FOnMouseWheel.Assigned()) FOnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  if (handled) return true;
  TMouseWheelUpDownEvent& next = WheelDelta < 0 ? FOnMouseWheelDown : FOnMouseWheelUp;
  if (next.Assigned()) next(this, Shift, MousePos, handled);
  return handled;
}

void TControl::MouseEnter() {
  if (FOnMouseEnter.Assigned()) FOnMouseEnter(this);
}

void TControl::MouseLeave() {
  if (FOnMouseLeave.Assigned()) FOnMouseLeave(this);
}

void TControl::Dispatch(void* Message) {
  TMessage& m = *static_cast<TMessage*>(Message);
  switch (m.Msg) {
    case WM_LBUTTONDOWN: WMMouseButton(m, mbLeft, true, false); break;
    case WM_RBUTTONDOWN: WMMouseButton(m, mbRight, true, false); break;
    case WM_MBUTTONDOWN: WMMouseButton(m, mbMiddle, true, false); break;
    case WM_LBUTTONDBLCLK: WMMouseButton(m, mbLeft, true, true); break;
    case WM_RBUTTONDBLCLK: WMMouseButton(m, mbRight, true, true); break;
    case WM_MBUTTONDBLCLK: WMMouseButton(m, mbMiddle, true, true); break;
    case WM_LBUTTONUP: WMMouseButton(m, mbLeft, false, false); break;
    case WM_RBUTTONUP: WMMouseButton(m, mbRight, false, false); break;
    case WM_MBUTTONUP: WMMouseButton(m, mbMiddle, false, false); break;
    case WM_MOUSEMOVE: WMMouseMove(m); break;
    case WM_MOUSELEAVE: WMMouseLeave(m); break;
    case WM_MOUSEWHEEL: WMMouseWheel(m); break;
    case WM_MOUSEACTIVATE: WMMouseActivate(m); break;
  }
  if (FreedInMessage(this)) return;
  inherited::Dispatch(Message);
}

void TControl::WMMouseButton(TMessage& Message, TMouseButton Button, bool Down, bool Double) {
  TShiftState shift = KeysToShiftState(Message.WParam);
  int x = GET_X_LPARAM(Message.LParam), y = GET_Y_LPARAM(Message.LParam);
  if (Double) {
    shift << ssDouble;
    DblClick();
    if (FreedInMessage(this)) return;
  }
  if (Down) {
    if (Button == mbLeft) FClicked = !Double;
    MouseDown(Button, shift, x, y);
    return;
  }
  MouseUp(Button, shift, x, y);
  if (FreedInMessage(this) || Button != mbLeft || !FClicked) return;
  FClicked = false;
  if (x >= 0 && y >= 0 && x < FWidth && y < FHeight) Click();
}

void TControl::WMMouseMove(TMessage& Message) {
  if (!FMouseInControl) {
    FMouseInControl = true;
    if (auto* win = dynamic_cast<TWinControl*>(this)) {
      TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, win->Handle(), 0};
      TrackMouseEvent(&t);
    }
    MouseEnter();
    if (FreedInMessage(this)) return;
  }
  MouseMove(KeysToShiftState(Message.WParam), GET_X_LPARAM(Message.LParam),
            GET_Y_LPARAM(Message.LParam));
}

void TControl::WMMouseLeave(TMessage&) {
  FMouseInControl = false;
  MouseLeave();
}

void TControl::WMMouseWheel(TMessage& Message) {
  TShiftState shift = KeysToShiftState(GET_KEYSTATE_WPARAM(Message.WParam));
  TPoint pos = {GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  if (DoMouseWheel(shift, GET_WHEEL_DELTA_WPARAM(Message.WParam), pos)) Message.Result = 1;
}

void TControl::WMMouseActivate(TMessage& Message) {
  if (!FOnMouseActivate.Assigned()) return;
  TMouseActivate activate = maDefault;
  POINT pt;
  GetCursorPos(&pt);
  FOnMouseActivate(this, mbLeft, KeysToShiftState(0), pt.x, pt.y,
                   LOWORD(Message.LParam), activate);
  if (activate != maDefault) Message.Result = activate;
}

// ---------------------------------------------------------------- TWinControl

LUMO_IMPLEMENT_COMPONENT(TWinControl, TControl)

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  Destroying();
  Forget(this);
  DestroyHandle();
  // A parent frees its child controls, last inserted first, the framework's
  // way: a child form frees what it owns while it is still whole.
  while (!FControls.empty()) {
    TControl* c = FControls.back();
    FControls.pop_back();
    c->FParent = nullptr;
    c->Free();
  }
  if (FBrush) DeleteObject(FBrush);
}

// A handler run by the creation may free the control (a component's event
// during WM_CREATE): nothing of it is touched after that.
HWND TWinControl::Handle() {
  if (FHandle) return FHandle;
  const THandlerScope watch(this);
  CreateHandle();
  return watch.Freed() ? nullptr : FHandle;
}

void TWinControl::CreateHandle() {
  const THandlerScope watch(this);
  CreateWnd();
  if (watch.Freed()) return;
  // A child's handlers may add or remove controls here.
  const std::vector<TControl*> children = FControls;
  for (TControl* c : children) {
    if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) continue;
    auto* win = dynamic_cast<TWinControl*>(c);
    if (win && win->WantsWindowWithParent()) win->CreateHandle();
  }
}

bool TWinControl::WantsWindowWithParent() const {
  return FVisible && !FHandle && !ComponentState().Contains(csLoading);
}

// The reader calls this parents first, so the windows come in the order a
// shown form makes them.
void TWinControl::Loaded() {
  inherited::Loaded();
  if (FParent && FParent->HandleAllocated() && WantsWindowWithParent()) CreateHandle();
}

void TWinControl::CreateParams(TCreateParams& Params) {
  std::memset(&Params, 0, sizeof Params);
  Params.Caption = FCaption.c_str();
  Params.Style = WS_CHILD;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  if (!FEnabled) Params.Style |= WS_DISABLED;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  if (FParent) Params.WndParent = FParent->Handle();
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  Params.WindowClass.lpfnWndProc = &StdWndProc;
  Params.WindowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  Params.WindowClass.hInstance = GetModuleHandleA(nullptr);
  lstrcpynA(Params.WinClassName, ClassName().c_str(), sizeof Params.WinClassName);
}

void TWinControl::CreateWnd() {
  const THandlerScope watch(this);
  struct Creating {
    TWinControl& control;
    const THandlerScope& watch;
    ~Creating() {
      if (!watch.Freed()) control.FCreatingWindow = false;
    }
  } creating{*this, watch};
  FCreatingWindow = true;
  TCreateParams params;
  CreateParams(params);
  if (!params.WndParent && (params.Style & WS_CHILD))
    throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  WNDCLASSA existing;
  params.WindowClass.lpszClassName = params.WinClassName;
  params.WindowClass.lpfnWndProc = &StdWndProc;
  if (!GetClassInfoA(params.WindowClass.hInstance, params.WinClassName, &existing) &&
      !RegisterClassA(&params.WindowClass))
    throw EOutOfResources("Cannot register window class " + AnsiString(params.WinClassName));
  if (FVisible) params.Style |= WS_VISIBLE;
  CreationControl = this;
  FCreationError = nullptr;
  HWND wnd = CreateWindowExA(params.ExStyle, params.WinClassName, params.Caption, params.Style,
                             params.X, params.Y, params.Width, params.Height, params.WndParent,
                             nullptr, params.WindowClass.hInstance, params.Param);
  CreationControl = nullptr;
  if (watch.Freed()) return;
  // What a handler raised during the creation fails it, whatever the system made.
  if (std::exception_ptr error = std::exchange(FCreationError, nullptr)) {
    if (wnd) DestroyWindow(wnd);
    std::rethrow_exception(error);
  }
  if (!wnd) throw EOutOfResources("Error creating window of " + ClassName());
  UpdateBoundsFromWindow();
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  DestroyWindow(FHandle);  // WM_NCDESTROY clears FHandle
}

// The old window's teardown may free the control (a handler of its own).
void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  const THandlerScope watch(this);
  DestroyHandle();
  if (!watch.Freed()) CreateHandle();
}

void TWinControl::InsertControl(TControl* Control) {
  FControls.push_back(Control);
  Control->FParent = this;
  auto* win = dynamic_cast<TWinControl*>(Control);
  const THandlerScope watch(Control);
  if (win && FHandle && win->WantsWindowWithParent()) win->CreateHandle();
  if (!watch.Freed()) Control->RequestAlign();
}

void TWinControl::RemoveControl(TControl* Control) {
  auto it = std::find(FControls.begin(), FControls.end(), Control);
  if (it == FControls.end()) return;
  if (auto* win = dynamic_cast<TWinControl*>(Control)) {
    // A control freed by its window's teardown took itself out.
    const THandlerScope watch(Control);
    win->DestroyHandle();
    if (watch.Freed()) return;
    it = std::find(FControls.begin(), FControls.end(), Control);
  }
  FControls.erase(it);
  Control->FParent = nullptr;
  if (Control->Align() != alNone) AlignControls();
}

int TWinControl::ClientWidth() {
  RECT r;
  GetClientRect(Handle(), &r);
  return r.right - r.left;
}

int TWinControl::ClientHeight() {
  RECT r;
  GetClientRect(Handle(), &r);
  return r.bottom - r.top;
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (!FHandle) {
    inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
    return;
  }
  // WM_SIZE brings the new bounds back into the fields.
  SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateBoundsFromWindow();
  RequestAlign();
}

// Shown under a parent that has its window, the control gets its own.
void TWinControl::SetVisible(bool Value) {
  inherited::SetVisible(Value);
  if (Value && FParent && FParent->HandleAllocated() && WantsWindowWithParent()) CreateHandle();
  if (FHandle) ShowWindow(FHandle, Value ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::SetEnabled(bool Value) {
  inherited::SetEnabled(Value);
  if (FHandle) EnableWindow(FHandle, Value);
}

void TWinControl::SetColor(TColor Value) {
  inherited::SetColor(Value);
  if (FBrush) DeleteObject(FBrush);
  FBrush = nullptr;
  Invalidate();
}

void TWinControl::SetCaption(const AnsiString& Value) {
  inherited::SetCaption(Value);
  if (FHandle) SetWindowTextA(FHandle, Value.c_str());
}

void TWinControl::Invalidate() {
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

void TWinControl::Repaint() {
  if (!FHandle) return;
  InvalidateRect(FHandle, nullptr, TRUE);
  UpdateWindow(FHandle);
}

void TWinControl::DoEnter() {
  if (FOnEnter.Assigned()) FOnEnter(this);
}

void TWinControl::DoExit() {
  if (FOnExit.Assigned()) FOnExit(this);
}

// The children's own SetBounds calls ask for this again; the pass under way
// already places them.
void TWinControl::AlignControls() {
  if (!FHandle || FAligning) return;
  FlagScope aligning(FAligning);
  RECT r;
  GetClientRect(FHandle, &r);
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : AlignedInOrder(pass)) {
      int w = c->Width(), h = c->Height();
      switch (pass) {
        case alTop: c->SetBounds(r.left, r.top, r.right - r.left, h); r.top += h; break;
        case alBottom: r.bottom -= h; c->SetBounds(r.left, r.bottom, r.right - r.left, h); break;
        case alLeft: c->SetBounds(r.left, r.top, w, r.bottom - r.top); r.left += w; break;
        case alRight: r.right -= w; c->SetBounds(r.right, r.top, w, r.bottom - r.top); break;
        default: c->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); break;
      }
    }
  }
}

// The visible controls of one alignment in the order they stack from their
// edge: by position, the one nearest the edge first; ties keep their order.
std::vector<TControl*> TWinControl::AlignedInOrder(TAlign Align) const {
  std::vector<TControl*> aligned;
  for (TControl* c : FControls)
    if (c->Align() == Align && c->Visible()) aligned.push_back(c);
  auto distance = [Align](const TControl* c) {
    switch (Align) {
      case alTop: return c->Top();
      case alBottom: return -(c->Top() + c->Height());
      case alLeft: return c->Left();
      case alRight: return -(c->Left() + c->Width());
      default: return 0;
    }
  };
  std::stable_sort(aligned.begin(), aligned.end(),
                   [&](const TControl* a, const TControl* b) { return distance(a) < distance(b); });
  return aligned;
}

void TWinControl::Dispatch(void* Message) {
  TMessage& m = *static_cast<TMessage*>(Message);
  switch (m.Msg) {
    case WM_SIZE: WMSize(m); break;
    case WM_MOVE: WMMove(m); break;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case WM_SETFOCUS: DoEnter(); break;
    case WM_KILLFOCUS: DoExit(); break;
    case WM_NCDESTROY: WMNCDestroy(m); return;
  }
  if (FreedInMessage(this)) return;
  inherited::Dispatch(Message);
}

void TWinControl::DefaultHandler(void* Message) {
  TMessage& m = *static_cast<TMessage*>(Message);
  if (!FHandle) return;
  m.Result = DefWindowProcA(FHandle, m.Msg, m.WParam, m.LParam);
}

void TWinControl::WMSize(TMessage&) {
  UpdateBoundsFromWindow();
  Resize();
  if (!FreedInMessage(this)) AlignControls();
}

// A window moved without a change of size: Left and Top follow, so that a
// window made again comes back where it was.
void TWinControl::WMMove(TMessage&) { UpdateBoundsFromWindow(); }

void TWinControl::WMEraseBkgnd(TMessage& Message) {
  RECT r;
  GetClientRect(FHandle, &r);
  FillRect(reinterpret_cast<HDC>(Message.WParam), &r, Brush());
  Message.Result = 1;
}

void TWinControl::WMNCDestroy(TMessage& Message) {
  DefaultHandler(&Message);
  WindowMap().erase(FHandle);
  FHandle = nullptr;
}

HBRUSH TWinControl::Brush() {
  if (!FBrush) FBrush = CreateSolidBrush(ColorToRGB(FColor));
  return FBrush;
}

void TWinControl::UpdateBoundsFromWindow() {
  if (!FHandle) return;
  RECT r;
  GetWindowRect(FHandle, &r);
  HWND parent = GetParent(FHandle);
  if (parent && (GetWindowLongA(FHandle, GWL_STYLE) & WS_CHILD))
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  StoreBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

TWinControl* TWinControl::FindControl(HWND Wnd) {
  auto it = WindowMap().find(Wnd);
  return it == WindowMap().end() ? nullptr : it->second;
}

LRESULT CALLBACK TWinControl::StdWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TWinControl* control = FindControl(Wnd);
  if (!control && CreationControl) {
    control = CreationControl;
    CreationControl = nullptr;
    control->FHandle = Wnd;
    WindowMap()[Wnd] = control;
  }
  if (!control) return DefWindowProcA(Wnd, Msg, WParam, LParam);
  TMessage m = {Msg, WParam, LParam, 0};
  DispatchFrame frame = {control, false};
  Frames.push_back(&frame);
  ++AllFrames;
  // NOTE: an exception must not unwind through the system's frames, which
  // carry no unwind information; it goes to the application instead, or,
  // while the window is being made, to the code that makes it.
  try {
    control->Dispatch(&m);
  } catch (...) {
    if (!frame.Freed && control->FCreatingWindow) {
      if (!control->FCreationError) control->FCreationError = std::current_exception();
      if (Msg == WM_NCCREATE) m.Result = FALSE;
      if (Msg == WM_CREATE) m.Result = -1;
    } else {
      WindowExceptionHook(std::current_exception());
    }
  }
  --AllFrames;
  Frames.pop_back();
  FreePending();
  return m.Result;
}

// ---------------------------------------------------------------- TCustomControl

LUMO_IMPLEMENT_COMPONENT(TCustomControl, TWinControl)

void TCustomControl::Dispatch(void* Message) {
  TMessage& m = *static_cast<TMessage*>(Message);
  if (m.Msg == WM_PAINT) {
    WMPaint(m);
    return;
  }
  inherited::Dispatch(Message);
}

void TCustomControl::WMPaint(TMessage&) {
  PAINTSTRUCT ps;
  const HWND wnd = FHandle;
  FPaintDC = BeginPaint(wnd, &ps);
  try {
    Paint();
  } catch (...) {
    EndPaint(wnd, &ps);
    if (!FreedInMessage(this)) FPaintDC = nullptr;
    throw;
  }
  EndPaint(wnd, &ps);
  if (!FreedInMessage(this)) FPaintDC = nullptr;
}

LUMO_IMPLEMENT_COMPONENT(TPopupMenu, TComponent)
