// Bitmaps and metafiles: a metafile drawn in its units and played back into
// a bitmap lands where its inches say, at any resolution.
#include <gtest/gtest.h>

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

TEST(Pictures, ABitmapThatCannotBeMadeSaysItsSize) {
  TBitmap page;
  try {
    page.SetSize(0, 10);
    ADD_FAILURE() << "no error";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "TBitmap: cannot make a bitmap of 0x10");
  }
  EXPECT_EQ(page.Width(), 0);
  EXPECT_EQ(page.Canvas()->Handle(), nullptr);
  // A size again after the failure, and a new size replacing an old one.
  page.SetSize(4, 3);
  page.SetSize(5, 2);
  EXPECT_EQ(page.Canvas()->Pixels(4, 1), RGB(255, 255, 255));
  EXPECT_EQ(page.Canvas()->Pixels(4, 2), CLR_INVALID);
}

}  // namespace
