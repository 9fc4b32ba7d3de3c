// Where the newer members meet: a handler's fault in each of the panel's
// events, HasContext around creations that fail half way, and the
// framework's resource and picture classes given bad input.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PanelsForm.h"
#include "platform/PlatformOps.h"
#include "vcl/Classes.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

using platform::Replace;
using platform::sys;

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

// The switch to the new context refused at creation: the panel reports a
// failed creation, so it must not say it has a context, nor draw later with
// one that never saw OnInit.
BOOL RefuseMakeCurrent(HDC DC, HGLRC Context) {
  if (!Context) return platform::real.wglMakeCurrent(DC, Context);
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

struct Seen {
  PanelProbe* panel = nullptr;
  int inits = 0;
  std::vector<bool> paintsWithContext;
  void Init(TObject*) { ++inits; }
  void Paint(TObject*) { paintsWithContext.push_back(panel->HasContext()); }
};

TEST(HasContextProbe, FalseAfterACreationWhoseSwitchWasRefused) {
  PanelsForm f;
  Seen seen;
  seen.panel = f.AddPanel();
  seen.panel->SetOnInit(Bind<&Seen::Init>(&seen));
  seen.panel->SetOnPaint(Bind<&Seen::Paint>(&seen));
  {
    Replace refuse(sys.wglMakeCurrent, &RefuseMakeCurrent);
    f.Show();
  }
  EXPECT_EQ(seen.inits, 0);
  EXPECT_FALSE(seen.panel->HasContext());
  seen.paintsWithContext.clear();
  PaintNow(seen.panel);
  ASSERT_FALSE(seen.paintsWithContext.empty());
  // A paint with a context that never saw OnInit would draw unprepared.
  EXPECT_FALSE(seen.paintsWithContext.back());
}

// The event page: OnContextRelease runs with the panel's own context, alive.
// A handler that trusts HasContext() there must find that context current.
struct ReleaseSeen {
  PanelProbe* panel = nullptr;
  int releases = 0;
  bool saidContext = false;
  HGLRC current = nullptr;
  void Release(TObject*) {
    ++releases;
    saidContext = panel->HasContext();
    current = wglGetCurrentContext();
  }
};

TEST(HasContextProbe, InOnContextReleaseMeansTheContextIsCurrent) {
  PanelsForm f;
  ReleaseSeen seen;
  seen.panel = f.AddPanel();
  seen.panel->SetOnContextRelease(Bind<&ReleaseSeen::Release>(&seen));
  f.Show();
  ASSERT_TRUE(seen.panel->HasContext());
  const HGLRC own = seen.panel->FRC;
  wglMakeCurrent(nullptr, nullptr);
  {
    Replace refuse(sys.wglMakeCurrent, &RefuseMakeCurrent);
    seen.panel->RecreateWnd();
  }
  ASSERT_EQ(seen.releases, 1);
  if (seen.saidContext) EXPECT_EQ(seen.current, own) << "HasContext() was true with no context current";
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

TEST(EventOrderProbe, OnlyOnPreInitRunsWithoutAContextWhenNothingFails) {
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

// A handler that makes its own panel's window again, once, from inside the
// creation or the release of the window it runs for.
struct Remake {
  TOpenGLLumoPanel* panel = nullptr;
  std::function<void()> init, resize, release;
  int inits = 0, releases = 0;
  void Init(TObject*) { ++inits; Faults::Once(init); }
  void Resize(TObject*) { Faults::Once(resize); }
  void Release(TObject*) { ++releases; Faults::Once(release); }
};

struct RemakeCase {
  const char* what;
  std::function<void(Remake&)> arm;
};

const RemakeCase kRemakes[] = {
    {"from OnInit", [](Remake& r) { r.init = [&r] { r.panel->RecreateWnd(); }; }},
    {"from the first OnResize", [](Remake& r) { r.resize = [&r] { r.panel->RecreateWnd(); }; }},
    {"from OnContextRelease", [](Remake& r) { r.release = [&r] { r.panel->RecreateWnd(); }; }},
};

}  // namespace

// However it comes about, the panel ends with one window and one context
// that saw OnInit, every context made is released once, and nothing escapes.
TEST(ReentryProbe, ANewWindowAskedForFromTheWindowsOwnEvents) {
  for (const RemakeCase& c : kRemakes) {
    SCOPED_TRACE(c.what);

    Remake remake;
    {
      PanelsForm f;
      remake.panel = f.AddPanel();
      remake.panel->SetOnInit(Bind<&Remake::Init>(&remake));
      remake.panel->SetOnResize(Bind<&Remake::Resize>(&remake));
      remake.panel->SetOnContextRelease(Bind<&Remake::Release>(&remake));
      if (std::string(c.what) == "from OnContextRelease") {
        f.Show();
        c.arm(remake);
        EXPECT_NO_THROW(remake.panel->RecreateWnd());
      } else {
        c.arm(remake);
        EXPECT_NO_THROW(f.Show());
      }
      // Bounded: a window whose paints are never validated would keep the
      // queue from ever running dry.
      MSG msg;
      int handled = 0;
      for (; handled < 5000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++handled) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      EXPECT_LT(handled, 5000) << "the messages never end";
      int windows = 0;
      EnumChildWindows(f.form->Handle(), [](HWND, LPARAM n) { ++*reinterpret_cast<int*>(n); return TRUE; },
                       reinterpret_cast<LPARAM>(&windows));
      EXPECT_EQ(windows, 1) << "windows on the form";
      EXPECT_TRUE(remake.panel->HandleAllocated());
      EXPECT_TRUE(remake.panel->HasContext()) << remake.panel->LastError();
      EXPECT_TRUE(remake.panel->MakeCurrent());
      wglMakeCurrent(nullptr, nullptr);
    }
    EXPECT_EQ(remake.inits, remake.releases);
  }
}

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
TEST(FramePixelProbe, FromTheTopLeftOnAndOffScreen) {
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
