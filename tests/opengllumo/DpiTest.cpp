// The window's DPI: read through the seam, the font lists built at it and
// built again when a DPI change arrives, so text keeps its size in points.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>

#include <optional>
#include <vector>

#include "PanelsForm.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"

using platform::Replace;
using platform::sys;

namespace {

UINT seamDpi = 96;
UINT SeamDpi(HWND) { return seamDpi; }

std::vector<LONG> fontHeights;
HFONT SpyFont(const LOGFONTA* f) {
  fontHeights.push_back(f->lfHeight);
  return platform::real.CreateFontIndirectA(f);
}

// The rows that a line of capitals drawn with the bitmap lists lights.
int BitmapTextRows(PanelProbe* p) {
  EXPECT_TRUE(p->MakeCurrent());
  const OpenGLLumoFont2D* font = p->Font2D();
  if (!font) return 0;
  const int w = p->ClientWidth(), h = p->ClientHeight();
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  glRasterPos2i(4, 8);
  glListBase(font->ListBase - font->FirstGlyph);
  glCallLists(4, GL_UNSIGNED_BYTE, "HHHH");
  std::vector<unsigned char> rgba(4 * w * h);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int rows = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (rgba[4 * (y * w + x)] > 128) {
        ++rows;
        break;
      }
  return rows;
}

struct DpiEvents {
  std::vector<std::pair<int, int>> changes;
  std::vector<HGLRC> contexts;
  void Changed(TObject*, int OldDpi, int NewDpi) {
    changes.push_back({OldDpi, NewDpi});
    contexts.push_back(wglGetCurrentContext());
  }
};

struct Dpi : ::testing::Test {
  Replace<UINT (*)(HWND)> dpi{sys.WindowDpi, &SeamDpi};
  Replace<HFONT (*)(const LOGFONTA*)> fonts{sys.CreateFontIndirectA, &SpyFont};
  HandleLedger ledger;
  PanelsForm f;
  PanelProbe* panel = f.AddPanel();
  DpiEvents events;
  void SetUp() override {
    seamDpi = 96;
    fontHeights.clear();
    panel->SetBounds(0, 0, 160, 64);
    panel->SetFont2D_Enabled(true);
    panel->SetFont3D_Enabled(true);
    panel->Font2D_Type()->SetHeight(-16);
    panel->SetOnDpiChanged(Bind<&DpiEvents::Changed>(&events));
  }
  void SendDpiChanged(UINT Msg, int NewDpi) {
    seamDpi = NewDpi;
    RECT suggested = {0, 0, 200, 100};
    SendMessageA(panel->Handle(), Msg, MAKEWPARAM(NewDpi, NewDpi), reinterpret_cast<LPARAM>(&suggested));
  }
};

}  // namespace

TEST(DpiReal, TheWindowsDpiIsTheSystemsAndThereIs96WithoutAWindow) {
  PanelsForm f;
  PanelProbe* panel = f.AddPanel();
  EXPECT_EQ(panel->Dpi(), 96);
  f.Show();
  EXPECT_EQ(panel->Dpi(), static_cast<int>(GetDpiForWindow(panel->Handle())));
  EXPECT_GT(panel->Dpi(), 0);
}

// 16 pixels at 96 DPI are 24 at 144 and 20 at 120; both fonts are built
// again, their old lists deleted, the stored font left as it was, and the
// program told once per change, in the panel's context.
TEST_F(Dpi, AChangeRebuildsBothFontListsAtTheNewSize) {
  f.Show();
  ASSERT_EQ(fontHeights, (std::vector<LONG>{-9, -16}));
  const int rowsAt96 = BitmapTextRows(panel);
  ASSERT_GT(rowsAt96, 6);

  SendDpiChanged(WM_DPICHANGED, 144);
  EXPECT_EQ(fontHeights, (std::vector<LONG>{-9, -16, -14, -24}));
  EXPECT_EQ(panel->Dpi(), 144);
  const int rowsAt144 = BitmapTextRows(panel);
  EXPECT_NEAR(rowsAt144, rowsAt96 * 1.5, 1.5);
  EXPECT_EQ(panel->Font2D_Type()->Height(), -16);
  ASSERT_EQ(events.changes.size(), 1u);
  EXPECT_EQ(events.changes[0], std::make_pair(96, 144));
  EXPECT_EQ(events.contexts[0], panel->FRC);

  SendDpiChanged(WM_DPICHANGED, 144);  // told again: no change
  EXPECT_EQ(fontHeights.size(), 4u);
  EXPECT_EQ(events.changes.size(), 1u);

  SendDpiChanged(WM_DPICHANGED_AFTERPARENT, 120);
  EXPECT_EQ(fontHeights.size(), 6u);
  EXPECT_EQ(fontHeights.back(), -20);
  ASSERT_EQ(events.changes.size(), 2u);
  EXPECT_EQ(events.changes[1], std::make_pair(144, 120));
  EXPECT_EQ(panel->LastError(), "");

  f.form.reset();
  EXPECT_EQ(ledger.Unbalanced(), "");
  EXPECT_EQ(ledger.lists.obtained, 6);
}

// A window made on a monitor of 144 DPI builds its lists at that size at once.
TEST_F(Dpi, AWindowMadeAt144BuildsItsListsAt144) {
  seamDpi = 144;
  f.Show();
  EXPECT_EQ(fontHeights, (std::vector<LONG>{-14, -24}));
  SendDpiChanged(WM_DPICHANGED, 96);
  EXPECT_EQ(fontHeights.back(), -16);
  ASSERT_EQ(events.changes.size(), 1u);
  EXPECT_EQ(events.changes[0], std::make_pair(144, 96));
}

// A panel whose context could not be made has no lists; a change is still
// told, and nothing is reported.
TEST_F(Dpi, APanelWithoutAContextIsToldToo) {
  Replace refuse(sys.wglCreateContext, [](HDC) -> HGLRC {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  });
  f.Show();
  ASSERT_EQ(panel->FRC, nullptr);
  const AnsiString report = panel->LastError();
  SendDpiChanged(WM_DPICHANGED, 144);
  ASSERT_EQ(events.changes.size(), 1u);
  EXPECT_EQ(panel->Font2D(), nullptr);
  EXPECT_EQ(panel->LastError(), report);
}

// The system tells a top-level window; the form takes the rectangle it
// suggests and tells its panels.
TEST_F(Dpi, TheFormTakesTheSuggestedRectangleAndTellsItsPanels) {
  f.Show();
  seamDpi = 144;
  RECT suggested = {10, 20, 410, 320};
  SendMessageA(f.form->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  PumpMessages();
  EXPECT_EQ(fontHeights.back(), -24);
  ASSERT_EQ(events.changes.size(), 1u);
  EXPECT_EQ(events.changes[0], std::make_pair(96, 144));
  RECT placed = {};
  GetWindowRect(f.form->Handle(), &placed);
  EXPECT_TRUE(EqualRect(&placed, &suggested)) << placed.left << "," << placed.top << "-" << placed.right
                                               << "," << placed.bottom;
  EXPECT_EQ(f.form->Width(), 400);
}

// A DPI change told while the program draws in another panel's context, as
// a form moved to another monitor from a handler is told: the program's
// context is still current after it, whether or not the panel told has one.
// Open fault, not mended yet: enable with its mend.
TEST_F(Dpi, DISABLED_AChangeToldInsideAnotherPanelsDrawingLeavesThatContextCurrent) {
  PanelsForm g;
  PanelProbe* drawing = g.AddPanel();
  g.Show();
  ASSERT_TRUE(drawing->HasContext()) << drawing->LastError();
  for (const bool withContext : {true, false}) {
    SCOPED_TRACE(withContext ? "the panel told has a context" : "the panel told has none");
    PanelsForm h;
    PanelProbe* told = h.AddPanel();
    told->SetFont2D_Enabled(true);
    {
      std::optional<Replace<decltype(sys.wglCreateContext)>> refuse;
      if (!withContext)
        refuse.emplace(sys.wglCreateContext, [](HDC) -> HGLRC {
          SetLastError(ERROR_INVALID_PIXEL_FORMAT);
          return nullptr;
        });
      h.Show();
    }
    ASSERT_EQ(told->HasContext(), withContext) << told->LastError();
    ASSERT_TRUE(drawing->MakeCurrent());
    const HGLRC before = wglGetCurrentContext();
    seamDpi = 144;
    RECT suggested = {0, 0, 200, 100};
    SendMessageA(told->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(wglGetCurrentContext(), before);
    seamDpi = 96;
  }
}
