// Top-level forms and the application with its message loop.
#pragma once

#include "Controls.h"

// A form's message that frees it (see TForm::Release).
const UINT CM_RELEASE = 0xB000 + 33;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// What a modal form ends with; mrNone keeps its loop running.
typedef int TModalResult;
const TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                   mrYes = 6, mrNo = 7, mrClose = 8;
typedef TEvent<TObject*, TCloseAction&> TCloseEvent;
typedef TEvent<TObject*, bool&> TCloseQueryEvent;

class TForm : public TWinControl {
  LUMO_DECLARE_CLASS(TForm, TWinControl)
 public:
  explicit TForm(TComponent* AOwner);
  // Calls OnDestroy first, with the form marked as being destroyed, unless
  // BeforeDestruction did.
  ~TForm() override;

  void Show();
  void Hide() { SetVisible(false); }
  // Shown (true) makes the window and shows it; not while the form is read.
  void SetVisible(bool Value) override;
  // Asks OnCloseQuery, then OnClose for what to do (hide by default): caNone
  // keeps the form, caHide hides it, caMinimize minimizes it, caFree
  // releases it. Closing the main form ends the application.
  void Close();
  // Frees the form once its messages, and those of its controls, are
  // handled: safe from the form's own event handlers.
  void Release();
  void SetClientSize(int AWidth, int AHeight);

  // Shows the form with the thread's other windows disabled and handles
  // messages until ModalResult is set (Close sets mrCancel), the form is
  // freed (mrCancel) or the application terminates (mrCancel). Setting
  // ModalResult asks OnCloseQuery and OnClose as Close does; caNone goes on.
  // Raises EInvalidOperation for a form already showing.
  TModalResult ShowModal();
  LUMO_FIELD_PROPERTY(TModalResult, ModalResult)
  bool Modal() const { return FModalFreed != nullptr; }

  LUMO_FIELD_PROPERTY(TCloseEvent, OnClose)
  LUMO_FIELD_PROPERTY(TCloseQueryEvent, OnCloseQuery)
  LUMO_FIELD_PROPERTY(TNotifyEvent, OnDestroy)

  // Kept for form files written by a form designer.
  LUMO_FIELD_PROPERTY(bool, OldCreateOrder)
  LUMO_FIELD_PROPERTY(int, PixelsPerInch)
  LUMO_FIELD_PROPERTY(int, TextHeight)

  void Dispatch(void* Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  // OnDestroy, then what the form owns is freed, all while the form is whole.
  void BeforeDestruction() override;

 private:
  void DoDestroy();
  void WMClose(TMessage& Message);
  void WMQueryNewPalette(TMessage& Message);
  void WMPaletteChanged(TMessage& Message);
  void WMDpiChanged(TMessage& Message);
  // Whether the form may end its modal loop with the result set.
  bool CloseModal();

  bool FOldCreateOrder = false;
  TModalResult FModalResult = mrNone;
  // Set by the destructor while a modal loop runs for the form.
  bool* FModalFreed = nullptr;
  int FPixelsPerInch = 96;
  int FTextHeight = 13;
  TCloseEvent FOnClose;
  TCloseQueryEvent FOnCloseQuery;
  TNotifyEvent FOnDestroy;
  bool FDestroyCalled = false;
};

typedef TEvent<TObject*, bool&> TIdleEvent;
typedef TEvent<TObject*, Exception*> TExceptionEvent;

// The application: one exists from the start (made when the framework's
// module loads). A program may make its own, which is Application while it
// lives; the one it replaced comes back afterwards.
class TApplication : public TComponent {
  LUMO_DECLARE_CLASS(TApplication, TComponent)
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  void Initialize() {}
  // Creates a form owned by the application; the first becomes the main form.
  template <typename T>
  void CreateForm(T*& Reference) {
    Reference = new T(this);
    if (!FMainForm) FMainForm = Reference;
  }
  TForm* MainForm() const { return FMainForm; }
  void SetMainForm(TForm* Value) { FMainForm = Value; }

  // Shows the main form and handles messages until Terminate.
  void Run();
  // Handles every message waiting in the queue, then returns.
  void ProcessMessages();
  // Handles one message, or the idle time when none waits.
  void HandleMessage();
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // The last exception a window message, OnIdle or the message loop raised,
  // as text; empty if none.
  const AnsiString& LastException() const { return FLastException; }
  void ClearLastException() { FLastException.clear(); }
  // Hands the exception to OnException when assigned, else shows it.
  void HandleException(std::exception_ptr Exception);
  // Writes the message to the standard error stream; a program that has
  // none (started from a desktop) shows it in a message box.
  void ShowException(const Exception& E);

  TIdleEvent OnIdle;
  TExceptionEvent OnException;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool ProcessMessage();
  void Idle();

  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  TApplication* FPrevious = nullptr;
  AnsiString FLastException;
};

extern TApplication* Application;

// Frees the forms of the application made at load when the program ends,
// while every module is still loaded; only the program's own copy acts.
struct TApplicationFinalizer {
  ~TApplicationFinalizer();
};
inline TApplicationFinalizer ApplicationFinalizer;
