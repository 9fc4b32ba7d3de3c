// The format request: sRGB-capable, floating-point and deep colour formats,
// chosen with wglChoosePixelFormatARB on the probe window, never less than asked.
#include <string>
#include <vector>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

// WGL_ARB_pixel_format, WGL_ARB_pixel_format_float, WGL_ARB_multisample and
// WGL_ARB_framebuffer_sRGB keys and values.
const int kDrawToWindow = 0x2001, kSupportOpenGL = 0x2010, kAcceleration = 0x2003,
          kFullAcceleration = 0x2027, kDoubleBuffer = 0x2011, kStereo = 0x2012,
          kPixelType = 0x2013, kTypeRGBA = 0x202B, kTypeRGBAFloat = 0x21A0, kColorBits = 0x2014,
          kRedBits = 0x2015, kGreenBits = 0x2017, kBlueBits = 0x2019, kAlphaBits = 0x201B,
          kDepthBits = 0x2022, kStencilBits = 0x2023, kSampleBuffers = 0x2041,
          kSamples = 0x2042, kSRGBCapable = 0x20A9;

// One thing asked of the driver: its name in a refusal and its key-value pairs.
struct Ask {
  std::string Name;
  std::vector<int> Pairs;
};

std::string Count(int n, const char* what) { return std::to_string(n) + " " + what; }

// In the order a refusal is looked for: the first ask that leaves no format
// beside those before it is the one named. Accumulation is not carried over:
// drivers grant none, and the descriptor's request never insisted on it.
std::vector<Ask> Asks(const TOpenGLFormatRequest& r, const PIXELFORMATDESCRIPTOR& d) {
  const int n = r.ChannelBits;
  const int doubleBuffer = (d.dwFlags & PFD_DOUBLEBUFFER) != 0, stereo = (d.dwFlags & PFD_STEREO) != 0;
  std::vector<Ask> asks;
  asks.push_back({"an accelerated OpenGL window format",
                  {kDrawToWindow, 1, kSupportOpenGL, 1, kAcceleration, kFullAcceleration}});
  asks.push_back(r.FloatColor ? Ask{"floating-point colour", {kPixelType, kTypeRGBAFloat}}
                              : Ask{"RGBA colour", {kPixelType, kTypeRGBA}});
  if (n)
    asks.push_back({Count(n, "bits per colour channel"), {kRedBits, n, kGreenBits, n, kBlueBits, n}});
  else
    asks.push_back({Count(d.cColorBits, "colour bits"), {kColorBits, d.cColorBits}});
  asks.push_back({"an alpha channel", {kAlphaBits, d.cAlphaBits}});
  asks.push_back({Count(d.cDepthBits, "depth bits"), {kDepthBits, d.cDepthBits}});
  if (r.StencilBits) asks.push_back({Count(r.StencilBits, "stencil bits"), {kStencilBits, r.StencilBits}});
  asks.push_back({doubleBuffer ? "double buffering" : "single buffering", {kDoubleBuffer, doubleBuffer}});
  asks.push_back({stereo ? "stereo" : "no stereo", {kStereo, stereo}});
  if (r.SRGB) asks.push_back({"sRGB-capable colour", {kSRGBCapable, 1}});
  return asks;
}

// The first format offered for the first `Count` asks and the samples (0:
// none asked); 0 when there is none, -1 when the chooser failed.
// NOTE: Wine's chooser answers FALSE, not an empty list, when nothing matches,
// and sets no last error; only a failure with a code is one.
int Choose(HDC DC, const std::vector<Ask>& Asks, size_t Count, int Samples) {
  std::vector<int> keys;
  for (size_t i = 0; i < Count; ++i) keys.insert(keys.end(), Asks[i].Pairs.begin(), Asks[i].Pairs.end());
  if (Samples) keys.insert(keys.end(), {kSampleBuffers, 1, kSamples, Samples});
  keys.push_back(0);
  const FLOAT floats[2] = {0.0f, 0.0f};
  int format = 0;
  UINT found = 0;
  sys.SetLastError(0);
  const BOOL chosen = sys.wglChoosePixelFormatARB(DC, keys.data(), floats, 1, &format, &found);
  if (!chosen && sys.GetLastError() != 0) return -1;
  return chosen && found ? format : 0;
}

}  // namespace

void TOpenGLLumoPanel::SetFormatRequest(const TOpenGLFormatRequest& Value) { FFormatRequest = Value; }

// With the probe's context current. With MultiSample on, 4 samples, else 2,
// else none, as the descriptor's multisample query does; the rest is never
// less than asked. A refusal is kept for the report, made once the probe is gone.
int TOpenGLLumoPanel::ChooseRequestedFormat() {
  if (!FormatRequestIsValid()) return -1;
  FFormatRefusal.clear();
  const int format = QueryOnProbe([](TOpenGLLumoPanel& Panel, HDC DC) {
    const std::vector<Ask> asks = Asks(Panel.FFormatRequest, Panel.PixelFormatRequest());
    Panel.FMultiSampleActive = false;
    for (int samples : {4, 2}) {
      const int f = Panel.FMultiSample ? Choose(DC, asks, asks.size(), samples) : 0;
      Panel.FMultiSampleActive = f > 0;
      if (f > 0) return f;
    }
    const int f = Choose(DC, asks, asks.size(), 0);
    if (f > 0) return f;
    const AnsiString request = "Format request " + Panel.DescribeFormatRequest();
    if (f < 0) {
      Panel.ReportSystemError(("wglChoosePixelFormatARB: " + request + ": ").c_str(), false);
      Panel.FFormatRefusal = Panel.FLastError;
      return -1;
    }
    for (size_t count = 1; count <= asks.size(); ++count)
      if (Choose(DC, asks, count, 0) == 0) {
        Panel.FFormatRefusal = request + ": the driver offers no pixel format with " + asks[count - 1].Name;
        break;
      }
    return -1;
  });
  FMultiSample = FMultiSample && FMultiSampleActive;
  if (format > 0) return format;
  if (FFormatRefusal.empty())
    FFormatRefusal = "Format request " + DescribeFormatRequest() + ": no probe window to ask the driver with";
  ReportFixedError(FFormatRefusal.c_str());
  return -1;
}

bool TOpenGLLumoPanel::FormatRequestIsValid() {
  const TOpenGLFormatRequest& r = FFormatRequest;
  const int n = r.ChannelBits;
  const char* fault = nullptr;
  if (n != 0 && n != 8 && n != 10 && n != 16 && n != 32)
    fault = "bits per colour channel take 8, 10, 16 or 32 (0: cColorBits in all)";
  else if (r.StencilBits < 0 || r.StencilBits > 32)
    fault = "stencil bits take 0 to 32";
  else if (FPFDPixelType != 0)
    fault = "needs PixelType f_PFD_TYPE_RGBA";
  if (!fault) return true;
  ReportFixedError(("Format request " + DescribeFormatRequest() + ": " + fault).c_str());
  return false;
}

// "sRGB-capable, floating-point colour, 16 bits per colour channel, 8 stencil bits".
AnsiString TOpenGLLumoPanel::DescribeFormatRequest() const {
  const TOpenGLFormatRequest& r = FFormatRequest;
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (r.SRGB) add("sRGB-capable");
  if (r.FloatColor) add("floating-point colour");
  if (r.ChannelBits) add(Count(r.ChannelBits, "bits per colour channel"));
  if (r.StencilBits) add(Count(r.StencilBits, "stencil bits"));
  return text;
}
