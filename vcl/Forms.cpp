#include "Forms.h"

#include <cstdio>
#include <utility>
#include <vector>

LUMO_IMPLEMENT_COMPONENT(TForm, TWinControl)

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  FLeft = 100;
  FTop = 100;
  FWidth = 400;
  FHeight = 300;
  FVisible = false;
  FColor = clBtnFace;
}

TForm::~TForm() {
  if (FModalFreed) *FModalFreed = true;
  Destroying();
  DoDestroy();
  DestroyHandle();
}

void TForm::BeforeDestruction() {
  Destroying();
  DoDestroy();
  inherited::BeforeDestruction();
}

void TForm::DoDestroy() {
  if (std::exchange(FDestroyCalled, true) || !FOnDestroy.Assigned()) return;
  CallHandler([&] { FOnDestroy(this); });
}

void TForm::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  Params.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  Params.WndParent = nullptr;
}

void TForm::Show() {
  FVisible = true;
  ShowWindow(Handle(), SW_SHOWNORMAL);
  UpdateWindow(FHandle);
}

void TForm::SetVisible(bool Value) {
  if (Value && !ComponentState().Contains(csLoading)) return Show();
  inherited::SetVisible(Value);
}

// A modal form is closed by its loop, which asks the handlers.
void TForm::Close() {
  if (Modal()) {
    FModalResult = mrCancel;
    return;
  }
  bool canClose = true;
  if (FOnCloseQuery.Assigned()) FOnCloseQuery(this, canClose);
  if (!canClose || FreedInMessage(this)) return;
  TCloseAction action = caHide;
  if (FOnClose.Assigned()) FOnClose(this, action);
  if (action == caNone || FreedInMessage(this)) return;
  if (Application && Application->MainForm() == this) {
    Hide();
    Application->Terminate();
    return;
  }
  switch (action) {
    case caMinimize: ShowWindow(Handle(), SW_MINIMIZE); break;
    case caFree: Release(); break;
    default: Hide(); break;
  }
}

void TForm::Release() { PostMessageA(Handle(), CM_RELEASE, 0, 0); }

namespace {

// The thread's enabled top-level windows that show, disabled while a modal
// form runs and enabled again when its loop ends, however it ends.
class DisabledWindows {
 public:
  DisabledWindows() { EnumThreadWindows(GetCurrentThreadId(), &Each, reinterpret_cast<LPARAM>(this)); }
  ~DisabledWindows() {
    for (HWND w : FWindows)
      if (IsWindow(w)) EnableWindow(w, TRUE);
  }
  DisabledWindows(const DisabledWindows&) = delete;
  DisabledWindows& operator=(const DisabledWindows&) = delete;

 private:
  static BOOL CALLBACK Each(HWND Wnd, LPARAM Data) {
    if (!IsWindowVisible(Wnd) || !IsWindowEnabled(Wnd)) return TRUE;
    reinterpret_cast<DisabledWindows*>(Data)->FWindows.push_back(Wnd);
    EnableWindow(Wnd, FALSE);
    return TRUE;
  }
  std::vector<HWND> FWindows;
};

}  // namespace

TModalResult TForm::ShowModal() {
  if (FVisible || Modal()) throw EInvalidOperation("Cannot make a visible window modal");
  bool freed = false;
  // Cleared however the loop ends, unless the form is gone.
  struct ModalScope {
    TForm* form;
    bool& freed;
    ~ModalScope() {
      if (!freed) form->FModalFreed = nullptr;
    }
  } scope{this, freed};
  FModalFreed = &freed;
  FModalResult = mrNone;
  {
    DisabledWindows others;
    Show();
    for (;;) {
      try {
        Application->HandleMessage();
      } catch (...) {
        Application->HandleException(std::current_exception());
      }
      if (freed) return mrCancel;
      if (Application->Terminated()) FModalResult = mrCancel;
      if (FModalResult != mrNone && CloseModal()) break;
      // Freed by its own OnCloseQuery or OnClose: nothing is left to wait for.
      if (freed) return mrCancel;
    }
  }
  FModalFreed = nullptr;
  return FModalResult;
}

// OnCloseQuery and OnClose, as for Close; the form hides (or is released)
// once the thread's other windows are enabled again. A handler may free it.
bool TForm::CloseModal() {
  bool canClose = true;
  bool& freed = *FModalFreed;
  if (FOnCloseQuery.Assigned()) FOnCloseQuery(this, canClose);
  if (freed) return false;
  TCloseAction action = caHide;
  if (canClose && FOnClose.Assigned()) FOnClose(this, action);
  if (freed) return false;
  if (!canClose || action == caNone) {
    if (!Application->Terminated()) FModalResult = mrNone;
    return Application->Terminated();
  }
  Hide();
  if (action == caFree) Release();
  return true;
}

void TForm::SetClientSize(int AWidth, int AHeight) {
  RECT r = {0, 0, AWidth, AHeight};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  SetBounds(FLeft, FTop, r.right - r.left, r.bottom - r.top);
}

void TForm::Dispatch(void* Message) {
  TMessage& m = *static_cast<TMessage*>(Message);
  switch (m.Msg) {
    case WM_CLOSE: WMClose(m); return;
    case CM_RELEASE: FreeAfterMessages(this); return;
    case WM_QUERYNEWPALETTE: WMQueryNewPalette(m); return;
    case WM_PALETTECHANGED: WMPaletteChanged(m); break;
    case WM_DPICHANGED: WMDpiChanged(m); return;
  }
  inherited::Dispatch(Message);
}

void TForm::WMClose(TMessage&) { Close(); }

namespace {

// The system sends the palette messages to top-level windows only; a child
// whose pixel format needs a palette must hear them too.
LRESULT SendToChildWindows(HWND Parent, const TMessage& Message) {
  struct Send {
    const TMessage* message;
    LRESULT anyResult;
    static BOOL CALLBACK Each(HWND Child, LPARAM Data) {
      Send& s = *reinterpret_cast<Send*>(Data);
      if (SendMessageA(Child, s.message->Msg, s.message->WParam, s.message->LParam))
        s.anyResult = TRUE;
      return TRUE;
    }
  } send = {&Message, FALSE};
  EnumChildWindows(Parent, &Send::Each, reinterpret_cast<LPARAM>(&send));
  return send.anyResult;
}

}  // namespace

// TRUE when any child realized a palette of its own.
void TForm::WMQueryNewPalette(TMessage& Message) {
  Message.Result = SendToChildWindows(FHandle, Message);
}

void TForm::WMPaletteChanged(TMessage& Message) { SendToChildWindows(FHandle, Message); }

// The form keeps its size on the monitor: it takes the rectangle the system
// suggests. Systems before per-monitor v2 tell only top-level windows, so the
// children hear it from the form (a panel takes the same DPI told twice once).
void TForm::WMDpiChanged(TMessage& Message) {
  if (const RECT* r = reinterpret_cast<const RECT*>(Message.LParam))
    SetWindowPos(FHandle, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  SendToChildWindows(FHandle, Message);
  Message.Result = 0;
}

LUMO_IMPLEMENT_COMPONENT(TApplication, TComponent)

TApplication* Application = nullptr;

namespace {

void ToApplication(std::exception_ptr e) {
  if (Application) Application->HandleException(e);
}

// The application exists before the program's first line, as programs of
// the framework expect.
TApplication* const LoadedApplication = new TApplication(nullptr);

AnsiString ProgramTitle() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  AnsiString title = path;
  title = title.substr(title.find_last_of("\\/") + 1);
  return title.substr(0, title.rfind('.'));
}

// A program started from a desktop has no standard error stream to read.
bool HasErrorStream() {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  return err && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN;
}

}  // namespace

TApplicationFinalizer::~TApplicationFinalizer() {
  HMODULE holder = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(this), &holder);
  if (holder == GetModuleHandleA(nullptr)) LoadedApplication->DestroyComponents();
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), FPrevious(Application) {
  Application = this;
  WindowExceptionHook = &ToApplication;
}

TApplication::~TApplication() {
  DestroyComponents();
  if (Application == this) Application = FPrevious;
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FMainForm) FMainForm = nullptr;
}

void TApplication::Run() {
  if (FMainForm) FMainForm->Show();
  while (!FTerminated) {
    try {
      HandleMessage();
    } catch (...) {
      HandleException(std::current_exception());
    }
  }
}

void TApplication::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

void TApplication::HandleMessage() {
  if (!ProcessMessage()) Idle();
}

void TApplication::Terminate() {
  FTerminated = true;
  PostQuitMessage(0);
}

void TApplication::HandleException(std::exception_ptr Exception) {
  try {
    try {
      std::rethrow_exception(Exception);
    } catch (::Exception& e) {
      FLastException = e.Message();
      if (!OnException.Assigned()) return ShowException(e);
      OnException(this, &e);
    } catch (const std::exception& e) {
      FLastException = e.what();
      ::Exception wrapped(FLastException);
      if (!OnException.Assigned()) return ShowException(wrapped);
      OnException(this, &wrapped);
    } catch (...) {
      FLastException = "unknown exception";
      ::Exception wrapped(FLastException);
      if (!OnException.Assigned()) return ShowException(wrapped);
      OnException(this, &wrapped);
    }
  } catch (const std::exception& e) {
    // An OnException that raises has nowhere else to send it.
    ShowException(::Exception(e.what()));
  } catch (...) {
    ShowException(::Exception("unknown exception in OnException"));
  }
}

void TApplication::ShowException(const Exception& E) {
  std::fprintf(stderr, "%s: %s\n", ClassName().c_str(), E.what());
  std::fflush(stderr);
  if (!HasErrorStream()) MessageBoxA(nullptr, E.what(), ProgramTitle().c_str(), MB_OK | MB_ICONSTOP);
}

bool TApplication::ProcessMessage() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    return true;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

void TApplication::Idle() {
  bool done = true;
  try {
    if (OnIdle.Assigned()) OnIdle(this, done);
  } catch (...) {
    HandleException(std::current_exception());
  }
  if (done) WaitMessage();
}
