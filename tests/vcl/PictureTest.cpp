// Bitmaps and metafiles: a metafile drawn in its units and played back into
// a bitmap lands where its inches say, at any resolution.
#include <gtest/gtest.h>

#include <tuple>

#include "vcl/Graphics.h"

namespace {

// A metafile of 2 by 1 inches at Inch units to the inch, its right half red,
// played back over a page of 2 by 1 inches at Dpi dots to the inch.
void CheckRedRightHalf(int Inch, int Dpi) {
  SCOPED_TRACE(std::to_string(Inch) + " units to the inch, page at " + std::to_string(Dpi) + " dpi");
  TMetafile metafile;
  metafile.SetMMWidth(2 * 2540);
  metafile.SetMMHeight(2540);
  metafile.SetInch(Inch);
  EXPECT_EQ(metafile.Handle(), nullptr);
  {
    TMetafileCanvas canvas(metafile, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT right = {Inch, 0, 2 * Inch, Inch};
    FillRect(canvas.Handle(), &right, red);
    DeleteObject(red);
  }
  ASSERT_NE(metafile.Handle(), nullptr);
  TBitmap page;
  page.SetSize(2 * Dpi, Dpi);
  EXPECT_EQ(page.Canvas()->Pixels(0, 0), RGB(255, 255, 255));
  page.Canvas()->StretchDraw({0, 0, page.Width(), page.Height()}, metafile);
  const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0);
  EXPECT_EQ(page.Canvas()->Pixels(Dpi - 3, Dpi / 2), white);
  EXPECT_EQ(page.Canvas()->Pixels(Dpi + 3, Dpi / 2), red);
  EXPECT_EQ(page.Canvas()->Pixels(2 * Dpi - 1, Dpi - 1), red);
  EXPECT_EQ(page.Canvas()->Pixels(2 * Dpi, 0), CLR_INVALID);
  EXPECT_EQ(page.Canvas()->Pixels(-1, 0), CLR_INVALID);
}

TEST(Pictures, AMetafileAtAResolutionPlaysBackIntoABitmapWhereItsInchesSay) {
  CheckRedRightHalf(600, 300);
  CheckRedRightHalf(300, 96);
  CheckRedRightHalf(96, 600);
}

// A negative side is refused by name and the picture stays; a side of 0 is
// an empty bitmap, as in the framework this imitates, and sizes again.
TEST(Pictures, ABitmapKeepsItsPictureThroughABadSizeAndMayBeEmpty) {
  TBitmap page;
  page.SetSize(8, 6);
  SetPixel(page.Canvas()->Handle(), 2, 3, RGB(10, 20, 30));
  for (const auto& [w, h, text] : {std::tuple{-1, 5, "TBitmap: -1x5 is not a size"},
                                   std::tuple{5, -3, "TBitmap: 5x-3 is not a size"}}) {
    try {
      page.SetSize(w, h);
      ADD_FAILURE() << "no error for " << text;
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), text);
    }
    EXPECT_EQ(page.Width(), 8);
    EXPECT_EQ(page.Height(), 6);
    EXPECT_EQ(page.Canvas()->Pixels(2, 3), RGB(10, 20, 30));
  }
  for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 10}}) {
    page.SetSize(w, h);
    EXPECT_EQ(page.Width(), w);
    EXPECT_EQ(page.Height(), h);
    EXPECT_EQ(page.Canvas()->Handle(), nullptr);
  }
  page.SetSize(5, 2);
  EXPECT_EQ(page.Canvas()->Pixels(4, 1), RGB(255, 255, 255));
  EXPECT_EQ(page.Canvas()->Pixels(4, 2), CLR_INVALID);
}

}  // namespace
