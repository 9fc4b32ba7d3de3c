// The context's lifetime seen by a program: a texture made in OnInit and
// freed in OnContextRelease, across window re-creations, re-parenting,
// refused formats, robust requests and a reset.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PanelProbe.h"
#include "PanelsForm.h"
#include "support/RobustDriver.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"
#include "support/PanelEvents.h"
#include "support/Pump.h"
#include "vcl/Forms.h"

using platform::Replace;
using platform::sys;

namespace {

const GLenum kGuiltyContextReset = 0x8253;

// A program of one panel: what it made, freed and saw.
struct Program {
  PanelProbe* panel = nullptr;
  std::vector<std::string> order;
  GLuint texture = 0;
  int texturesHeld = 0;
  HGLRC contextInInit = nullptr, contextInRelease = nullptr;
  bool textureLiveInRelease = false;
  int releasesTellingOfAContextNotCurrent = 0;
  AnsiString reason;
  GLenum status = 0;
  COLORREF pixel = CLR_INVALID;

  void Init(TObject*) {
    order.push_back("Init");
    contextInInit = wglGetCurrentContext();
    const unsigned char plum[4] = {200, 40, 90, 255};
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, plum);
    ++texturesHeld;
  }
  void Release(TObject*) {
    order.push_back("Release");
    contextInRelease = wglGetCurrentContext();
    if (panel->HasContext() && contextInRelease != panel->FRC) ++releasesTellingOfAContextNotCurrent;
    textureLiveInRelease = glIsTexture(texture);
    glDeleteTextures(1, &texture);
    --texturesHeld;
  }
  void Resize(TObject*) { order.push_back("Resize"); }
  void NotKept(TObject*, const AnsiString& Reason) {
    order.push_back("NotKept");
    reason = Reason;
  }
  void Lost(TObject*, GLenum Status) {
    order.push_back("Lost");
    status = Status;
  }
  // The texture over the whole client area, read back before the swap.
  void Paint(TObject*) {
    glViewport(0, 0, panel->ClientWidth(), panel->ClientHeight());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glRectf(-1, -1, 1, 1);
    glDisable(GL_TEXTURE_2D);
    glReadBuffer(GL_BACK);
    unsigned char rgba[4] = {};
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    pixel = RGB(rgba[0], rgba[1], rgba[2]);
  }
  COLORREF PaintNow() {
    pixel = CLR_INVALID;
    panel->Repaint();
    PumpMessages();
    return pixel;
  }
  int Count(const std::string& Name) const {
    return static_cast<int>(std::count(order.begin(), order.end(), Name));
  }

  void Attach(PanelProbe* p) {
    panel = p;
    p->SetOnInit(Bind<&Program::Init>(this));
    p->SetOnContextRelease(Bind<&Program::Release>(this));
    p->SetOnResize(Bind<&Program::Resize>(this));
    p->SetOnPaint(Bind<&Program::Paint>(this));
    p->SetOnContextNotKept(Bind<&Program::NotKept>(this));
    p->SetOnContextLost(Bind<&Program::Lost>(this));
  }
};

const COLORREF kPlum = RGB(200, 40, 90);

// Two shown forms, the panel on the first; the ledger sees the whole life.
struct Lifetime : ::testing::Test {
  HandleLedger ledger;
  std::unique_ptr<TForm> home = std::make_unique<TForm>(nullptr);
  std::unique_ptr<TForm> dock = std::make_unique<TForm>(nullptr);
  PanelProbe* panel = new PanelProbe(home.get());
  Program program;
  ErrorLog errors;

  void SetUp() override {
    program.Attach(panel);
    panel->SetOnError(Bind<&ErrorLog::OnError>(&errors));
    panel->SetBounds(0, 0, 64, 48);
    home->Show();
    dock->Show();
  }
  void Show() {
    panel->SetParent(home.get());
    PumpMessages();
  }
  // The panel goes; every handle it took must be back.
  std::string EndAndAudit() {
    delete panel;
    home->DestroyHandle();
    dock->DestroyHandle();
    return ledger.Unbalanced();
  }
};

}  // namespace

// Whatever ends a context, the program frees its texture once, in that
// context, with the texture still alive there.
TEST_F(Lifetime, EachContextIsReleasedOnceInItself) {
  struct Case {
    const char* name;
    void (*end)(Lifetime&);
    int inits;  // after the end
  };
  const Case cases[] = {
      {"window destroyed", [](Lifetime& t) { t.panel->DestroyHandle(); }, 1},
      {"window made again", [](Lifetime& t) { t.panel->RecreateWnd(); }, 2},
      {"moved to another form", [](Lifetime& t) { t.panel->SetParent(t.dock.get()); }, 2},
      {"form destroyed", [](Lifetime& t) { t.home->DestroyHandle(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lifetime& t = *this;
    t.program = Program();
    t.program.Attach(t.panel);
    if (!t.home->HandleAllocated()) t.home->Show();
    t.panel->SetParent(t.home.get());
    PumpMessages();
    const HGLRC first = t.panel->FRC;
    ASSERT_NE(first, nullptr);
    c.end(t);
    PumpMessages();
    EXPECT_EQ(t.program.Count("Init"), c.inits);
    EXPECT_EQ(t.program.Count("Release"), 1);
    EXPECT_EQ(t.program.contextInRelease, first);
    EXPECT_TRUE(t.program.textureLiveInRelease);
    EXPECT_EQ(t.program.texturesHeld, c.inits - 1);
    t.panel->SetParent(nullptr);
  }
  EXPECT_EQ(EndAndAudit(), "");
}

TEST_F(Lifetime, DeletingThePanelReleasesItsContext) {
  Show();
  const HGLRC context = panel->FRC;
  delete panel;
  panel = nullptr;
  ASSERT_GE(program.order.size(), 2u);
  EXPECT_EQ(program.order.back(), "Release");
  EXPECT_EQ(program.Count("Init"), 1);
  EXPECT_EQ(program.contextInRelease, context);
  EXPECT_EQ(program.texturesHeld, 0);
  home->DestroyHandle();
  EXPECT_EQ(ledger.Unbalanced(), "");
}

// A release handler that throws cannot keep the context alive.
TEST_F(Lifetime, AThrowingReleaseHandlerStillLetsTheContextGo) {
  struct Thrower {
    void Release(TObject*) { throw std::runtime_error("the program's own failure"); }
  } thrower;
  panel->SetOnContextRelease(Bind<&Thrower::Release>(&thrower));
  Show();
  ASSERT_NE(panel->FRC, nullptr);
  panel->DestroyHandle();
  EXPECT_EQ(panel->FRC, nullptr);
  EXPECT_EQ(EndAndAudit(), "");
}

// A creation that fails after its context exists releases that context, with
// it current, and never calls OnInit; one that fails before has nothing to
// release.
TEST_F(Lifetime, AFailedCreationReleasesOnlyAContextItMade) {
  panel->SetSwapInterval(-1);  // this driver refuses it, after the context is made
  Show();
  EXPECT_EQ(panel->LastError(), "Open GL Context Create Failed");
  EXPECT_EQ(program.Count("Init"), 0);
  EXPECT_EQ(program.Count("Release"), 1);
  EXPECT_NE(program.contextInRelease, nullptr);
  EXPECT_EQ(panel->FRC, nullptr);

  program.order.clear();
  panel->SetSwapInterval(1);
  panel->SetPixelType(f_PFD_TYPE_COLORINDEX);  // no such format here: no context
  panel->RecreateWnd();
  PumpMessages();
  EXPECT_EQ(panel->LastError(), "Open GL Context Create Failed");
  EXPECT_EQ(program.Count("Release"), 0);
  EXPECT_EQ(EndAndAudit(), "");
}

// When the system refuses to make a context current, its release still
// comes, with none current and HasContext() false; a new context refused so
// never saw OnInit and is not kept.
TEST_F(Lifetime, AContextThatCannotBeMadeCurrentIsReleasedWithoutOne) {
  Show();
  ASSERT_NE(panel->FRC, nullptr);
  program.order.clear();
  wglMakeCurrent(nullptr, nullptr);
  {
    Replace refuse(sys.wglMakeCurrent, [](HDC dc, HGLRC rc) {
      if (!rc) return platform::real.wglMakeCurrent(dc, rc);
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    });
    panel->RecreateWnd();  // the old context's release, then the new one's
  }
  PumpMessages();
  EXPECT_EQ(program.Count("Init"), 0);
  EXPECT_EQ(program.Count("Release"), 2);
  EXPECT_EQ(program.contextInRelease, nullptr);
  EXPECT_EQ(program.releasesTellingOfAContextNotCurrent, 0);
  EXPECT_FALSE(panel->HasContext());
  EXPECT_EQ(panel->LastError(), "Open GL Context Create Failed");
  EXPECT_EQ(errors.seen.front(), "wglMakeCurrent:Invalid handle.\r\n");
  EXPECT_EQ(EndAndAudit(), "");
}

// Kept: one OnInit for the whole life; the texture and the font lists made
// in the first window draw in every later one, on this form or another.
TEST_F(Lifetime, AKeptContextFollowsThePanelIntoNewWindows) {
  panel->SetKeepContext(true);
  panel->SetFont2D_Enabled(true);
  Show();
  const HGLRC context = panel->FRC;
  const GLuint lists = panel->FFont2D->ListBase;
  const int format = GetPixelFormat(panel->FDC);
  ASSERT_EQ(program.PaintNow(), kPlum);

  struct Step {
    const char* name;
    void (*act)(Lifetime&);
    bool newWindow;
  };
  const Step steps[] = {
      {"window made again", [](Lifetime& t) { t.panel->RecreateWnd(); }, true},
      {"moved to another form", [](Lifetime& t) { t.panel->SetParent(t.dock.get()); }, true},
      {"moved back", [](Lifetime& t) { t.panel->SetParent(t.home.get()); }, true},
      {"style changed", [](Lifetime& t) { t.panel->SetBorder(true); }, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const HWND before = panel->Handle();
    program.order.clear();
    s.act(*this);
    PumpMessages();
    EXPECT_EQ(panel->FRC, context);
    EXPECT_EQ(GetPixelFormat(panel->FDC), format);
    EXPECT_EQ(program.Count("Init"), 0);
    EXPECT_EQ(program.Count("Release"), 0);
    EXPECT_EQ(panel->Handle() != before, s.newWindow);
    EXPECT_GE(program.Count("Resize"), 1);
    EXPECT_EQ(program.PaintNow(), kPlum);
    ASSERT_TRUE(panel->MakeCurrent());
    EXPECT_TRUE(glIsList(lists));
  }
  EXPECT_EQ(panel->FFont2D->ListBase, lists);
  EXPECT_EQ(errors.seen, std::vector<AnsiString>{});
  EXPECT_EQ(EndAndAudit(), "");
  EXPECT_EQ(program.Count("Release"), 1);
  EXPECT_EQ(program.texturesHeld, 0);
}

// A panel whose window went with its form keeps its context without a
// window; deleting the panel then releases it, current on a window of its
// format made for the moment.
TEST_F(Lifetime, AContextWithoutAWindowIsReleasedWhenThePanelGoes) {
  panel->SetKeepContext(true);
  Show();
  const HGLRC context = panel->FRC;
  home->DestroyHandle();
  PumpMessages();
  EXPECT_EQ(panel->FRC, context);
  EXPECT_EQ(program.Count("Release"), 0);
  // Without a window: nothing to describe or capture, and an interval waits
  // for the next window; none of it is a failure of the context.
  EXPECT_EQ(panel->Obtained().PixelFormat, 0);
  EXPECT_TRUE(panel->SetSwapInterval(0));
  EXPECT_EQ(panel->SwapInterval(), 0);
  OpenGLLumoFrame frame;
  EXPECT_FALSE(panel->CaptureFrame(frame));
  EXPECT_EQ(errors.seen, std::vector<AnsiString>{"CaptureFrame: the panel has no window"});
  EXPECT_FALSE(home->HandleAllocated());
  delete panel;
  panel = nullptr;
  EXPECT_EQ(program.Count("Release"), 1);
  EXPECT_EQ(program.contextInRelease, context);
  EXPECT_TRUE(program.textureLiveInRelease);
  dock->DestroyHandle();
  EXPECT_EQ(ledger.Unbalanced(), "");
}

// A new window that cannot take the kept context gets a new one, as without
// the option: the event says why, the old context is released, then OnInit.
// A refusal by the system is also reported.
TEST_F(Lifetime, AWindowThatCannotTakeTheContextGetsANewOne) {
  panel->SetKeepContext(true);
  Show();
  static bool once;
  struct Case {
    const char* name;
    void (*remake)(Lifetime&);
    const char* reason;  // how the reason begins
    const char* report;  // how the one report begins, or null for none
  };
  const Case cases[] = {
      {"the format asked for changed",
       [](Lifetime& t) {
         t.panel->SetcDepthBits(16);
         t.panel->RecreateWnd();
       },
       "the pixel format asked for has changed since the context was made", nullptr},
      {"another device describes the format otherwise",
       [](Lifetime& t) {
         platform::Replace other(sys.DescribePixelFormat,
                                 [](HDC dc, int f, UINT n, PIXELFORMATDESCRIPTOR* p) {
                                   int got = platform::real.DescribePixelFormat(dc, f, n, p);
                                   if (!std::exchange(once, true) && p) p->cDepthBits ^= 8;
                                   return got;
                                 });
         t.panel->RecreateWnd();
       },
       "the new window's device does not describe pixel format", nullptr},
      {"the window refuses the format",
       [](Lifetime& t) {
         platform::Replace refuse(sys.SetPixelFormat,
                                  [](HDC dc, int f, const PIXELFORMATDESCRIPTOR* p) -> BOOL {
                                    if (std::exchange(once, true))
                                      return platform::real.SetPixelFormat(dc, f, p);
                                    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
                                    return FALSE;
                                  });
         t.panel->RecreateWnd();
       },
       "the new window refused pixel format", "SetPixelFormat:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    once = false;
    program.order.clear();
    errors.seen.clear();
    const HGLRC before = panel->FRC;
    c.remake(*this);
    PumpMessages();
    std::vector<std::string> seen;
    for (const std::string& e : program.order)
      if (e != "Resize") seen.push_back(e);
    EXPECT_EQ(seen, (std::vector<std::string>{"NotKept", "Release", "Init"}));
    EXPECT_EQ(program.contextInRelease, before);
    EXPECT_EQ(program.reason.rfind(c.reason, 0), 0u) << program.reason;
    ASSERT_EQ(errors.seen.size(), c.report ? 1u : 0u);
    if (c.report) {
      EXPECT_EQ(errors.seen[0].rfind(c.report, 0), 0u) << errors.seen[0];
    }
    EXPECT_EQ(program.PaintNow(), kPlum);
  }
  EXPECT_EQ(EndAndAudit(), "");
  EXPECT_EQ(program.texturesHeld, 0);
}

// This driver offers no robustness and no flush control: asked for, each is
// refused before the driver is, naming what was asked. No-error it offers.
TEST_F(Lifetime, ExtrasTheDriverLacksAreRefusedByName) {
  struct Case {
    void (*ask)(TOpenGLContextRequest&);
    const char* report;
  };
  const Case cases[] = {
      {[](TOpenGLContextRequest& r) { r.Robust = true; },
       "wglCreateContextAttribsARB: OpenGL compatibility, robust refused: the driver does not offer "
       "WGL_ARB_create_context_robustness"},
      {[](TOpenGLContextRequest& r) { r.ReleaseBehavior = glrNone; },
       "wglCreateContextAttribsARB: OpenGL compatibility, release behaviour none refused: the "
       "driver does not offer WGL_ARB_context_flush_control"},
  };
  for (const Case& c : cases) {
    TOpenGLContextRequest request;
    c.ask(request);
    panel->SetContextRequest(request);
    errors.seen.clear();
    panel->SetParent(home.get());
    PumpMessages();
    EXPECT_EQ(errors.seen, (std::vector<AnsiString>{c.report, "Open GL Context Create Failed"}));
    EXPECT_EQ(panel->FRC, nullptr);
    panel->SetParent(nullptr);
  }
  TOpenGLContextRequest noError;
  noError.MajorVersion = 4;
  noError.MinorVersion = 5;
  noError.NoError = true;
  panel->SetContextRequest(noError);
  Show();
  EXPECT_NE(panel->FRC, nullptr) << panel->LastError();
  EXPECT_EQ(panel->Obtained().ContextFlags & 0x8, 0x8);  // GL_CONTEXT_FLAG_NO_ERROR_BIT
  EXPECT_EQ(EndAndAudit(), "");
}

// After a reset the panel tells the program, releases the lost context in
// itself, makes a new one with its font lists and OnInit, and draws again.
TEST(Reset, ARobustPanelRecoversFromAReset) {
  RobustDriver driver;
  HandleLedger ledger;
  auto home = std::make_unique<TForm>(nullptr);
  auto* panel = new PanelProbe(home.get());
  auto* partner = new PanelProbe(home.get());
  Program program;
  program.Attach(panel);
  panel->SetBounds(0, 0, 64, 48);
  partner->SetBounds(70, 0, 64, 48);
  panel->SetFont3D_Enabled(true);
  panel->SetShareWith(partner);
  TOpenGLContextRequest request;
  request.Robust = true;
  panel->SetContextRequest(request);
  home->Show();
  partner->SetParent(home.get());
  panel->SetParent(home.get());
  PumpMessages();
  const HGLRC lost = panel->FRC;
  ASSERT_NE(lost, nullptr) << panel->LastError();
  ASSERT_EQ(program.PaintNow(), kPlum);
  EXPECT_GE(RobustDriver::asked, 1);

  program.order.clear();
  RobustDriver::next = kGuiltyContextReset;
  program.PaintNow();
  EXPECT_EQ(program.order, (std::vector<std::string>{"Lost", "Release", "Resize", "Init"}));
  EXPECT_EQ(program.status, kGuiltyContextReset);
  EXPECT_EQ(program.contextInRelease, lost);
  EXPECT_EQ(program.contextInInit, panel->FRC);
  ASSERT_NE(panel->FFont3D, nullptr);
  EXPECT_NE(panel->FFont3D->ListBase, 0u);
  EXPECT_EQ(program.PaintNow(), kPlum);
  EXPECT_EQ(program.texturesHeld, 1);
  EXPECT_EQ(panel->LastError(), "");
  // The new context shares with the same partner: the new texture is there.
  ASSERT_TRUE(partner->MakeCurrent());
  EXPECT_TRUE(glIsTexture(program.texture));

  delete panel;
  delete partner;
  home->DestroyHandle();
  EXPECT_EQ(program.texturesHeld, 0);
  EXPECT_EQ(ledger.Unbalanced(), "");
}

// A panel that asks for nothing new never asks what the driver offers nor
// whether it was reset.
TEST(Reset, APlainPanelNeverAsks) {
  static int calls;
  calls = 0;
  platform::Replace status(sys.glGetGraphicsResetStatus, []() -> GLenum { return ++calls, 0; });
  platform::Replace offered(sys.wglGetExtensionsStringARB, [](HDC) -> const char* {
    return ++calls, "";
  });
  auto home = std::make_unique<TForm>(nullptr);
  auto* panel = new PanelProbe(home.get());
  Program program;
  program.Attach(panel);
  panel->SetBounds(0, 0, 64, 48);
  home->Show();
  panel->SetParent(home.get());
  PumpMessages();
  EXPECT_EQ(program.PaintNow(), kPlum);
  EXPECT_EQ(calls, 0);
}

namespace {
void Clear() { glClear(GL_COLOR_BUFFER_BIT); }
}  // namespace

// The panel's own window remade or ended, or a failing save, from inside its
// own paint, capture or sized capture, with the context kept or not: the
// member ends cleanly, done or reported without throwing, nothing but the
// panel's context is left current, and the panel draws on in a new window,
// each context released matched by a new one's OnInit.
TEST(ContextLifetime, OwnWindowRemadeOrEndedInsideItsOwnPaintOrCaptureEndsCleanly) {
  const struct { const char* name; void (*inPaint)(PanelProbe*); } whats[] = {
      {"RecreateWnd", [](PanelProbe* p) { p->RecreateWnd(); }},
      {"DestroyHandle", [](PanelProbe* p) { p->DestroyHandle(); }},
      {"SaveFrameToPng", [](PanelProbe* p) { EXPECT_FALSE(p->SaveFrameToPng("C:\\nowhere\\x.png")); }},
  };
  enum How { inAPaint, inACapture, inASizedCapture };
  for (bool keep : {false, true})
    for (How how : {inAPaint, inACapture, inASizedCapture})
      for (const auto& w : whats) {
        SCOPED_TRACE(std::string(w.name) + (keep ? ", kept" : "") +
                     (how == inAPaint ? " in a paint" : how == inACapture ? " in a capture" : " in a sized capture"));
        PanelEvents events;
        PanelsForm f;
        PanelProbe* P = f.AddPanel();
        events.Attach(P);
        P->SetKeepContext(keep);
        f.Show();
        bool once = false;
        int releases = 0, inits = 0;
        events.release = [&] { ++releases; };
        events.init = [&] { ++inits; };
        events.paint = [&] {
          Clear();
          if (!std::exchange(once, true)) w.inPaint(P);
        };
        OpenGLLumoFrame frame;
        bool got = true;
        try {
          if (how == inAPaint) PaintNow(P);
          if (how == inACapture) got = P->CaptureFrame(frame);
          if (how == inASizedCapture) got = P->CaptureFrame(frame, 50, 40);
        } catch (const std::exception& e) {
          ADD_FAILURE() << "the member threw: " << e.what();
          got = false;
        }
        if (got) EXPECT_EQ(static_cast<size_t>(frame.Width) * frame.Height * 4, frame.Pixels.size());
        else EXPECT_NE(P->LastError(), "");
        EXPECT_TRUE(wglGetCurrentContext() == nullptr || wglGetCurrentContext() == P->FRC);
        P->SetParent(f.form.get());
        P->HandleNeeded();
        PumpMessages();
        ASSERT_NE(P->FRC, nullptr) << P->LastError();
        OpenGLLumoFrame after;
        EXPECT_TRUE(P->CaptureFrame(after)) << P->LastError();
        EXPECT_EQ(inits, releases);  // counted from the first context on
      }
}

// Another panel, B, deleted from one of A's handlers: B's context is
// released in itself, A's context is current again when the delete returns,
// a frame A was drawing is given, and A, which shared with B, goes on.
TEST(ContextLifetime, AnotherPanelDeletedFromAHandlerIsReleasedInItselfAndTheHandlerGoesOn) {
  enum Where { inOnPaint, inASizedCapturesOnPaint, inOnResize };
  for (Where where : {inOnPaint, inASizedCapturesOnPaint, inOnResize}) {
    SCOPED_TRACE(where == inOnPaint ? "OnPaint" : where == inOnResize ? "OnResize" : "a sized capture's OnPaint");
    PanelEvents a, b;
    ErrorLog errors;
    PanelsForm f;
    PanelProbe* A = f.AddPanel(0);
    PanelProbe* B = f.AddPanel(70);
    a.Attach(A);
    b.Attach(B);
    a.paint = b.paint = Clear;
    A->SetShareWith(B);
    A->SetOnError(Bind<&ErrorLog::OnError>(&errors));
    f.Show();
    HGLRC bContext = B->FRC, releasedIn = nullptr, after = nullptr;
    b.release = [&] { releasedIn = wglGetCurrentContext(); };
    bool done = false;
    auto del = [&] {
      if (std::exchange(done, true)) return;
      delete B;
      after = wglGetCurrentContext();
    };
    if (where == inOnResize) a.resize = del;
    else a.paint = [&] { del(); Clear(); };
    OpenGLLumoFrame frame;
    if (where == inOnPaint) PaintNow(A);
    if (where == inASizedCapturesOnPaint) {
      ASSERT_TRUE(A->MakeCurrent());
      EXPECT_TRUE(A->CaptureFrame(frame, 40, 30)) << A->LastError();
      EXPECT_EQ(frame.Pixels.size(), 40u * 30u * 4u);
    }
    if (where == inOnResize) A->SetWidth(50);
    PumpMessages();
    ASSERT_TRUE(done);
    EXPECT_EQ(releasedIn, bContext);
    EXPECT_EQ(after, A->FRC);
    EXPECT_TRUE(errors.seen.empty()) << errors.seen.front();
    A->RecreateWnd();
    PumpMessages();
    EXPECT_NE(A->FRC, nullptr) << A->LastError();
    EXPECT_TRUE(A->CaptureFrame(frame)) << A->LastError();
  }
}

namespace {
bool refuseNewContexts = false;
HGLRC helperContext = nullptr;
}  // namespace

// A recovery from a reset whose new context cannot be made current ends as
// a failed creation: the panel holds no context, and no paint ever runs in a
// context whose OnInit did not run.
TEST(Reset, AFailedRecoveryHoldsNoContextThatNeverHadOnInit) {
  RobustDriver driver;
  refuseNewContexts = false;
  platform::Replace helper(sys.wglCreateContext, [](HDC dc) { return helperContext = platform::real.wglCreateContext(dc); });
  platform::Replace refuse(sys.wglMakeCurrent, [](HDC dc, HGLRC rc) -> BOOL {
    if (refuseNewContexts && rc && rc != helperContext) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return platform::real.wglMakeCurrent(dc, rc);
  });
  PanelEvents events;
  std::vector<HGLRC> initialised, paintedIn;
  PanelsForm f;
  PanelProbe* P = f.AddPanel();
  events.Attach(P);
  TOpenGLContextRequest request;
  request.Robust = true;
  P->SetContextRequest(request);
  events.init = [&] { initialised.push_back(wglGetCurrentContext()); };
  events.paint = [&] { paintedIn.push_back(wglGetCurrentContext()); Clear(); };
  events.lost = [] { refuseNewContexts = true; };  // from the reset on
  f.Show();
  ASSERT_NE(P->FRC, nullptr) << P->LastError();
  RobustDriver::next = kGuiltyContextReset;
  PaintNow(P);
  refuseNewContexts = false;
  EXPECT_EQ(P->LastError(), "Open GL Context Create Failed");
  EXPECT_EQ(P->FRC, nullptr) << "the panel holds a context that was never made current nor had OnInit";
  paintedIn.clear();
  PaintNow(P);
  for (HGLRC rc : paintedIn)  // a panel without a context paints with none current
    if (rc) {
      EXPECT_NE(std::find(initialised.begin(), initialised.end(), rc), initialised.end())
          << "OnPaint runs in a context whose OnInit never ran";
    }
}

namespace {

// OnContextLost moves the panel: off its form, or its window made again.
// Nothing failed, so nothing is reported; every context released was one
// that saw OnInit; back on a form the panel draws with a context.
struct MoveOnLoss {
  TOpenGLLumoPanel* panel = nullptr;
  TWinControl* to = nullptr;  // nullptr: RecreateWnd
  int inits = 0, releases = 0;
  std::vector<AnsiString> reports;
  void Lost(TObject*, GLenum) {
    if (to) panel->SetParent(to == panel->Parent() ? nullptr : to);
    else panel->RecreateWnd();
  }
  void Init(TObject*) { ++inits; }
  void Release(TObject*) { ++releases; }
  void Paint(TObject*) { glClear(GL_COLOR_BUFFER_BIT); }
  void Error(TObject*) { reports.push_back(panel->LastError()); }
};

TEST(Reset, OnContextLostThatMovesThePanelIsNoFailure) {
  for (const bool keep : {false, true}) {
    for (const bool undock : {true, false}) {
      SCOPED_TRACE(std::string(undock ? "taken off its form" : "RecreateWnd") + (keep ? ", kept" : ""));
      RobustDriver driver;
      PanelsForm f;
      PanelProbe* panel = f.AddPanel();
      MoveOnLoss h{panel, undock ? static_cast<TWinControl*>(f.form.get()) : nullptr};
      TOpenGLContextRequest request;
      request.Robust = true;
      panel->SetContextRequest(request);
      panel->SetKeepContext(keep);
      panel->SetOnContextLost(Bind<&MoveOnLoss::Lost>(&h));
      panel->SetOnInit(Bind<&MoveOnLoss::Init>(&h));
      panel->SetOnContextRelease(Bind<&MoveOnLoss::Release>(&h));
      panel->SetOnPaint(Bind<&MoveOnLoss::Paint>(&h));
      panel->SetOnError(Bind<&MoveOnLoss::Error>(&h));
      f.Show();
      ASSERT_TRUE(panel->HasContext()) << panel->LastError();
      RobustDriver::next = kGuiltyContextReset;
      PaintNow(panel);
      SettleMessages();
      EXPECT_EQ(h.reports, std::vector<AnsiString>{});
      if (undock) {
        panel->SetParent(f.form.get());
        SettleMessages();
      }
      EXPECT_TRUE(panel->HasContext()) << panel->LastError();
      EXPECT_EQ(h.inits, h.releases + (panel->HasContext() ? 1 : 0));
      EXPECT_EQ(h.reports, std::vector<AnsiString>{});
    }
  }
}

}  // namespace

namespace {

// A form of a program's own, docked in a host form (its parent, not its
// owner), whose panel's OnContextRelease frees what the form made in the
// context. Freeing the host with Free() frees the docked form as the
// framework frees a child control: the release must find the docked form whole.
class TDockedView : public TForm {
 public:
  explicit TDockedView(TComponent* AOwner) : TForm(AOwner) {
    view = new PanelProbe(this);
    view->SetParent(this);
    view->SetBounds(0, 0, 64, 48);
    view->SetOnContextRelease(Bind<&TDockedView::ViewRelease>(this));
  }
  ~TDockedView() override { whole = false; }
  void ViewRelease(TObject*) {
    ++releases;
    if (!whole) ++releasesIntoHalfAForm;
  }
  PanelProbe* view;
  bool whole = true;
  static inline int releases = 0, releasesIntoHalfAForm = 0;
};

TEST(ContextLifetime, AFormDockedInAFreedHostIsWholeForItsPanelsRelease) {
  TDockedView::releases = TDockedView::releasesIntoHalfAForm = 0;
  auto* host = new TForm(nullptr);
  host->SetBounds(100, 100, 200, 150);
  auto* docked = new TDockedView(nullptr);
  docked->SetParent(host);
  host->Show();
  docked->Show();
  SettleMessages();
  ASSERT_TRUE(docked->view->HasContext()) << docked->view->LastError();
  host->Free();
  EXPECT_EQ(TDockedView::releases, 1);
  EXPECT_EQ(TDockedView::releasesIntoHalfAForm, 0) << "OnContextRelease ran after the docked form's destructor";
}

}  // namespace

namespace {

// OnContextLost asks for a frame while the lost context is still the
// panel's: no frame drawn by a context known to be lost is given as good.
struct CaptureOnLoss {
  TOpenGLLumoPanel* panel = nullptr;
  bool sized = false;
  int got = -1;
  void Lost(TObject*, GLenum) {
    OpenGLLumoFrame frame;
    got = sized ? panel->CaptureFrame(frame, 40, 30) : panel->CaptureFrame(frame);
  }
  void Paint(TObject*) { glClear(GL_COLOR_BUFFER_BIT); }
};

TEST(Reset, AFrameAskedForInOnContextLostIsNotGivenAsGood) {
  for (const bool sized : {false, true}) {
    SCOPED_TRACE(sized ? "CaptureFrame at a size" : "CaptureFrame");
    RobustDriver driver;
    PanelsForm f;
    PanelProbe* panel = f.AddPanel();
    CaptureOnLoss h{panel, sized};
    TOpenGLContextRequest request;
    request.Robust = true;
    panel->SetContextRequest(request);
    panel->SetOnContextLost(Bind<&CaptureOnLoss::Lost>(&h));
    panel->SetOnPaint(Bind<&CaptureOnLoss::Paint>(&h));
    f.Show();
    ASSERT_TRUE(panel->HasContext()) << panel->LastError();
    RobustDriver::next = kGuiltyContextReset;
    PaintNow(panel);
    EXPECT_EQ(h.got, 0) << "a frame from the lost context was given as good";
  }
}

}  // namespace
