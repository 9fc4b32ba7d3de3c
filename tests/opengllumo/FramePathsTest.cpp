// One frame, whatever the path: each configuration of a panel by each way a
// frame leaves it, drawn by one paint that leaves its state behind, against
// one picture. Then the handlers that misbehave during a frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "PanelsForm.h"
#include "PngFile.h"
#include "platform/PlatformOps.h"
#include "support/PrintPage.h"
#include "support/RobustDriver.h"
#include "support/TempFile.h"
#include <GL/glext.h>

namespace {

using platform::Replace;
using platform::sys;

template <typename Fn>
Fn Entry(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

// The picture in fractions of the frame, from its top left: grey (0.2, as
// the window stores it), the lower-left quarter green, a blue block right of
// it, the top-right sixteenth red.
struct Rgb {
  int r, g, b;
};
Rgb Expected(double u, double v, int grey) {
  const double up = 1 - v;
  if (u >= 0.75 && up >= 0.75) return {255, 0, 0};
  if (u < 0.5 && up < 0.5) return {0, 255, 0};
  if (u >= 0.5 && u < 0.75 && up < 0.25) return {0, 0, 255};
  return {grey, grey, grey};
}

// Empty when the frame is the picture up to scale: pixels next to an edge
// of the picture, where scaling and playback may round either way, are not
// judged; the others may be 3 off.
std::string Compare(const OpenGLLumoFrame& frame, int grey) {
  if (frame.Width < 8 || frame.Height < 8 ||
      frame.Pixels.size() != static_cast<size_t>(frame.Width) * frame.Height * 4)
    return "no frame (" + std::to_string(frame.Width) + "x" + std::to_string(frame.Height) + ")";
  const double mx = 1.5 / frame.Width + 0.01, my = 1.5 / frame.Height + 0.01;
  int wrong = 0;
  std::string first;
  for (int y = 0; y < frame.Height; ++y)
    for (int x = 0; x < frame.Width; ++x) {
      const double u = (x + 0.5) / frame.Width, v = (y + 0.5) / frame.Height;
      const Rgb want = Expected(u, v, grey);
      bool edge = false;
      for (double du : {-mx, mx})
        for (double dv : {-my, my}) {
          const Rgb there = Expected(u + du, v + dv, grey);
          edge |= there.r != want.r || there.g != want.g || there.b != want.b;
        }
      if (edge) continue;
      const unsigned char* p = &frame.Pixels[(static_cast<size_t>(y) * frame.Width + x) * 4];
      if (std::abs(p[0] - want.r) <= 3 && std::abs(p[1] - want.g) <= 3 && std::abs(p[2] - want.b) <= 3)
        continue;
      if (wrong++ == 0)
        first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + std::to_string(p[0]) + "," +
                std::to_string(p[1]) + "," + std::to_string(p[2]) + ", not " + std::to_string(want.r) +
                "," + std::to_string(want.g) + "," + std::to_string(want.b);
    }
  if (!wrong) return "";
  return std::to_string(frame.Width) + "x" + std::to_string(frame.Height) + ": " + std::to_string(wrong) +
         " pixels wrong, first " + first;
}

// Draws the picture at the size the last OnResize gave, and leaves behind
// what a program may: the scissor test on, blending on, a framebuffer of its
// own bound for reading (after a pass into it) and a viewport of its own.
struct Painter {
  TOpenGLLumoPanel* panel = nullptr;
  bool srgb = false;
  int width = 0, height = 0;
  GLuint own = 0, ownColour = 0;
  int inits = 0, releases = 0;
  std::function<void()> inPaint, inResize;  // a misbehaving handler's extra

  void Init(TObject*) {
    ++inits;
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    Entry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers")(1, &own);
    Entry<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers")(1, &ownColour);
    Entry<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer")(GL_RENDERBUFFER, ownColour);
    Entry<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage")(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    auto bind = Entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    bind(GL_FRAMEBUFFER, own);
    Entry<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer")(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ownColour);
    bind(GL_FRAMEBUFFER, panel->DrawFramebuffer());
  }
  void Release(TObject*) {
    ++releases;
    Entry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &own);
    Entry<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers")(1, &ownColour);
  }
  void Resize(TObject*) {
    if (!panel->HasContext()) return;
    width = panel->DrawableWidth();
    height = panel->DrawableHeight();
    glViewport(0, 0, width, height);
    if (inResize) inResize();
  }
  void Clear(float r, float g, float b, int x, int y, int w, int h) {
    glScissor(x, y, w, h);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void Paint(TObject*) {
    if (!panel->HasContext()) return;
    auto bind = Entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    const int w = width, h = height;
    // A pass into its own framebuffer, then the frame's.
    bind(GL_FRAMEBUFFER, own);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    bind(GL_DRAW_FRAMEBUFFER, panel->DrawFramebuffer());
    glViewport(0, 0, w, h);
    glClearColor(0.2f, 0.2f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    Clear(0, 1, 0, 0, 0, w / 2, h / 2);
    Clear(0, 0, 1, w / 2, 0, 3 * w / 4 - w / 2, h / 4);
    Clear(1, 0, 0, 3 * w / 4, 3 * h / 4, w - 3 * w / 4, h - 3 * h / 4);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glViewport(w / 4, h / 4, 3, 2);
    if (inPaint) inPaint();
  }
  void Attach(TOpenGLLumoPanel* p) {
    panel = p;
    p->SetOnInit(Bind<&Painter::Init>(this));
    p->SetOnContextRelease(Bind<&Painter::Release>(this));
    p->SetOnResize(Bind<&Painter::Resize>(this));
    p->SetOnPaint(Bind<&Painter::Paint>(this));
  }
};

// The window's paint as the window shows it: the back buffer of the window's
// own framebuffer read just before the swap, whatever the paint left bound.
struct WindowReadBack {
  static inline OpenGLLumoFrame* into = nullptr;
  static inline int swaps = 0;
  static BOOL Swap(HDC dc) {
    ++swaps;
    if (into) Read(dc, *into);
    return platform::real.SwapBuffers(dc);
  }
  static void Read(HDC dc, OpenGLLumoFrame& frame) {
    RECT r = {};
    GetClientRect(WindowFromDC(dc), &r);
    frame.Width = r.right;
    frame.Height = r.bottom;
    frame.Pixels.assign(static_cast<size_t>(r.right) * r.bottom * 4, 0);
    auto bind = Entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    GLint read = 0, alignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    bind(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frame.Width, frame.Height, GL_RGBA, GL_UNSIGNED_BYTE, frame.Pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    bind(GL_READ_FRAMEBUFFER, read);
    // Rows from the top down, as a captured frame has them.
    const size_t row = static_cast<size_t>(frame.Width) * 4;
    for (int y = 0; y < frame.Height / 2; ++y)
      std::swap_ranges(frame.Pixels.begin() + y * row, frame.Pixels.begin() + (y + 1) * row,
                       frame.Pixels.begin() + (frame.Height - 1 - y) * row);
  }
  Replace<decltype(sys.SwapBuffers)> swap{sys.SwapBuffers, &Swap};
};

// A page of any size, whose printed part reads back as a frame.
struct Bitmap : PrintPage {
  Bitmap(int w, int h) : PrintPage(w, h) {}
  OpenGLLumoFrame Frame(const RECT& r) const {
    GdiFlush();
    OpenGLLumoFrame frame;
    frame.Width = r.right - r.left;
    frame.Height = r.bottom - r.top;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const DWORD p = bits[y * width + x];
        frame.Pixels.insert(frame.Pixels.end(), {static_cast<unsigned char>(p >> 16),
                                                 static_cast<unsigned char>(p >> 8),
                                                 static_cast<unsigned char>(p), 255});
      }
    return frame;
  }
};

UINT Dpi144(HWND) { return 144; }

// One panel of 96 by 64 drawing the picture, in the configuration a row
// sets, with a second form to move to and a partner to share with.
struct Case {
  Case() {
    painter.Attach(panel);
    panel->SetBounds(0, 0, 96, 64);
    panel->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  }
  ~Case() {
    delete panel;
    dock->DestroyHandle();
  }
  // The window's next paint, read back.
  OpenGLLumoFrame WindowPaint() {
    OpenGLLumoFrame frame;
    WindowReadBack::into = &frame;
    PaintNow(panel);
    WindowReadBack::into = nullptr;
    return frame;
  }
  std::optional<RobustDriver> robust;
  std::unique_ptr<Replace<decltype(sys.WindowDpi)>> dpi;
  WindowReadBack window;
  PanelsForm f;
  std::unique_ptr<TForm> dock = std::make_unique<TForm>(nullptr);
  PanelProbe* partner = f.AddPanel(100);
  PanelProbe* panel = f.AddPanel();
  Painter painter;
  ErrorLog errors;
  int grey = 51;
};

struct Configuration {
  const char* name;
  std::function<void(Case&)> before;  // before the form is shown
  std::function<void(Case&)> after;   // once it is, before the paths
};

const Configuration kConfigurations[] = {
    {"plain", [](Case&) {}, [](Case&) {}},
    {"multisampled", [](Case& c) { c.panel->SetMultiSample(true); },
     [](Case& c) { ASSERT_GT(c.panel->Obtained().Samples, 0); }},
    {"sRGB with GL_FRAMEBUFFER_SRGB",
     [](Case& c) {
       TOpenGLFormatRequest format;
       format.SRGB = true;
       c.panel->SetFormatRequest(format);
       c.painter.srgb = true;
       c.grey = 124;
     },
     [](Case& c) { ASSERT_TRUE(c.panel->Obtained().SRGBCapable); }},
    {"core profile",
     [](Case& c) {
       TOpenGLContextRequest request;
       request.MajorVersion = 3;
       request.MinorVersion = 3;
       request.Profile = glpCore;
       c.panel->SetContextRequest(request);
     },
     [](Case& c) { ASSERT_EQ(c.panel->Obtained().ProfileMask, GL_CONTEXT_CORE_PROFILE_BIT); }},
    {"kept context after a move to another form", [](Case& c) { c.panel->SetKeepContext(true); },
     [](Case& c) {
       const HGLRC context = c.panel->FRC;
       c.dock->SetBounds(200, 200, 300, 200);
       c.dock->Show();
       c.panel->SetParent(c.dock.get());
       SettleMessages();
       ASSERT_EQ(c.panel->FRC, context);
     }},
    {"robust after a recovered reset",
     [](Case& c) {
       c.robust.emplace();
       TOpenGLContextRequest request;
       request.Robust = true;
       c.panel->SetContextRequest(request);
     },
     [](Case& c) {
       const HGLRC lost = c.panel->FRC;
       RobustDriver::next = GL_GUILTY_CONTEXT_RESET;
       PaintNow(c.panel);
       ASSERT_NE(c.panel->FRC, lost);
       ASSERT_EQ(c.painter.inits, 2);
     }},
    {"one of a sharing pair", [](Case& c) { c.panel->SetShareWith(c.partner); },
     [](Case& c) { ASSERT_EQ(c.panel->ShareWith(), c.partner); }},
    {"144 DPI",
     [](Case& c) {
       c.dpi = std::make_unique<Replace<decltype(sys.WindowDpi)>>(sys.WindowDpi, &Dpi144);
       c.panel->SetFont2D_Enabled(true);
     },
     [](Case& c) { ASSERT_EQ(c.panel->Dpi(), 144); }},
};

// Each path gives the frame it made, or an empty one after a report.
struct Path {
  const char* name;
  OpenGLLumoFrame (*frame)(Case&);
};

const Path kPaths[] = {
    {"the window's paint", [](Case& c) { return c.WindowPaint(); }},
    {"CaptureFrame",
     [](Case& c) {
       OpenGLLumoFrame frame;
       c.panel->CaptureFrame(frame);
       return frame;
     }},
    {"CaptureFrame at the window's size",
     [](Case& c) {
       OpenGLLumoFrame frame;
       c.panel->CaptureFrame(frame, c.panel->ClientWidth(), c.panel->ClientHeight());
       return frame;
     }},
    {"CaptureFrame at another size",
     [](Case& c) {
       OpenGLLumoFrame frame;
       c.panel->CaptureFrame(frame, 157, 93);
       return frame;
     }},
    {"SaveFrameToPng",
     [](Case& c) {
       TempFile png("frame-paths.png");
       if (!c.panel->SaveFrameToPng(png.Path(), 120, 150)) return OpenGLLumoFrame();
       int channels = 0;
       return ReadPng(png.Path(), channels);
     }},
    {"DrawFrameTo a bitmap",
     [](Case& c) {
       Bitmap page(200, 150);
       const RECT area = {10, 20, 190, 140};
       c.panel->SetPrintScale(pglPrintToFit);
       if (!c.panel->DrawFrameTo(page.dc, area)) return OpenGLLumoFrame();
       return page.Frame(area);
     }},
    {"DrawFrameTo an enhanced metafile, played back",
     [](Case& c) {
       const RECT area = {0, 0, 160, 120};
       HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
       c.panel->SetPrintScale(pglPrintToFit);
       const bool drawn = c.panel->DrawFrameTo(dc, area);
       HENHMETAFILE metafile = CloseEnhMetaFile(dc);
       Bitmap page(160, 120);
       if (drawn) PlayEnhMetaFile(page.dc, metafile, &area);
       DeleteEnhMetaFile(metafile);
       return drawn ? page.Frame(area) : OpenGLLumoFrame();
     }},
};

// Every path of every configuration gives the picture the window shows,
// without a report, and the window shows it again after each.
TEST(FramePaths, EveryPathGivesTheWindowsPicture) {
  for (const Configuration& configuration : kConfigurations) {
    SCOPED_TRACE(configuration.name);
    Case c;
    configuration.before(c);
    c.f.Show();
    ASSERT_TRUE(c.panel->HasContext()) << c.panel->LastError();
    configuration.after(c);
    if (::testing::Test::HasFatalFailure()) continue;
    ASSERT_EQ(c.errors.seen, std::vector<AnsiString>{});
    for (const Path& path : kPaths) {
      SCOPED_TRACE(path.name);
      EXPECT_EQ(Compare(path.frame(c), c.grey), "") << c.panel->LastError();
      EXPECT_EQ(Compare(c.WindowPaint(), c.grey), "") << "the window's paint after it";
      EXPECT_EQ(c.errors.seen, std::vector<AnsiString>{});
      c.errors.seen.clear();
    }
  }
}

// A handler that misbehaves during a frame: the frame ends with the report
// asked (or with the handler's exception at the caller), the panel throws
// nothing of its own, and once the panel is back on its form its window
// shows the picture at its own size, with nothing of the frame left bound.
struct HandlerError : std::runtime_error {
  HandlerError() : std::runtime_error("from a handler") {}
};

struct Misbehaviour {
  const char* name;
  bool keep;                         // KeepContext
  std::function<void(Case&)> hooks;  // what the handlers do
  bool (*frame)(Case&);              // the frame asked for
  bool got;                          // what it returns
  std::string report;                // the reports after it, one at most
  bool throws = false;               // the handler's exception reaches the caller
};

// The panel leaves its form (SetParent(nullptr)) from OnPaint, once.
void Undock(Case& c) {
  auto done = std::make_shared<bool>(false);
  c.painter.inPaint = [&c, done] {
    if (!std::exchange(*done, true)) c.panel->SetParent(nullptr);
  };
}
void Orphan(Case& c) { c.panel->SetParent(nullptr); }
bool Capture(Case& c) {
  OpenGLLumoFrame frame;
  return c.panel->CaptureFrame(frame);
}
// A frame of 150 by 100, whole when it is given.
bool CaptureSized(Case& c) {
  OpenGLLumoFrame frame;
  const bool got = c.panel->CaptureFrame(frame, 150, 100);
  if (got) EXPECT_EQ(Compare(frame, c.grey), "");
  return got;
}
bool Print(Case& c) {
  Bitmap page(100, 100);
  return c.panel->DrawFrameTo(page.dc, {0, 0, 100, 100});
}
// OnResize or OnPaint of an off-screen frame, not of the window.
bool OffScreen(Case& c) { return c.panel->DrawableWidth() != c.panel->ClientWidth(); }

const std::string kWindowGone = ": the panel's window was destroyed during the frame";

const Misbehaviour kMisbehaviours[] = {
    {"OnPaint throws in a sized capture", false,
     [](Case& c) {
       c.painter.inPaint = [&c] {
         if (OffScreen(c)) throw HandlerError();
       };
     },
     &CaptureSized, false, "", true},
    {"OnResize of a sized capture captures the window", false,
     [](Case& c) {
       c.painter.inResize = [&c] {
         OpenGLLumoFrame window;
         if (OffScreen(c)) EXPECT_FALSE(c.panel->CaptureFrame(window));
       };
     },
     &CaptureSized, true, "CaptureFrame: called during an off-screen frame; capture after it returns"},
    {"OnResize of a sized capture paints the window", false,
     [](Case& c) {
       c.painter.inResize = [&c] {
         if (OffScreen(c)) c.panel->Repaint();
       };
     },
     [](Case& c) {
       WindowReadBack::swaps = 0;
       const bool got = CaptureSized(c);
       EXPECT_EQ(WindowReadBack::swaps, 0) << "the window was painted during the frame";
       return got;
     },
     true, ""},
    {"OnPaint undocks the panel in a capture", false, &Undock, &Capture, false, "CaptureFrame" + kWindowGone},
    {"OnPaint undocks the panel in a capture", true, &Undock, &Capture, false, "CaptureFrame" + kWindowGone},
    {"OnPaint undocks the panel in a sized capture", false, &Undock, &CaptureSized, false,
     "CaptureFrame" + kWindowGone},
    {"OnPaint undocks the panel in a sized capture", true, &Undock, &CaptureSized, false,
     "CaptureFrame" + kWindowGone},
    {"OnPaint undocks the panel in a print", true, &Undock, &Print, false, "DrawFrameTo" + kWindowGone},
    {"a kept context without a window is printed", true, &Orphan, &Print, false,
     "DrawFrameTo: the panel has no window"},
    {"a kept context without a window is captured at a size", true, &Orphan, &CaptureSized, false,
     "CaptureFrame: the panel has no window"},
};

TEST(FramePaths, MisbehavingHandlersEndTheFrameCleanly) {
  for (const Misbehaviour& m : kMisbehaviours) {
    SCOPED_TRACE(std::string(m.name) + (m.keep ? ", kept context" : ""));
    Case c;
    c.panel->SetKeepContext(m.keep);
    c.f.Show();
    ASSERT_TRUE(c.panel->HasContext()) << c.panel->LastError();
    m.hooks(c);
    bool got = !m.got, thrown = false;
    try {
      got = m.frame(c);
    } catch (const HandlerError&) {
      thrown = true;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the panel threw: " << e.what();
    }
    EXPECT_EQ(thrown, m.throws);
    if (!thrown) EXPECT_EQ(got, m.got);
    EXPECT_EQ(c.errors.seen, m.report.empty() ? std::vector<AnsiString>{} : std::vector<AnsiString>{m.report});
    // Still in its window: the window's size is set up again for its next paint.
    if (c.panel->HandleAllocated() && c.panel->MakeCurrent()) {
      GLint viewport[4] = {};
      glGetIntegerv(GL_VIEWPORT, viewport);
      EXPECT_EQ(viewport[2], c.panel->ClientWidth());
      EXPECT_EQ(viewport[3], c.panel->ClientHeight());
      EXPECT_EQ(c.painter.width, c.panel->ClientWidth());
    }
    c.painter.inPaint = c.painter.inResize = nullptr;
    c.panel->SetParent(c.f.form.get());
    SettleMessages();
    ASSERT_TRUE(c.panel->HasContext()) << c.panel->LastError();
    EXPECT_EQ(c.panel->DrawFramebuffer(), 0u);
    EXPECT_EQ(c.panel->DrawableWidth(), c.panel->ClientWidth());
    ASSERT_TRUE(c.panel->MakeCurrent());
    GLint draw = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_EQ(draw, 0) << "the frame's framebuffer is still bound";
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_EQ(Compare(c.WindowPaint(), c.grey), "");
    EXPECT_EQ(c.painter.inits, c.painter.releases + 1);
  }
}

// OnPaint throws in a sized capture after making no context current, and
// the system then refuses the panel's context: the refusal is reported and
// the handler's exception still reaches the caller.
TEST(FramePaths, AnOnPaintExceptionSurvivesAContextThatCannotBeMadeCurrentAgain) {
  Case c;
  c.f.Show();
  ASSERT_TRUE(c.panel->HasContext()) << c.panel->LastError();
  c.painter.inPaint = [&c] {
    if (!OffScreen(c)) return;
    wglMakeCurrent(nullptr, nullptr);
    throw HandlerError();
  };
  ASSERT_TRUE(c.panel->MakeCurrent());
  bool thrown = false;
  {
    Replace<decltype(sys.wglMakeCurrent)> refuse(sys.wglMakeCurrent, [](HDC, HGLRC) -> BOOL {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    });
    try {
      OpenGLLumoFrame frame;
      c.panel->CaptureFrame(frame, 150, 100);
    } catch (const HandlerError&) {
      thrown = true;
    }
  }
  EXPECT_TRUE(thrown) << "the handler's exception was dropped";
  ASSERT_EQ(c.errors.seen.size(), 1u);
  EXPECT_EQ(c.errors.seen[0].rfind("wglMakeCurrent:", 0), 0u) << c.errors.seen[0];
}

}  // namespace

namespace {

// Two configurations at once: each path of each pair still gives the
// window's picture. A pair the driver cannot make is skipped by its own check.
TEST(FramePaths, PairsOfConfigurationsGiveTheWindowsPicture) {
  const std::pair<const char*, const char*> kPairs[] = {
      {"multisampled", "kept context after a move to another form"},
      {"sRGB with GL_FRAMEBUFFER_SRGB", "kept context after a move to another form"},
      {"sRGB with GL_FRAMEBUFFER_SRGB", "multisampled"},
      {"multisampled", "robust after a recovered reset"},
      {"sRGB with GL_FRAMEBUFFER_SRGB", "robust after a recovered reset"},
      {"multisampled", "144 DPI"},
      {"core profile", "multisampled"},
      {"one of a sharing pair", "kept context after a move to another form"},
  };
  auto find = [](const char* name) -> const Configuration& {
    for (const Configuration& c : kConfigurations)
      if (std::string(c.name) == name) return c;
    throw std::logic_error(name);
  };
  for (const auto& [first, second] : kPairs) {
    SCOPED_TRACE(std::string(first) + " + " + second);
    const Configuration& a = find(first);
    const Configuration& b = find(second);
    Case c;
    a.before(c);
    b.before(c);
    c.f.Show();
    ASSERT_TRUE(c.panel->HasContext()) << c.panel->LastError();
    a.after(c);
    if (::testing::Test::HasFatalFailure()) return;
    b.after(c);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(c.errors.seen, std::vector<AnsiString>{});
    c.errors.seen.clear();
    for (const Path& path : kPaths) {
      SCOPED_TRACE(path.name);
      EXPECT_EQ(Compare(path.frame(c), c.grey), "") << c.panel->LastError();
      EXPECT_EQ(c.errors.seen, std::vector<AnsiString>{});
      c.errors.seen.clear();
    }
  }
}

}  // namespace

namespace {

// A rectangle is taken in device units: one whose corners come in the
// other order there prints the picture the right way up in the device
// rectangle they span, as one in a y-up mapping that is upright on the
// device does.
struct Placed {
  const char* name;
  bool yUp;     // logical y up from the page's bottom edge
  RECT rect;    // logical
};

const Placed kPlaced[] = {
    {"reversed both ways", false, {190, 140, 10, 20}},
    {"reversed top to bottom", false, {10, 140, 190, 20}},
    {"upright in a y-up mapping", true, {10, 130, 190, 10}},
    {"reversed in a y-up mapping", true, {10, 10, 190, 130}},
};

TEST(FramePaths, AReversedRectanglePrintsThePictureTheRightWayUp) {
  Case c;
  c.f.Show();
  ASSERT_TRUE(c.panel->HasContext()) << c.panel->LastError();
  c.panel->SetPrintScale(pglPrintToFit);
  for (const Placed& placed : kPlaced) {
    SCOPED_TRACE(placed.name);
    Bitmap page(200, 150);
    if (placed.yUp) {
      SetMapMode(page.dc, MM_ANISOTROPIC);
      SetWindowExtEx(page.dc, 200, 150, nullptr);
      SetViewportExtEx(page.dc, 200, -150, nullptr);
      SetViewportOrgEx(page.dc, 0, 150, nullptr);
    }
    EXPECT_TRUE(c.panel->DrawFrameTo(page.dc, placed.rect)) << c.panel->LastError();
    EXPECT_EQ(Compare(page.Frame({10, 20, 190, 140}), c.grey), "") << "printed, but not as the picture";
    EXPECT_EQ(c.errors.seen, std::vector<AnsiString>{});
    c.errors.seen.clear();
  }
}

// The window shows its picture opaque, whatever alpha OnPaint leaves in the
// framebuffer; a saved picture is that picture. A captured frame keeps the
// buffer's alpha, for a program that wants it.
TEST(FramePaths, ASavedPictureIsOpaqueWhateverAlphaThePaintLeft) {
  Case c;
  c.painter.inPaint = [] {
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 0.25f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  };
  c.f.Show();
  ASSERT_TRUE(c.panel->HasContext()) << c.panel->LastError();
  ASSERT_GT(c.panel->Obtained().AlphaBits, 0) << "the format holds no alpha to leave";
  OpenGLLumoFrame captured;
  ASSERT_TRUE(c.panel->CaptureFrame(captured, 120, 150)) << c.panel->LastError();
  EXPECT_EQ(captured.Pixels[3], 64) << "the captured frame keeps the buffer's alpha";
  for (const bool sized : {false, true}) {
    SCOPED_TRACE(sized ? "SaveFrameToPng at a size" : "SaveFrameToPng");
    TempFile png("opaque.png");
    ASSERT_TRUE(sized ? c.panel->SaveFrameToPng(png.Path(), 120, 150) : c.panel->SaveFrameToPng(png.Path()))
        << c.panel->LastError();
    int channels = 0;
    const OpenGLLumoFrame saved = ReadPng(png.Path(), channels);
    EXPECT_EQ(Compare(saved, c.grey), "");
    size_t translucent = 0;
    for (size_t i = 3; i < saved.Pixels.size(); i += 4) translucent += saved.Pixels[i] != 255;
    EXPECT_EQ(translucent, 0u) << "of " << saved.Pixels.size() / 4 << " pixels";
  }
}

}  // namespace

namespace {

// More state a paint may leave behind, set after drawing and taken back at
// the start of the next paint, as a program that sets it for its own
// passes does: every frame path still gives the picture.
struct StateLeft {
  const char* name;
  void (*set)();
  void (*reset)();
};

const StateLeft kStatesLeft[] = {
    {"rasterizer discard", [] { glEnable(GL_RASTERIZER_DISCARD); }, [] { glDisable(GL_RASTERIZER_DISCARD); }},
    {"colour writes masked", [] { glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); },
     [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
    {"red scaled to nothing on transfer", [] { glPixelTransferf(GL_RED_SCALE, 0); },
     [] { glPixelTransferf(GL_RED_SCALE, 1); }},
};

struct Leaver {
  Painter* painter = nullptr;
  const StateLeft* state = nullptr;
  void Paint(TObject* Sender) {
    if (!painter->panel->HasContext()) return;
    state->reset();
    painter->Paint(Sender);
    state->set();
  }
};

TEST(FramePaths, StateLeftByOnPaintDoesNotReachTheFrame) {
  for (const char* configuration : {"plain", "multisampled", "sRGB with GL_FRAMEBUFFER_SRGB"}) {
    for (const StateLeft& state : kStatesLeft) {
      SCOPED_TRACE(std::string(configuration) + ", " + state.name);
      Case c;
      for (const Configuration& k : kConfigurations)
        if (std::string(k.name) == configuration) k.before(c);
      Leaver leaver{&c.painter, &state};
      c.panel->SetOnPaint(Bind<&Leaver::Paint>(&leaver));
      c.f.Show();
      ASSERT_TRUE(c.panel->HasContext()) << c.panel->LastError();
      // The window's own read is the test's, which the state would reach too.
      for (size_t i = 1; i < std::size(kPaths); ++i) {
        SCOPED_TRACE(kPaths[i].name);
        EXPECT_EQ(Compare(kPaths[i].frame(c), c.grey), "") << c.panel->LastError();
        c.errors.seen.clear();
      }
    }
  }
}

}  // namespace

namespace {

// OnPaint throws in an off-screen frame of a robust panel whose context was
// reset meanwhile: the reset is recovered and reported, and the handler's
// exception still reaches the caller, as it does without the reset.
TEST(FramePaths, AnOnPaintExceptionSurvivesAResetSeenAfterTheFrame) {
  for (const bool print : {false, true}) {
    SCOPED_TRACE(print ? "DrawFrameTo" : "CaptureFrame at a size");
    Case c;
    c.robust.emplace();
    TOpenGLContextRequest request;
    request.Robust = true;
    c.panel->SetContextRequest(request);
    c.f.Show();
    ASSERT_TRUE(c.panel->HasContext()) << c.panel->LastError();
    c.painter.inPaint = [&c] {
      if (!OffScreen(c)) return;
      RobustDriver::next = GL_GUILTY_CONTEXT_RESET;
      throw HandlerError();
    };
    bool thrown = false;
    try {
      print ? Print(c) : CaptureSized(c);
    } catch (const HandlerError&) {
      thrown = true;
    }
    EXPECT_TRUE(thrown) << "the handler's exception was dropped";
    EXPECT_EQ(c.painter.inits, 2) << "the reset was not recovered";
  }
}

}  // namespace
