// Frames at any size rendered off screen through the panel's own cycle, and
// printed into device contexts, on real windows; the pbuffer path and
// failures through the seam.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "PngFile.h"
#include "PanelsForm.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"
#include "support/PanelEvents.h"
#include "support/PrintPage.h"
#include "support/TempFile.h"
#include <GL/glext.h>


namespace {

using platform::Replace;
using platform::sys;

template <typename Fn>
Fn Entry(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

// Draws at the drawable size: blue, the lower-left quarter green, a red
// pixel at the top right; records the sizes OnResize and OnPaint saw.
struct SizedDrawing {
  TOpenGLLumoPanel* panel = nullptr;
  std::vector<std::string> seen;
  std::function<void()> after;  // at the end of OnPaint

  static std::string Size(TOpenGLLumoPanel* p) {
    return std::to_string(p->DrawableWidth()) + "x" + std::to_string(p->DrawableHeight());
  }
  void Resize(TObject*) {
    seen.push_back("Resize " + Size(panel));
    glViewport(0, 0, panel->DrawableWidth(), panel->DrawableHeight());
  }
  void Paint(TObject*) {
    seen.push_back("Paint " + Size(panel));
    const int w = panel->DrawableWidth(), h = panel->DrawableHeight();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w / 2, h / 2);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(w - 1, h - 1, 1, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    if (after) after();
  }
};

// Pixels of the drawing that are not what it drew, counted.
int WrongPixels(const OpenGLLumoFrame& frame) {
  int wrong = 0;
  const int w = frame.Width, h = frame.Height;
  for (int row = 0; row < h; ++row)
    for (int column = 0; column < w; ++column) {
      const unsigned char* p = &frame.Pixels[(static_cast<size_t>(row) * w + column) * 4];
      const bool red = row == 0 && column == w - 1;
      const bool green = column < w / 2 && h - 1 - row < h / 2;
      const unsigned char want[3] = {static_cast<unsigned char>(red ? 255 : 0),
                                     static_cast<unsigned char>(green ? 255 : 0),
                                     static_cast<unsigned char>(red || green ? 0 : 255)};
      wrong += p[0] != want[0] || p[1] != want[1] || p[2] != want[2];
    }
  return wrong;
}

struct SizedPanel {
  SizedPanel() {
    drawing.panel = panel;
    panel->SetBounds(0, 0, 64, 48);
    panel->SetOnResize(Bind<&SizedDrawing::Resize>(&drawing));
    panel->SetOnPaint(Bind<&SizedDrawing::Paint>(&drawing));
    panel->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  }
  PanelsForm f;
  PanelProbe* panel = f.AddPanel();
  SizedDrawing drawing;
  ErrorLog errors;
};

// What off-screen frames make and free: framebuffer and renderbuffer names,
// pbuffers and their device contexts. Installed for one scope.
struct Balance {
  static inline int framebuffers, renderbuffers, pbuffers, pbufferDCs;
  static inline int framebuffersMade, pbuffersMade;
  static void GenFramebuffers(GLsizei n, GLuint* ids) {
    platform::real.glGenFramebuffers(n, ids);
    for (GLsizei i = 0; i < n; ++i) framebuffers += ids[i] != 0;
    framebuffersMade += n;
  }
  static void DeleteFramebuffers(GLsizei n, const GLuint* ids) {
    for (GLsizei i = 0; i < n; ++i) framebuffers -= ids[i] != 0;
    platform::real.glDeleteFramebuffers(n, ids);
  }
  static void GenRenderbuffers(GLsizei n, GLuint* ids) {
    platform::real.glGenRenderbuffers(n, ids);
    for (GLsizei i = 0; i < n; ++i) renderbuffers += ids[i] != 0;
  }
  static void DeleteRenderbuffers(GLsizei n, const GLuint* ids) {
    for (GLsizei i = 0; i < n; ++i) renderbuffers -= ids[i] != 0;
    platform::real.glDeleteRenderbuffers(n, ids);
  }
  static HANDLE CreatePbuffer(HDC dc, int format, int w, int h, const int* attributes) {
    HANDLE made = platform::real.wglCreatePbufferARB(dc, format, w, h, attributes);
    pbuffers += made != nullptr;
    pbuffersMade += made != nullptr;
    return made;
  }
  static BOOL DestroyPbuffer(HANDLE pbuffer) {
    --pbuffers;
    return platform::real.wglDestroyPbufferARB(pbuffer);
  }
  static HDC GetPbufferDC(HANDLE pbuffer) {
    HDC dc = platform::real.wglGetPbufferDCARB(pbuffer);
    pbufferDCs += dc != nullptr;
    return dc;
  }
  static int ReleasePbufferDC(HANDLE pbuffer, HDC dc) {
    --pbufferDCs;
    return platform::real.wglReleasePbufferDCARB(pbuffer, dc);
  }
  Balance() { framebuffers = renderbuffers = pbuffers = pbufferDCs = framebuffersMade = pbuffersMade = 0; }
  std::string Held() const {
    return std::to_string(framebuffers) + " framebuffers, " + std::to_string(renderbuffers) +
           " renderbuffers, " + std::to_string(pbuffers) + " pbuffers, " + std::to_string(pbufferDCs) +
           " pbuffer DCs";
  }
  Replace<decltype(sys.glGenFramebuffers)> genFramebuffers{sys.glGenFramebuffers, &GenFramebuffers};
  Replace<decltype(sys.glDeleteFramebuffers)> deleteFramebuffers{sys.glDeleteFramebuffers,
                                                                 &DeleteFramebuffers};
  Replace<decltype(sys.glGenRenderbuffers)> genRenderbuffers{sys.glGenRenderbuffers, &GenRenderbuffers};
  Replace<decltype(sys.glDeleteRenderbuffers)> deleteRenderbuffers{sys.glDeleteRenderbuffers,
                                                                   &DeleteRenderbuffers};
  Replace<decltype(sys.wglCreatePbufferARB)> createPbuffer{sys.wglCreatePbufferARB, &CreatePbuffer};
  Replace<decltype(sys.wglDestroyPbufferARB)> destroyPbuffer{sys.wglDestroyPbufferARB, &DestroyPbuffer};
  Replace<decltype(sys.wglGetPbufferDCARB)> getPbufferDC{sys.wglGetPbufferDCARB, &GetPbufferDC};
  Replace<decltype(sys.wglReleasePbufferDCARB)> releasePbufferDC{sys.wglReleasePbufferDCARB,
                                                                 &ReleasePbufferDC};
};
const char kNothingHeld[] = "0 framebuffers, 0 renderbuffers, 0 pbuffers, 0 pbuffer DCs";

int swaps = 0;
BOOL CountSwap(HDC dc) {
  ++swaps;
  return platform::real.SwapBuffers(dc);
}

GLint Integer(GLenum name) {
  GLint value[4] = {};
  glGetIntegerv(name, value);
  return value[0];
}

// The frame is what OnPaint drew at the asked size; OnResize saw that size
// and then the window's again; nothing was swapped, nothing left current.
TEST(Offscreen, RendersAtTheAskedSizeThroughThePanelsCycle) {
  const struct {
    const char* name;
    std::function<void(SizedPanel&)> prepare;
    int width, height;
  } cases[] = {
      {"shown", [](SizedPanel&) {}, 301, 203},
      {"multisampled", [](SizedPanel& s) { s.panel->SetMultiSample(true); }, 640, 480},
      {"hidden form", [](SizedPanel&) {}, 1000, 10},
      {"depth and stencil", [](SizedPanel& s) { s.panel->SetcDepthBits(16); }, 17, 900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SizedPanel s;
    c.prepare(s);
    s.f.Show();
    ASSERT_NE(s.panel->FRC, nullptr) << s.panel->LastError();
    if (std::string(c.name) == "hidden form") s.f.form->Hide();
    if (std::string(c.name) == "multisampled") {
      EXPECT_GT(s.panel->Obtained().Samples, 0);
    }
    wglMakeCurrent(nullptr, nullptr);
    s.drawing.seen.clear();
    swaps = 0;
    Balance balance;
    Replace swap(sys.SwapBuffers, &CountSwap);
    OpenGLLumoFrame frame;
    ASSERT_TRUE(s.panel->CaptureFrame(frame, c.width, c.height)) << s.panel->LastError();
    ASSERT_EQ(frame.Width, c.width);
    ASSERT_EQ(frame.Height, c.height);
    EXPECT_EQ(WrongPixels(frame), 0);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_EQ(s.drawing.seen,
              (std::vector<std::string>{"Resize " + size, "Paint " + size, "Resize 64x48"}));
    EXPECT_EQ(swaps, 0);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(s.panel->DrawableWidth(), 64);
    EXPECT_EQ(s.panel->DrawFramebuffer(), 0u);
    EXPECT_TRUE(s.errors.seen.empty());
    EXPECT_EQ(balance.Held(), kNothingHeld);
    // The window's own capture still gives the window's size and picture.
    ASSERT_TRUE(s.panel->CaptureFrame(frame)) << s.panel->LastError();
    EXPECT_EQ(frame.Width, 64);
    EXPECT_EQ(WrongPixels(frame), 0);
  }
}

// The application's viewport and framebuffer bindings, and the calling
// thread's current context, are as they were.
TEST(Offscreen, LeavesTheApplicationsStateAsItWas) {
  SizedPanel s;
  s.panel->SetOnResize(TNotifyEvent());
  s.f.Show();
  ASSERT_TRUE(s.panel->MakeCurrent());
  glViewport(1, 2, 30, 20);
  GLuint own = 0;
  auto gen = Entry<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
  auto bind = Entry<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
  gen(1, &own);
  bind(GL_RENDERBUFFER, own);
  OpenGLLumoFrame frame;
  // Without OnResize the panel's viewport still covers the frame.
  ASSERT_TRUE(s.panel->CaptureFrame(frame, 100, 80)) << s.panel->LastError();
  EXPECT_EQ(WrongPixels(frame), 0);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 30);
  EXPECT_EQ(Integer(GL_RENDERBUFFER_BINDING), static_cast<GLint>(own));
  EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(wglGetCurrentContext(), s.panel->FRC);
}

// A context without framebuffer objects (a driver older than 3.0, shown
// through the seam) draws into a pbuffer on the window's format.
const GLubyte* OldVersion(GLenum name) {
  if (name == GL_VERSION) return reinterpret_cast<const GLubyte*>("2.1 old driver");
  return platform::real.glGetString(name);
}

TEST(Offscreen, WithoutFramebufferObjectsUsesAPbuffer) {
  Replace version(sys.glGetString, &OldVersion);
  SizedPanel s;
  s.f.Show();
  Balance balance;
  ASSERT_EQ(s.panel->Obtained().MajorVersion, 2);
  OpenGLLumoFrame frame;
  ASSERT_TRUE(s.panel->CaptureFrame(frame, 200, 150)) << s.panel->LastError();
  EXPECT_EQ(frame.Width, 200);
  EXPECT_EQ(WrongPixels(frame), 0);
  EXPECT_EQ(Balance::pbuffersMade, 1);
  EXPECT_EQ(Balance::framebuffersMade, 0);
  EXPECT_EQ(balance.Held(), kNothingHeld);
  EXPECT_EQ(s.drawing.seen.back(), "Resize 64x48");
}

void BindOwnFramebuffer() {
  auto gen = Entry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
  auto bind = Entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
  GLuint name = 0;
  gen(1, &name);
  bind(GL_FRAMEBUFFER, name);
  bind(GL_FRAMEBUFFER, 0);  // "back to the window": wrong during an off-screen frame
}
GLenum Incomplete(GLenum) { return GL_FRAMEBUFFER_UNSUPPORTED; }
HANDLE NoPbuffer(HDC, int, int, int, const int*) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

// Each refusal or failure: one report, no frame, and the window's size seen
// again by the next paint wherever OnResize was told another.
TEST(Offscreen, RefusalsAndFailuresReport) {
  const struct {
    const char* report;
    std::function<void(SizedPanel&)> prepare;
    int width, height;
    // Replaces what fails, then captures.
    void (*failing)(const std::function<void()>& Capture) = [](const std::function<void()>& Capture) {
      Capture();
    };
  } cases[] = {
      {"CaptureFrame: 0x10 is no frame size; both sides must be at least 1 pixel",
       [](SizedPanel&) {}, 0, 10},
      {"CaptureFrame: 20000x10 is beyond the driver's limit of 16384 pixels a side",
       [](SizedPanel&) {}, 20000, 10},
      {"CaptureFrame: the panel has no OpenGL context",
       [](SizedPanel& s) { s.panel->DestroyRenderingContext(); }, 10, 10},
      {"CaptureFrame: OnPaint left another framebuffer bound for drawing; bind DrawFramebuffer() "
       "again",
       [](SizedPanel& s) { s.drawing.after = &BindOwnFramebuffer; }, 10, 10},
      {"CaptureFrame: 10x10 framebuffer object not made: status 0x8CDD, GL error 0",
       [](SizedPanel&) {}, 10, 10,
       [](const std::function<void()>& Capture) {
         Replace incomplete(sys.glCheckFramebufferStatus, &Incomplete);
         Capture();
       }},
      {"CaptureFrame: no framebuffer objects, and wglCreatePbufferARB:Not enough memory",
       [](SizedPanel&) {}, 10, 10,
       [](const std::function<void()>& Capture) {
         Replace old(sys.glGetString, &OldVersion);
         Replace noPbuffer(sys.wglCreatePbufferARB, &NoPbuffer);
         Capture();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    SizedPanel s;
    s.f.Show();
    Balance balance;
    c.prepare(s);
    s.drawing.seen.clear();
    OpenGLLumoFrame frame;
    frame.Width = 7;
    c.failing([&] { EXPECT_FALSE(s.panel->CaptureFrame(frame, c.width, c.height)); });
    EXPECT_EQ(frame.Width, 7);
    ASSERT_EQ(s.errors.seen.size(), 1u);
    EXPECT_EQ(s.errors.seen[0].substr(0, std::string(c.report).size()), c.report);
    EXPECT_EQ(balance.Held(), kNothingHeld);
    if (!s.drawing.seen.empty()) {
      EXPECT_EQ(s.drawing.seen.back(), "Resize 64x48");
    }
  }
}

HGLRC callersContext = nullptr;
BOOL RefuseCallersContext(HDC dc, HGLRC rc) {
  if (rc != callersContext) return platform::real.wglMakeCurrent(dc, rc);
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// The caller's context cannot be made current again: the frame is given,
// and the failure reported.
TEST(Offscreen, ACallersContextThatCannotComeBackIsReported) {
  SizedPanel s;
  s.f.Show();
  callersContext = wglCreateContext(s.panel->FDC);
  ASSERT_TRUE(wglMakeCurrent(s.panel->FDC, callersContext));
  OpenGLLumoFrame frame;
  {
    Replace refuse(sys.wglMakeCurrent, &RefuseCallersContext);
    EXPECT_TRUE(s.panel->CaptureFrame(frame, 20, 10));
  }
  // Nothing is left current in its place: the caller's drawing goes nowhere.
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(frame.Width, 20);
  EXPECT_EQ(s.errors.seen, std::vector<AnsiString>{"wglMakeCurrent:Invalid handle.\r\n"});
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(callersContext);
}

TEST(Offscreen, InsideOnPaintIsRefused) {
  SizedPanel s;
  s.f.Show();
  bool captured = true;
  s.drawing.after = [&] {
    OpenGLLumoFrame frame;
    captured = s.panel->CaptureFrame(frame, 10, 10);
  };
  PaintNow(s.panel);
  EXPECT_FALSE(captured);
  EXPECT_EQ(s.panel->LastError(), "CaptureFrame: called during a paint; capture after OnPaint returns");
}

TEST(Offscreen, SavesAPngAtTheAskedSize) {
  SizedPanel s;
  s.f.Show();
  const TempFile png("offscreen.png");
  ASSERT_TRUE(s.panel->SaveFrameToPng(png.Path(), 300, 200)) << s.panel->LastError();
  int channels = 0;
  const OpenGLLumoFrame decoded = ReadPng(png.Path(), channels);
  EXPECT_EQ(decoded.Width, 300);
  EXPECT_EQ(decoded.Height, 200);
  EXPECT_EQ(WrongPixels(decoded), 0);
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The three scales on a 96-dpi bitmap, for a panel of 64 by 48: where the
// frame's corners land, and that it is upright (red top right, green lower
// left).
TEST(Print, PlacesTheFrameAsPrintScaleSays) {
  const struct {
    TOpenGLPrintScale scale;
    int pixelsPerInch;
    RECT rect, drawn;
  } cases[] = {
      {pglPrintToFit, 96, {10, 20, 210, 120}, {10, 20, 210, 120}},
      {pglProportional, 96, {10, 20, 210, 120}, {43, 20, 176, 120}},  // 133 wide, centred
      {pglProportional, 96, {0, 0, 100, 300}, {0, 113, 100, 188}},    // 75 high, centred
      {pglNone, 48, {30, 40, 390, 290}, {30, 40, 158, 136}},          // twice its size
      {pglNone, 96, {30, 40, 60, 50}, {30, 40, 94, 88}},              // its size, beyond the rectangle
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + " " + Text(c.rect));
    SizedPanel s;
    s.f.Show();
    s.panel->SetPrintScale(c.scale);
    s.panel->SetPixelsPerInch(c.pixelsPerInch);
    PrintPage page;
    ASSERT_TRUE(s.panel->DrawFrameTo(page.dc, c.rect)) << s.panel->LastError();
    GdiFlush();
    const RECT drawn = page.Drawn();
    EXPECT_EQ(Text(drawn), Text(c.drawn));
    EXPECT_EQ(page.At(drawn.right - 1, drawn.top), RGB(255, 0, 0));
    EXPECT_EQ(page.At(drawn.left, drawn.bottom - 1), RGB(0, 255, 0));
    EXPECT_EQ(s.drawing.seen.back(), "Resize 64x48");
  }
}

// A mapping whose y axis runs up, in hundredths of an inch: the frame fills
// the device pixels under the rectangle, upright.
TEST(Print, FollowsTheMappingMode) {
  SizedPanel s;
  s.f.Show();
  s.panel->SetPrintScale(pglPrintToFit);
  PrintPage page;
  SetMapMode(page.dc, MM_LOENGLISH);
  ASSERT_TRUE(s.panel->DrawFrameTo(page.dc, {50, -50, 250, -150})) << s.panel->LastError();
  GdiFlush();
  const RECT drawn = page.Drawn();
  EXPECT_EQ(Text(drawn), "48,48-240,144");  // half an inch in, two by one inches, at 96 an inch
  EXPECT_EQ(s.drawing.seen[s.drawing.seen.size() - 3], "Resize 192x96");
  EXPECT_EQ(page.At(drawn.right - 1, drawn.top), RGB(255, 0, 0));
  EXPECT_EQ(page.At(drawn.left, drawn.bottom - 1), RGB(0, 255, 0));
}

std::vector<std::string> stretched;
int SpyStretch(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
               const BITMAPINFO* info, UINT usage, DWORD rop) {
  stretched.push_back(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                      std::to_string(h) + " from " + std::to_string(sw) + "x" + std::to_string(sh));
  return platform::real.StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, bits, info, usage, rop);
}

// A metafile keeps the frame whole: one frame pixel per logical unit, here
// 600 units an inch.
TEST(Print, RendersAMetafileAtItsLogicalUnits) {
  SizedPanel s;
  s.f.Show();
  s.panel->SetPrintScale(pglNone);
  RECT frame = {0, 0, 2540 * 4, 2540 * 3};  // 4 by 3 inches, in 0.01 mm
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 600, 600, nullptr);
  SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
  Replace spy(sys.StretchDIBits, &SpyStretch);
  stretched.clear();
  s.drawing.seen.clear();
  EXPECT_TRUE(s.panel->DrawFrameTo(dc, {600, 300, 2400, 1800})) << s.panel->LastError();
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
  // 64 by 48 panel pixels at 96 an inch: 400 by 300 frame pixels at 600.
  EXPECT_EQ(stretched, std::vector<std::string>{"600,300 400x300 from 400x300"});
  EXPECT_EQ(s.drawing.seen[0], "Resize 400x300");
}

int NoLines(HDC, int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*, UINT, DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

TEST(Print, RefusalsAndFailuresReport) {
  const struct {
    const char* report;
    HDC (*dc)(PrintPage&);
    RECT rect;
    std::function<void(SizedPanel&)> prepare;
    // Replaces what fails, then draws.
    void (*failing)(const std::function<void()>& Draw) = [](const std::function<void()>& Draw) { Draw(); };
  } cases[] = {
      {"DrawFrameTo: no device context", [](PrintPage&) -> HDC { return nullptr; }, {0, 0, 10, 10},
       [](SizedPanel&) {}},
      {"DrawFrameTo: the rectangle (5,5)-(5,20) is empty", [](PrintPage& p) { return p.dc; },
       {5, 5, 5, 20}, [](SizedPanel&) {}},
      {"DrawFrameTo: PixelsPerInch is 0; pglNone needs a positive value",
       [](PrintPage& p) { return p.dc; }, {0, 0, 10, 10},
       [](SizedPanel& s) {
         s.panel->SetPrintScale(pglNone);
         s.panel->SetPixelsPerInch(0);
       }},
      {"DrawFrameTo: OnPaint is not assigned, nothing draws a frame", [](PrintPage& p) { return p.dc; },
       {0, 0, 10, 10}, [](SizedPanel& s) { s.panel->SetOnPaint(TNotifyEvent()); }},
      {"DrawFrameTo: StretchDIBits:Invalid handle.\r\n", [](PrintPage& p) { return p.dc; },
       {0, 0, 10, 10}, [](SizedPanel&) {},
       [](const std::function<void()>& Draw) {
         Replace noLines(sys.StretchDIBits, &NoLines);
         Draw();
       }},
      {"DrawFrameTo: 96000x72000 is beyond the driver's limit", [](PrintPage& p) { return p.dc; },
       {0, 0, 10, 10},
       [](SizedPanel& s) {
         s.panel->SetPrintScale(pglNone);
         s.panel->SetPixelsPerInch(1);
         s.panel->SetBounds(0, 0, 1000, 750);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    SizedPanel s;
    s.f.Show();
    c.prepare(s);
    PrintPage page;
    c.failing([&] { EXPECT_FALSE(s.panel->DrawFrameTo(c.dc(page), c.rect)); });
    ASSERT_EQ(s.errors.seen.size(), 1u);
    EXPECT_EQ(s.errors.seen[0].substr(0, std::string(c.report).size()), c.report);
    GdiFlush();
    EXPECT_EQ(Text(page.Drawn()), Text(RECT{PrintPage::kWidth, PrintPage::kHeight, 0, 0}));
  }
}

}  // namespace

namespace {

// One shown panel that clears in its paint, its reports counted.
struct OffscreenRefusals : ::testing::Test {
  PanelEvents events;
  ErrorLog errors;
  PanelsForm f;
  PanelProbe* P = f.AddPanel(0);
  void SetUp() override {
    events.Attach(P);
    events.paint = [] { glClear(GL_COLOR_BUFFER_BIT); };
    P->SetOnError(Bind<&ErrorLog::OnError>(&errors));
    f.Show();
  }
  // A refusal: false, a text naming what is wrong, a report.
  void ExpectRefused(bool Result, const std::string& Names) {
    EXPECT_FALSE(Result);
    EXPECT_NE(P->LastError().find(Names), std::string::npos) << P->LastError();
    EXPECT_FALSE(errors.seen.empty());
    errors.seen.clear();
  }
  static bool Exists(const std::string& Path) { return GetFileAttributesA(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }
};

}  // namespace

// Sizes no frame can have, and sizes beyond the driver's limit: refused by
// name, the frame untouched and no file made; one pixel is a frame.
TEST_F(OffscreenRefusals, SizesNoFrameCanHaveAreRefusedByName) {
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
    TempFile png("refused-size.png");
    ExpectRefused(P->SaveFrameToPng(png.Path(), s.w, s.h), s.names);
    EXPECT_FALSE(png.Exists());
  }
  OpenGLLumoFrame one;
  EXPECT_TRUE(P->CaptureFrame(one, 1, 1)) << P->LastError();
  EXPECT_EQ(one.Pixels.size(), 4u);
}

// No name, a folder that is not there, a folder where the file should be, a
// target another program holds open or one that is read-only: refused, and
// nothing is left beside the target, which is kept.
TEST_F(OffscreenRefusals, FilesThatCannotBeWrittenAreRefusedAndLeaveNothing) {
  ExpectRefused(P->SaveFrameToPng(""), "no file name");
  ExpectRefused(P->SaveFrameToPng("", 10, 10), "no file name");
  TempFile folder("missing-folder");
  const std::string missing = folder.Path() + "\\frame.png";
  ExpectRefused(P->SaveFrameToPng(missing), missing);
  ExpectRefused(P->SaveFrameToPng(missing, 20, 20), missing);

  TempFile dir("a-folder");
  ASSERT_TRUE(CreateDirectoryA(dir.Path().c_str(), nullptr));
  ExpectRefused(P->SaveFrameToPng(dir.Path()), dir.Path());
  EXPECT_NE(GetFileAttributesA(dir.Path().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(Exists(dir.Path() + ".1.tmp"));
  RemoveDirectoryA(dir.Path().c_str());

  TempFile held("held.png");
  ASSERT_TRUE(P->SaveFrameToPng(held.Path())) << P->LastError();
  HANDLE open = CreateFileA(held.Path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  ExpectRefused(P->SaveFrameToPng(held.Path()), held.Path());
  EXPECT_FALSE(Exists(held.Path() + ".1.tmp"));
  CloseHandle(open);

  // Replacing a read-only file is the system's call: done without a report,
  // or refused with one; nothing is left beside it either way.
  SetFileAttributesA(held.Path().c_str(), FILE_ATTRIBUTE_READONLY);
  if (P->SaveFrameToPng(held.Path())) EXPECT_TRUE(errors.seen.empty());
  else EXPECT_FALSE(errors.seen.empty());
  EXPECT_FALSE(Exists(held.Path() + ".1.tmp"));
  SetFileAttributesA(held.Path().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Printing into nothing, into no area, at no resolution, beyond the limit.
TEST_F(OffscreenRefusals, PrintTargetsWithNothingToDrawIntoAreRefusedByName) {
  PrintPage page;
  const RECT fine = {0, 0, 100, 80}, empty = {10, 10, 10, 40};
  ExpectRefused(P->DrawFrameTo(nullptr, fine), "no device context");
  ExpectRefused(P->DrawFrameTo(page.dc, empty), "is empty");
  P->SetPrintScale(pglNone);
  P->SetPixelsPerInch(-5);
  ExpectRefused(P->DrawFrameTo(page.dc, fine), "PixelsPerInch");
  P->SetPrintScale(pglPrintToFit);
  ExpectRefused(P->DrawFrameTo(page.dc, RECT{0, 0, 100000, 100000}), "limit");
}

// A frame within the driver's limit that the process may have no room for:
// given whole, or refused with a report; the panel draws on.
TEST_F(OffscreenRefusals, AFrameBeyondTheProcesssMemoryIsGivenWholeOrReported) {
  OpenGLLumoFrame frame;
  if (P->CaptureFrame(frame, 16384, 16384)) EXPECT_EQ(frame.Pixels.size(), 16384u * 16384u * 4u);
  else EXPECT_FALSE(errors.seen.empty());
  frame = OpenGLLumoFrame();  // its gigabyte back first
  OpenGLLumoFrame small;
  EXPECT_TRUE(P->CaptureFrame(small, 32, 32)) << P->LastError();
}

namespace {
int framebuffersMade = 0, renderbuffersMade = 0;
}  // namespace

// Each refusal by the system on the off-screen, saving and printing paths:
// false, a report, the caller's context current again, no framebuffer or
// renderbuffer left, the file it would have replaced kept and no temporary
// file beside it.
TEST(Offscreen, SystemRefusalsReportAndLeaveTheCallersContextAndNothingMade) {
  PanelEvents a, b;
  ErrorLog errors;
  PanelsForm f;
  PanelProbe* A = f.AddPanel(0);
  PanelProbe* B = f.AddPanel(70);
  a.Attach(A);
  b.Attach(B);
  a.paint = b.paint = [] { glClear(GL_COLOR_BUFFER_BIT); };
  B->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  f.Show();
  TempFile png("refusal.png");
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
         PrintPage page;
         return B->DrawFrameTo(page.dc, RECT{0, 0, 100, 80});
       }},
      {"GetDeviceCaps", [&] {
         Replace r(sys.GetDeviceCaps, [](HDC, int) { return 0; });
         PrintPage page;
         return B->DrawFrameTo(page.dc, RECT{0, 0, 100, 80});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(A->MakeCurrent());
    framebuffersMade = renderbuffersMade = 0;
    errors.seen.clear();
    EXPECT_FALSE(c.fail());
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
