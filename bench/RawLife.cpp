/*
 * Repeats one panel life by hand. Two classes are registered once per process, and the multisample
 * format is queried once through a 1 by 1 probe. Then come four child windows, each with its own
 * DC, pixel format and context, plus 96 outline and 96 bitmap font lists. Each window gets three
 * paints, then teardown. Each window's context handle is kept in its user data, and the shared
 * window procedure reads it back on every WM_PAINT.
 */
#include "RawLife.h"

#include <GL/gl.h>

#include "RawGL.h"
#include "Scene.h"

namespace {

const char kWindowClass[] = "RawLifeWindow";
const char kProbeClass[] = "RawLifeProbe";

LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) return 1;
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(wnd, &ps);
    HDC dc = GetDC(wnd);  // the class's own device context
    // This stays null until Create stores the context, so an early WM_PAINT only validates the
    // window.
    auto rc = reinterpret_cast<HGLRC>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    if (rc) {
      // The context is reselected only when another window's context or DC is current on the
      // thread.
      if (wglGetCurrentContext() != rc || wglGetCurrentDC() != dc) wglMakeCurrent(dc, rc);
      DrawScene(0);
      SwapBuffers(dc);
    }
    ReleaseDC(wnd, dc);
    EndPaint(wnd, &ps);
    return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

// Both classes once per process, as a program of its own would.
void RegisterClasses() {
  static bool done = false;
  if (done) return;
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = &WindowProc;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kWindowClass;
  RegisterClassExA(&wc);
  // The same description registers the probe class, with only the procedure and the name changed.
  wc.lpfnWndProc = &DefWindowProcA;
  wc.lpszClassName = kProbeClass;
  RegisterClassExA(&wc);
  done = true;
}

// The multisample query through a 1 by 1 probe window, made once per
// process as the panels' query is; 0 when none.
int MultiSampleFormat(HWND parent) {
  // -1 marks "not yet asked". A result of 0 is cached as well, so a failed query is not repeated
  // in later lives.
  static int known = -1;
  if (known >= 0) return known;
  HWND probe = CreateWindowExA(0, kProbeClass, "", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                               0, 0, 1, 1, parent, nullptr, nullptr, nullptr);
  known = RawMultiSampleQuery(probe);
  DestroyWindow(probe);
  return known;
}

HFONT PanelFont() {
  LOGFONTA lf = {};
  // A negative height requests a character height of 9 units rather than a cell height.
  lf.lfHeight = -9;
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = ANSI_CHARSET;
  lstrcpyA(lf.lfFaceName, "Arial");
  return CreateFontIndirectA(&lf);
}

// Makes a new font from the description of the given one; the caller owns and deletes the copy.
HFONT CopyOf(HFONT font) {
  LOGFONTA description = {};
  GetObjectA(font, sizeof description, &description);
  return CreateFontIndirectA(&description);
}

struct Window {
  HWND wnd = nullptr;
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  HFONT outlineFont = nullptr, bitmapFont = nullptr;  // what a panel's two font objects hold
  GLuint outlines = 0, bitmaps = 0;
  GLYPHMETRICSFLOAT* metrics = nullptr;
};

Window Create(HWND parent, int x) {
  Window w;
  w.wnd = CreateWindowExA(0, kWindowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                          x, 8, 128, 128, parent, nullptr, nullptr, nullptr);
  int format = MultiSampleFormat(w.wnd);
  w.dc = GetDC(w.wnd);
  PIXELFORMATDESCRIPTOR pfd = RawRequest();
  if (!format) format = ChoosePixelFormat(w.dc, &pfd);
  SetPixelFormat(w.dc, format, &pfd);
  // DescribePixelFormat refills pfd with the format actually set, which may be the multisample
  // one.
  DescribePixelFormat(w.dc, format, sizeof pfd, &pfd);
  w.rc = wglCreateContext(w.dc);
  wglMakeCurrent(w.dc, w.rc);
  // The context is stored only after it exists, so paints before this point draw nothing.
  SetWindowLongPtrA(w.wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w.rc));

  // Each build selects a copy of its font, as the panel does.
  w.outlineFont = PanelFont();
  w.bitmapFont = PanelFont();
  // 96 lists cover characters 32 to 127, so the list at base + c - 32 draws character c.
  w.outlines = glGenLists(96);
  w.metrics = new GLYPHMETRICSFLOAT[96]();
  HFONT copy = CopyOf(w.outlineFont);
  HGDIOBJ previous = SelectObject(w.dc, copy);
  wglUseFontOutlinesA(w.dc, 32, 96, w.outlines, 1.0f, 0.1f, WGL_FONT_POLYGONS, w.metrics);
  // The previous font is reselected before the copy is deleted, so the DC never holds a deleted
  // font.
  SelectObject(w.dc, previous);
  DeleteObject(copy);
  w.bitmaps = glGenLists(96);
  copy = CopyOf(w.bitmapFont);
  previous = SelectObject(w.dc, copy);
  wglUseFontBitmapsA(w.dc, 32, 96, w.bitmaps);
  SelectObject(w.dc, previous);
  DeleteObject(copy);
  return w;
}

void Destroy(Window& w) {
  // Display lists belong to the context, so it is made current before glDeleteLists. Afterwards
  // the context goes before the DC and then the window.
  wglMakeCurrent(w.dc, w.rc);
  glDeleteLists(w.outlines, 96);
  glDeleteLists(w.bitmaps, 96);
  delete[] w.metrics;
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(w.rc);
  ReleaseDC(w.wnd, w.dc);
  DestroyWindow(w.wnd);
  DeleteObject(w.outlineFont);
  DeleteObject(w.bitmapFont);
}

}  // namespace

void RawLife(HWND Parent) {
  RegisterClasses();
  Window windows[4];
  // This gives x positions 8, 140, 272 and 404: 128-wide windows with 4-pixel gaps.
  for (int i = 0; i < 4; ++i) windows[i] = Create(Parent, 8 + 132 * i);
  for (int frame = 0; frame < 3; ++frame)
    for (Window& w : windows) {
      InvalidateRect(w.wnd, nullptr, FALSE);
      UpdateWindow(w.wnd);
    }
  for (Window& w : windows) Destroy(w);
}
