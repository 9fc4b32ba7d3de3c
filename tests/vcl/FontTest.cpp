/*
 * Tests TFont. The font handle is built on first request and reused until an attribute changes.
 * Size and Height convert at 96 pixels per inch, Assign copies each attribute, and an empty name
 * is ignored.
 */
#include <gtest/gtest.h>

#include "vcl/Graphics.h"

TEST(Font, HandleMadeOnDemandAndAgainAfterAChange) {
  TFont font;
  font.SetName("Arial");
  font.SetHeight(-20);
  HFONT first = font.Handle();
  ASSERT_NE(first, nullptr);
  // Asking again with nothing changed returns the same handle.
  EXPECT_EQ(font.Handle(), first);
  LOGFONTA lf;
  ASSERT_EQ(GetObjectA(first, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -20);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);

  TFontStyles bold;
  // A style change yields a handle whose LOGFONT shows bold weight and italic, with the face name
  // kept.
  font.SetStyle(bold << fsBold << fsItalic);
  ASSERT_EQ(GetObjectA(font.Handle(), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_TRUE(lf.lfItalic);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
}

// Height -16 means 16 pixels, and 16*72/96 = 12 points; Size 9 gives 9*96/72 = 12 pixels, stored
// as a negative height.
TEST(Font, SizeFollowsHeightAtNinetySixPixelsPerInch) {
  TFont font;
  font.SetHeight(-16);
  EXPECT_EQ(font.Size(), 12);
  font.SetSize(9);
  EXPECT_EQ(font.Height(), -12);
}

TEST(Font, AssignCopiesEveryAttribute) {
  TFont a, b;
  a.SetName("Courier New");
  a.SetStyle(TFontStyles{fsUnderline, fsStrikeOut});
  a.SetHeight(-30);
  a.SetCharset(ANSI_CHARSET);
  a.SetColor(clRed);
  a.SetPitch(fpFixed);
  b.Assign(&a);
  EXPECT_EQ(b.Name(), "Courier New");
  EXPECT_TRUE(b.Style() == a.Style());
  EXPECT_EQ(b.Height(), -30);
  EXPECT_EQ(b.Charset(), ANSI_CHARSET);
  EXPECT_EQ(b.Color(), clRed);
  EXPECT_EQ(b.Pitch(), fpFixed);
}

TEST(Font, EmptyNameKeepsTheFaceAndTheHandle) {
  TFont font;
  font.SetName("Courier New");
  HFONT before = font.Handle();
  font.SetName("");
  EXPECT_EQ(font.Name(), "Courier New");
  EXPECT_EQ(font.Handle(), before);
}
