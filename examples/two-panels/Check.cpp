// The example's check of its own pictures: each panel's back buffer is read
// before the swap (under Wine a child window's OpenGL drawing never reaches
// the X screen).
#include <cstdio>
#include <vector>

#include "MainForm.h"

namespace {

struct Picture {
  int width, height;
  std::vector<GLubyte> rgb;

  COLORREF At(int x, int y) const {
    const GLubyte* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return RGB(p[0], p[1], p[2]);
  }
  // How many pixels of a colour lie in a rectangle.
  int Count(COLORREF c, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) == c;
    return n;
  }
};

// Where a panel's window is, in the form's client area.
RECT Placed(TOpenGLLumoPanel* View, HWND Form) {
  RECT r;
  GetWindowRect(View->Handle(), &r);
  MapWindowPoints(nullptr, Form, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

Picture ReadBack(int width, int height) {
  Picture p = {width, height, std::vector<GLubyte>(static_cast<std::size_t>(width) * height * 3)};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
  return p;
}

}  // namespace

void TMainForm::CheckPicture(TOpenGLLumoPanel* View) {
  const bool left = View == LeftView;
  const char* name = left ? "LeftView" : "RightView";
  const COLORREF background = left ? RGB(0, 0, 0) : RGB(0, 0, 255);
  const COLORREF square = left ? RGB(255, 0, 0) : RGB(0, 255, 0);
  const COLORREF text2D = left ? RGB(255, 255, 0) : RGB(255, 255, 255);
  const COLORREF text3D = left ? RGB(0, 255, 255) : RGB(255, 0, 255);
  const int w = View->DrawableWidth(), h = View->DrawableHeight();
  const Picture p = ReadBack(w, h);
  auto fault = [&](const char* what, int x, int y) {
    char line[160];
    std::snprintf(line, sizeof line, "%s %dx%d: %s at %d,%d is %06lx", name, w, h, what, x, y,
                  static_cast<unsigned long>(p.At(x, y)));
    FFaults.push_back(line);
  };
  // The square fills the upper right quarter of the panel only when the
  // viewport is the panel's own client area.
  const struct {
    int x, y;
    COLORREF c;
    const char* what;
  } probes[] = {{w / 2 + 2, h / 2 + 2, square, "square"},
                {w - 2, h - 2, square, "square"},
                {w / 2 - 3, h - 2, background, "background"},
                {w - 2, h / 2 - 3, background, "background"}};
  for (const auto& probe : probes)
    if (p.At(probe.x, probe.y) != probe.c) fault(probe.what, probe.x, probe.y);
  if (p.Count(text2D, 0, h / 2, w / 2, h) < 20) fault("no bitmap text", 0, h / 2);
  if (p.Count(text3D, 0, 0, w / 2, h / 2) < 20) fault("no outline text", 0, 0);
}

// The panels share the form's client area side by side, neither covering
// the other: the left one as wide as it was made, the right one the rest.
void TMainForm::CheckLayout() {
  RECT client;
  GetClientRect(Handle(), &client);
  const RECT left = Placed(LeftView, Handle()), right = Placed(RightView, Handle());
  const RECT wantLeft = {0, 0, LeftView->Width(), client.bottom};
  const RECT wantRight = {wantLeft.right, 0, client.right, client.bottom};
  const struct {
    const char* name;
    RECT is, want;
  } views[] = {{"LeftView", left, wantLeft}, {"RightView", right, wantRight}};
  for (const auto& v : views) {
    if (EqualRect(&v.is, &v.want)) continue;
    char line[160];
    std::snprintf(line, sizeof line, "%s at %ld,%ld-%ld,%ld, should be at %ld,%ld-%ld,%ld", v.name,
                  v.is.left, v.is.top, v.is.right, v.is.bottom, v.want.left, v.want.top,
                  v.want.right, v.want.bottom);
    FFaults.push_back(line);
  }
}
