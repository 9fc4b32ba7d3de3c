// The record of what the window and context got, checked against what the
// driver says through other paths; versions and missing extensions through
// the seam.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "PanelsForm.h"
#include <GL/glext.h>
#include "platform/PlatformOps.h"

namespace {

using platform::Replace;
using platform::sys;

GLint Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

std::string Text(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }

// The first format the driver marks sRGB-capable, asked with the panel's
// context current.
int FirstSRGBFormat(HDC dc) {
  typedef BOOL(WINAPI * Attribiv)(HDC, int, int, UINT, const int*, int*);
  auto attribiv = reinterpret_cast<Attribiv>(
      reinterpret_cast<void*>(wglGetProcAddress("wglGetPixelFormatAttribivARB")));
  const int key = 0x20A9;  // WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB
  for (int f = 1, n = DescribePixelFormat(dc, 1, 0, nullptr); f <= n; ++f) {
    int value = 0;
    if (attribiv(dc, f, 0, 1, &key, &value) && value) return f;
  }
  return 0;
}

int steeredFormat = 0;
int ChooseSteered(HDC, const PIXELFORMATDESCRIPTOR*) { return steeredFormat; }

// Each field against the system's own answer by another path: the format
// from GDI, samples from OpenGL's view of the framebuffer, the version from
// the numeric queries.
void ExpectRecordOf(PanelProbe* p, bool sRGB) {
  const OpenGLLumoObtained got = p->Obtained();
  ASSERT_TRUE(p->MakeCurrent());
  const int format = GetPixelFormat(p->FDC);
  PIXELFORMATDESCRIPTOR pfd = {};
  DescribePixelFormat(p->FDC, format, sizeof pfd, &pfd);
  EXPECT_EQ(got.PixelFormat, format);
  EXPECT_EQ(got.ColorBits, pfd.cColorBits);
  EXPECT_EQ(got.AlphaBits, pfd.cAlphaBits);
  EXPECT_EQ(got.DepthBits, pfd.cDepthBits);
  EXPECT_EQ(got.StencilBits, pfd.cStencilBits);
  EXPECT_EQ(got.AccumBits, pfd.cAccumBits);
  EXPECT_EQ(got.DoubleBuffer, (pfd.dwFlags & PFD_DOUBLEBUFFER) != 0);
  EXPECT_EQ(got.Samples, Integer(GL_SAMPLE_BUFFERS) ? Integer(GL_SAMPLES) : 0);
  EXPECT_EQ(got.SRGBCapable, sRGB);
  EXPECT_EQ(got.Version, Text(GL_VERSION));
  EXPECT_EQ(got.MajorVersion, Integer(GL_MAJOR_VERSION));
  EXPECT_EQ(got.MinorVersion, Integer(GL_MINOR_VERSION));
  EXPECT_EQ(got.ProfileMask, Integer(GL_CONTEXT_PROFILE_MASK));
  EXPECT_NE(got.ProfileMask, 0);
  EXPECT_EQ(got.ContextFlags, Integer(GL_CONTEXT_FLAGS));
  EXPECT_EQ(got.Renderer, Text(GL_RENDERER));
  EXPECT_EQ(got.Vendor, Text(GL_VENDOR));
  EXPECT_FALSE(got.Renderer.empty());
  EXPECT_FALSE(got.Vendor.empty());
}

struct Obtained : RecordedPanelTest {};

TEST_F(Obtained, RecordsWhatAnOrdinaryAMultisampleAndAnSRGBFormatGot) {
  PanelProbe* multi = f.AddPanel(70);
  multi->SetMultiSample(true);
  f.Show();
  ASSERT_TRUE(panel->MakeCurrent());
  steeredFormat = FirstSRGBFormat(panel->FDC);
  ASSERT_GT(steeredFormat, 0);
  PanelProbe* sRGB = f.AddPanel(140);
  {
    Replace steer(sys.ChoosePixelFormat, &ChooseSteered);
    sRGB->SetParent(f.form.get());
    PumpMessages();
  }
  SCOPED_TRACE(panel->LastError());
  ExpectRecordOf(panel, false);
  ExpectRecordOf(multi, false);
  ExpectRecordOf(sRGB, true);
  EXPECT_EQ(multi->Obtained().Samples, 4);
  EXPECT_EQ(sRGB->Obtained().PixelFormat, steeredFormat);
}

// The record belongs to one window's life: empty before and after it, read
// again for the next.
TEST_F(Obtained, IsEmptyWithoutAContextAndReadAgainForEachNewWindow) {
  EXPECT_EQ(panel->Obtained().PixelFormat, 0);
  EXPECT_EQ(panel->Obtained().Version, "");
  f.Show();
  const OpenGLLumoObtained first = panel->Obtained();
  EXPECT_EQ(first.Samples, 0);
  panel->SetMultiSample(true);
  panel->RecreateWnd();
  PumpMessages();
  EXPECT_EQ(panel->Obtained().Samples, 4);
  EXPECT_NE(panel->Obtained().PixelFormat, first.PixelFormat);
  panel->DestroyHandle();
  EXPECT_EQ(panel->Obtained().PixelFormat, 0);
  EXPECT_EQ(panel->Obtained().Renderer, "");
  EXPECT_EQ(panel->LastError(), "");
}

int stringReads = 0;
std::set<HGLRC> readIn;
const GLubyte* CountString(GLenum name) {
  ++stringReads;
  readIn.insert(wglGetCurrentContext());
  return platform::real.glGetString(name);
}

// Read in the panel's own context, and the caller's is current again after.
TEST_F(Obtained, IsReadOnceOnTheFirstAskWithThePanelsContext) {
  PanelProbe* second = f.AddPanel(70);
  f.Show();
  Replace spy(sys.glGetString, &CountString);
  stringReads = 0;
  readIn.clear();
  ASSERT_TRUE(second->MakeCurrent());
  EXPECT_EQ(panel->Obtained().PixelFormat, GetPixelFormat(panel->FDC));
  EXPECT_EQ(readIn, std::set<HGLRC>{panel->FRC});
  EXPECT_EQ(wglGetCurrentContext(), second->FRC);
  const int reads = stringReads;
  EXPECT_GT(reads, 0);
  panel->Obtained();
  EXPECT_EQ(stringReads, reads);
}

HGLRC refused = nullptr;
BOOL RefuseOne(HDC dc, HGLRC rc) {
  if (rc && rc == refused) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return platform::real.wglMakeCurrent(dc, rc);
}

// After a new window, the record is the new window's or empty, never the one
// before: also when the new context cannot be made current to read it.
TEST_F(Obtained, NeverDescribesThePreviousWindow) {
  f.Show();
  ASSERT_GT(panel->Obtained().PixelFormat, 0);
  panel->SetMultiSample(true);
  panel->RecreateWnd();
  PumpMessages();
  ASSERT_NE(panel->FRC, nullptr);
  wglMakeCurrent(nullptr, nullptr);
  refused = panel->FRC;
  Replace refuse(sys.wglMakeCurrent, &RefuseOne);
  errors.seen.clear();
  const OpenGLLumoObtained& got = panel->Obtained();
  EXPECT_EQ(got.PixelFormat, 0);
  EXPECT_EQ(got.Version, "");
  EXPECT_EQ(got.Renderer, "");
  EXPECT_EQ(errors.seen, std::vector<AnsiString>{"wglMakeCurrent:Invalid handle.\r\n"});
}

const char* fakeVersion = nullptr;
const GLubyte* FakeVersion(GLenum name) {
  if (name == GL_VERSION) return reinterpret_cast<const GLubyte*>(fakeVersion);
  return platform::real.glGetString(name);
}
std::set<GLenum> integersAsked;
void SpyInteger(GLenum name, GLint* value) {
  integersAsked.insert(name);
  platform::real.glGetIntegerv(name, value);
}

// Profiles begin with 3.2 and context flags with 3.0; an older context is
// never asked for either (a debug context would report the query as an error).
TEST_F(Obtained, TheVersionDecidesWhichContextQueriesAreMade) {
  const struct {
    const char* version;
    int major, minor;
    bool flags, profile;
  } cases[] = {
      {"2.1 Mesa 22.3.6", 2, 1, false, false},
      {"3.0 Mesa", 3, 0, true, false},
      {"3.1", 3, 1, true, false},
      {"3.2 (Core Profile)", 3, 2, true, true},
      {"10.0", 10, 0, true, true},
      {"OpenGL ES 3.2", 0, 0, false, false},
      {nullptr, 0, 0, false, false},
  };
  f.Show();
  Replace version(sys.glGetString, &FakeVersion);
  Replace integer(sys.glGetIntegerv, &SpyInteger);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version ? c.version : "no version string");
    fakeVersion = c.version;
    integersAsked.clear();
    panel->RecreateWnd();
    PumpMessages();
    const OpenGLLumoObtained& got = panel->Obtained();
    EXPECT_EQ(got.Version, c.version ? c.version : "");
    EXPECT_EQ(got.MajorVersion, c.major);
    EXPECT_EQ(got.MinorVersion, c.minor);
    EXPECT_EQ(integersAsked.count(GL_CONTEXT_FLAGS), c.flags ? 1u : 0u);
    EXPECT_EQ(integersAsked.count(GL_CONTEXT_PROFILE_MASK), c.profile ? 1u : 0u);
    if (!c.profile) {
      EXPECT_EQ(got.ProfileMask, 0);
    }
  }
}

BOOL NoAttributes(HDC, int, int, UINT, const int*, int*) {
  SetLastError(ERROR_PROC_NOT_FOUND);
  return FALSE;
}

// Without the pixel-format extension the record says no samples and no sRGB;
// the rest is still read and nothing is reported.
TEST_F(Obtained, WithoutThePixelFormatExtensionSamplesAndSRGBAreZero) {
  panel->SetMultiSample(true);
  f.Show();
  Replace missing(sys.wglGetPixelFormatAttribivARB, &NoAttributes);
  const OpenGLLumoObtained& got = panel->Obtained();
  EXPECT_EQ(got.Samples, 0);
  EXPECT_FALSE(got.SRGBCapable);
  EXPECT_GT(got.PixelFormat, 0);
  EXPECT_FALSE(got.Version.empty());
  EXPECT_TRUE(errors.seen.empty());
}

}  // namespace
