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

// The first ask, in order, that leaves no format beside those before it; -1
// when the chooser failed.
int FindRefusal(HDC DC, const std::vector<Ask>& Asks, std::string& Name) {
  for (size_t count = 1; count <= Asks.size(); ++count) {
    const int f = Choose(DC, Asks, count, 0);
    if (f <= 0) {
      if (f == 0) Name = Asks[count - 1].Name;
      return f;
    }
  }
  return 0;
}

// With MultiSample on, 4 samples, else 2, else none, as the descriptor's
// multisample query does; the rest is never less than asked. 0 when nothing
// is offered (Refusal names why), -1 when the chooser failed.
int FindFormat(HDC DC, const std::vector<Ask>& Asks, bool& MultiSample, std::string& Refusal) {
  int f = 0;
  if (MultiSample)
    for (int samples : {4, 2})
      if ((f = Choose(DC, Asks, Asks.size(), samples)) != 0) break;
  MultiSample = f > 0;
  if (f == 0) f = Choose(DC, Asks, Asks.size(), 0);
  if (f == 0) f = FindRefusal(DC, Asks, Refusal);
  return f;
}

}  // namespace

void TOpenGLLumoPanel::SetFormatRequest(const TOpenGLFormatRequest& Value) { FFormatRequest = Value; }

// The probe reports its own failures without OnError; LastError is set aside
// meanwhile, so that what the probe reports can be told apart.
int TOpenGLLumoPanel::ChooseRequestedFormat() {
  if (!FormatRequestIsValid()) return -1;
  FFormatRefusal.clear();
  AnsiString before;
  before.swap(FLastError);
  const int format = QueryOnProbe([](TOpenGLLumoPanel& Panel, HDC DC) {
    std::string refused;
    Panel.FMultiSampleActive = Panel.FMultiSample;
    const int f = FindFormat(DC, Asks(Panel.FFormatRequest, Panel.PixelFormatRequest()),
                             Panel.FMultiSampleActive, refused);
    const AnsiString request = "Format request " + Panel.DescribeFormatRequest();
    if (f < 0) Panel.ReportSystemError(("wglChoosePixelFormatARB: " + request + ": ").c_str(), false);
    if (f == 0) Panel.FFormatRefusal = request + ": the driver offers no pixel format with " + refused;
    return f > 0 ? f : -1;
  });
  if (format > 0) {
    FMultiSample = FMultiSampleActive;
    FLastError.swap(before);
    return format;
  }
  if (!FFormatRefusal.empty())
    ReportFixedError(FFormatRefusal.c_str());
  else if (!FLastError.empty())
    DoError();
  else
    ReportFixedError(
        ("Format request " + DescribeFormatRequest() + ": no probe context to ask the driver with").c_str());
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
