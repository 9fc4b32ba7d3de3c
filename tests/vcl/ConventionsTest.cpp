// What programs of the framework rely on: owners and notifications, freeing
// a form or control from its own handlers, showing and moving windows, and
// exceptions that reach the application.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "support/Pump.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace {

// Freed memory is overwritten, so that any later use of a freed control
// faults at once instead of reading what happened to be left there.
template <typename Base>
class TPoisoned : public Base {
 public:
  explicit TPoisoned(TComponent* AOwner) : Base(AOwner) {}
  ~TPoisoned() override { ++Freed; }
  static void operator delete(void* p, std::size_t size) {
    std::memset(p, 0xDD, size);
    ::operator delete(p);
  }
  static inline int Freed = 0;
};
using TPoisonedForm = TPoisoned<TForm>;
using TPoisonedPanel = TPoisoned<TCustomPanel>;

// What a listener heard, kept outside it: a listener may go with its owner.
struct Heard {
  std::vector<std::string> news;
  bool allDestroying = true;
};

// Hears what happens to its owner's components and to those it is linked to.
class TListener : public TComponent {
 public:
  TListener(TComponent* AOwner, Heard* Log) : TComponent(AOwner), log(Log) {}
  Heard* log;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    log->news.push_back((Operation == opInsert ? "insert " : "remove ") + AComponent->Name());
    log->allDestroying = log->allDestroying && ComponentState().Contains(csDestroying) &&
                         AComponent->ComponentState().Contains(csDestroying);
  }
};

void Click(TWinControl* control) {
  SendMessageA(control->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  SendMessageA(control->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

// Every exception of a test reaches its own application.
struct ConventionsTest : ::testing::Test {
  TApplication app{nullptr};
};

}  // namespace

TEST_F(ConventionsTest, InsertingAndRemovingTellTheOwnerAndItsComponents) {
  TComponent owner(nullptr);
  Heard heard;
  new TListener(&owner, &heard);
  auto* other = new TComponent(nullptr);
  other->SetName("Other");
  owner.InsertComponent(other);
  owner.RemoveComponent(other);
  owner.InsertComponent(other);
  delete other;
  EXPECT_EQ(heard.news, (std::vector<std::string>{"insert Other", "remove Other", "insert Other",
                                                  "remove Other"}));
}

TEST_F(ConventionsTest, ComponentsFreedWithTheirOwnerAreAllMarkedBeforeAnyIsTold) {
  auto* owner = new TComponent(nullptr);
  Heard heard;
  auto* listener = new TListener(owner, &heard);
  auto* later = new TComponent(owner);
  later->SetName("Later");
  listener->FreeNotification(later);
  heard = Heard();
  delete owner;  // the last made goes first and tells the listener
  EXPECT_EQ(heard.news, (std::vector<std::string>{"remove Later"}));
  EXPECT_TRUE(heard.allDestroying);
}

TEST_F(ConventionsTest, NamesAreUniqueIdentifiersAmongTheOwnersComponents) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Alpha");
  a->SetName("ALPHA");  // the same name in other letters
  const struct {
    const char* name;
    const char* error;
  } cases[] = {
      {"alpha", "A component named alpha already exists"},
      {"2nd", "'2nd' is not a valid component name"},
      {"Two words", "'Two words' is not a valid component name"},
      {"Dotted.Name", "'Dotted.Name' is not a valid component name"},
  };
  for (const auto& c : cases) {
    try {
      b->SetName(c.name);
      ADD_FAILURE() << "accepted " << c.name;
    } catch (const EComponentError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_EQ(b->Name(), "");
  }
  b->SetName("_Beta2");
  EXPECT_EQ(owner.FindComponent("_beta2"), b);
  // Inserted under an owner that holds its name already.
  TComponent lone(nullptr);
  lone.SetName("_Beta2");
  EXPECT_THROW(owner.InsertComponent(&lone), EComponentError);
  EXPECT_EQ(lone.Owner(), nullptr);
}

TEST_F(ConventionsTest, APopupMenuFreedBeforeItsControlIsForgotten) {
  TForm form(nullptr);
  auto* panel = new TCustomPanel(&form);
  auto* menu = new TPopupMenu(nullptr);  // owned elsewhere, as on another form
  panel->SetPopupMenu(menu);
  delete menu;
  EXPECT_EQ(panel->PopupMenu(), nullptr);
}

TEST_F(ConventionsTest, DeletingAParentFreesItsChildControls) {
  auto* parent = new TPoisonedPanel(nullptr);
  auto* child = new TPoisonedPanel(nullptr);
  auto* grandchild = new TPoisonedPanel(nullptr);
  child->SetParent(parent);
  grandchild->SetParent(child);
  TPoisonedPanel::Freed = 0;
  delete parent;
  EXPECT_EQ(TPoisonedPanel::Freed, 3);
}

// Freeing from a handler.

namespace {
struct Deleter {
  TControl* target = nullptr;
  void Delete(TObject*) { delete target; }
};
}  // namespace

TEST_F(ConventionsTest, AFormOrControlDeletedInItsOwnClickHandlerIsNotUsedAfterwards) {
  auto* form = new TPoisonedForm(nullptr);
  auto* panel = new TPoisonedPanel(form);
  panel->SetParent(form);
  form->Show();
  Deleter deleter{panel};
  panel->SetOnClick(Bind<&Deleter::Delete>(&deleter));
  TPoisonedPanel::Freed = 0;
  Click(panel);
  EXPECT_EQ(TPoisonedPanel::Freed, 1);
  EXPECT_EQ(form->ControlCount(), 0);

  deleter.target = form;
  form->SetOnClick(Bind<&Deleter::Delete>(&deleter));
  TPoisonedForm::Freed = 0;
  Click(form);
  EXPECT_EQ(TPoisonedForm::Freed, 1);
  PumpMessages();
  EXPECT_EQ(app.LastException(), "");
}

namespace {
// A button's click handler that releases its form, then goes on using it,
// pumping messages meanwhile when asked to.
struct Releaser {
  TForm* form;
  bool pump;
  AnsiString captionAfter;
  void Click(TObject*) {
    form->Release();
    if (pump) Application->ProcessMessages();
    captionAfter = form->Caption();
  }
};
}  // namespace

TEST_F(ConventionsTest, ReleaseFreesTheFormOnceItsHandlersHaveReturned) {
  for (bool pump : {false, true}) {
    SCOPED_TRACE(pump ? "the handler pumps messages" : "the handler returns");
    auto* form = new TPoisonedForm(nullptr);
    form->SetCaption("Still here");
    auto* button = new TPoisonedPanel(form);
    button->SetParent(form);
    form->Show();
    Releaser releaser{form, pump, ""};
    button->SetOnClick(Bind<&Releaser::Click>(&releaser));
    TPoisonedForm::Freed = 0;
    Click(button);
    EXPECT_EQ(releaser.captionAfter, "Still here");
    Application->ProcessMessages();
    EXPECT_EQ(TPoisonedForm::Freed, 1);
    EXPECT_EQ(app.LastException(), "");
  }
}

namespace {
struct Closer {
  TCloseAction action;
  bool canClose = true;
  int destroyed = 0;
  void Close(TObject*, TCloseAction& Action) { Action = action; }
  void Query(TObject*, bool& CanClose) { CanClose = canClose; }
  void Destroy(TObject* Sender) {
    destroyed += static_cast<TForm*>(Sender)->ComponentState().Contains(csDestroying);
  }
};
}  // namespace

TEST_F(ConventionsTest, CloseDoesWhatOnCloseQueryAndOnCloseAsk) {
  const struct {
    TCloseAction action;
    bool canClose;
    bool visible, freed, minimized;
  } cases[] = {
      {caHide, true, false, false, false},  {caNone, true, true, false, false},
      {caFree, true, false, true, false},   {caMinimize, true, true, false, true},
      {caFree, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action) * 10 + c.canClose);
    auto* form = new TPoisonedForm(nullptr);
    Closer closer{c.action, c.canClose};
    form->SetOnClose(Bind<&Closer::Close>(&closer));
    form->SetOnCloseQuery(Bind<&Closer::Query>(&closer));
    form->SetOnDestroy(Bind<&Closer::Destroy>(&closer));
    form->Show();
    HWND wnd = form->Handle();
    TPoisonedForm::Freed = 0;
    SendMessageA(wnd, WM_CLOSE, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(TPoisonedForm::Freed, c.freed);
    EXPECT_EQ(closer.destroyed, c.freed);
    if (c.freed) {
      EXPECT_FALSE(IsWindow(wnd));
      continue;
    }
    EXPECT_EQ(form->Visible(), c.visible);
    EXPECT_EQ(IsIconic(wnd) != 0, c.minimized);
    delete form;
    EXPECT_EQ(closer.destroyed, 1);
  }
}

// Visible and position.

TEST_F(ConventionsTest, ShowingAControlOrFormMakesItsWindow) {
  TForm form(nullptr);
  form.Show();
  auto* panel = new TCustomPanel(&form);
  panel->SetVisible(false);
  panel->SetParent(&form);
  ASSERT_FALSE(panel->HandleAllocated());
  panel->SetVisible(true);
  ASSERT_TRUE(panel->HandleAllocated());
  EXPECT_TRUE(IsWindowVisible(panel->Handle()));

  TForm hidden(nullptr);
  hidden.SetVisible(true);
  ASSERT_TRUE(hidden.HandleAllocated());
  EXPECT_TRUE(IsWindowVisible(hidden.Handle()));
}

TEST_F(ConventionsTest, AWindowMovedWithoutResizingKeepsItsPlaceWhenMadeAgain) {
  TForm form(nullptr);
  form.Show();
  auto* panel = new TCustomPanel(&form);
  panel->SetBounds(5, 5, 50, 40);
  panel->SetParent(&form);
  SetWindowPos(panel->Handle(), nullptr, 30, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(panel->Left(), 30);
  EXPECT_EQ(panel->Top(), 20);
  panel->RecreateWnd();
  RECT r;
  GetWindowRect(panel->Handle(), &r);
  MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 20);
}

// Exceptions.

namespace {
struct Faults {
  int idleCalls = 0;
  std::vector<std::string> taken;
  void IdleThrows(TObject*, bool& Done) {
    Done = false;
    if (++idleCalls == 1) throw EInvalidOperation("from OnIdle");
    Application->Terminate();
  }
  void Take(TObject*, Exception* E) { taken.push_back(E->Message()); }
  void NullCall(TObject*) {
    void (*volatile nowhere)() = nullptr;
    nowhere();
  }
  void NullWrite(TObject*) {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  }
  void Throws(TObject*) { throw EConvertError("from a click"); }
};
}  // namespace

TEST_F(ConventionsTest, AnExceptionFromOnIdleGoesToTheApplicationAndRunGoesOn) {
  Faults faults;
  app.OnIdle = Bind<&Faults::IdleThrows>(&faults);
  app.Run();
  EXPECT_EQ(faults.idleCalls, 2);
  EXPECT_EQ(app.LastException(), "from OnIdle");
}

TEST_F(ConventionsTest, OnExceptionTakesWhatHandlersRaiseHardwareFaultsIncluded) {
  TForm form(nullptr);
  auto* panel = new TCustomPanel(&form);
  panel->SetParent(&form);
  form.Show();
  Faults faults;
  app.OnException = Bind<&Faults::Take>(&faults);
  panel->SetOnClick(Bind<&Faults::Throws>(&faults));
  Click(panel);
  panel->SetOnClick(Bind<&Faults::NullCall>(&faults));
  Click(panel);
  panel->SetOnClick(Bind<&Faults::NullWrite>(&faults));
  Click(panel);
  ASSERT_EQ(faults.taken.size(), 3u) << ::testing::PrintToString(faults.taken);
  EXPECT_EQ(faults.taken[0], "from a click");
  // Where, by module and offset: the caller of a null call, the writer of a null write.
  EXPECT_EQ(faults.taken[1].rfind("Access violation at 0", 0), 0u) << faults.taken[1];
  // A tail call leaves the handler's own caller on the stack, so the module may be the framework's.
  const std::size_t from = faults.taken[1].find(" (no module), called from ");
  EXPECT_NE(from, std::string::npos) << faults.taken[1];
  EXPECT_NE(faults.taken[1].find("+0x", from), std::string::npos) << faults.taken[1];
  EXPECT_NE(faults.taken[1].find("): execution of address"), std::string::npos) << faults.taken[1];
  EXPECT_NE(faults.taken[2].find(" (vcl_tests.exe+0x"), std::string::npos) << faults.taken[2];
  EXPECT_EQ(faults.taken[2].find("called from"), std::string::npos) << faults.taken[2];
  EXPECT_NE(faults.taken[2].find("write of address 00000000"), std::string::npos) << faults.taken[2];
  // The panel goes on handling messages.
  panel->SetOnClick(Bind<&Faults::Throws>(&faults));
  Click(panel);
  EXPECT_EQ(faults.taken.size(), 4u);
}

namespace {
// Draws by calling through a null pointer.
class TFaultyPaint : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  int paints = 0;

 protected:
  void Paint() override {
    ++paints;
    void (*volatile nowhere)() = nullptr;
    nowhere();
  }
};
}  // namespace

// The fault is reported, whether the paint came through the message queue
// or was sent, and the control goes on painting.
TEST_F(ConventionsTest, AFaultWhilePaintingIsNotLost) {
  TForm form(nullptr);
  auto* control = new TFaultyPaint(&form);
  control->SetBounds(0, 0, 50, 50);
  control->SetParent(&form);
  form.Show();
  Application->ProcessMessages();
  ASSERT_GE(control->paints, 1);
  EXPECT_NE(app.LastException().find("called from "), std::string::npos) << app.LastException();
  app.ClearLastException();
  // The display may expose the window late, so the pump may have painted
  // twice; the sent paint is one more whatever came before.
  const int queued = control->paints;
  control->Repaint();
  EXPECT_EQ(control->paints, queued + 1);
  EXPECT_EQ(app.LastException().rfind("Access violation at 0", 0), 0u) << app.LastException();
}

namespace {
class TRefusesWindow : public TCustomPanel {
 public:
  using TCustomPanel::TCustomPanel;
  void Dispatch(void* Message) override {
    if (static_cast<TMessage*>(Message)->Msg == WM_CREATE) throw EOutOfResources("no window today");
    TCustomPanel::Dispatch(Message);
  }
};
}  // namespace

TEST_F(ConventionsTest, AnExceptionWhileAWindowIsMadeFailsTheCreation) {
  TForm form(nullptr);
  form.Show();
  auto* panel = new TRefusesWindow(&form);
  panel->SetParent(nullptr);
  try {
    panel->SetParent(&form);
    ADD_FAILURE() << "created";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "no window today");
  }
  EXPECT_FALSE(panel->HandleAllocated());
  EXPECT_EQ(app.LastException(), "");
}

TEST(Application, ExistsFromTheStartAndAProgramsOwnTakesOverWhileItLives) {
  ASSERT_NE(Application, nullptr);
  TApplication* loaded = Application;
  {
    TApplication own(nullptr);
    EXPECT_EQ(Application, &own);
    TForm* form = nullptr;
    Application->CreateForm(form);
    EXPECT_EQ(form->Owner(), &own);
    EXPECT_EQ(own.MainForm(), form);
    delete form;
    EXPECT_EQ(own.MainForm(), nullptr);
  }
  EXPECT_EQ(Application, loaded);
}

// Run only by the test below, in a process of its own with no standard streams.
TEST(ApplicationChild, DISABLED_RaisesInAHandlerWithNoErrorStream) {
  TForm form(nullptr);
  form.Show();
  struct Raiser {
    void Raise(TObject*) { throw EConvertError("shown where the user sees it"); }
  } raiser;
  form.SetOnClick(Bind<&Raiser::Raise>(&raiser));
  Click(&form);
}

namespace {
// The visible dialog window of the process, or null.
HWND DialogOf(DWORD process) {
  struct Search {
    DWORD process;
    HWND found;
    static BOOL CALLBACK Each(HWND wnd, LPARAM data) {
      auto& s = *reinterpret_cast<Search*>(data);
      DWORD owner = 0;
      GetWindowThreadProcessId(wnd, &owner);
      char cls[16] = {};
      GetClassNameA(wnd, cls, sizeof cls);
      if (owner != s.process || !IsWindowVisible(wnd) || std::strcmp(cls, "#32770") != 0) return TRUE;
      s.found = wnd;
      return FALSE;
    }
  } search = {process, nullptr};
  EnumWindows(&Search::Each, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK AddText(HWND child, LPARAM data) {
  char text[256] = {};
  GetWindowTextA(child, text, sizeof text);
  reinterpret_cast<std::vector<std::string>*>(data)->push_back(text);
  return TRUE;
}

std::vector<std::string> ChildTexts(HWND dialog) {
  std::vector<std::string> texts;
  EnumChildWindows(dialog, &AddText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// Starts this test program running one disabled case, its standard output
// and error going to Out (none when null).
PROCESS_INFORMATION StartChildCase(const char* Case, HANDLE Out) {
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string command = std::string("\"") + exe +
                        "\" --gtest_also_run_disabled_tests --gtest_filter=ApplicationChild." + Case;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = Out;
  PROCESS_INFORMATION child = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &child))
    ADD_FAILURE() << "cannot start " << command;
  return child;
}
}  // namespace

// A program started from a desktop has no console: the message must reach
// the user on the screen.
TEST(Application, WithNoErrorStreamAnExceptionIsShownInAMessageBox) {
  PROCESS_INFORMATION child = StartChildCase("DISABLED_RaisesInAHandlerWithNoErrorStream", nullptr);
  ASSERT_NE(child.hProcess, nullptr);
  HWND box = nullptr;
  for (int i = 0; i < 300 && !box && WaitForSingleObject(child.hProcess, 100) == WAIT_TIMEOUT; ++i)
    box = DialogOf(child.dwProcessId);
  if (box) {
    char title[64] = {};
    GetWindowTextA(box, title, sizeof title);
    EXPECT_STREQ(title, "vcl_tests");
    const auto texts = ChildTexts(box);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "shown where the user sees it"), texts.end())
        << ::testing::PrintToString(texts);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  }
  EXPECT_NE(box, nullptr) << "no message box";
  if (WaitForSingleObject(child.hProcess, 20000) == WAIT_TIMEOUT) TerminateProcess(child.hProcess, 1);
  DWORD status = 1;
  GetExitCodeProcess(child.hProcess, &status);
  EXPECT_EQ(status, 0u);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
}

// Run only by the test below: a program that uses the application made at
// load, as programs of the framework do, and leaves its form to it.
TEST(ApplicationChild, DISABLED_LeavesItsFormToTheApplication) {
  struct Farewell {
    static void Say(void*, TObject*) {
      std::printf("form destroyed\n");
      std::fflush(stdout);
    }
  };
  TForm* form = nullptr;
  Application->CreateForm(form);
  TNotifyEvent say;
  say.Code = &Farewell::Say;
  form->SetOnDestroy(say);
  form->Show();
}

// The forms of the application made at load are freed when the program
// ends, after its tests and before its modules go.
TEST(Application, TheFormsOfTheApplicationMadeAtLoadAreFreedWhenTheProgramEnds) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION child = StartChildCase("DISABLED_LeavesItsFormToTheApplication", write);
  CloseHandle(write);
  // Read with a time limit: a child that never ends must not hold this test.
  std::string output;
  for (int waited = 0; waited < 30000; waited += 50) {
    DWORD ready = 0, got = 0;
    char chunk[512];
    if (PeekNamedPipe(read, nullptr, 0, nullptr, &ready, nullptr) && ready) {
      if (ReadFile(read, chunk, sizeof chunk, &got, nullptr)) output.append(chunk, got);
      continue;
    }
    if (WaitForSingleObject(child.hProcess, 50) == WAIT_OBJECT_0 &&
        !(PeekNamedPipe(read, nullptr, 0, nullptr, &ready, nullptr) && ready))
      break;
  }
  CloseHandle(read);
  if (WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(child.hProcess, 1);
  DWORD status = 1;
  GetExitCodeProcess(child.hProcess, &status);
  EXPECT_EQ(status, 0u) << output;
  const std::size_t passed = output.find("[  PASSED  ] 1 test");
  const std::size_t destroyed = output.find("form destroyed");
  EXPECT_NE(destroyed, std::string::npos) << output;
  EXPECT_LT(passed, destroyed) << output;
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
}
