// Frame capture: a frame painted through the paint cycle and read from the
// buffer it was drawn into, before the swap.
#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

const GLenum kPackRowLength = 0x0D02, kPackSkipRows = 0x0D03, kPackSkipPixels = 0x0D04;
const GLenum kPackAlignment = 0x0D05;
const GLenum kPixelPackBufferBinding = 0x88ED;   // from 2.1
const GLenum kReadFramebufferBinding = 0x8CAA, kReadFramebuffer = 0x8CA8;  // from 3.0
const GLenum kPackState[] = {kPackAlignment, kPackRowLength, kPackSkipRows, kPackSkipPixels};

// The read state the application set, put back after the read.
struct ReadState {
  ReadState() {
    sys.glGetIntegerv(GL_READ_BUFFER, &buffer);
    for (int i = 0; i < 4; ++i) sys.glGetIntegerv(kPackState[i], &pack[i]);
  }
  ~ReadState() {
    for (int i = 0; i < 4; ++i) sys.glPixelStorei(kPackState[i], pack[i]);
    sys.glReadBuffer(buffer);
  }
  GLint buffer = GL_BACK;
  GLint pack[4] = {};
};

// What a compatibility context does to colours on their way out (scale,
// bias, map), set aside for the read and put back after it. A core or
// forward-compatible context has none; one that refuses it anyway (3.1
// without the compatibility extension) leaves no error for the read to find.
const GLenum kTransferScale[] = {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE};
const GLenum kTransferBias[] = {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS};
const GLint kCoreProfileBit = 0x1, kForwardCompatibleBit = 0x1;
struct TransferState {
  explicit TransferState(const OpenGLLumoObtained& Got)
      : present(!(Got.ProfileMask & kCoreProfileBit) && !(Got.ContextFlags & kForwardCompatibleBit)) {
    if (!present) return;
    sys.glGetFloatv(GL_MAP_COLOR, &map);
    for (int i = 0; i < 4; ++i) {
      sys.glGetFloatv(kTransferScale[i], &scale[i]);
      sys.glGetFloatv(kTransferBias[i], &bias[i]);
      sys.glPixelTransferf(kTransferScale[i], 1);
      sys.glPixelTransferf(kTransferBias[i], 0);
    }
    sys.glPixelTransferf(GL_MAP_COLOR, 0);
    present = sys.glGetError() == GL_NO_ERROR;
  }
  ~TransferState() {
    if (!present) return;
    for (int i = 0; i < 4; ++i) {
      sys.glPixelTransferf(kTransferScale[i], scale[i]);
      sys.glPixelTransferf(kTransferBias[i], bias[i]);
    }
    sys.glPixelTransferf(GL_MAP_COLOR, map);
  }
  bool present = false;
  GLfloat map = 0, scale[4] = {}, bias[4] = {};
};

// Tightly packed rows of the buffer's own colours, whatever the
// application's pack and transfer state.
void ReadPixels(const OpenGLLumoObtained& Got, GLenum Buffer, int Width, int Height, unsigned char* Pixels) {
  ReadState kept;
  const TransferState transfer(Got);
  const GLint tight[4] = {1, 0, 0, 0};
  for (int i = 0; i < 4; ++i) sys.glPixelStorei(kPackState[i], tight[i]);
  sys.glReadBuffer(Buffer);
  sys.glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, Pixels);
}

GLint GLInteger(GLenum Name) {
  GLint value = 0;
  sys.glGetIntegerv(Name, &value);
  return value;
}

// OpenGL's rows run from the bottom up.
void FlipRows(OpenGLLumoFrame& Frame) {
  const size_t row = static_cast<size_t>(Frame.Width) * 4;
  unsigned char* top = Frame.Pixels.data();
  unsigned char* bottom = top + row * (Frame.Height - 1);
  for (; top < bottom; top += row, bottom -= row) std::swap_ranges(top, top + row, bottom);
}

}  // namespace

bool TOpenGLLumoPanel::CaptureFrame(OpenGLLumoFrame& Frame) {
  if (const char* refusal = CaptureRefusal()) {
    ReportFixedError(refusal);
    return false;
  }
  // OnPaint may free the panel: the watch ends last, and nothing of the
  // panel is touched once it says so.
  const THandlerScope watch(this);
  TCallersContext caller(*this, "wglMakeCurrent:");
  OpenGLLumoFrame frame;
  struct Armed {
    OpenGLLumoFrame*& slot;
    const THandlerScope& watch;
    ~Armed() {
      if (!watch.Freed()) slot = nullptr;
    }
  } armed{FCapture, watch};
  FCapture = &frame;
  const int resets = FResets;
  Paint();
  if (watch.Freed()) {
    caller.Unreport();
    return false;
  }
  caller.Restore();
  if (FResets != resets) return ReportLostFrame("CaptureFrame");
  if (FCapture) {
    ReportFixedError("CaptureFrame: the paint cycle ended before the frame was read");
    return false;
  }
  if (frame.Width == 0) return false;  // the read said why
  Frame = std::move(frame);
  return true;
}

const char* TOpenGLLumoPanel::CaptureRefusal() {
  if (ComponentState().Contains(csDesigning)) return "CaptureFrame: nothing is painted at design time";
  if (!FRC) return "CaptureFrame: the panel has no OpenGL context";
  if (ContextKept()) return "CaptureFrame: the panel has no window";
  if (!FOnPaint.Assigned()) return "CaptureFrame: OnPaint is not assigned, nothing draws a frame";
  if (FPainting) return "CaptureFrame: called during a paint; capture after OnPaint returns";
  if (FOffscreenWidth) return "CaptureFrame: called during an off-screen frame; capture after it returns";
  if (FContextLosing) return "CaptureFrame: the context was reset; capture after OnContextLost returns";
  if (ClientWidth() <= 0 || ClientHeight() <= 0) return "CaptureFrame: the panel has no area";
  return nullptr;
}

// Called by the paint cycle after OnPaint, before the swap. The frame is left
// empty, after a report, when it cannot be read.
void TOpenGLLumoPanel::ReadFrame(OpenGLLumoFrame& Frame) {
  const OpenGLLumoObtained& got = Obtained();
  const bool packBuffers = got.MajorVersion > 2 || (got.MajorVersion == 2 && got.MinorVersion >= 1);
  if (packBuffers && GLInteger(kPixelPackBufferBinding))
    return ReportFixedError("CaptureFrame: OnPaint left a pixel pack buffer bound");
  // The window's own framebuffer, whatever OnPaint left bound for reading.
  const GLint read = got.MajorVersion >= 3 ? GLInteger(kReadFramebufferBinding) : 0;
  if (read) sys.glBindFramebuffer(kReadFramebuffer, 0);
  ReadPixelsInto("CaptureFrame", got.DoubleBuffer ? GL_BACK : GL_FRONT, Frame);
  if (read) sys.glBindFramebuffer(kReadFramebuffer, read);
}

// Reads the drawable's pixels from a buffer of the bound read framebuffer;
// false, after a report, when it cannot.
bool TOpenGLLumoPanel::ReadPixelsInto(const char* Member, GLenum Buffer, OpenGLLumoFrame& Frame) {
  const int width = DrawableWidth(), height = DrawableHeight();
  const std::string prefix = std::string(Member) + ": ";
  try {
    Frame.Pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  } catch (const std::bad_alloc&) {
    ReportFixedError((prefix + "no memory for the frame").c_str());
    return false;
  }
  // Errors OnPaint left behind are not the read's.
  for (int i = 0; i < 64 && sys.glGetError() != GL_NO_ERROR; ++i) {
  }
  ReadPixels(Obtained(), Buffer, width, height, Frame.Pixels.data());
  if (GLenum error = sys.glGetError()) {
    Frame.Pixels.clear();
    ReportFixedError((prefix + "glReadPixels: GL error " + std::to_string(error)).c_str());
    return false;
  }
  Frame.Width = width;
  Frame.Height = height;
  FlipRows(Frame);
  return true;
}
