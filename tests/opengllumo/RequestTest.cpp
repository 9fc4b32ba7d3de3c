/*
 * Checks the pixel-format descriptor a panel builds from its settings, without any window. The
 * defaults are compared byte for byte with a hand-written descriptor; each flag member is then
 * shown to add only its own bit; GDI support decides the buffering bit; pixel type and depths pass
 * through as set.
 */
#include <gtest/gtest.h>

#include "PanelProbe.h"

TEST(Request, FromTheDefaults) {
  PanelProbe p(nullptr);
  PIXELFORMATDESCRIPTOR expected = {};
  expected.nSize = 40;
  expected.nVersion = 1;
  // 0x25 is 0x1 from the double-buffer default plus 0x4 and 0x20 from the table below.
  expected.dwFlags = 0x25;
  expected.iPixelType = 0;
  expected.cColorBits = 32;
  expected.cAlphaBits = 1;
  expected.cAccumBits = 8;
  expected.cDepthBits = 32;
  PIXELFORMATDESCRIPTOR request = p.PixelFormatRequest();
  static_assert(sizeof request == 40);
  // A whole-struct compare also fails on any field left non-zero that the expected value does not
  // set.
  EXPECT_EQ(std::memcmp(&request, &expected, sizeof request), 0);
}

TEST(Request, EachMemberSetsItsOwnBitOnly) {
  struct Case {
    TPFDFlags member;
    DWORD bit;
  };
  // The descriptor's bit values, written out rather than taken from the
  // headers the code uses.
  const Case cases[] = {
      {f_PFD_DRAW_TO_WINDOW, 0x4},        {f_PFD_DRAW_TO_BITMAP, 0x8},
      {f_PFD_SUPPORT_OPENGL, 0x20},       {f_PFD_GENERIC_ACCELERATED, 0x1000},
      {f_PFD_GENERIC_FORMAT, 0x40},       {f_PFD_NEED_PALETTE, 0x80},
      {f_PFD_NEED_SYSTEM_PALETTE, 0x100}, {f_PFD_STEREO, 0x2},
      {f_PFD_SWAP_LAYER_BUFFERS, 0x800},
  };
  for (const Case& c : cases) {
    // Both bases are tried because GDI and double buffering each put a different bit underneath.
    for (TPFDFlags base : {f_PFD_DOUBLEBUFFER, f_PFD_SUPPORT_GDI}) {
      PanelProbe p(nullptr);
      p.SetPFDFlags({base});
      DWORD without = p.PixelFormatRequest().dwFlags;
      p.SetPFDFlags({base, c.member});
      EXPECT_EQ(p.PixelFormatRequest().dwFlags, without | c.bit) << "member " << c.member;
    }
  }
}

TEST(Request, GdiDecidesDoubleBufferingAndDoubleBufferMemberHasNoBitOfItsOwn) {
  PanelProbe p(nullptr);
  p.SetPFDFlags({f_PFD_SUPPORT_GDI});
  EXPECT_EQ(p.PixelFormatRequest().dwFlags, 0x10u);
  p.SetPFDFlags({f_PFD_DOUBLEBUFFER});
  EXPECT_EQ(p.PixelFormatRequest().dwFlags, 0x1u);
  // 0x36 is 0x10 (GDI), 0x4, 0x20 and 0x2 (stereo), with no 0x1 since GDI is set.
  p.SetPFDFlags({f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL, f_PFD_SUPPORT_GDI, f_PFD_STEREO});
  EXPECT_EQ(p.PixelFormatRequest().dwFlags, 0x36u);
}

TEST(Request, PixelTypeAndDepthsAreCopiedUnchanged) {
  PanelProbe p(nullptr);
  p.SetPixelType(f_PFD_TYPE_COLORINDEX);
  p.SetcColorBits(0);
  p.SetcDepthBits(16);
  p.SetcAccBits(64);
  PIXELFORMATDESCRIPTOR r = p.PixelFormatRequest();
  EXPECT_EQ(r.iPixelType, 1);
  EXPECT_EQ(r.cColorBits, 0);
  EXPECT_EQ(r.cDepthBits, 16);
  EXPECT_EQ(r.cAccumBits, 64);
  EXPECT_EQ(r.cAlphaBits, 1);
}
