// The example's checks: the panel printed at each PrintScale into a 600-dpi
// enhanced metafile (played back onto a 600-dpi page) and into a bitmap at
// the display's resolution, and a 4096 by 2160 frame of the hidden form.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Preview.h"

namespace {

// Where a frame of the panel's shape lands in a rectangle, worked out here
// from the scale's definition: pixels per inch of the page, the rectangle.
RECT Expected(TOpenGLPrintScale Scale, const RECT& Area, int PageDpi, int PanelW, int PanelH,
              int PanelDpi) {
  const double areaW = Area.right - Area.left, areaH = Area.bottom - Area.top;
  double w = areaW, h = areaH;
  if (Scale == pglNone) {
    w = PanelW * static_cast<double>(PageDpi) / PanelDpi;
    h = PanelH * static_cast<double>(PageDpi) / PanelDpi;
  } else if (Scale == pglProportional) {
    const double k = std::min(areaW / PanelW, areaH / PanelH);
    w = PanelW * k;
    h = PanelH * k;
  }
  const double x = Scale == pglProportional ? Area.left + (areaW - w) / 2 : Area.left;
  const double y = Scale == pglProportional ? Area.top + (areaH - h) / 2 : Area.top;
  return {static_cast<LONG>(x + 0.5), static_cast<LONG>(y + 0.5), static_cast<LONG>(x + w + 0.5),
          static_cast<LONG>(y + h + 0.5)};
}

// The four quadrants' colours just inside the corners, and the page's white
// just outside; Slack pixels allow for rounding where a picture is scaled.
std::string Corners(TBitmap& page, const RECT& r, int Slack) {
  const int in = Slack + 1, out = Slack + 1;
  const struct {
    int x, y;
    COLORREF want;
  } probes[] = {
      {r.left + in, r.top + in, kQuadrants[0]},          {r.right - 1 - in, r.top + in, kQuadrants[1]},
      {r.left + in, r.bottom - 1 - in, kQuadrants[2]},   {r.right - 1 - in, r.bottom - 1 - in, kQuadrants[3]},
      {r.left - out, r.top + in, RGB(255, 255, 255)},    {r.left + in, r.top - out, RGB(255, 255, 255)},
      {r.right - 1 + out, r.bottom - 1 - in, RGB(255, 255, 255)},
      {r.right - 1 - in, r.bottom - 1 + out, RGB(255, 255, 255)},
  };
  for (const auto& p : probes)
    if (page.Canvas()->Pixels(p.x, p.y) != p.want) {
      char text[120];
      std::snprintf(text, sizeof text, "pixel %d,%d is %06lx, not %06lx", p.x, p.y,
                    static_cast<unsigned long>(page.Canvas()->Pixels(p.x, p.y)),
                    static_cast<unsigned long>(p.want));
      return text;
    }
  return "";
}

const char* const kScaleNames[] = {"pglNone", "pglPrintToFit", "pglProportional"};

// A metafile of 4 by 3 inches whose logical unit is a 600th of an inch: the
// panel is drawn into it and it is played back onto a page of 600 dpi.
std::string PrintToMetafile(TOpenGLLumoPanel* View, const RECT& Area) {
  TMetafile metafile;
  metafile.SetMMWidth(4 * 2540);  // hundredths of a millimetre
  metafile.SetMMHeight(3 * 2540);
  metafile.SetInch(600);
  bool drawn;
  {
    TMetafileCanvas canvas(metafile, nullptr);
    drawn = View->DrawFrameTo(canvas.Handle(), Area);
  }
  if (!drawn) return View->LastError();
  TBitmap page;
  page.SetSize(2400, 1800);
  page.Canvas()->StretchDraw({0, 0, page.Width(), page.Height()}, metafile);
  return Corners(page, Expected(View->PrintScale(), Area, 600, View->ClientWidth(),
                                View->ClientHeight(), View->PixelsPerInch()), 3);
}

std::string PrintToBitmap(TOpenGLLumoPanel* View, const RECT& Area) {
  TBitmap page;
  page.SetSize(440, 340);
  if (!View->DrawFrameTo(page.Canvas()->Handle(), Area)) return View->LastError();
  return Corners(page, Expected(View->PrintScale(), Area, GetDeviceCaps(page.Canvas()->Handle(), LOGPIXELSX),
                                View->ClientWidth(), View->ClientHeight(), View->PixelsPerInch()), 0);
}

// The whole frame at 4096 by 2160, each quadrant in its colour.
std::string CaptureHidden(Preview& preview) {
  preview.Form->Hide();
  Application->ProcessMessages();
  OpenGLLumoFrame frame;
  if (!preview.View->CaptureFrame(frame, 4096, 2160)) return preview.View->LastError();
  if (frame.Width != 4096 || frame.Height != 2160) return "the frame is not 4096x2160";
  for (int y = 0; y < frame.Height; ++y)
    for (int x = 0; x < frame.Width; ++x) {
      const COLORREF want = kQuadrants[(y >= frame.Height / 2) * 2 + (x >= frame.Width / 2)];
      if (frame.Pixel(x, y) != want) return "pixel " + std::to_string(x) + "," + std::to_string(y);
    }
  return "";
}

}  // namespace

int Check(Preview& preview) {
  TOpenGLLumoPanel* view = preview.View;
  std::vector<std::string> failures;
  for (TOpenGLPrintScale scale : {pglNone, pglPrintToFit, pglProportional}) {
    view->SetPrintScale(scale);
    const std::string name = kScaleNames[scale];
    // Half an inch in, three by two inches, in the metafile's 600ths of an inch.
    std::string fault = PrintToMetafile(view, {300, 300, 2100, 1500});
    if (!fault.empty()) failures.push_back("metafile, " + name + ": " + fault);
    fault = PrintToBitmap(view, {20, 20, 420, 320});
    if (!fault.empty()) failures.push_back("bitmap, " + name + ": " + fault);
  }
  std::string fault = CaptureHidden(preview);
  if (!fault.empty()) failures.push_back("4096x2160 frame of the hidden form: " + fault);
  for (const std::string& f : failures) std::printf("print check: %s\n", f.c_str());
  if (failures.empty()) std::printf("print check: ok\n");
  return failures.empty() ? 0 : 1;
}
