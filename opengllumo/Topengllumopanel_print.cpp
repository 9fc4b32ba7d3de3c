// Printing: a frame rendered off screen at a device context's resolution and
// put there with GDI, placed as PrintScale says.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

// Far beyond any driver's limit, yet inside an int.
int Rounded(double Value) { return static_cast<int>(std::lround(std::clamp(Value, -1e9, 1e9))); }

// A DIB's rows hold blue, green, red.
void ToDibOrder(OpenGLLumoFrame& Frame) {
  for (size_t i = 0; i < Frame.Pixels.size(); i += 4) std::swap(Frame.Pixels[i], Frame.Pixels[i + 2]);
}

}  // namespace

bool TOpenGLLumoPanel::DrawFrameTo(HDC DC, const RECT& Rect) {
  AnsiString refusal = OffscreenRefusal("DrawFrameTo", 1, 1);
  if (refusal.empty() && !DC) refusal = "DrawFrameTo: no device context";
  if (refusal.empty() && (Rect.right == Rect.left || Rect.bottom == Rect.top))
    refusal = "DrawFrameTo: the rectangle (" + std::to_string(Rect.left) + "," +
              std::to_string(Rect.top) + ")-(" + std::to_string(Rect.right) + "," +
              std::to_string(Rect.bottom) + ") is empty";
  if (refusal.empty() && (ClientWidth() <= 0 || ClientHeight() <= 0))
    refusal = "DrawFrameTo: the panel has no area";
  if (refusal.empty() && FPrintScale == pglNone && FPixelsPerInch <= 0)
    refusal = "DrawFrameTo: PixelsPerInch is " + std::to_string(FPixelsPerInch) +
              "; pglNone needs a positive value";
  if (!refusal.empty()) {
    ReportFixedError(refusal.c_str());
    return false;
  }
  PrintPlacement place;
  OpenGLLumoFrame frame;
  if (!PlaceInto(DC, Rect, place)) return false;
  refusal = OffscreenRefusal("DrawFrameTo", place.width, place.height);
  if (!refusal.empty()) {
    ReportFixedError(refusal.c_str());
    return false;
  }
  if (!RenderOffscreen("DrawFrameTo", place.width, place.height, frame)) return false;
  ToDibOrder(frame);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = frame.Width;
  info.bmiHeader.biHeight = -frame.Height;  // rows from the top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const int lines = sys.StretchDIBits(DC, place.x, place.y, place.cx, place.cy, 0, 0, frame.Width,
                                      frame.Height, frame.Pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  if (lines != 0 && lines != static_cast<int>(GDI_ERROR)) return true;
  ReportSystemError("DrawFrameTo: StretchDIBits:");
  return false;
}

// A frame's pixel is a device pixel, or for a metafile, whose device is only
// a reference, a logical unit: the metafile keeps the frame whole and plays
// it back at any resolution, so its mapping says how fine to render.
// A rectangle whose corners come in the other order on the device is the
// device rectangle they span: the picture goes the right way up in it, as
// in one a y-up mapping gives in its own order.
bool TOpenGLLumoPanel::PlaceInto(HDC DC, const RECT& Given, PrintPlacement& Place) {
  POINT corners[2] = {{Given.left, Given.top}, {Given.right, Given.bottom}};
  const int inchX = sys.GetDeviceCaps(DC, LOGPIXELSX), inchY = sys.GetDeviceCaps(DC, LOGPIXELSY);
  if (inchX <= 0 || inchY <= 0 || !sys.LPtoDP(DC, corners, 2)) {
    ReportSystemError("DrawFrameTo: the device context gives no resolution:");
    return false;
  }
  RECT Rect = Given;
  if (corners[1].x < corners[0].x) std::swap(Rect.left, Rect.right);
  if (corners[1].y < corners[0].y) std::swap(Rect.top, Rect.bottom);
  const double logicalW = Rect.right - Rect.left, logicalH = Rect.bottom - Rect.top;
  const double deviceW = std::abs(corners[1].x - corners[0].x);
  const double deviceH = std::abs(corners[1].y - corners[0].y);
  // A metafile's device capabilities are its reference device's.
  const bool metafile = sys.GetObjectType(DC) == OBJ_ENHMETADC;
  const double areaW = metafile ? std::fabs(logicalW) : deviceW;
  const double areaH = metafile ? std::fabs(logicalH) : deviceH;
  if (deviceW < 1 || deviceH < 1) {
    ReportFixedError("DrawFrameTo: the rectangle covers less than a device pixel");
    return false;
  }
  // Frame pixels per inch, across and down.
  const double dpiX = inchX * areaW / deviceW, dpiY = inchY * areaH / deviceH;
  const double panelW = ClientWidth(), panelH = ClientHeight();
  double w = areaW, h = areaH, x = 0, y = 0;
  if (FPrintScale == pglNone) {
    w = panelW * dpiX / FPixelsPerInch;
    h = panelH * dpiY / FPixelsPerInch;
  } else if (FPrintScale == pglProportional) {
    const double inches = std::min(areaW / dpiX / panelW, areaH / dpiY / panelH);  // a panel pixel's
    w = panelW * inches * dpiX;
    h = panelH * inches * dpiY;
    x = (areaW - w) / 2;
    y = (areaH - h) / 2;
  }
  const double unitsX = logicalW / areaW, unitsY = logicalH / areaH;  // logical units a frame pixel
  Place.width = Rounded(w);
  Place.height = Rounded(h);
  Place.x = Rect.left + Rounded(x * unitsX);
  Place.y = Rect.top + Rounded(y * unitsY);
  Place.cx = Rounded(Place.width * unitsX);
  Place.cy = Rounded(Place.height * unitsY);
  return true;
}
