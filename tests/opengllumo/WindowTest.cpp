// The panel in its window: creation, messages, teardown and re-creation.
#include <gtest/gtest.h>

#include "PanelsForm.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"

namespace {

using platform::Replace;
using platform::sys;

struct PanelWindow : RecordedPanelTest {};

TEST_F(PanelWindow, ShownPanelFiresPreInitThenInitOnceWithContextClipStylesAndOwnDC) {
  f.Show();
  ASSERT_TRUE(panel->HandleAllocated());
  EXPECT_EQ(events.Count("PreInit"), 1);
  EXPECT_EQ(events.Count("Init"), 1);
  EXPECT_EQ(events.order.front(), "PreInit");
  EXPECT_TRUE(events.contextCurrentInInit);
  EXPECT_NE(panel->FRC, nullptr);
  EXPECT_TRUE(panel->FWindowCreated);
  HWND wnd = panel->Handle();
  DWORD clip = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE)) & clip, clip);
  EXPECT_TRUE(GetClassLongA(wnd, GCL_STYLE) & CS_OWNDC);
  // A private device context: the same one every time it is asked for.
  HDC dc = GetDC(wnd);
  EXPECT_EQ(dc, panel->FDC);
  ReleaseDC(wnd, dc);
  EXPECT_EQ(panel->LastError(), "");
}

// The three setters each nudge the width twice while the window is created,
// so OnResize comes six times before OnInit.
TEST_F(PanelWindow, CreationAppliesTheStylesBeforeOnInitAndTheWidthEndsWhereItWas) {
  f.Show();
  EXPECT_EQ(events.resizesBeforeInit, 6);
  EXPECT_EQ(panel->Width(), 64);
  RECT r;
  GetWindowRect(panel->Handle(), &r);
  EXPECT_EQ(r.right - r.left, 64);
}

TEST_F(PanelWindow, FailedContextFiresOnErrorTwiceAppliesNoStyleAndSkipsOnInit) {
  panel->SetToolWindow(true);
  panel->SetBorder(true);
  panel->SetAllowResize(true);
  Replace guard(sys.ChoosePixelFormat, [](HDC, const PIXELFORMATDESCRIPTOR*) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return 0;
  });
  f.Show();
  ASSERT_TRUE(panel->HandleAllocated());  // the window lives on without a context
  EXPECT_EQ(panel->FRC, nullptr);
  ASSERT_EQ(errors.seen.size(), 2u);
  EXPECT_EQ(errors.seen[0].rfind("ChoosePixelFormat:", 0), 0u) << errors.seen[0];
  EXPECT_EQ(errors.seen[1], "Open GL Context Create Failed");
  EXPECT_EQ(panel->LastError(), "Open GL Context Create Failed");
  EXPECT_EQ(events.Count("Init"), 0);
  // Only the system's own size notice of the new window: no width nudges.
  EXPECT_EQ(events.Count("Resize"), 1);
  HWND wnd = panel->Handle();
  EXPECT_EQ(GetWindowLongA(wnd, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
  EXPECT_EQ(GetWindowLongA(wnd, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE), 0);
  // The stored values are kept for the next creation.
  EXPECT_TRUE(panel->ToolWindow() && panel->Border() && panel->AllowResize());
}

int exceptionsSeen = 0;
void CountException(std::exception_ptr) { ++exceptionsSeen; }

struct Throws {
  int errorCalls = 0;
  void Init(TObject*) { throw std::runtime_error("OnInit failed"); }
  void Error(TObject*) {
    ++errorCalls;
    throw std::runtime_error("OnError failed");
  }
};

// Whatever an event handler throws during creation never fails it: the window
// is created, and each exception reaches the application's handling once.
TEST_F(PanelWindow, ExceptionsFromOnInitAndOnErrorDoNotEscapeCreation) {
  Throws throws;
  auto saved = WindowExceptionHook;
  WindowExceptionHook = &CountException;
  exceptionsSeen = 0;
  panel->SetOnInit(Bind<&Throws::Init>(&throws));
  f.Show();
  EXPECT_TRUE(panel->HandleAllocated());
  EXPECT_NE(panel->FRC, nullptr);

  PanelsForm g;
  PanelProbe* failing = g.AddPanel();
  failing->SetOnError(Bind<&Throws::Error>(&throws));
  {
    Replace guard(sys.ChoosePixelFormat, [](HDC, const PIXELFORMATDESCRIPTOR*) { return 0; });
    g.Show();
  }
  EXPECT_TRUE(failing->HandleAllocated());
  EXPECT_EQ(throws.errorCalls, 1);  // the throw skipped the second report
  WindowExceptionHook = saved;
  EXPECT_EQ(exceptionsSeen, 2);
}

TEST_F(PanelWindow, RecreatedWindowFiresBothEventsAgainWithANewContextAndTheLedgerBalances) {
  HandleLedger ledger;
  panel->SetFont3D_Enabled(true);
  panel->SetFont2D_Enabled(true);
  f.Show();
  panel->RecreateWnd();
  PumpMessages();
  EXPECT_EQ(events.Count("PreInit"), 2);
  EXPECT_EQ(events.Count("Init"), 2);
  ASSERT_NE(panel->FRC, nullptr);
  EXPECT_EQ(wglGetCurrentContext(), panel->FRC);
  EXPECT_NE(panel->Font3D(), nullptr);
  EXPECT_NE(panel->Font2D(), nullptr);
  EXPECT_EQ(ledger.contexts.obtained, 2);
  EXPECT_EQ(ledger.contexts.live.size(), 1u);
  EXPECT_EQ(ledger.dcs.live.size(), 1u);
  panel->DestroyHandle();
  EXPECT_EQ(panel->FRC, nullptr);
  EXPECT_EQ(panel->FDC, nullptr);
  EXPECT_EQ(ledger.Unbalanced(), "");
}

// Each condition builds its own kind of list, the outline lists first.
TEST(PanelWindowFonts, CreationBuildsExactlyTheEnabledLists) {
  for (bool outline : {false, true})
    for (bool bitmap : {false, true}) {
      PanelsForm g;
      PanelProbe* p = g.AddPanel();
      p->SetFont3D_Enabled(outline);
      p->SetFont2D_Enabled(bitmap);
      g.Show();
      ASSERT_NE(p->FRC, nullptr) << p->LastError();
      EXPECT_EQ(p->Font3D() != nullptr, outline) << "outline " << outline << " bitmap " << bitmap;
      EXPECT_EQ(p->Font2D() != nullptr, bitmap) << "outline " << outline << " bitmap " << bitmap;
      if (outline && bitmap) {
        EXPECT_LT(p->Font3D()->ListBase, p->Font2D()->ListBase);
      }
    }
}

// A style setter asked for the window after its destruction creates it again.
TEST_F(PanelWindow, StyleSetterAfterDestructionCreatesTheWindowAgain) {
  f.Show();
  panel->DestroyHandle();
  panel->SetBorder(true);
  ASSERT_TRUE(panel->HandleAllocated());
  EXPECT_EQ(events.Count("Init"), 2);
  EXPECT_TRUE(GetWindowLongA(panel->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
}

// Fills a 4x4 memory bitmap with black, sends WM_ERASEBKGND with it and
// returns the colour left at its corner.
COLORREF EraseInto(HWND wnd) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT r = {0, 0, 4, 4};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SendMessageA(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  COLORREF c = GetPixel(dc, 1, 1);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return c;
}

TEST_F(PanelWindow, BackgroundIsErasedInThePanelsColourAtDesignTimeOnly) {
  panel->SetColor(clRed);
  f.Show();
  EXPECT_EQ(EraseInto(panel->Handle()), RGB(0, 0, 0));
  panel->SetDesigning(true);
  EXPECT_EQ(EraseInto(panel->Handle()), RGB(255, 0, 0));
}

// Replaced ReleaseCapture counts its calls.
int captureReleases = 0;
BOOL CountRelease() {
  ++captureReleases;
  return TRUE;
}

TEST_F(PanelWindow, MovingReleasesTheCaptureOnlyWhenMovingIsNotAllowedAndKeepsTheRectangle) {
  f.Show();
  Replace guard(sys.ReleaseCapture, &CountRelease);
  for (bool allow : {false, true}) {
    captureReleases = 0;
    panel->SetAllowMoving(allow);
    RECT proposed = {10, 20, 74, 68};
    LRESULT result = SendMessageA(panel->Handle(), WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
    EXPECT_EQ(captureReleases, allow ? 0 : 1) << "AllowMoving " << allow;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(proposed.left, 10);
    EXPECT_EQ(proposed.bottom, 68);
  }
}

// Records the device contexts the palette handlers select into.
std::vector<HDC> paletteDCs;
HPALETTE SpySelect(HDC dc, HPALETTE p, BOOL background) {
  paletteDCs.push_back(dc);
  return platform::real.SelectPalette(dc, p, background);
}

// The system sends the palette messages to top-level windows; the form hands
// them on, and the panel ignores a change it made itself.
TEST_F(PanelWindow, FormHandsPaletteMessagesToThePanel) {
  f.Show();
  Replace guard(sys.SelectPalette, &SpySelect);
  HWND form = f.form->Handle(), own = panel->Handle();
  struct Case {
    UINT msg;
    WPARAM from;
    bool reachesPanel;
  } cases[] = {
      {WM_QUERYNEWPALETTE, 0, true},
      {WM_PALETTECHANGED, reinterpret_cast<WPARAM>(form), true},
      {WM_PALETTECHANGED, reinterpret_cast<WPARAM>(own), false},
  };
  for (const Case& c : cases) {
    paletteDCs.clear();
    SendMessageA(form, c.msg, c.from, 0);
    bool reached = std::count(paletteDCs.begin(), paletteDCs.end(), panel->FDC) > 0;
    EXPECT_EQ(reached, c.reachesPanel) << "message " << c.msg << " from " << c.from;
  }
}

// On the real platform: activating the form sends it WM_QUERYNEWPALETTE.
TEST_F(PanelWindow, ActivatingTheFormRealizesThePanelsPalette) {
  f.Show();
  PanelsForm other;
  other.Show();
  PumpMessages();
  Replace guard(sys.SelectPalette, &SpySelect);
  paletteDCs.clear();
  SetForegroundWindow(f.form->Handle());
  SetActiveWindow(f.form->Handle());
  PumpMessages();
  EXPECT_GT(std::count(paletteDCs.begin(), paletteDCs.end(), panel->FDC), 0);
}

// A handler that asks for its panel's window again, once, from one event.
struct AsksForANewWindow {
  TOpenGLLumoPanel* panel = nullptr;
  std::string in;  // the event that asks
  int inits = 0, releases = 0;
  void Ask(const char* Event) {
    if (in != Event) return;
    in.clear();
    panel->RecreateWnd();
  }
  void PreInit(TObject*) { Ask("OnPreInit"); }
  void Init(TObject*) { ++inits; Ask("OnInit"); }
  void Resize(TObject*) { Ask("OnResize"); }
  void Release(TObject*) { ++releases; Ask("OnContextRelease"); }
};

// Handles what is queued, up to a bound; false when the queue never ran dry.
bool PumpAtMost(int Messages) {
  MSG msg;
  for (int i = 0; i < Messages; ++i) {
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return true;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return false;
}

// A new window asked for while the panel's window is being made or its
// context released would pull the window from under the creation or the
// teardown that runs the handler: it is refused by name, and the panel keeps
// one window with a context that saw OnInit, released once.
TEST(PanelWindowAgain, AskedForFromTheWindowsOwnCreationOrReleaseIsRefusedByName) {
  const char* const making = "RecreateWnd: refused while the panel's window is being made";
  const struct {
    const char* event;
    const char* refusal;
  } cases[] = {
      {"OnPreInit", making},
      {"OnInit", making},
      {"OnResize", making},  // the first, with the new context
      {"OnContextRelease", "RecreateWnd: refused while the panel's context is being released"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    AsksForANewWindow asks;
    {
      PanelsForm f;
      ErrorLog errors;
      auto* panel = f.AddPanel();
      asks.panel = panel;
      panel->SetOnPreInit(Bind<&AsksForANewWindow::PreInit>(&asks));
      panel->SetOnInit(Bind<&AsksForANewWindow::Init>(&asks));
      panel->SetOnResize(Bind<&AsksForANewWindow::Resize>(&asks));
      panel->SetOnContextRelease(Bind<&AsksForANewWindow::Release>(&asks));
      panel->SetOnError(Bind<&ErrorLog::OnError>(&errors));
      const bool atRelease = std::string(c.event) == "OnContextRelease";
      if (!atRelease) asks.in = c.event;
      EXPECT_NO_THROW(f.Show());
      if (atRelease) {
        asks.in = c.event;
        EXPECT_NO_THROW(panel->RecreateWnd());
      }
      EXPECT_TRUE(PumpAtMost(5000)) << "the messages never end";
      EXPECT_EQ(asks.in, "");
      EXPECT_EQ(errors.seen, std::vector<AnsiString>{c.refusal});
      int windows = 0;
      EnumChildWindows(f.form->Handle(), [](HWND, LPARAM n) -> BOOL { return ++*reinterpret_cast<int*>(n) > 0; },
                       reinterpret_cast<LPARAM>(&windows));
      EXPECT_EQ(windows, 1);
      EXPECT_TRUE(panel->HasContext());
      EXPECT_EQ(asks.inits, atRelease ? 2 : 1);
    }
    EXPECT_EQ(asks.releases, asks.inits);
  }
}

TEST_F(PanelWindow, ResizeFiresOnResizeOnly) {
  f.Show();
  events.order.clear();
  panel->SetWidth(80);
  EXPECT_EQ(events.order, std::vector<std::string>{"Resize"});
  EXPECT_EQ(panel->Width(), 80);
}

}  // namespace
