// Where the newer members meet: a handler's fault in each of the panel's
// events, the events' order through more of a panel's life, and a captured
// frame's pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "PanelsForm.h"
#include "vcl/Classes.h"
#include "vcl/Forms.h"

namespace {

void (*volatile nowhere)() = nullptr;

// What the application was handed, and one action per event, each run once.
struct Faults {
  std::vector<std::string> taken;
  std::function<void()> init, resize, paint, release;
  void Take(TObject*, Exception* E) { taken.push_back(E->Message()); }
  static void Once(std::function<void()>& act) {
    if (!act) return;
    auto run = std::move(act);
    act = nullptr;
    run();
  }
  void Init(TObject*) { Once(init); }
  void Resize(TObject*) { Once(resize); }
  void Paint(TObject*) { Once(paint); }
  void Release(TObject*) { Once(release); }
};

struct FaultCase {
  const char* what;
  std::function<void(Faults&)> arm;
  bool recreate;  // the fault comes when the window is made again
  const char* text;  // what the report must hold
};

void Throw() { throw EInvalidOperation("probe fault"); }

const FaultCase kFaults[] = {
    {"OnPaint raises", [](Faults& f) { f.paint = Throw; }, false, "probe fault"},
    {"OnInit raises", [](Faults& f) { f.init = Throw; }, false, "probe fault"},
    {"OnInit calls through a null pointer (a loader not run yet)",
     [](Faults& f) { f.init = [] { nowhere(); }; }, false, "called from"},
    {"OnInit reads a shader from a resource the program lacks",
     [](Faults& f) { f.init = [] { TResourceStream(nullptr, "NO_SUCH_SHADER", RT_RCDATA); }; }, false,
     "Resource NO_SUCH_SHADER not found"},
    {"OnResize raises with the new context, before OnInit", [](Faults& f) { f.resize = Throw; }, false,
     "probe fault"},
    {"OnResize calls through a null pointer before OnInit",
     [](Faults& f) { f.resize = [] { nowhere(); }; }, false, "called from"},
    {"OnContextRelease raises at re-creation", [](Faults& f) { f.release = Throw; }, true,
     "probe fault"},
};

// A handler's fault, whichever event it comes from, reaches the application
// once, naming what or where, and the form's windows are made all the same.
TEST(HandlerFaults, EachEventsFaultIsReportedOnceAndNothingEscapes) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.what);
    Faults faults;
    struct Taking {
      TExceptionEvent kept = Application->OnException;
      explicit Taking(Faults& f) { Application->OnException = Bind<&Faults::Take>(&f); }
      ~Taking() { Application->OnException = kept; }
    } taking(faults);
    {
      PanelsForm f;
      PanelProbe* panel = f.AddPanel();
      panel->SetOnInit(Bind<&Faults::Init>(&faults));
      panel->SetOnResize(Bind<&Faults::Resize>(&faults));
      panel->SetOnPaint(Bind<&Faults::Paint>(&faults));
      panel->SetOnContextRelease(Bind<&Faults::Release>(&faults));
      if (c.recreate) {
        f.Show();
        c.arm(faults);
        EXPECT_NO_THROW(panel->RecreateWnd());
      } else {
        c.arm(faults);
        EXPECT_NO_THROW(f.Show());
      }
      SettleMessages();
      EXPECT_TRUE(panel->HandleAllocated());
      EXPECT_EQ(faults.taken.size(), 1u) << ::testing::PrintToString(faults.taken);
      if (!faults.taken.empty())
        EXPECT_NE(faults.taken[0].find(c.text), std::string::npos) << faults.taken[0];
    }
  }
}

}  // namespace

namespace {

// OnPaint raises while a frame is drawn off screen at another size; the
// window's next paint must still see the window's own viewport and
// framebuffer, whatever the capture left behind.
struct SizedFault {
  PanelProbe* panel = nullptr;
  bool armed = true;
  GLint viewport[4] = {};
  GLint framebuffer = -1;
  void Resize(TObject*) { glViewport(0, 0, panel->DrawableWidth(), panel->DrawableHeight()); }
  void Paint(TObject*) {
    if (armed && panel->DrawableWidth() != panel->ClientWidth()) {
      armed = false;
      throw EInvalidOperation("probe fault off screen");
    }
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(0x8CA6 /* GL_DRAW_FRAMEBUFFER_BINDING */, &framebuffer);
  }
};

}  // namespace

TEST(HandlerFaults, AFaultInAnOffscreenPaintLeavesTheWindowsViewport) {
  PanelsForm f;
  SizedFault seen;
  seen.panel = f.AddPanel();
  TOpenGLContextRequest core;
  core.MajorVersion = 3;
  core.MinorVersion = 3;
  seen.panel->SetContextRequest(core);
  seen.panel->SetOnResize(Bind<&SizedFault::Resize>(&seen));
  seen.panel->SetOnPaint(Bind<&SizedFault::Paint>(&seen));
  f.Show();
  ASSERT_TRUE(seen.panel->HasContext()) << seen.panel->LastError();
  OpenGLLumoFrame frame;
  try {
    seen.panel->CaptureFrame(frame, 200, 100);
  } catch (const Exception&) {
    // The handler's own exception may pass through the member.
  }
  EXPECT_FALSE(seen.armed);
  PaintNow(seen.panel);
  EXPECT_EQ(seen.viewport[2], seen.panel->ClientWidth());
  EXPECT_EQ(seen.viewport[3], seen.panel->ClientHeight());
  EXPECT_EQ(seen.framebuffer, 0);
  // And a later capture works.
  EXPECT_TRUE(seen.panel->CaptureFrame(frame, 32, 16)) << seen.panel->LastError();
}

namespace {

// docs/kit.md's program that ends on its first exception, with the fault in
// the first OnResize (the new context, before OnInit: a loaded pointer still
// null) rather than in OnPaint.
struct EndOnFirst {
  int Status = 0;
  std::vector<std::string> taken;
  void Take(TObject*, Exception* E) {
    taken.push_back(E->Message());
    Status = 1;
    Application->Terminate();
  }
};

struct FirstResize {
  bool fired = false;
  void Resize(TObject*) {
    if (fired) return;
    fired = true;
    nowhere();
  }
};

// Ends a loop that nothing else ends.
void CALLBACK GiveUp(HWND, UINT, UINT_PTR, DWORD) { Application->Terminate(); }

}  // namespace

TEST(HandlerFaults, TheDocumentedEndOnFirstExceptionTakesAFaultInTheFirstResize) {
  TApplication app(nullptr);
  EndOnFirst ending;
  app.OnException = Bind<&EndOnFirst::Take>(&ending);
  FirstResize scene;
  TForm* form = nullptr;
  app.CreateForm(form);
  auto* view = new TOpenGLLumoPanel(form);
  view->SetAlign(alClient);
  view->SetOnResize(Bind<&FirstResize::Resize>(&scene));
  view->SetParent(form);
  const UINT_PTR timer = SetTimer(nullptr, 0, 5000, &GiveUp);
  EXPECT_NO_THROW(app.Run());
  KillTimer(nullptr, timer);
  EXPECT_TRUE(scene.fired);
  EXPECT_EQ(ending.Status, 1);
  ASSERT_EQ(ending.taken.size(), 1u);
  EXPECT_NE(ending.taken[0].find("called from"), std::string::npos) << ending.taken[0];
}

namespace {

// The events' page, as an invariant over more of a panel's life than its
// own table walks: after a creation that did not fail, only OnPreInit runs
// without a context, and no OnPaint comes between a new window and its OnInit.
struct Watch {
  TOpenGLLumoPanel* panel = nullptr;
  std::vector<std::string> seen;
  void Note(const char* event) {
    seen.push_back(std::string(event) + (panel->HasContext() ? "" : " (no context)"));
  }
  void PreInit(TObject*) { Note("OnPreInit"); }
  void Init(TObject*) { Note("OnInit"); }
  void Resize(TObject*) { Note("OnResize"); }
  void Paint(TObject*) { Note("OnPaint"); }
  void Release(TObject*) { Note("OnContextRelease"); }
  std::string Faults() const {
    std::string found;
    bool awaitingInit = false;
    for (const std::string& e : seen) {
      if (e.find("(no context)") != std::string::npos && e.rfind("OnPreInit", 0) != 0) found += e + "; ";
      if (e.rfind("OnPreInit", 0) == 0) awaitingInit = true;
      if (e == "OnInit") awaitingInit = false;
      if (awaitingInit && e.rfind("OnPaint", 0) == 0) found += "OnPaint before OnInit; ";
    }
    return found;
  }
};

struct LifeStep {
  const char* what;
  std::function<void(TForm*, TOpenGLLumoPanel*)> act;
};

const LifeStep kMoreOfALife[] = {
    {"bounds set before any window", [](TForm*, TOpenGLLumoPanel* p) { p->SetBounds(0, 0, 100, 80); }},
    {"aligned before any window", [](TForm*, TOpenGLLumoPanel* p) { p->SetAlign(alClient); }},
    {"form shown", [](TForm* f, TOpenGLLumoPanel*) { f->Show(); }},
    {"taken off the form", [](TForm*, TOpenGLLumoPanel* p) { p->SetParent(nullptr); }},
    {"bounds set while it has no window", [](TForm*, TOpenGLLumoPanel* p) { p->SetBounds(0, 0, 90, 70); }},
    {"put back on the shown form", [](TForm* f, TOpenGLLumoPanel* p) { p->SetParent(f); }},
    {"hidden and shown", [](TForm*, TOpenGLLumoPanel* p) { p->SetVisible(false); p->SetVisible(true); }},
    {"form hidden and shown", [](TForm* f, TOpenGLLumoPanel*) { f->Hide(); f->Show(); }},
    {"form's window made again", [](TForm* f, TOpenGLLumoPanel*) { f->RecreateWnd(); }},
};

}  // namespace

TEST(EventOrder, OnlyOnPreInitRunsWithoutAContextWhenNothingFails) {
  TForm form(nullptr);
  auto* panel = new TOpenGLLumoPanel(&form);
  Watch watch;
  watch.panel = panel;
  panel->SetOnPreInit(Bind<&Watch::PreInit>(&watch));
  panel->SetOnInit(Bind<&Watch::Init>(&watch));
  panel->SetOnResize(Bind<&Watch::Resize>(&watch));
  panel->SetOnPaint(Bind<&Watch::Paint>(&watch));
  panel->SetOnContextRelease(Bind<&Watch::Release>(&watch));
  panel->SetParent(&form);
  for (const LifeStep& step : kMoreOfALife) {
    SCOPED_TRACE(step.what);
    watch.seen.clear();
    step.act(&form, panel);
    SettleMessages();
    EXPECT_EQ(watch.Faults(), "") << ::testing::PrintToString(watch.seen);
  }
}

namespace {

struct DebugFault {
  std::vector<std::string> taken;
  int messages = 0;
  void Take(TObject*, Exception* E) { taken.push_back(E->Message()); }
  void Debug(TObject*, GLenum, GLenum, GLuint, GLenum, const AnsiString&) {
    ++messages;
    throw EInvalidOperation("probe fault in OnDebugMessage");
  }
};

typedef void(APIENTRY* InsertProc)(GLenum, GLenum, GLuint, GLenum, GLsizei, const char*);

}  // namespace

// The driver's frames keep the exception from unwinding to the caller, but
// the fault must still be reported, not lost.
TEST(HandlerFaults, AFaultInOnDebugMessageIsReported) {
  TApplication app(nullptr);
  DebugFault faults;
  app.OnException = Bind<&DebugFault::Take>(&faults);
  PanelsForm f;
  PanelProbe* panel = f.AddPanel();
  TOpenGLContextRequest request;
  request.MajorVersion = 3;
  request.MinorVersion = 3;
  request.Profile = glpCore;
  request.Debug = true;
  panel->SetContextRequest(request);
  panel->SetOnDebugMessage(Bind<&DebugFault::Debug>(&faults));
  f.Show();
  ASSERT_TRUE(panel->MakeCurrent()) << panel->LastError();
  auto insert = reinterpret_cast<InsertProc>(OpenGLLumoGetProc("glDebugMessageInsert"));
  ASSERT_NE(insert, nullptr);
  insert(0x824A /* GL_DEBUG_SOURCE_APPLICATION */, 0x8268 /* GL_DEBUG_TYPE_MARKER */, 1,
         0x826B /* GL_DEBUG_SEVERITY_NOTIFICATION */, -1, "probe");
  SettleMessages();
  EXPECT_EQ(faults.messages, 1);
  EXPECT_EQ(faults.taken.size(), 1u) << "the handler's exception was dropped";
  wglMakeCurrent(nullptr, nullptr);
}

namespace {

// A fault in OnError while a member reports, called from plain code
// outside any message (as a program's main does before its loop): it reaches
// the caller as an exception, as one in OnPaint of the same call does, and
// does not end the program. In a process of its own, where it may.
struct FaultOnError {
  void Error(TObject*) { nowhere(); }
};

TEST(HandlerFaults, AFaultInOnErrorOutsideAnyMessageReachesTheCaller) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PanelsForm f;
        PanelProbe* panel = f.AddPanel();
        FaultOnError h;
        f.Show();
        panel->SetOnError(Bind<&FaultOnError::Error>(&h));
        bool caught = false;
        try {
          OpenGLLumoFrame frame;
          panel->CaptureFrame(frame);  // no OnPaint: refused and reported
        } catch (...) {
          caught = true;
        }
        std::_Exit(caught ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// Blue below, red in the top half of whatever is drawn.
struct TopRed {
  TOpenGLLumoPanel* panel = nullptr;
  void Paint(TObject*) {
    const int w = panel->DrawableWidth(), h = panel->DrawableHeight();
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, h / 2, w, h - h / 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
};

}  // namespace

// A frame's pixel counts from the top left, in the window's frame and in
// one drawn off screen at another size alike.
TEST(FramePixel, FromTheTopLeftOnAndOffScreen) {
  PanelsForm f;
  TopRed red;
  red.panel = f.AddPanel();
  red.panel->SetOnPaint(Bind<&TopRed::Paint>(&red));
  f.Show();
  for (const auto& size : {std::pair{0, 0}, std::pair{40, 30}}) {
    SCOPED_TRACE(size.first);
    OpenGLLumoFrame frame;
    ASSERT_TRUE(size.first ? red.panel->CaptureFrame(frame, size.first, size.second)
                           : red.panel->CaptureFrame(frame))
        << red.panel->LastError();
    EXPECT_EQ(frame.Pixel(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(frame.Pixel(frame.Width - 1, frame.Height - 1), RGB(0, 0, 255));
    EXPECT_EQ(frame.Pixel(frame.Width, 0), CLR_INVALID);
    EXPECT_EQ(frame.Pixel(0, -1), CLR_INVALID);
  }
}
