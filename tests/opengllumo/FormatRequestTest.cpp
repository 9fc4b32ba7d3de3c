// The format request: formats the driver offers are got and drawn into;
// what it lacks is refused with a text naming it; the chooser's own failures
// through the seam.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "WatchedPanel.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"
#include "vcl/Forms.h"

using platform::Replace;
using platform::sys;

namespace {

TOpenGLFormatRequest Format(bool SRGB, bool FloatColor = false, int ChannelBits = 0, int StencilBits = 0) {
  TOpenGLFormatRequest r;
  r.SRGB = SRGB;
  r.FloatColor = FloatColor;
  r.ChannelBits = ChannelBits;
  r.StencilBits = StencilBits;
  return r;
}

// Clears the panel's back buffer to a grey and reads one pixel's red back.
int ClearedGrey(WindowOnlyPanel* p, float Grey, bool EncodeSRGB) {
  EXPECT_TRUE(p->MakeCurrent());
  if (EncodeSRGB) glEnable(GL_FRAMEBUFFER_SRGB);
  glClearColor(Grey, Grey, Grey, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glReadBuffer(GL_BACK);
  unsigned char rgba[4] = {};
  glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glDisable(GL_FRAMEBUFFER_SRGB);
  return rgba[0];
}

int choices = 0;
BOOL CountedChoose(HDC dc, const int* keys, const FLOAT* floats, UINT max, int* formats, UINT* found) {
  ++choices;
  return platform::real.wglChoosePixelFormatARB(dc, keys, floats, max, formats, found);
}

// A program's form asking for an sRGB-capable format with a stencil, and
// following DPI changes.
class TViewerForm : public TForm {
  LUMO_DECLARE_CLASS(TViewerForm, TForm)
 public:
  explicit TViewerForm(TComponent* AOwner) : TForm(AOwner), View(new TOpenGLLumoPanel(this)) {
    View->SetBounds(0, 0, 64, 48);
    View->SetParent(this);
    View->SetOnInit(Bind<&TViewerForm::ViewInit>(this));
  }
  void AskForAnSRGBFormat();
  void ViewInit(TObject*) {
    glEnable(GL_FRAMEBUFFER_SRGB);  // written values are stored sRGB-encoded
  }
  void ViewDpiChanged(TObject*, int OldDpi, int NewDpi) { changes.push_back({OldDpi, NewDpi}); }

  TOpenGLLumoPanel* View;
  std::vector<std::pair<int, int>> changes;
};
LUMO_IMPLEMENT_COMPONENT(TViewerForm, TForm)

void TViewerForm::AskForAnSRGBFormat() {
  TOpenGLFormatRequest format;     // SRGB, FloatColor, ChannelBits, StencilBits
  format.SRGB = true;              // an sRGB-capable framebuffer
  format.StencilBits = 8;
  View->SetcDepthBits(24);         // depth, double buffering, stereo: the published properties
  View->SetFormatRequest(format);  // read when the window is made
  View->SetOnDpiChanged(Bind<&TViewerForm::ViewDpiChanged>(this));
  // void TViewerForm::ViewDpiChanged(TObject* Sender, int OldDpi, int NewDpi);
}

}  // namespace

TEST(FormatRequest, AsAProgramUsesIt) {
  TViewerForm form(nullptr);
  form.AskForAnSRGBFormat();
  form.Show();
  PumpMessages();
  const OpenGLLumoObtained& got = form.View->Obtained();
  EXPECT_TRUE(got.SRGBCapable);
  EXPECT_EQ(got.StencilBits, 8);
  EXPECT_EQ(form.View->LastError(), "");
  RECT suggested = {0, 0, 300, 200};
  SendMessageA(form.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  ASSERT_EQ(form.changes.size(), 1u);
  EXPECT_EQ(form.changes[0], std::make_pair(form.View->Dpi(), 144));
  form.DestroyHandle();
}

// The driver offers sRGB-capable formats, with and without 4 samples: the
// window gets one, the record says so, and a mid grey written with
// GL_FRAMEBUFFER_SRGB on is stored encoded (0.5 gives 188), where the
// ordinary format's panel stores it as written.
TEST(FormatRequest, SRGBCapableFormatsAreGotAndEncodeWhatIsWritten) {
  for (bool multiSample : {false, true}) {
    SCOPED_TRACE(multiSample ? "multisampled" : "single-sampled");
    WatchedPanel w;
    w.p->SetFormatRequest(Format(true));
    w.p->SetMultiSample(multiSample);
    ASSERT_TRUE(w.p->CreateRenderingContext()) << w.p->LastError();
    const OpenGLLumoObtained got = w.p->Obtained();
    EXPECT_TRUE(got.SRGBCapable);
    EXPECT_EQ(got.Samples, multiSample ? 4 : 0);
    EXPECT_EQ(w.p->MultiSample(), multiSample);
    EXPECT_EQ(got.RedBits, 8);
    EXPECT_EQ(got.GreenBits, 8);
    EXPECT_EQ(got.BlueBits, 8);
    EXPECT_FALSE(got.FloatColor);
    EXPECT_FALSE(got.Stereo);
    EXPECT_TRUE(got.DoubleBuffer);
    EXPECT_GE(got.DepthBits, 32);
    EXPECT_NEAR(ClearedGrey(w.p, 0.5f, true), 188, 1);
    EXPECT_NEAR(ClearedGrey(w.p, 0.5f, false), 128, 1);
    EXPECT_EQ(w.p->LastError(), "");
    EXPECT_TRUE(w.log.seen.empty());
    EXPECT_EQ(w.DestroyWindowAndAudit(), "");
    EXPECT_EQ(w.ledger.windows.obtained, 1);  // one probe window, gone again
  }
}

// Carried over from the published properties: single buffering and the
// depth; the stencil from the request.
TEST(FormatRequest, DepthStencilAndBufferingAreMet) {
  WatchedPanel w;
  w.p->SetFormatRequest(Format(false, false, 8, 8));
  w.p->SetcDepthBits(24);
  w.p->SetPFDFlags(TPFDFlagSet{f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL, f_PFD_SUPPORT_GDI});
  ASSERT_TRUE(w.p->CreateRenderingContext()) << w.p->LastError();
  const OpenGLLumoObtained got = w.p->Obtained();
  EXPECT_EQ(got.StencilBits, 8);
  EXPECT_GE(got.DepthBits, 24);
  EXPECT_FALSE(got.DoubleBuffer);
  EXPECT_EQ(got.RedBits, 8);
  EXPECT_EQ(w.DestroyWindowAndAudit(), "");
}

// What this driver lacks fails the creation, naming it, with nothing left
// held and the window alive; multisampling gives way (MultiSample reads
// false) but nothing asked of the format does.
TEST(FormatRequest, WhatTheDriverLacksIsRefusedByName) {
  struct Case {
    TOpenGLFormatRequest request;
    bool multiSample, stereo;
    unsigned char depth;
    const char* report;
  };
  const Case cases[] = {
      {Format(false, true), false, false, 32,
       "Format request floating-point colour: the driver offers no pixel format with floating-point colour"},
      {Format(true, true, 16), true, false, 32,
       "Format request sRGB-capable, floating-point colour, 16 bits per colour channel: the driver "
       "offers no pixel format with floating-point colour"},
      {Format(false, false, 10), false, false, 32,
       "Format request 10 bits per colour channel: the driver offers no pixel format with 10 bits per "
       "colour channel"},
      {Format(false, false, 16), false, false, 32,
       "Format request 16 bits per colour channel: the driver offers no pixel format with 16 bits per "
       "colour channel"},
      {Format(false, false, 0, 8), false, false, 32,
       "Format request 8 stencil bits: the driver offers no pixel format with 8 stencil bits"},
      {Format(true), false, true, 24, "Format request sRGB-capable: the driver offers no pixel format with stereo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    WatchedPanel w;
    w.p->SetFormatRequest(c.request);
    w.p->SetMultiSample(c.multiSample);
    w.p->SetcDepthBits(c.depth);
    if (c.stereo) w.p->SetPFDFlags(w.p->PFDFlags() << f_PFD_STEREO);
    EXPECT_FALSE(w.p->CreateRenderingContext());
    ASSERT_EQ(w.log.seen.size(), 1u);
    EXPECT_EQ(w.log.seen[0], c.report);
    EXPECT_EQ(w.p->FRC, nullptr);
    EXPECT_EQ(w.p->FDC, nullptr);
    HDC dc = GetDC(w.p->Handle());
    EXPECT_EQ(GetPixelFormat(dc), 0);  // the window keeps no format
    ReleaseDC(w.p->Handle(), dc);
    EXPECT_EQ(w.DestroyWindowAndAudit(), "");
  }
}

// A request that cannot be met by any driver is refused before anything is
// made or asked.
TEST(FormatRequest, NonsenseIsRefusedBeforeTheDriverIsAsked) {
  struct Case {
    TOpenGLFormatRequest request;
    bool colourIndex;
    const char* report;
  };
  const Case cases[] = {
      {Format(false, false, 12), false,
       "Format request 12 bits per colour channel: bits per colour channel take 8, 10, 16 or 32 (0: "
       "cColorBits in all)"},
      {Format(false, false, -8), false,
       "Format request -8 bits per colour channel: bits per colour channel take 8, 10, 16 or 32 (0: "
       "cColorBits in all)"},
      {Format(true, false, 0, -1), false,
       "Format request sRGB-capable, -1 stencil bits: stencil bits take 0 to 32"},
      {Format(true), true, "Format request sRGB-capable: needs PixelType f_PFD_TYPE_RGBA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    choices = 0;
    Replace choose(sys.wglChoosePixelFormatARB, &CountedChoose);
    WatchedPanel w;
    w.p->SetFormatRequest(c.request);
    if (c.colourIndex) w.p->SetPixelType(f_PFD_TYPE_COLORINDEX);
    EXPECT_FALSE(w.p->CreateRenderingContext());
    ASSERT_EQ(w.log.seen.size(), 1u);
    EXPECT_EQ(w.log.seen[0], c.report);
    EXPECT_EQ(choices, 0);
    EXPECT_EQ(w.ledger.windows.obtained, 0);
    EXPECT_EQ(w.DestroyWindowAndAudit(), "");
  }
}

// A panel that asks for nothing new never calls the chooser entry, with or
// without multisampling.
TEST(FormatRequest, NothingAskedLeavesTheChooserEntryAlone) {
  for (bool multiSample : {false, true}) {
    choices = 0;
    Replace choose(sys.wglChoosePixelFormatARB, &CountedChoose);
    WatchedPanel w;
    w.p->SetMultiSample(multiSample);
    EXPECT_FALSE(w.p->FormatRequest().Asked());
    ASSERT_TRUE(w.p->CreateRenderingContext());
    EXPECT_EQ(choices, 0);
    EXPECT_EQ(w.DestroyWindowAndAudit(), "");
  }
}

// Through the seam: a driver without the chooser, one whose chooser fails,
// and one that offers floating-point 16-bit formats. The first two are
// reported with the system's reason; the third is asked exactly that.
TEST(FormatRequest, TheChooserThroughTheSeam) {
  {
    Replace missing(sys.wglChoosePixelFormatARB,
                    [](HDC, const int*, const FLOAT*, UINT, int*, UINT*) -> BOOL {
                      SetLastError(ERROR_PROC_NOT_FOUND);
                      return FALSE;
                    });
    WatchedPanel w;
    w.p->SetFormatRequest(Format(true));
    EXPECT_FALSE(w.p->CreateRenderingContext());
    ASSERT_EQ(w.log.seen.size(), 1u);
    EXPECT_EQ(w.log.seen[0].rfind("wglChoosePixelFormatARB: Format request sRGB-capable: ", 0), 0u)
        << w.log.seen[0];
    EXPECT_GT(w.log.seen[0].size(), std::string("wglChoosePixelFormatARB: Format request sRGB-capable: ").size());
    EXPECT_EQ(w.DestroyWindowAndAudit(), "");
  }
  static std::vector<int> asked;
  asked.clear();
  Replace offers(sys.wglChoosePixelFormatARB,
                 [](HDC dc, const int* keys, const FLOAT*, UINT, int* formats, UINT* found) -> BOOL {
                   asked.clear();
                   for (const int* k = keys; *k; k += 2) asked.insert(asked.end(), {k[0], k[1]});
                   PIXELFORMATDESCRIPTOR d = {sizeof d, 1, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER};
                   *formats = ChoosePixelFormat(dc, &d);
                   *found = 1;
                   return TRUE;
                 });
  WatchedPanel w;
  w.p->SetFormatRequest(Format(false, true, 16));
  ASSERT_TRUE(w.p->CreateRenderingContext()) << w.p->LastError();
  auto value = [](int key) {
    for (size_t i = 0; i + 1 < asked.size(); i += 2)
      if (asked[i] == key) return asked[i + 1];
    return -1;
  };
  EXPECT_EQ(value(0x2013), 0x21A0);  // WGL_PIXEL_TYPE_ARB: WGL_TYPE_RGBA_FLOAT_ARB
  EXPECT_EQ(value(0x2015), 16);      // red, green and blue bits
  EXPECT_EQ(value(0x2017), 16);
  EXPECT_EQ(value(0x2019), 16);
  EXPECT_EQ(value(0x2011), 1);       // double buffering, from PFDFlags
  EXPECT_EQ(value(0x2012), 0);       // no stereo
  EXPECT_EQ(value(0x2022), 32);      // depth, from cDepthBits
  EXPECT_EQ(value(0x20A9), -1);      // sRGB not asked
  EXPECT_EQ(value(0x2042), -1);      // no samples
  EXPECT_EQ(w.DestroyWindowAndAudit(), "");
}
