// What an off-screen frame draws into: framebuffer objects where the context
// has them (from 3.0), else a pbuffer on the window's own pixel format.
#include <algorithm>
#include <cstdio>
#include <string>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

const GLenum kFramebuffer = 0x8D40, kReadFramebuffer = 0x8CA8, kDrawFramebuffer = 0x8CA9;
const GLenum kRenderbuffer = 0x8D41;
const GLenum kColorAttachment0 = 0x8CE0, kDepthAttachment = 0x8D00;
const GLenum kDepthStencilAttachment = 0x821A;
const GLenum kRGB8 = 0x8051, kRGBA8 = 0x8058, kSRGB8 = 0x8C41, kSRGB8Alpha8 = 0x8C43;
const GLenum kDepth16 = 0x81A5, kDepth24 = 0x81A6, kDepth24Stencil8 = 0x88F0;
const GLenum kFramebufferComplete = 0x8CD5;
const GLenum kMaxSamples = 0x8D57;
const GLenum kDrawFramebufferBinding = 0x8CA6, kReadFramebufferBinding = 0x8CAA;
const GLenum kPixelPackBufferBinding = 0x88ED;

GLint GLInteger(GLenum Name) {
  GLint value = 0;
  sys.glGetIntegerv(Name, &value);
  return value;
}

std::string Prefix(const char* Member) { return std::string(Member) + ": "; }

// The colour buffer the window's format has: an sRGB-capable one stores what
// GL_FRAMEBUFFER_SRGB encodes, as the window does.
GLenum ColourFormat(const OpenGLLumoObtained& Got) {
  if (Got.SRGBCapable) return Got.AlphaBits ? kSRGB8Alpha8 : kSRGB8;
  return Got.AlphaBits ? kRGBA8 : kRGB8;
}

}  // namespace

TOpenGLLumoPanel::OffscreenTarget::OffscreenTarget(TOpenGLLumoPanel& Panel, int Width, int Height)
    : FPanel(Panel), FWidth(Width), FHeight(Height) {}

bool TOpenGLLumoPanel::OffscreenTarget::Make(const char* Member) {
  if (FPanel.Obtained().MajorVersion >= 3) return MakeFramebuffers(Member);
  return MakePbuffer(Member);
}

// Colour, depth and stencil as the window's format has them; multisampled
// when it is, with a plain colour buffer to resolve into before the read.
bool TOpenGLLumoPanel::OffscreenTarget::MakeFramebuffers(const char* Member) {
  const OpenGLLumoObtained& got = FPanel.Obtained();
  const int samples = std::min(got.Samples, static_cast<int>(GLInteger(kMaxSamples)));
  const GLenum colour = ColourFormat(got);
  if (samples > 0) {
    sys.glGenFramebuffers(1, &FResolved);
    sys.glBindFramebuffer(kFramebuffer, FResolved);
    sys.glFramebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer,
                                  Renderbuffer(0, colour));
    if (!Complete(Member)) return false;
  }
  sys.glGenFramebuffers(1, &FFramebuffer);
  sys.glBindFramebuffer(kFramebuffer, FFramebuffer);
  sys.glFramebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer,
                                Renderbuffer(samples, colour));
  if (got.StencilBits)
    sys.glFramebufferRenderbuffer(kFramebuffer, kDepthStencilAttachment, kRenderbuffer,
                                  Renderbuffer(samples, kDepth24Stencil8));
  else if (got.DepthBits)
    sys.glFramebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer,
                                  Renderbuffer(samples, got.DepthBits > 16 ? kDepth24 : kDepth16));
  return Complete(Member);
}

GLuint TOpenGLLumoPanel::OffscreenTarget::Renderbuffer(int Samples, GLenum Format) {
  GLuint& name = FRenderbuffers[FRenderbufferCount++];
  sys.glGenRenderbuffers(1, &name);
  sys.glBindRenderbuffer(kRenderbuffer, name);
  sys.glRenderbufferStorageMultisample(kRenderbuffer, Samples, Format, FWidth, FHeight);
  return name;
}

// The bound framebuffer is whole and its storage was given (a size the
// driver takes in principle may still be beyond its memory).
bool TOpenGLLumoPanel::OffscreenTarget::Complete(const char* Member) {
  const GLenum status = sys.glCheckFramebufferStatus(kFramebuffer);
  const GLenum error = sys.glGetError();
  if (status == kFramebufferComplete && error == GL_NO_ERROR) return true;
  char text[160];
  std::snprintf(text, sizeof text, "%s%dx%d framebuffer object not made: status 0x%04X, GL error %u",
                Prefix(Member).c_str(), FWidth, FHeight, status, error);
  FPanel.ReportFixedError(text);
  return false;
}

// The window's own format, so that the panel's context (its state and
// objects) draws into the pbuffer as it does into the window.
bool TOpenGLLumoPanel::OffscreenTarget::MakePbuffer(const char* Member) {
  const int none[] = {0};
  FPbuffer = sys.wglCreatePbufferARB(FPanel.FDC, FPanel.Obtained().PixelFormat, FWidth, FHeight, none);
  if (!FPbuffer) {
    FPanel.ReportSystemError((Prefix(Member) + "no framebuffer objects, and wglCreatePbufferARB:").c_str());
    return false;
  }
  FPbufferDC = sys.wglGetPbufferDCARB(FPbuffer);
  if (!FPbufferDC) {
    FPanel.ReportSystemError((Prefix(Member) + "wglGetPbufferDCARB:").c_str());
    return false;
  }
  if (sys.wglMakeCurrent(FPbufferDC, FPanel.FRC)) return true;
  FPanel.ReportSystemError("wglMakeCurrent:");
  return false;
}

GLenum TOpenGLLumoPanel::OffscreenTarget::ReadyToRead(const char* Member) {
  const bool framebuffers = FFramebuffer != 0;
  const char* left = nullptr;
  if (GLInteger(kPixelPackBufferBinding)) left = "OnPaint left a pixel pack buffer bound";
  else if (framebuffers && GLInteger(kDrawFramebufferBinding) != static_cast<GLint>(FFramebuffer))
    left = "OnPaint left another framebuffer bound for drawing; bind DrawFramebuffer() again";
  if (left) {
    FPanel.ReportFixedError((Prefix(Member) + left).c_str());
    return 0;
  }
  // What OnPaint left bound for reading is not the frame.
  if (!framebuffers) {
    if (GLInteger(kReadFramebufferBinding)) sys.glBindFramebuffer(kReadFramebuffer, 0);
    return FPanel.Obtained().DoubleBuffer ? GL_BACK : GL_FRONT;
  }
  sys.glBindFramebuffer(kReadFramebuffer, FFramebuffer);
  if (FResolved) {
    // The scissor test would keep the resolve to its box.
    const bool scissor = GLInteger(GL_SCISSOR_TEST) != 0;
    if (scissor) sys.glDisable(GL_SCISSOR_TEST);
    sys.glBindFramebuffer(kDrawFramebuffer, FResolved);
    sys.glBlitFramebuffer(0, 0, FWidth, FHeight, 0, 0, FWidth, FHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    sys.glBindFramebuffer(kReadFramebuffer, FResolved);
    if (scissor) sys.glEnable(GL_SCISSOR_TEST);
  }
  return kColorAttachment0;
}

void TOpenGLLumoPanel::OffscreenTarget::End() {
  FEnded = true;
  if (FPbufferDC && sys.wglGetCurrentDC() == FPbufferDC) sys.wglMakeCurrent(FPanel.FDC, FPanel.FRC);
  else if (FFramebuffer || FResolved) FPanel.MakeCurrent();
  Free();
}

TOpenGLLumoPanel::OffscreenTarget::~OffscreenTarget() { Free(); }

// A pbuffer is never left current once gone; the frame makes the panel's
// context current on its window again.
void TOpenGLLumoPanel::OffscreenTarget::Free() {
  if (FFramebuffer || FResolved) {
    sys.glBindFramebuffer(kFramebuffer, 0);
    const GLuint framebuffers[] = {FFramebuffer, FResolved};
    sys.glDeleteFramebuffers(2, framebuffers);
    sys.glDeleteRenderbuffers(FRenderbufferCount, FRenderbuffers);
    FFramebuffer = FResolved = 0;
    FRenderbufferCount = 0;
  }
  if (!FPbuffer) return;
  if (FPbufferDC) {
    if (sys.wglGetCurrentDC() == FPbufferDC) sys.wglMakeCurrent(nullptr, nullptr);
    sys.wglReleasePbufferDCARB(FPbuffer, FPbufferDC);
    FPbufferDC = nullptr;
  }
  sys.wglDestroyPbufferARB(FPbuffer);
  FPbuffer = nullptr;
}
