// A frame of 1920 by 1080 captured off screen: the panel's CaptureFrame
// against a raw program making the same framebuffer object, drawing the same
// scene and reading it back into a new image turned top down, each capture
// (the panel gives a new frame record each time, too).
#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Alternate.h"
#include "Clock.h"
#include "Growth.h"
#include "RawGL.h"
#include "Scene.h"
#include "Stats.h"
#include "opengllumo/Topengllumopanel.h"

namespace {

const int kWidth = 1920, kHeight = 1080, kCaptures = 5;

template <typename Fn>
Fn Entry(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

// The entries a raw program loads once.
struct Framebuffers {
  PFNGLGENFRAMEBUFFERSPROC gen = Entry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
  PFNGLDELETEFRAMEBUFFERSPROC remove = Entry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
  PFNGLBINDFRAMEBUFFERPROC bind = Entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
  PFNGLGENRENDERBUFFERSPROC genRender = Entry<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
  PFNGLDELETERENDERBUFFERSPROC removeRender =
      Entry<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers");
  PFNGLBINDRENDERBUFFERPROC bindRender = Entry<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
  PFNGLRENDERBUFFERSTORAGEPROC storage = Entry<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
  PFNGLFRAMEBUFFERRENDERBUFFERPROC attach =
      Entry<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
};

// One raw capture: colour and depth as the panel's format has them.
std::vector<unsigned char> RawCapture(const Framebuffers& f, GLenum colour, GLenum depth,
                                      GLenum depthAttachment, int frame) {
  GLuint fb = 0, rb[2] = {};
  f.gen(1, &fb);
  f.genRender(2, rb);
  f.bindRender(GL_RENDERBUFFER, rb[0]);
  f.storage(GL_RENDERBUFFER, colour, kWidth, kHeight);
  f.bindRender(GL_RENDERBUFFER, rb[1]);
  f.storage(GL_RENDERBUFFER, depth, kWidth, kHeight);
  f.bind(GL_FRAMEBUFFER, fb);
  f.attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
  f.attach(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, rb[1]);
  glViewport(0, 0, kWidth, kHeight);
  DrawScene(frame);
  std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  const size_t row = kWidth * 4;
  for (unsigned char *top = pixels.data(), *bottom = top + row * (kHeight - 1); top < bottom;
       top += row, bottom -= row)
    std::swap_ranges(top, top + row, bottom);
  f.bind(GL_FRAMEBUFFER, 0);
  f.remove(1, &fb);
  f.removeRender(2, rb);
  return pixels;
}

class TCapturePanel : public TOpenGLLumoPanel {
 public:
  explicit TCapturePanel(TComponent* AOwner) : TOpenGLLumoPanel(AOwner) {
    SetOnResize(Bind<&TCapturePanel::Resized>(this));
    SetOnPaint(Bind<&TCapturePanel::Draw>(this));
  }

 private:
  void Resized(TObject*) { glViewport(0, 0, DrawableWidth(), DrawableHeight()); }
  void Draw(TObject*) { DrawScene(frames_++); }
  int frames_ = 0;
};

}  // namespace

void OffscreenCapture(int rounds, TForm& form, Report& report) {
  auto* panel = new TCapturePanel(&form);
  panel->SetBounds(8, 8, 256, 256);
  panel->SetParent(&form);
  RawGLWindow raw(form.Handle(), 272, 8, 256, 256);
  const OpenGLLumoObtained& got = panel->Obtained();
  raw.MakeCurrent();  // the entries below are the raw context's
  const GLenum colour = got.AlphaBits ? GL_RGBA8 : GL_RGB8;
  const GLenum depth = got.StencilBits ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
  const GLenum depthAttachment = got.StencilBits ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  OpenGLLumoFrame frame;
  std::vector<unsigned char> pixels;
  bool ok = true;
  auto panelSide = [&] {
    double start = Now();
    for (int i = 0; i < kCaptures; ++i) ok = panel->CaptureFrame(frame, kWidth, kHeight) && ok;
    return (Now() - start) / kCaptures;
  };
  const Framebuffers f;
  auto rawSide = [&] {
    double start = Now();
    raw.MakeCurrent();
    for (int i = 0; i < kCaptures; ++i) pixels = RawCapture(f, colour, depth, depthAttachment, i);
    return (Now() - start) / kCaptures;
  };
  panelSide();  // warm-up
  rawSide();
  Alternated run = Alternate(rounds, panelSide, rawSide);
  const double ratio = Median(run.ratios);
  char detail[256];
  std::snprintf(detail, sizeof detail, "%s; %.1f vs %.1f ms a capture%s", Spread(run.ratios).c_str(),
                Median(run.a) * 1e3, Median(run.b) * 1e3, ok ? "" : "; a capture FAILED");
  report.Add("capture 1920x1080 off screen, panel/raw", ratio, "ratio", "<= 1.10", ok && ratio <= 1.10,
             detail);
  delete panel;
}
