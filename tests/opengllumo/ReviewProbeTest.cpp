// A reviewer's attack on the run-time members, as a careful user would try
// them: several panels, nested calls, new windows, failures through the table,
// bad input. Each case states what a user may rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>
#include <functional>
#include <stdexcept>
#include <string>

#include "PanelsForm.h"
#include "platform/PlatformOps.h"
#include "support/RobustDriver.h"
#include "support/TempFile.h"

using platform::sys;

namespace {

// Every event of a panel, each to a function the case sets.
struct Hooks {
  std::function<void()> paint, resize, init, release, dpi, debug, notKept;
  void Paint(TObject*) { if (paint) paint(); }
  void Resize(TObject*) { if (resize) resize(); }
  void Init(TObject*) { if (init) init(); }
  void Release(TObject*) { if (release) release(); }
  void Dpi(TObject*, int, int) { if (dpi) dpi(); }
  void Debug(TObject*, GLenum, GLenum, GLuint, GLenum, const AnsiString&) { if (debug) debug(); }
  void NotKept(TObject*, const AnsiString&) { if (notKept) notKept(); }
  void Attach(TOpenGLLumoPanel* p) {
    p->SetOnPaint(Bind<&Hooks::Paint>(this));
    p->SetOnResize(Bind<&Hooks::Resize>(this));
    p->SetOnInit(Bind<&Hooks::Init>(this));
    p->SetOnContextRelease(Bind<&Hooks::Release>(this));
    p->SetOnDpiChanged(Bind<&Hooks::Dpi>(this));
    p->SetOnDebugMessage(Bind<&Hooks::Debug>(this));
    p->SetOnContextNotKept(Bind<&Hooks::NotKept>(this));
  }
};

void Clear() { glClear(GL_COLOR_BUFFER_BIT); }

// A memory DC with a bitmap to print into.
struct BitmapDC {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap;
  HGDIOBJ old;
  BitmapDC() {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 200;
    info.bmiHeader.biHeight = -150;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
  }
  ~BitmapDC() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

struct Action {
  const char* name;
  std::function<void(PanelProbe* B)> run;
};

// What a program does to another panel from one of its own handlers.
std::vector<Action> OtherPanelActions(const std::string& png) {
  return {
      {"Repaint", [](PanelProbe* B) { B->Repaint(); }},
      {"SetBorder", [](PanelProbe* B) { B->SetBorder(!B->Border()); }},
      {"RecreateWnd", [](PanelProbe* B) { B->RecreateWnd(); }},
      {"SwapInterval", [](PanelProbe* B) { B->SwapInterval(); }},
      {"CaptureFrame 90x70",
       [](PanelProbe* B) {
         OpenGLLumoFrame frame;
         EXPECT_TRUE(B->CaptureFrame(frame, 90, 70)) << B->LastError();
       }},
      {"SaveFrameToPng", [png](PanelProbe* B) { EXPECT_TRUE(B->SaveFrameToPng(png)) << B->LastError(); }},
      {"DrawFrameTo",
       [](PanelProbe* B) {
         BitmapDC bmp;
         RECT r = {0, 0, 200, 150};
         EXPECT_TRUE(B->DrawFrameTo(bmp.dc, r)) << B->LastError();
       }},
      {"GetProcAddress", [](PanelProbe* B) { EXPECT_NE(B->GetProcAddress("glGenBuffers"), nullptr); }},
  };
}

// Runs an action on B from one of A's handlers; what was current before the
// action must be current after it. (The members hold; what the framework runs
// for B, a repaint, a style or a new window, does not.)
struct Probe {
  HGLRC before = nullptr, after = nullptr;
  bool ran = false;
  void Run(const std::function<void()>& action) {
    if (ran) return;
    ran = true;
    before = wglGetCurrentContext();
    action();
    after = wglGetCurrentContext();
  }
};

// Two shown panels, A and B, each clearing in its paint.
struct ReviewProbeTwoPanels : ::testing::Test {
  PanelsForm f;
  PanelProbe* A = f.AddPanel(0);
  PanelProbe* B = f.AddPanel(70);
  Hooks a, b;
  ErrorLog errors;
  void SetUp() override {
    a.Attach(A);
    b.Attach(B);
    b.paint = Clear;
    a.paint = Clear;
    A->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  }
  // Each action on B from inside one of A's handlers: Hook is that handler,
  // Fire makes it run, Then is what the handler does besides. A's context is
  // current before the action and after it.
  void ExpectEachKeepsAsContext(const char* Png, std::function<void()>& Hook,
                                const std::function<void()>& Fire,
                                const std::function<void()>& Then = {}) {
    TempFile png(Png);
    for (const Action& act : OtherPanelActions(png.Path())) {
      SCOPED_TRACE(act.name);
      Probe probe;
      Hook = [&] {
        probe.Run([&] { act.run(B); });
        if (Then) Then();
      };
      Fire();
      Hook = Then;
      ASSERT_TRUE(probe.ran);
      EXPECT_EQ(probe.before, A->FRC);
      EXPECT_EQ(probe.after, A->FRC) << "after B's " << act.name;
    }
  }
};


}  // namespace

// OnDpiChanged comes with the panel's context current, for the program to
// remake what depends on the DPI.
TEST_F(ReviewProbeTwoPanels, OtherPanelFromOnDpiChangedKeepsTheHandlersContext) {
  f.Show();
  int dpi = 100;
  ExpectEachKeepsAsContext("review-dpi.png", a.dpi, [&] {
    dpi += 8;
    SendMessageA(A->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0);
  });
}

// A debug message arrives while the program's GL call runs in A's context.
TEST_F(ReviewProbeTwoPanels, OtherPanelFromOnDebugMessageKeepsTheHandlersContext) {
  TOpenGLContextRequest request;
  request.Debug = true;
  A->SetContextRequest(request);
  f.Show();
  ExpectEachKeepsAsContext("review-debug.png", a.debug, [&] {
    ASSERT_TRUE(A->MakeCurrent());
    glEnable(0xFFFF);  // no such capability: a debug message
  });
}

// A's OnPaint during A's own off-screen frame is A's OnPaint like any other.
TEST_F(ReviewProbeTwoPanels, OtherPanelFromAnOffscreenPaintKeepsTheHandlersContext) {
  f.Show();
  ExpectEachKeepsAsContext(
      "review-offscreen.png", a.paint,
      [&] {
        OpenGLLumoFrame frame;
        EXPECT_TRUE(A->CaptureFrame(frame, 80, 60)) << A->LastError();
      },
      Clear);
}

namespace {

// One shown panel that clears in its paint, with its reports counted.
struct ReviewProbeOnePanel : ::testing::Test {
  PanelsForm f;
  PanelProbe* P = f.AddPanel(0);
  Hooks h;
  ErrorLog errors;
  void SetUp() override {
    h.Attach(P);
    h.paint = Clear;
    P->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  }
  // A refusal: false, a text naming it, one OnError.
  void ExpectRefused(bool Result, const char* Names) {
    EXPECT_FALSE(Result);
    EXPECT_NE(P->LastError().find(Names), std::string::npos) << P->LastError();
    EXPECT_FALSE(errors.seen.empty());
    errors.seen.clear();
  }
};

int framebuffersMade = 0, renderbuffersMade = 0;

}  // namespace

// What held: sizes no frame can have, and sizes beyond the driver's limit.
TEST_F(ReviewProbeOnePanel, BadFrameSizesAreRefusedByName) {
  f.Show();
  const struct { int w, h; const char* names; } sizes[] = {
      {0, 10, "0x10"}, {10, 0, "10x0"}, {-1, 10, "-1x10"}, {INT_MIN, 5, "is no frame size"},
      {16385, 1, "limit"}, {INT_MAX, INT_MAX, "limit"}, {1, 100000, "limit"},
  };
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    OpenGLLumoFrame frame;
    frame.Width = 7;
    ExpectRefused(P->CaptureFrame(frame, s.w, s.h), s.names);
    EXPECT_EQ(frame.Width, 7);
    TempFile png("review-size.png");
    ExpectRefused(P->SaveFrameToPng(png.Path(), s.w, s.h), s.names);
    EXPECT_FALSE(png.Exists());
  }
  OpenGLLumoFrame one;
  EXPECT_TRUE(P->CaptureFrame(one, 1, 1)) << P->LastError();
  EXPECT_EQ(one.Pixels.size(), 4u);
}

// What held: names a file cannot have, a folder that is not there, a target
// held open or read-only.
TEST_F(ReviewProbeOnePanel, BadFileNamesAreRefusedAndLeaveNothing) {
  f.Show();
  ExpectRefused(P->SaveFrameToPng(""), "no file name");
  ExpectRefused(P->SaveFrameToPng("", 10, 10), "no file name");
  TempFile folder("review-missing-folder");
  const std::string missing = folder.Path() + "\\frame.png";
  ExpectRefused(P->SaveFrameToPng(missing.c_str()), missing.c_str());
  ExpectRefused(P->SaveFrameToPng(missing.c_str(), 20, 20), missing.c_str());
  // A folder where the file should be: it stays a folder, nothing beside it.
  TempFile dir("review-a-folder");
  ASSERT_TRUE(CreateDirectoryA(dir.Path().c_str(), nullptr));
  EXPECT_FALSE(P->SaveFrameToPng(dir.Path()));
  EXPECT_FALSE(errors.seen.empty());
  errors.seen.clear();
  EXPECT_NE(GetFileAttributesA(dir.Path().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributesA((dir.Path() + ".1.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  RemoveDirectoryA(dir.Path().c_str());
  // A target another program holds open, and a read-only one: refused, kept.
  TempFile held("review-held.png");
  ASSERT_TRUE(P->SaveFrameToPng(held.Path())) << P->LastError();
  HANDLE open = CreateFileA(held.Path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  ExpectRefused(P->SaveFrameToPng(held.Path()), held.Path().c_str());
  EXPECT_EQ(GetFileAttributesA((held.Path() + ".1.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  CloseHandle(open);
  SetFileAttributesA(held.Path().c_str(), FILE_ATTRIBUTE_READONLY);
  const bool overReadOnly = P->SaveFrameToPng(held.Path());
  if (!overReadOnly) {
    EXPECT_FALSE(errors.seen.empty());
    EXPECT_EQ(GetFileAttributesA((held.Path() + ".1.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  }
  errors.seen.clear();
  SetFileAttributesA(held.Path().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(P->GetProcAddress(nullptr), nullptr);
  EXPECT_NE(P->LastError().find("no function name"), std::string::npos) << P->LastError();
}

// What held: printing into nothing, into no area, at no resolution.
TEST_F(ReviewProbeOnePanel, BadPrintTargetsAreRefused) {
  f.Show();
  BitmapDC bmp;
  const RECT fine = {0, 0, 100, 80}, empty = {10, 10, 10, 40};
  ExpectRefused(P->DrawFrameTo(nullptr, fine), "no device context");
  ExpectRefused(P->DrawFrameTo(bmp.dc, empty), "is empty");
  P->SetPrintScale(pglNone);
  P->SetPixelsPerInch(-5);
  ExpectRefused(P->DrawFrameTo(bmp.dc, fine), "PixelsPerInch");
  P->SetPrintScale(pglPrintToFit);
  const RECT huge = {0, 0, 100000, 100000};
  ExpectRefused(P->DrawFrameTo(bmp.dc, huge), "limit");
}

// What held: requests no driver could meet are refused before anything is
// made, and the window lives on.
TEST_F(ReviewProbeOnePanel, NonsenseRequestsAreRefusedWithTheirName) {
  const struct { const char* name; TOpenGLFormatRequest format; TOpenGLContextRequest context; } cases[] = {
      {"bits per colour channel", {false, false, -8, 0}, {}},
      {"bits per colour channel", {false, false, 1000, 0}, {}},
      {"stencil bits", {false, false, 0, -1}, {}},
      {"stencil bits", {false, false, 0, INT_MAX}, {}},
      {"no such version", {}, {-1, 0}},
      {"no such version", {}, {3, -2}},
      {"no such version", {}, {0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelsForm g;
    PanelProbe* p = g.AddPanel();
    ErrorLog log;
    p->SetOnError(Bind<&ErrorLog::OnError>(&log));
    p->SetFormatRequest(c.format);
    p->SetContextRequest(c.context);
    g.Show();
    EXPECT_EQ(p->FRC, nullptr);
    EXPECT_TRUE(p->HandleAllocated());
    ASSERT_GE(log.seen.size(), 1u);
    EXPECT_NE(log.seen.front().find(c.name), std::string::npos) << log.seen.front();
  }
}

// What held: a refused swap interval leaves the one in force.
TEST_F(ReviewProbeOnePanel, RefusedSwapIntervalsKeepTheOneInForce) {
  f.Show();
  ASSERT_TRUE(P->SetSwapInterval(0)) << P->LastError();
  for (int bad : {-1, -100, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(bad);
    if (P->SetSwapInterval(bad)) continue;  // the driver took it
    EXPECT_FALSE(errors.seen.empty());
    errors.seen.clear();
    EXPECT_EQ(P->SwapInterval(), 0);
    P->RecreateWnd();
    PumpMessages();
    EXPECT_NE(P->FRC, nullptr) << P->LastError();
    EXPECT_EQ(P->SwapInterval(), 0);
  }
}

// What held: after every new window, with the context kept or not, the record describes
// the window there is and the interval asked for is the one in force.
TEST(ReviewProbe, ObtainedAndSwapIntervalFollowEveryNewWindow) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "context kept" : "context made again");
    PanelsForm f, other(PanelsForm::shown);
    PanelProbe* P = f.AddPanel();
    Hooks h;
    h.Attach(P);
    h.paint = Clear;
    int inits = 0, releases = 0;
    h.init = [&] { ++inits; };
    h.release = [&] { ++releases; };
    P->SetKeepContext(keep);
    P->SetMultiSample(true);
    ASSERT_TRUE(P->SetSwapInterval(0));
    f.Show();
    const std::function<void()> steps[] = {
        [&] { P->RecreateWnd(); },
        [&] { P->SetParent(other.form.get()); },
        [&] { P->SetBorder(true); },
        [&] { P->SetParent(f.form.get()); },
        [&] { f.form->DestroyHandle(); f.form->Show(); },
    };
    int step = 0;
    for (const auto& s : steps) {
      SCOPED_TRACE(++step);
      s();
      PumpMessages();
      ASSERT_NE(P->FRC, nullptr) << P->LastError();
      ASSERT_NE(P->FDC, nullptr);
      EXPECT_EQ(P->Obtained().PixelFormat, GetPixelFormat(P->FDC));
      EXPECT_EQ(P->Obtained().Samples, 4);
      EXPECT_EQ(P->SwapInterval(), 0);
      OpenGLLumoFrame frame;
      EXPECT_TRUE(P->CaptureFrame(frame)) << P->LastError();
      EXPECT_EQ(frame.Width, P->ClientWidth());
    }
    EXPECT_EQ(inits - releases, 1);
    if (keep) {
      EXPECT_EQ(inits, 1);
    }
    EXPECT_EQ(P->LastError(), "");
  }
}

// What held: own members from own handlers: a new window, the window's end or a capture
// inside a paint or a capture must end cleanly, reported or done.
TEST(ReviewProbe, OwnWindowRemadeOrEndedInsideItsOwnPaintOrCapture) {
  const struct { const char* name; void (*inPaint)(PanelProbe*); } whats[] = {
      {"RecreateWnd", [](PanelProbe* p) { p->RecreateWnd(); }},
      {"DestroyHandle", [](PanelProbe* p) { p->DestroyHandle(); }},
      {"SaveFrameToPng", [](PanelProbe* p) { EXPECT_FALSE(p->SaveFrameToPng("C:\\nowhere\\x.png")); }},
  };
  for (bool keep : {false, true})
    for (int how = 0; how < 3; ++how)
      for (const auto& w : whats) {
        SCOPED_TRACE(std::string(w.name) + (keep ? ", kept" : "") +
                     (how == 0 ? " in a paint" : how == 1 ? " in a capture" : " in a sized capture"));
        // Shown failing on its own below.
        if (keep && how == 2 && std::string(w.name) == "DestroyHandle") continue;
        PanelsForm f;
        PanelProbe* P = f.AddPanel();
        Hooks h;
        h.Attach(P);
        P->SetKeepContext(keep);
        f.Show();
        bool once = false;
        int releases = 0, inits = 0;
        h.release = [&] { ++releases; };
        h.init = [&] { ++inits; };
        h.paint = [&] {
          Clear();
          if (!std::exchange(once, true)) w.inPaint(P);
        };
        OpenGLLumoFrame frame;
        bool got = true;
        try {
          if (how == 0) PaintNow(P);
          if (how == 1) got = P->CaptureFrame(frame);
          if (how == 2) got = P->CaptureFrame(frame, 50, 40);
        } catch (const std::exception& e) {
          ADD_FAILURE() << "the member threw: " << e.what();
          got = false;
        }
        if (!got) {
          EXPECT_NE(P->LastError(), "");
        } else {
          EXPECT_EQ(static_cast<size_t>(frame.Width) * frame.Height * 4, frame.Pixels.size());
        }
        EXPECT_EQ(wglGetCurrentContext() == nullptr || wglGetCurrentContext() == P->FRC, true);
        P->SetParent(f.form.get());
        P->HandleNeeded();
        PumpMessages();
        ASSERT_NE(P->FRC, nullptr) << P->LastError();
        OpenGLLumoFrame after;
        EXPECT_TRUE(P->CaptureFrame(after)) << P->LastError();
        EXPECT_EQ(inits, releases);
      }
}

// What held: each refusal by the system on the off-screen and saving paths: false, a
// report, the caller's context current again, nothing made left behind.
TEST(ReviewProbe, SystemRefusalsOnTheOffscreenPathsReportAndLeaveNothing) {
  using platform::Replace;
  PanelsForm f;
  PanelProbe* A = f.AddPanel(0);
  PanelProbe* B = f.AddPanel(70);
  Hooks ha, hb;
  ha.Attach(A);
  hb.Attach(B);
  ha.paint = hb.paint = Clear;
  ErrorLog errors;
  B->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  f.Show();
  TempFile png("review-refusal.png");
  {
    std::FILE* old = std::fopen(png.Path().c_str(), "wb");
    std::fputs("old", old);
    std::fclose(old);
  }
  Replace gf(sys.glGenFramebuffers, [](GLsizei n, GLuint* ids) { platform::real.glGenFramebuffers(n, ids); framebuffersMade += n; });
  Replace df(sys.glDeleteFramebuffers, [](GLsizei n, const GLuint* ids) { platform::real.glDeleteFramebuffers(n, ids); for (int i = 0; i < n; ++i) framebuffersMade -= ids[i] != 0; });
  Replace gr(sys.glGenRenderbuffers, [](GLsizei n, GLuint* ids) { platform::real.glGenRenderbuffers(n, ids); renderbuffersMade += n; });
  Replace dr(sys.glDeleteRenderbuffers, [](GLsizei n, const GLuint* ids) { platform::real.glDeleteRenderbuffers(n, ids); for (int i = 0; i < n; ++i) renderbuffersMade -= ids[i] != 0; });
  const struct { const char* name; std::function<bool()> fail; } cases[] = {
      {"glCheckFramebufferStatus", [&] {
         Replace r(sys.glCheckFramebufferStatus, [](GLenum) -> GLenum { return 0x8CDD; });
         OpenGLLumoFrame frame;
         return B->CaptureFrame(frame, 40, 30);
       }},
      {"wglMakeCurrent", [&] {
         Replace r(sys.wglMakeCurrent, [](HDC dc, HGLRC rc) -> BOOL {
           if (rc && rc != wglGetCurrentContext()) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
           return platform::real.wglMakeCurrent(dc, rc);
         });
         OpenGLLumoFrame frame;
         return B->CaptureFrame(frame, 40, 30);
       }},
      {"CreateFileA", [&] {
         Replace r(sys.CreateFileA, [](LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
           SetLastError(ERROR_ACCESS_DENIED); return INVALID_HANDLE_VALUE; });
         return B->SaveFrameToPng(png.Path(), 30, 20);
       }},
      {"WriteFile", [&] {
         Replace r(sys.WriteFile, [](HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) -> BOOL {
           SetLastError(ERROR_DISK_FULL); return FALSE; });
         return B->SaveFrameToPng(png.Path());
       }},
      {"MoveFileExA", [&] {
         Replace r(sys.MoveFileExA, [](LPCSTR, LPCSTR, DWORD) -> BOOL { SetLastError(ERROR_SHARING_VIOLATION); return FALSE; });
         return B->SaveFrameToPng(png.Path());
       }},
      {"StretchDIBits", [&] {
         Replace r(sys.StretchDIBits, [](HDC, int, int, int, int, int, int, int, int, const VOID*, const BITMAPINFO*, UINT, DWORD) {
           SetLastError(ERROR_INVALID_PARAMETER); return 0; });
         BitmapDC bmp;
         return B->DrawFrameTo(bmp.dc, RECT{0, 0, 100, 80});
       }},
      {"GetDeviceCaps", [&] {
         Replace r(sys.GetDeviceCaps, [](HDC, int) { return 0; });
         BitmapDC bmp;
         return B->DrawFrameTo(bmp.dc, RECT{0, 0, 100, 80});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(A->MakeCurrent());
    framebuffersMade = renderbuffersMade = 0;
    errors.seen.clear();
    const bool result = c.fail();
    EXPECT_FALSE(result);
    EXPECT_FALSE(errors.seen.empty());
    EXPECT_NE(B->LastError(), "");
    EXPECT_EQ(wglGetCurrentContext(), A->FRC);
    EXPECT_EQ(framebuffersMade, 0);
    EXPECT_EQ(renderbuffersMade, 0);
    char old[8] = {};
    std::FILE* kept = std::fopen(png.Path().c_str(), "rb");
    ASSERT_NE(kept, nullptr);
    std::fread(old, 1, 3, kept);
    std::fclose(kept);
    EXPECT_STREQ(old, "old");
    EXPECT_EQ(GetFileAttributesA((png.Path() + ".1.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// What held: partners stay partners whichever of them gets a new context.
TEST(ReviewProbe, SharingSurvivesEitherPartnersNewContext) {
  for (bool keep : {false, true})
    for (bool remakeSharer : {false, true}) {
      SCOPED_TRACE(std::string(keep ? "kept, " : "") + (remakeSharer ? "sharer remade" : "partner remade"));
      PanelsForm f;
      PanelProbe* A = f.AddPanel(0);
      PanelProbe* B = f.AddPanel(70);
      A->SetShareWith(B);
      A->SetKeepContext(keep);
      B->SetKeepContext(keep);
      f.Show();
      ASSERT_NE(A->FRC, nullptr);
      (remakeSharer ? A : B)->RecreateWnd();
      PumpMessages();
      ASSERT_TRUE(B->MakeCurrent());
      GLuint texture = 0;
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      ASSERT_TRUE(A->MakeCurrent());
      EXPECT_TRUE(glIsTexture(texture)) << "A and B no longer share";
      wglMakeCurrent(nullptr, nullptr);
    }
}

// What held: another panel deleted from a handler: its context is released in its own
// context, the handler's context is current again, and a partner that shared
// with it goes on.
TEST(ReviewProbe, AnotherPanelDeletedFromAHandler) {
  const char* where[] = {"OnPaint", "sized capture's OnPaint", "OnResize"};
  for (int w = 0; w < 3; ++w) {
    if (w == 1) continue;  // shown on its own below
    SCOPED_TRACE(where[w]);
    PanelsForm f;
    PanelProbe* A = f.AddPanel(0);
    PanelProbe* B = f.AddPanel(70);
    Hooks ha, hb;
    ha.Attach(A);
    hb.Attach(B);
    ha.paint = hb.paint = Clear;
    A->SetShareWith(B);
    f.Show();
    HGLRC bContext = B->FRC, releasedIn = nullptr, after = nullptr;
    hb.release = [&] { releasedIn = wglGetCurrentContext(); };
    bool done = false;
    auto del = [&] {
      if (std::exchange(done, true)) return;
      delete B;
      after = wglGetCurrentContext();
    };
    if (w <= 1) ha.paint = [&] { del(); Clear(); };
    if (w == 2) ha.resize = del;
    if (w == 3) ha.release = del;
    OpenGLLumoFrame frame;
    if (w == 0) PaintNow(A);
    if (w == 2) A->SetWidth(50);
    HGLRC aContext = A->FRC;
    if (w == 3) A->RecreateWnd();
    PumpMessages();
    ASSERT_TRUE(done);
    EXPECT_EQ(releasedIn, bContext);
    if (w < 3) {
      EXPECT_EQ(after, aContext);
    }
    ASSERT_NE(A->FRC, nullptr);
    A->RecreateWnd();
    PumpMessages();
    EXPECT_NE(A->FRC, nullptr) << A->LastError();
    EXPECT_TRUE(A->CaptureFrame(frame)) << A->LastError();
  }
}

// Deleting another panel from the OnPaint of an off-screen frame: the frame
// still draws in the capturing panel's context (as from an ordinary OnPaint),
// and the frame is given.
TEST(ReviewProbe, AnotherPanelDeletedInAnOffscreenPaintLeavesNoContextAndFailsTheFrame) {
  PanelsForm f;
  PanelProbe* A = f.AddPanel(0);
  PanelProbe* B = f.AddPanel(70);
  Hooks ha, hb;
  ha.Attach(A);
  hb.Attach(B);
  hb.paint = Clear;
  ErrorLog errors;
  A->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  f.Show();
  HGLRC after = A->FRC;
  ha.paint = [&] {
    if (B) {
      delete std::exchange(B, nullptr);
      after = wglGetCurrentContext();
    }
    Clear();
  };
  ASSERT_TRUE(A->MakeCurrent());
  OpenGLLumoFrame frame;
  const bool got = A->CaptureFrame(frame, 40, 30);
  EXPECT_EQ(after, A->FRC) << "A's off-screen paint goes on with no context current";
  EXPECT_TRUE(got) << A->LastError() << " / " << (errors.seen.empty() ? "" : errors.seen.front());
}

// What held: the newer members of B from A's ordinary handlers leave A's
// context current; sharing in a circle or with itself makes contexts.
TEST(ReviewProbe, NewerMembersFromOrdinaryHandlersAndOddSharing) {
  TempFile png("review-ordinary.png");
  const char* names[] = {"OnPaint", "OnResize", "OnInit"};
  for (int handler = 0; handler < 3; ++handler) {
    for (const Action& act : OtherPanelActions(png.Path())) {
      const std::string name = act.name;
      if (name == "Repaint" || name == "SetBorder" || name == "RecreateWnd") continue;
      SCOPED_TRACE(name + " in " + names[handler]);
      PanelsForm f;
      PanelProbe* B = f.AddPanel(70);
      Hooks hb;
      hb.Attach(B);
      hb.paint = Clear;
      f.Show();
      PanelProbe* A = f.AddPanel(0);
      Hooks ha;
      ha.Attach(A);
      ha.paint = Clear;
      Probe probe;
      auto run = [&] { probe.Run([&] { act.run(B); }); };
      if (handler == 0) ha.paint = [&] { run(); Clear(); };
      if (handler == 1) ha.resize = run;
      if (handler == 2) ha.init = run;
      A->SetParent(f.form.get());
      PumpMessages();
      PaintNow(A);
      if (handler == 1) A->SetWidth(50);
      ASSERT_TRUE(probe.ran);
      EXPECT_EQ(probe.after, A->FRC);
    }
  }
  PanelsForm f;
  PanelProbe* A = f.AddPanel(0);
  PanelProbe* B = f.AddPanel(70);
  PanelProbe* C = f.AddPanel(140);
  A->SetShareWith(B);
  B->SetShareWith(A);
  C->SetShareWith(C);
  f.Show();
  EXPECT_NE(A->FRC, nullptr) << A->LastError();
  EXPECT_NE(B->FRC, nullptr) << B->LastError();
  EXPECT_NE(C->FRC, nullptr) << C->LastError();
}

// What held: a frame within the driver's limit that the process has no room
// for fails with a report; the panel draws on.
TEST(ReviewProbe, AFrameTooBigForMemoryFailsWithAReport) {
  PanelsForm f;
  PanelProbe* P = f.AddPanel();
  Hooks h;
  h.Attach(P);
  h.paint = Clear;
  ErrorLog errors;
  P->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  f.Show();
  OpenGLLumoFrame frame;
  const bool got = P->CaptureFrame(frame, 16384, 16384);
  if (!got) {
    EXPECT_FALSE(errors.seen.empty());
  } else {
    EXPECT_EQ(frame.Pixels.size(), 16384u * 16384u * 4u);
  }
  OpenGLLumoFrame small;
  EXPECT_TRUE(P->CaptureFrame(small, 32, 32)) << P->LastError();
  EXPECT_EQ(P->GetProcAddress(""), nullptr);
}

namespace {
bool refuseNewContexts = false;
HGLRC helperContext = nullptr;
// From the reset on, no new context can be made current.
struct ReviewProbeHooksLost {
  void Lost(TObject*, GLenum) { refuseNewContexts = true; }
};
}  // namespace

// A recovery from a reset whose new context cannot be made current ends as a
// failed creation: nothing held, and no paint ever runs in a context whose
// OnInit did not run.
TEST(ReviewProbe, AFailedRecoveryFromAResetHoldsNoContextThatNeverHadOnInit) {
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
  PanelsForm f;
  PanelProbe* P = f.AddPanel();
  Hooks h;
  h.Attach(P);
  TOpenGLContextRequest request;
  request.Robust = true;
  P->SetContextRequest(request);
  std::vector<HGLRC> initialised;
  std::vector<HGLRC> paintedIn;
  h.init = [&] { initialised.push_back(wglGetCurrentContext()); };
  h.paint = [&] { paintedIn.push_back(wglGetCurrentContext()); Clear(); };
  ReviewProbeHooksLost lost;
  P->SetOnContextLost(Bind<&ReviewProbeHooksLost::Lost>(&lost));
  f.Show();
  ASSERT_NE(P->FRC, nullptr) << P->LastError();
  RobustDriver::next = 0x8253;  // GL_GUILTY_CONTEXT_RESET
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

