// What the window and its context got from the driver: the pixel format set
// on the window and the context's version, profile, flags and names.
#include <cstdio>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

const int kSamplesKey = 0x2042;      // WGL_SAMPLES_ARB
const int kSRGBCapableKey = 0x20A9;  // WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB
const int kPixelTypeKey = 0x2013;    // WGL_PIXEL_TYPE_ARB
const int kTypeRGBAFloat = 0x21A0;   // WGL_TYPE_RGBA_FLOAT_ARB
const GLenum kContextFlags = 0x821E;       // GL_CONTEXT_FLAGS, from 3.0
const GLenum kContextProfileMask = 0x9126;  // GL_CONTEXT_PROFILE_MASK, from 3.2

// One attribute of a pixel format; 0 when the driver has no answer (the
// extension or the attribute is missing).
int FormatAttribute(HDC DC, int Format, int Key) {
  int value = 0;
  if (!sys.wglGetPixelFormatAttribivARB(DC, Format, 0, 1, &Key, &value)) return 0;
  return value;
}

AnsiString GLText(GLenum Name) {
  const GLubyte* text = sys.glGetString(Name);
  return text ? AnsiString(reinterpret_cast<const char*>(text)) : AnsiString();
}

GLint GLInteger(GLenum Name) {
  GLint value = 0;
  sys.glGetIntegerv(Name, &value);
  return value;
}

bool AtLeast(const OpenGLLumoObtained& Got, int Major, int Minor) {
  return Got.MajorVersion > Major || (Got.MajorVersion == Major && Got.MinorVersion >= Minor);
}

}  // namespace

const OpenGLLumoObtained& TOpenGLLumoPanel::Obtained() {
  static const OpenGLLumoObtained none;
  if (!FRC || ContextKept()) return none;  // no window: nothing to describe
  if (FObtainedRead) return FObtained;
  TCallersContext caller(*this, "wglMakeCurrent:");
  if (MakeCurrent()) ReadObtained();
  caller.Restore();
  return FObtained;
}

// The version comes from the version string, which every context has; the
// numeric version queries begin with 3.0.
void TOpenGLLumoPanel::ReadObtained() {
  OpenGLLumoObtained got;
  got.PixelFormat = sys.GetPixelFormat(FDC);
  PIXELFORMATDESCRIPTOR pfd = {};
  sys.DescribePixelFormat(FDC, got.PixelFormat, sizeof pfd, &pfd);
  got.ColorBits = pfd.cColorBits;
  got.AlphaBits = pfd.cAlphaBits;
  got.DepthBits = pfd.cDepthBits;
  got.StencilBits = pfd.cStencilBits;
  got.AccumBits = pfd.cAccumBits;
  got.DoubleBuffer = (pfd.dwFlags & PFD_DOUBLEBUFFER) != 0;
  got.Stereo = (pfd.dwFlags & PFD_STEREO) != 0;
  got.RedBits = pfd.cRedBits;
  got.GreenBits = pfd.cGreenBits;
  got.BlueBits = pfd.cBlueBits;
  got.FloatColor = FormatAttribute(FDC, got.PixelFormat, kPixelTypeKey) == kTypeRGBAFloat;
  got.Samples = FormatAttribute(FDC, got.PixelFormat, kSamplesKey);
  got.SRGBCapable = FormatAttribute(FDC, got.PixelFormat, kSRGBCapableKey) != 0;
  got.Version = GLText(GL_VERSION);
  got.Renderer = GLText(GL_RENDERER);
  got.Vendor = GLText(GL_VENDOR);
  if (std::sscanf(got.Version.c_str(), "%d.%d", &got.MajorVersion, &got.MinorVersion) != 2)
    got.MajorVersion = got.MinorVersion = 0;
  if (AtLeast(got, 3, 0)) got.ContextFlags = GLInteger(kContextFlags);
  if (AtLeast(got, 3, 2)) got.ProfileMask = GLInteger(kContextProfileMask);
  FObtained = got;
  FObtainedRead = true;
}
