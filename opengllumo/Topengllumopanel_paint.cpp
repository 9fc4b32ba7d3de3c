// The paint cycle and the frame rate.
#include <cmath>
#include <utility>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

// The reciprocal of the paint's duration, truncated. A paint shorter than one
// count of the counter, or a counter without a frequency, has no measurable
// rate and gives 0, the value of "never measured".
int FrameRate(__int64 start, __int64 end, __int64 frequency) {
  double seconds = (static_cast<double>(end) - static_cast<double>(start)) /
                   static_cast<double>(frequency);
  double rate = 1.0 / seconds;
  // Beyond this the conversion to 64 bits is undefined (infinity included).
  if (!(std::fabs(rate) < 9.2e18)) return 0;
  return static_cast<int>(static_cast<__int64>(rate));
}

__int64 CounterNow() {
  LARGE_INTEGER now = {};
  sys.QueryPerformanceCounter(&now);
  return now.QuadPart;
}

}  // namespace

void TOpenGLLumoPanel::Paint() {
  if (ComponentState().Contains(csDesigning)) return;
  // The context draws an off-screen frame now: the window is painted after it.
  if (FOffscreenWidth) {
    sys.InvalidateRect(FHandle, nullptr, FALSE);
    return;
  }
  const bool measuring = FFps_Enabled;
  const __int64 start = measuring ? CounterNow() : 0;
  if (FOnPaint.Assigned()) {
    // A paint from inside another panel's handler gives that handler its
    // context back; from the message loop nothing is put back, so a paint
    // costs no more calls than before.
    THandlerRunning running;
    TCallersContext caller(running.Nested());
    // OnPaint may free the panel; nothing of it is touched after that.
    const THandlerScope watch(this);
    // Every panel on the thread shares one current context: the panel's own
    // must be current, or none, so that drawing never lands in another window.
    if (!MakeOwnContextCurrent()) return;
    HPALETTE kept = nullptr;
    const bool selected = FPalette != nullptr;
    if (selected) {
      kept = sys.SelectPalette(FDC, FPalette, FALSE);
      if (!kept) return ReportSystemError("SelectPalette:");
      if (sys.RealizePalette(FDC) == GDI_ERROR) return ReportSystemError("RealizePalette:");
    }
    const HWND window = FHandle;
    const HGLRC context = FRC;
    const HDC dc = FDC;
    {
      // A capture asked for inside OnPaint would paint again within this
      // paint. Put back rather than cleared: a paint nested inside OnPaint
      // (a Repaint there) ends inside the outer one.
      struct Painting {
        bool& flag;
        const bool was;
        const THandlerScope& watch;
        ~Painting() {
          if (!watch.Freed()) flag = was;
        }
      } painting{FPainting, FPainting, watch};
      FPainting = true;
      FOnPaint(this);
    }
    if (watch.Freed()) return;
    // A window destroyed or made again by OnPaint holds nothing of this
    // frame to read, swap or check.
    if (FHandle != window || FRC != context || FDC != dc) {
      if (std::exchange(FCapture, nullptr))
        ReportFixedError("CaptureFrame: the panel's window was destroyed during the frame");
      return;
    }
    // Taken once: a capture that finds its frame still asked for knows the
    // paint ended before the read.
    if (FCapture) {
      // OnError may free the panel when the read fails.
      ReadFrame(*std::exchange(FCapture, nullptr));
      if (watch.Freed()) return;
    }
    if (FGLSwapBuffers == Auto && FDoubleBuffered) sys.SwapBuffers(FDC);
    if (selected && FPalette) sys.SelectPalette(FDC, kept, TRUE);
    if (FContextRequest.Robust && CheckForReset() && watch.Freed()) return;
  }
  if (measuring && FFps_Enabled) FFps = FrameRate(start, CounterNow(), FFrequency);
}
