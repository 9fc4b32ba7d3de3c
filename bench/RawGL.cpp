/*
 * Builds the hand-written WGL baseline that the panel is compared with. RawRequest fills one fixed
 * pixel-format descriptor, which the probe and every window use. RawMultiSampleQuery puts that
 * ordinary format on a probe window the caller supplies. It then makes a throwaway context current
 * just long enough to fetch and call wglChoosePixelFormatARB. RawGLWindow creates a child window
 * and stores itself in the window's user data before swapping in its own window procedure. It then
 * sets a format, creates a context and selects it, and each WM_PAINT draws the scene and swaps
 * buffers.
 */
#include "RawGL.h"

#include <GL/gl.h>

#include "Scene.h"

namespace {
const char kClass[] = "RawGLBenchWindow";

// The static flag is set even when RegisterClassA fails, so a failed registration is not retried.
void RegisterOnce() {
  static bool done = false;
  if (done) return;
  WNDCLASSA wc = {};
  // CS_OWNDC gives each window a private device context. The DC taken once in the constructor
  // therefore stays valid until the destructor releases it.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcA;  // replaced per window below
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kClass;
  RegisterClassA(&wc);
  done = true;
}
}  // namespace

PIXELFORMATDESCRIPTOR RawRequest() {
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 1;
  pfd.cAccumBits = 8;
  pfd.cDepthBits = 32;
  return pfd;
}

int RawMultiSampleQuery(HWND probe) {
  typedef BOOL(WINAPI * ChooseARB)(HDC, const int*, const FLOAT*, UINT, int*, UINT*);
  HDC dc = GetDC(probe);
  PIXELFORMATDESCRIPTOR pfd = RawRequest();
  SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
  HGLRC rc = wglCreateContext(dc);
  // wglGetProcAddress yields extension entry points only while a context is current, which is why
  // a temporary context is made on the ordinary format.
  wglMakeCurrent(dc, rc);
  auto choose = reinterpret_cast<ChooseARB>(
      reinterpret_cast<void*>(wglGetProcAddress("wglChoosePixelFormatARB")));
  const int attributes[] = {0x2001, 1, 0x2010, 1, 0x2003, 0x2027, 0x2014, 24, 0x201B, 8,
                            0x2022, 16, 0x2023, 0, 0x2011, 1, 0x2041, 1, 0x2042, 4, 0, 0};
  const FLOAT none[2] = {};
  int format = 0;
  UINT found = 0;
  // The format is reset to 0 when the entry point is missing, the call fails or nothing matches.
  // The request asks for at most one format.
  if (!choose || !choose(dc, attributes, none, 1, &format, &found) || found < 1) format = 0;
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  ReleaseDC(probe, dc);
  return format;
}

RawGLWindow::RawGLWindow(HWND parent, int x, int y, int width, int height, int format) {
  RegisterOnce();
  wnd_ = CreateWindowExA(0, kClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                         x, y, width, height, parent, nullptr, nullptr, nullptr);
  if (!wnd_) return;
  // The object pointer is stored before the window procedure is swapped, so the first message
  // WndProc sees already finds it. Messages sent during CreateWindowExA go to DefWindowProcA.
  SetWindowLongPtrA(wnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrA(wnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WndProc));
  dc_ = GetDC(wnd_);
  PIXELFORMATDESCRIPTOR pfd = RawRequest();
  if (!format) format = ChoosePixelFormat(dc_, &pfd);
  // On failure the constructor returns with rc_ null, which Ok() reports. The window and DC
  // obtained so far are still freed by the destructor.
  if (!format || !SetPixelFormat(dc_, format, &pfd)) return;
  rc_ = wglCreateContext(dc_);
  if (rc_) wglMakeCurrent(dc_, rc_);
}

RawGLWindow::~RawGLWindow() {
  wglMakeCurrent(nullptr, nullptr);
  if (rc_) wglDeleteContext(rc_);
  if (dc_) ReleaseDC(wnd_, dc_);
  if (wnd_) DestroyWindow(wnd_);
}

LRESULT CALLBACK RawGLWindow::WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<RawGLWindow*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
  if (self && msg == WM_PAINT) {
    self->Paint();
    return 0;
  }
  // A nonzero return marks the background as erased, so GDI never clears over the GL frame between
  // paints.
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcA(wnd, msg, wp, lp);
}

void RawGLWindow::Paint() {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint run even without a context, so the update region is validated and
  // WM_PAINT is not sent again.
  BeginPaint(wnd_, &ps);
  if (rc_) {
    // Several windows paint on one thread, so the context is reselected only when another context
    // or DC is current.
    if (wglGetCurrentContext() != rc_ || wglGetCurrentDC() != dc_) wglMakeCurrent(dc_, rc_);
    DrawScene(frames_++);
    SwapBuffers(dc_);
  }
  EndPaint(wnd_, &ps);
}
