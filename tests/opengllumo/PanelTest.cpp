/*
 * Tests the panel object on its own, mostly without form files. They cover a new panel's defaults,
 * the rule that keeps exactly one of the GDI and double-buffer flags, the codes that setters
 * derive, and the setters that store values unchecked. They also cover font assignment, style
 * setters before a window exists, creation by class name, and destruction of a live panel, where a
 * HandleLedger counts what is obtained and released. PanelProbe gives the tests access to the
 * panel's internal fields.
 */
#include <gtest/gtest.h>

#include <memory>

#include "PanelProbe.h"
#include "support/HandleLedger.h"
#include "vcl/FormStreaming.h"
#include "vcl/Forms.h"

TEST(Panel, NewPanelHasEveryDefault) {
  PanelProbe p(nullptr);
  EXPECT_TRUE((p.PFDFlags() ==
               TPFDFlagSet{f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL, f_PFD_DOUBLEBUFFER}));
  EXPECT_EQ(p.PixelType(), f_PFD_TYPE_RGBA);
  EXPECT_EQ(p.FPFDPixelType, 0);
  EXPECT_EQ(p.cColorBits(), 32);
  EXPECT_EQ(p.cDepthBits(), 32);
  EXPECT_EQ(p.cAccBits(), 8);
  EXPECT_EQ(p.GLSwapBuffers(), Auto);
  EXPECT_EQ(p.PrintScale(), pglProportional);
  EXPECT_EQ(p.PixelsPerInch(), 96);
  for (TFont* f : {p.Font3D_Type(), p.Font2D_Type()}) {
    EXPECT_EQ(f->Name(), "Arial");
    EXPECT_TRUE(f->Style() == TFontStyles{fsBold});
    EXPECT_EQ(f->Height(), -9);
    EXPECT_EQ(f->Charset(), 0);
    EXPECT_EQ(f->Color(), clWindowText);  // the font class's default
  }
  EXPECT_NE(p.Font3D_Type(), p.Font2D_Type());
  EXPECT_EQ(p.Font3D_FirstGylph(), 32);
  EXPECT_EQ(p.Font3D_NumGylph(), 96);
  EXPECT_EQ(p.Font2D_FirstGylph(), 32);
  EXPECT_EQ(p.Font2D_NumGylph(), 96);
  EXPECT_EQ(p.Font3D_MaxDeviation(), 1.0f);
  EXPECT_EQ(p.Font3D_Extrustion(), 0.1f);
  EXPECT_EQ(p.Font3D_Format(), f_WGL_FONT_POLYGONS);
  EXPECT_EQ(p.FWglFontFormat, 1);
  for (bool b : {p.MultiSample(), p.Font3D_Enabled(), p.Font2D_Enabled(), p.Fps_Enabled(),
                 p.Border(), p.ToolWindow(), p.AllowResize(), p.AllowMoving(), p.FWindowCreated,
                 p.FMultiSampleActive, p.FDoubleBuffered})
    EXPECT_FALSE(b);
  EXPECT_EQ(p.LastError(), "");
  EXPECT_EQ(p.Fps(), 0);
  EXPECT_EQ(p.Font3D(), nullptr);
  EXPECT_EQ(p.Font2D(), nullptr);
  EXPECT_EQ(p.FDC, nullptr);
  EXPECT_EQ(p.FRC, nullptr);
  EXPECT_EQ(p.FPalette, nullptr);
  // The constructor sets this value.
  EXPECT_EQ(p.FFrequency, 10000000);
  // The error buffer starts fully zeroed.
  for (char c : p.FErrorBuffer) EXPECT_EQ(c, 0);
  // The base class's own properties are left alone.
  EXPECT_EQ(p.Width(), 185);
  EXPECT_EQ(p.Height(), 41);
  EXPECT_EQ(p.Color(), clBtnFace);
}

// After any set, exactly one of GDI and the double buffer is present. Take the second case: GDI is
// current and both are written, so the double buffer, the one not yet set, wins and GDI is
// dropped.
TEST(Panel, FlagSetKeepsExactlyOneOfGdiAndDoubleBuffer) {
  const TPFDFlags gdi = f_PFD_SUPPORT_GDI, dbl = f_PFD_DOUBLEBUFFER;
  struct Case {
    bool gdiCurrent;  // f_PFD_SUPPORT_GDI in the current flags
    TPFDFlagSet written;
    TPFDFlagSet expected;
  };
  const Case cases[] = {
      // both written: the one not yet set wins
      {false, {gdi, dbl, f_PFD_STEREO}, {gdi, f_PFD_STEREO}},
      {true, {gdi, dbl, f_PFD_STEREO}, {dbl, f_PFD_STEREO}},
      // neither written: taking one away brings in the other
      {false, {f_PFD_DRAW_TO_BITMAP}, {f_PFD_DRAW_TO_BITMAP, gdi}},
      {true, {f_PFD_DRAW_TO_BITMAP}, {f_PFD_DRAW_TO_BITMAP, dbl}},
      {false, {}, {gdi}},
      {true, {}, {dbl}},
      // exactly one written: unchanged
      {false, {gdi, f_PFD_NEED_PALETTE}, {gdi, f_PFD_NEED_PALETTE}},
      {true, {dbl, f_PFD_SWAP_LAYER_BUFFERS}, {dbl, f_PFD_SWAP_LAYER_BUFFERS}},
      {true, {gdi}, {gdi}},
      {false, {dbl}, {dbl}},
  };
  for (const Case& c : cases) {
    PanelProbe p(nullptr);
    // Writing {gdi} alone leaves exactly {gdi}, since only one of the two is written; the
    // assertion checks this starting state.
    if (c.gdiCurrent) p.SetPFDFlags({gdi});
    ASSERT_EQ(p.PFDFlags().Contains(gdi), c.gdiCurrent);
    p.SetPFDFlags(c.written);
    EXPECT_EQ(p.PFDFlags().Bits(), c.expected.Bits())
        << "current gdi " << c.gdiCurrent << ", written " << c.written.Bits();
  }
}

// Adding GDI to the defaults writes both while GDI is not current, so GDI wins and the double
// buffer goes. Removing GDI then writes neither, so the double buffer comes back.
TEST(Panel, GdiOnAndOffFromTheDefaults) {
  PanelProbe p(nullptr);
  TPFDFlagSet flags = p.PFDFlags();
  p.SetPFDFlags(flags << f_PFD_SUPPORT_GDI);
  EXPECT_EQ(p.PFDFlags().Bits(), (TPFDFlagSet{f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL,
                                              f_PFD_SUPPORT_GDI}).Bits());
  flags = p.PFDFlags();
  p.SetPFDFlags(flags >> f_PFD_SUPPORT_GDI);
  EXPECT_EQ(p.PFDFlags().Bits(), (TPFDFlagSet{f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL,
                                              f_PFD_DOUBLEBUFFER}).Bits());
}

TEST(Panel, SettersDeriveTheirCodes) {
  PanelProbe p(nullptr);
  // The request's pixel type: 1 is colour index, 0 RGBA.
  p.SetPixelType(f_PFD_TYPE_COLORINDEX);
  EXPECT_EQ(p.PixelFormatRequest().iPixelType, 1);
  // Ordinal 7 lies outside the enum and still gives 1, since only RGBA gives 0.
  p.SetPixelType(static_cast<TPFDPixelTypes>(7));  // any other ordinal is colour index
  EXPECT_EQ(p.PixelFormatRequest().iPixelType, 1);
  p.SetPixelType(f_PFD_TYPE_RGBA);
  EXPECT_EQ(p.PixelFormatRequest().iPixelType, 0);
  p.SetFont3D_Format(f_WGL_FONT_LINES);
  EXPECT_EQ(p.FWglFontFormat, 0);
  EXPECT_EQ(p.Font3D_Format(), f_WGL_FONT_LINES);
  p.SetFont3D_Format(f_WGL_FONT_POLYGONS);
  EXPECT_EQ(p.FWglFontFormat, 1);
}

// What a storing setter is given reaches its use unchanged: the request and
// the form file.
TEST(Panel, StoringSettersTakeAnyValueUnchecked) {
  // Values such as 0 colour bits or -3 pixels per inch are stored as given and reach the request
  // and the file.
  PanelProbe p(nullptr);
  p.SetName("P");
  p.SetcColorBits(0);
  p.SetcDepthBits(255);
  p.SetcAccBits(7);
  p.SetPixelsPerInch(-3);
  p.SetPrintScale(pglNone);
  p.SetFont3D_NumGylph(-5);
  PIXELFORMATDESCRIPTOR r = p.PixelFormatRequest();
  EXPECT_EQ(r.cColorBits, 0);
  EXPECT_EQ(r.cDepthBits, 255);
  EXPECT_EQ(r.cAccumBits, 7);
  const std::string file = WriteComponentText(&p);
  // Char properties are written as #n, and the other kinds as plain numbers or names.
  for (const char* line : {"  cColorBits = #0\r\n", "  cDepthBits = #255\r\n", "  cAccBits = #7\r\n",
                           "  PixelsPerInch = -3\r\n", "  PrintScale = pglNone\r\n",
                           "  Font3D_NumGylph = -5\r\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line << " not in\n" << file;
}

// SetFont3D_Type copies into the panel's own font, so later changes to the passed font, or its
// deletion, do not reach the panel. A null font raises EConvertError.
TEST(Panel, FontAssignKeepsThePanelsObject) {
  PanelProbe p(nullptr);
  TFont* own = p.Font3D_Type();
  auto* theirs = new TFont;
  theirs->SetName("Courier New");
  theirs->SetHeight(-20);
  p.SetFont3D_Type(theirs);
  EXPECT_EQ(p.Font3D_Type(), own);
  EXPECT_EQ(own->Name(), "Courier New");
  theirs->SetName("Times New Roman");
  delete theirs;
  EXPECT_EQ(own->Name(), "Courier New");
  EXPECT_EQ(own->Height(), -20);
  EXPECT_EQ(p.Font2D_Type()->Name(), "Arial");
  EXPECT_THROW(p.SetFont2D_Type(nullptr), EConvertError);
}

TEST(Panel, StyleSettersOnlyStoreBeforeTheWindowExists) {
  // With no parent, no window can exist, so these setters must only store their values.
  PanelProbe p(nullptr);  // no parent: touching the window would raise
  p.SetToolWindow(true);
  p.SetBorder(true);
  p.SetAllowResize(true);
  EXPECT_TRUE(p.ToolWindow() && p.Border() && p.AllowResize());
  EXPECT_FALSE(p.HandleAllocated());
}

TEST(Panel, IsCreatedByClassNameThroughTheRegistry) {
  RegisterClass(TOpenGLLumoPanel::StaticClass());
  TComponent owner(nullptr);
  // The class is found by name in the registry, and CreateComponent runs the panel's constructor,
  // as the default cColorBits of 32 shows.
  TComponent* made = CreateComponent(FindClass("TOpenGLLumoPanel"), &owner);
  auto* panel = dynamic_cast<TOpenGLLumoPanel*>(made);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->cColorBits(), 32);
}

// The window goes first, while the whole panel can still tear its context
// down: nothing is left held and no context stays current.
TEST(Panel, DestroyingAPanelWhoseWindowExistsReleasesEverythingOnce) {
  // Declared first, so the ledger is destroyed last and counts every obtain and release in this
  // test.
  HandleLedger ledger;
  TForm form(nullptr);
  auto* p = new PanelProbe(&form);
  p->SetFont3D_Enabled(true);
  p->SetFont2D_Enabled(true);
  p->SetParent(&form);
  form.Show();
  HWND w = p->Handle();
  ASSERT_NE(p->FRC, nullptr) << p->LastError();
  // With both fonts enabled, the ledger has counted two list obtains.
  ASSERT_EQ(ledger.lists.obtained, 2);
  // Deleting the panel destroys its window first, which releases the context and the DC exactly
  // once each and leaves no context current.
  delete p;
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(form.ControlCount(), 0);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(ledger.Unbalanced(), "");
  EXPECT_EQ(ledger.contexts.released, 1);
  EXPECT_EQ(ledger.dcs.released, 1);
}
