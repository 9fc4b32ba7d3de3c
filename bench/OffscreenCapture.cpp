// A frame of 1920 by 1080 captured off screen: the panel's CaptureFrame
// against a raw program making the same framebuffer object, drawing the same
// scene and reading it back into a new image turned top down, each capture
// (the panel gives a new frame record each time, too).
// The functions beyond 1.1 come from glad's loader, loaded once in the raw
// context; its header first, so that the scene's gl.h stands back.
#include <glad/gl.h>
#include <windows.h>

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

// One raw capture: colour and depth as the panel's format has them.
std::vector<unsigned char> RawCapture(GLenum colour, GLenum depth, GLenum depthAttachment, int frame) {
  GLuint fb = 0, rb[2] = {};
  glGenFramebuffers(1, &fb);
  glGenRenderbuffers(2, rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
  glRenderbufferStorage(GL_RENDERBUFFER, colour, kWidth, kHeight);
  glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
  glRenderbufferStorage(GL_RENDERBUFFER, depth, kWidth, kHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, rb[1]);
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
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  glDeleteRenderbuffers(2, rb);
  return pixels;
}

class TCapturePanel : public TOpenGLLumoPanel {
 public:
  explicit TCapturePanel(TComponent* AOwner) : TOpenGLLumoPanel(AOwner) {
    SetOnResize(Bind<&TCapturePanel::Resized>(this));
    SetOnPaint(Bind<&TCapturePanel::Draw>(this));
  }

 private:
  void Resized(TObject*) {
    if (HasContext()) glViewport(0, 0, DrawableWidth(), DrawableHeight());
  }
  void Draw(TObject*) { DrawScene(frames_++); }
  int frames_ = 0;
};

}  // namespace

void OffscreenCapture(int rounds, TForm& form, Report& report) {
  // Loaded before the panel's first OnResize calls through them.
  RawGLWindow raw(form.Handle(), 272, 8, 256, 256);
  raw.MakeCurrent();
  const bool loaded = gladLoadGL(OpenGLLumoGetProc) >= GLAD_MAKE_VERSION(3, 0);
  auto* panel = new TCapturePanel(&form);
  panel->SetBounds(8, 8, 256, 256);
  panel->SetParent(&form);
  const OpenGLLumoObtained& got = panel->Obtained();
  const GLenum colour = got.AlphaBits ? GL_RGBA8 : GL_RGB8;
  const GLenum depth = got.StencilBits ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
  const GLenum depthAttachment = got.StencilBits ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  OpenGLLumoFrame frame;
  std::vector<unsigned char> pixels;
  bool ok = loaded;
  auto panelSide = [&] {
    double start = Now();
    for (int i = 0; i < kCaptures; ++i) ok = panel->CaptureFrame(frame, kWidth, kHeight) && ok;
    return (Now() - start) / kCaptures;
  };
  auto rawSide = [&] {
    double start = Now();
    raw.MakeCurrent();
    for (int i = 0; i < kCaptures; ++i) pixels = RawCapture(colour, depth, depthAttachment, i);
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
