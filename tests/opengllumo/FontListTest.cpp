#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "WatchedPanel.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"

using platform::Replace;
using platform::sys;

namespace {

// Lit pixels of the panel's 64 by 64 back buffer after drawing one list on
// black. A child window's front buffer reads black here, so the back one.
int LitPixelsAfter(GLuint List, void (*Place)()) {
  glViewport(0, 0, 64, 64);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glColor3f(1, 1, 1);
  Place();
  glCallList(List);
  glFinish();
  std::vector<unsigned char> rgb(64 * 64 * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 64, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  int lit = 0;
  for (std::size_t i = 0; i < rgb.size(); i += 3) lit += rgb[i] > 128;
  return lit;
}

void ShowSquare(double From, double To) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(From, To, From, To, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Outline glyphs are about one unit high.
void PlaceOutline() { ShowSquare(-0.25, 1.25); }

void PlaceBitmap() {
  ShowSquare(0, 64);
  glRasterPos2i(8, 8);
}

}  // namespace

class Fonts : public testing::Test, protected WatchedPanel {
 protected:
  void SetUp() override { ASSERT_TRUE(p->CreateRenderingContext()); }
};

TEST_F(Fonts, OutlinesWithTheDefaultsDrawTheirGlyphs) {
  p->BuildFont3D();
  OpenGLLumoFont3D* f = p->Font3D();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->FirstGlyph, 32);
  EXPECT_EQ(f->NumGlyphs, 96);
  EXPECT_EQ(f->Extrusion, 0.1f);
  ASSERT_NE(f->GlyphMetrics, nullptr);
  for (char c : {'!', 'W', '~'}) EXPECT_GT(f->GlyphMetrics[c - 32].gmfCellIncX, 0.0f) << c;
  EXPECT_GT(f->GlyphMetrics['W' - 32].gmfBlackBoxX, f->GlyphMetrics['i' - 32].gmfBlackBoxX);

  EXPECT_EQ(LitPixelsAfter(f->ListBase + ' ' - 32, &PlaceOutline), 0);
  EXPECT_GT(LitPixelsAfter(f->ListBase + 'W' - 32, &PlaceOutline), 100);
  EXPECT_EQ(p->LastError(), "");
  EXPECT_EQ(DestroyWindowAndAudit(), "");
  EXPECT_EQ(ledger.lists.released, 1);
}

TEST_F(Fonts, BitmapsDrawTheirGlyphs) {
  p->BuildFont2D();
  OpenGLLumoFont2D* f = p->Font2D();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->FirstGlyph, 32);
  EXPECT_EQ(f->NumGlyphs, 96);
  EXPECT_EQ(LitPixelsAfter(0, &PlaceBitmap), 0);
  EXPECT_GT(LitPixelsAfter(f->ListBase + 'W' - 32, &PlaceBitmap), 10);
  EXPECT_EQ(DestroyWindowAndAudit(), "");
}

TEST_F(Fonts, TheOutlineCallGetsTheProperties) {
  struct Call {
    HDC dc;
    DWORD first, count, base;
    FLOAT deviation, extrusion;
    int format;
  };
  static Call call;
  Replace spy(sys.wglUseFontOutlinesA, [](HDC dc, DWORD first, DWORD count, DWORD base, FLOAT dev,
                                         FLOAT ext, int format, LPGLYPHMETRICSFLOAT m) {
    call = {dc, first, count, base, dev, ext, format};
    return platform::real.wglUseFontOutlinesA(dc, first, count, base, dev, ext, format, m);
  });
  p->SetFont3D_FirstGylph(65);
  p->SetFont3D_NumGylph(26);
  p->SetFont3D_MaxDeviation(0.5f);
  p->SetFont3D_Extrustion(0.25f);
  for (TFont3DFormat format : {f_WGL_FONT_LINES, f_WGL_FONT_POLYGONS}) {
    p->SetFont3D_Format(format);
    p->BuildFont3D();
    ASSERT_NE(p->Font3D(), nullptr);
    EXPECT_EQ(call.format, format == f_WGL_FONT_LINES ? WGL_FONT_LINES : WGL_FONT_POLYGONS);
    EXPECT_EQ(call.dc, p->FDC);
    EXPECT_EQ(call.first, 65u);
    EXPECT_EQ(call.count, 26u);
    EXPECT_EQ(call.base, p->Font3D()->ListBase);
    EXPECT_EQ(call.deviation, 0.5f);
    EXPECT_EQ(call.extrusion, 0.25f);
    EXPECT_EQ(p->Font3D()->Extrusion, 0.25f);
  }
  EXPECT_GT(LitPixelsAfter(p->Font3D()->ListBase + 'W' - 65, &PlaceOutline), 100);
}

TEST_F(Fonts, NothingToBuildGivesNoRecordAndNoError) {
  p->SetFont3D_NumGylph(0);
  p->SetFont2D_NumGylph(0);
  p->BuildFont3D();
  p->BuildFont2D();
  EXPECT_EQ(p->Font3D(), nullptr);
  EXPECT_EQ(p->Font2D(), nullptr);
  EXPECT_EQ(p->MakeFont3D(nullptr, 32, 96, 1.0f, 0.1f, 1), nullptr);
  EXPECT_EQ(p->MakeFont2D(nullptr, 32, 96), nullptr);
  EXPECT_EQ(ledger.lists.obtained, 0);
  EXPECT_EQ(ledger.fonts.obtained, 0);
  EXPECT_EQ(p->LastError(), "");
  EXPECT_TRUE(log.seen.empty());
}

// The copy is deleted once it is no longer selected, and the font that was
// selected before is back.
TEST_F(Fonts, TheFontCopyIsDeselectedBeforeItIsDeleted) {
  static HDC dc;
  static int deletedWhileSelected;
  dc = p->FDC;
  deletedWhileSelected = 0;
  HGDIOBJ before = GetCurrentObject(p->FDC, OBJ_FONT);
  {
    // Through the ledger's entry, which still counts the copies.
    static platform::Ops below;
    below = platform::sys;
    platform::Replace spy(platform::sys.DeleteObject, [](HGDIOBJ o) {
      deletedWhileSelected += GetCurrentObject(dc, OBJ_FONT) == o;
      return below.DeleteObject(o);
    });
    p->BuildFont3D();
    p->BuildFont2D();
  }
  EXPECT_EQ(deletedWhileSelected, 0);
  EXPECT_EQ(GetCurrentObject(p->FDC, OBJ_FONT), before);
  EXPECT_EQ(ledger.fonts.obtained, 2);
  EXPECT_EQ(ledger.fonts.released, 2);
}

TEST_F(Fonts, ABuildReplacesTheRecordAndItsListsOnce) {
  p->BuildFont3D();
  p->SetFont3D_FirstGylph(48);  // a property change alone leaves the lists
  EXPECT_EQ(p->Font3D()->FirstGlyph, 32);
  p->BuildFont3D();
  EXPECT_EQ(p->Font3D()->FirstGlyph, 48);
  EXPECT_EQ(ledger.lists.obtained, 2);
  EXPECT_EQ(ledger.lists.released, 1);
  p->BuildFont2D();
  p->BuildFont2D();
  EXPECT_EQ(DestroyWindowAndAudit(), "");
  EXPECT_EQ(ledger.lists.obtained, 4);
  EXPECT_EQ(p->Font3D(), nullptr);
  EXPECT_EQ(p->Font2D(), nullptr);
}

// A glyph call that fails still gives a record; its metrics read as zeros,
// never as whatever the memory held.
TEST_F(Fonts, AFailedGlyphCallLeavesClearedMetrics) {
  Replace fail(sys.wglUseFontOutlinesA,
               [](HDC, DWORD, DWORD, DWORD, FLOAT, FLOAT, int, LPGLYPHMETRICSFLOAT) { return FALSE; });
  // Freed memory of the same size, full of junk, is what the heap hands out next.
  auto* junk = new GLYPHMETRICSFLOAT[96];
  std::memset(static_cast<void*>(junk), 0xCD, 96 * sizeof(GLYPHMETRICSFLOAT));
  delete[] junk;
  p->BuildFont3D();
  ASSERT_NE(p->Font3D(), nullptr);
  const auto* bytes = reinterpret_cast<const unsigned char*>(p->Font3D()->GlyphMetrics);
  int nonZero = 0;
  for (std::size_t i = 0; i < 96 * sizeof(GLYPHMETRICSFLOAT); ++i) nonZero += bytes[i] != 0;
  EXPECT_EQ(nonZero, 0);
  EXPECT_EQ(p->LastError(), "");
}

// What was selected into the device context when each glyph call ran.
struct SelectedAtGlyphCall {
  static inline std::vector<std::string> seen;
  static std::string Describe(HDC dc) {
    LOGFONTA f = {};
    GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof f, &f);
    return std::string(f.lfFaceName) + " " + std::to_string(f.lfHeight) +
           (f.lfItalic ? " italic" : "");
  }
  static BOOL Outlines(HDC dc, DWORD first, DWORD count, DWORD base, FLOAT dev, FLOAT ext,
                       int format, LPGLYPHMETRICSFLOAT m) {
    seen.push_back("outline: " + Describe(dc));
    return platform::real.wglUseFontOutlinesA(dc, first, count, base, dev, ext, format, m);
  }
  static BOOL Bitmaps(HDC dc, DWORD first, DWORD count, DWORD base) {
    seen.push_back("bitmap: " + Describe(dc));
    return platform::real.wglUseFontBitmapsA(dc, first, count, base);
  }
};

// Both fonts start alike, so each is given its own face, height and style.
TEST_F(Fonts, EachBuildSelectsACopyOfItsOwnFont) {
  Replace outlines(sys.wglUseFontOutlinesA, &SelectedAtGlyphCall::Outlines);
  Replace bitmaps(sys.wglUseFontBitmapsA, &SelectedAtGlyphCall::Bitmaps);
  SelectedAtGlyphCall::seen.clear();
  TFont font;
  font.SetName("Courier New");
  font.SetHeight(-20);
  font.SetStyle({fsItalic});
  p->SetFont3D_Type(&font);
  font.SetName("Times New Roman");
  font.SetHeight(-14);
  font.SetStyle({});
  p->SetFont2D_Type(&font);
  p->BuildFont3D();
  p->BuildFont2D();
  const std::vector<std::string> expected = {"outline: Courier New -20 italic",
                                             "bitmap: Times New Roman -14"};
  EXPECT_EQ(SelectedAtGlyphCall::seen, expected);
}

// Two panels, each with its bitmap font; the program rebuilds one panel's
// lists while the other panel's context is current (from that panel's
// OnPaint, or after its MakeCurrent). The lists are rebuilt in their own
// panel's context: the other panel's lists of the same names stay, and the
// caller's context is as it was.
TEST(FontsOfTwoPanels, ARebuildWithAnotherPanelsContextCurrentTouchesOnlyItsOwnLists) {
  PanelsForm f;
  PanelProbe* a = f.AddPanel();
  PanelProbe* b = f.AddPanel(70);
  a->SetFont2D_Enabled(true);
  b->SetFont2D_Enabled(true);
  f.Show();
  ASSERT_TRUE(a->HasContext() && b->HasContext());
  ASSERT_NE(a->Font2D(), nullptr);
  ASSERT_NE(b->Font2D(), nullptr);
  const GLuint bLists = b->Font2D()->ListBase;
  ASSERT_TRUE(b->MakeCurrent());
  ASSERT_TRUE(glIsList(bLists));
  a->BuildFont2D();
  EXPECT_EQ(wglGetCurrentContext(), b->FRC) << "the caller's context";
  ASSERT_TRUE(b->MakeCurrent());
  EXPECT_TRUE(glIsList(bLists)) << "the other panel's lists were deleted";
  ASSERT_NE(a->Font2D(), nullptr);
  ASSERT_TRUE(a->MakeCurrent());
  EXPECT_TRUE(glIsList(a->Font2D()->ListBase)) << "the rebuilt lists are not in the panel's own context";
  wglMakeCurrent(nullptr, nullptr);
}
