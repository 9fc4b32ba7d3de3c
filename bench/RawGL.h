// What a user would write by hand instead of the panel: a child window with
// its own pixel format and WGL context, painting through WM_PAINT.
#pragma once

#include <windows.h>

// The pixel-format request of a panel with default properties.
PIXELFORMATDESCRIPTOR RawRequest();

// The multisample query as a program writes it, on a 1 by 1 window made for
// it: an ordinary format, a temporary context, one ARB call for 4 samples;
// 0 when none is found. The window is left to the caller.
int RawMultiSampleQuery(HWND probe);

class RawGLWindow {
 public:
  // Creates the window, sets the pixel format and makes the context current.
  // A format found beforehand (a multisample one) replaces ChoosePixelFormat.
  RawGLWindow(HWND parent, int x, int y, int width, int height, int format = 0);
  ~RawGLWindow();
  RawGLWindow(const RawGLWindow&) = delete;
  RawGLWindow& operator=(const RawGLWindow&) = delete;

  HWND Handle() const { return wnd_; }
  bool Ok() const { return rc_ != nullptr; }
  int Frames() const { return frames_; }
  void MakeCurrent() const { wglMakeCurrent(dc_, rc_); }

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  void Paint();

  HWND wnd_ = nullptr;
  HDC dc_ = nullptr;
  HGLRC rc_ = nullptr;
  int frames_ = 0;
};
