// Frame capture on real windows: what OnPaint drew, read before the swap,
// and saved as PNG; refusals and failures with their reports.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PngFile.h"
#include "PanelsForm.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"
#include "support/TempFile.h"
#include <GL/glext.h>


namespace {

using platform::Replace;
using platform::sys;

// An odd width, so that rows of four-byte pixels do not fall on 8 bytes.
const int kWidth = 61, kHeight = 47;

// Draws blue with the lower-left quarter green, then leaves the read state
// as an application may: packed rows padded to 8 bytes, skips, a row length,
// and the front buffer to read.
struct Drawing {
  TOpenGLLumoPanel* panel = nullptr;
  int paints = 0;
  std::function<void()> after;  // at the end of OnPaint

  void Paint(TObject*) {
    ++paints;
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kWidth / 2, kHeight / 2);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 3);
    glPixelStorei(GL_PACK_SKIP_ROWS, 2);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 1);
    glReadBuffer(GL_FRONT);
    if (after) after();
  }
};

// What the drawing shows at a row counted from the top.
bool GreenAt(int column, int row) {
  return column < kWidth / 2 && kHeight - 1 - row < kHeight / 2;
}

void ExpectDrawing(const OpenGLLumoFrame& frame) {
  ASSERT_EQ(frame.Width, kWidth);
  ASSERT_EQ(frame.Height, kHeight);
  ASSERT_EQ(frame.Pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
  int wrong = 0;
  for (int row = 0; row < kHeight; ++row)
    for (int column = 0; column < kWidth; ++column) {
      const unsigned char* p = &frame.Pixels[(row * kWidth + column) * 4];
      const bool green = GreenAt(column, row);
      if (p[0] != 0 || p[1] != (green ? 255 : 0) || p[2] != (green ? 0 : 255) || p[3] != 255)
        ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

GLint Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// A form with one panel of kWidth by kHeight that draws the picture.
struct DrawnPanel {
  explicit DrawnPanel(TPFDFlags buffer = f_PFD_DOUBLEBUFFER) {
    drawing.panel = panel;
    panel->SetBounds(0, 0, kWidth, kHeight);
    panel->SetPFDFlags({f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL, buffer});
    panel->SetOnPaint(Bind<&Drawing::Paint>(&drawing));
    panel->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  }
  PanelsForm f;
  PanelProbe* panel = f.AddPanel();
  Drawing drawing;
  ErrorLog errors;
};

std::vector<std::string> calls;
void SpyRead(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) {
  calls.push_back("read");
  platform::real.glReadPixels(x, y, w, h, format, type, pixels);
}
BOOL SpySwap(HDC dc) {
  calls.push_back("swap");
  return platform::real.SwapBuffers(dc);
}

// One paint through the panel's cycle, read before the swap from the buffer
// drawn into; the application's read state is as it left it.
TEST(Capture, GivesWhatOnPaintDrewTopDownReadBeforeTheSwap) {
  const struct {
    TPFDFlags buffer;
    std::vector<std::string> calls;
  } cases[] = {
      {f_PFD_DOUBLEBUFFER, {"read", "swap"}},
      {f_PFD_SUPPORT_GDI, {"read"}},  // single-buffered: the front buffer, no swap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buffer);
    DrawnPanel d(c.buffer);
    d.f.Show();
    ASSERT_NE(d.panel->FRC, nullptr) << d.panel->LastError();
    // A caller with no context of its own, whatever the painting on showing
    // left current; the panel's state is then read in the panel's context.
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    Replace read(sys.glReadPixels, &SpyRead);
    Replace swap(sys.SwapBuffers, &SpySwap);
    calls.clear();
    const int paints = d.drawing.paints;
    OpenGLLumoFrame frame;
    ASSERT_TRUE(d.panel->CaptureFrame(frame)) << d.panel->LastError();
    ExpectDrawing(frame);
    EXPECT_EQ(d.drawing.paints, paints + 1);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    ASSERT_TRUE(wglMakeCurrent(d.panel->FDC, d.panel->FRC));
    EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 8);
    EXPECT_EQ(Integer(GL_PACK_ROW_LENGTH), 3);
    EXPECT_EQ(Integer(GL_PACK_SKIP_ROWS), 2);
    EXPECT_EQ(Integer(GL_PACK_SKIP_PIXELS), 1);
    EXPECT_EQ(Integer(GL_READ_BUFFER), GL_FRONT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_TRUE(d.errors.seen.empty());
  }
}

int newCalls = 0;
// Counts the calls of one entry of the table and passes them on.
template <auto Entry>
struct Counted;
template <typename Ret, typename... Args, Ret (*platform::Ops::*Entry)(Args...)>
struct Counted<Entry> {
  static Ret Call(Args... args) {
    ++newCalls;
    return (platform::real.*Entry)(args...);
  }
};
// Runs Body with each entry counted.
template <auto Entry, auto... Rest>
void Counting(const std::function<void()>& Body) {
  Replace counted(sys.*Entry, &Counted<Entry>::Call);
  if constexpr (sizeof...(Rest) == 0) Body();
  else Counting<Rest...>(Body);
}

// A panel that asks for no swap interval, record, capture or function calls
// none of the entries that serve them, from its creation to its window's end.
TEST(Capture, APanelThatAsksForNothingNewCallsNoNewEntry) {
  using O = platform::Ops;
  newCalls = 0;
  Counting<&O::wglSwapIntervalEXT, &O::wglGetSwapIntervalEXT, &O::wglGetPixelFormatAttribivARB,
           &O::glGetString, &O::glGetIntegerv, &O::glGetError, &O::glReadBuffer, &O::glPixelStorei,
           &O::glReadPixels, &O::CreateFileA, &O::WriteFile, &O::CloseHandle, &O::DeleteFileA,
           &O::GetPixelFormat, &O::GetModuleHandleA, &O::GetProcAddress, &O::glViewport,
           &O::glGenFramebuffers, &O::glBindFramebuffer, &O::glGenRenderbuffers,
           &O::glCheckFramebufferStatus, &O::wglCreatePbufferARB, &O::GetDeviceCaps,
           &O::GetObjectType, &O::LPtoDP, &O::StretchDIBits, &O::MoveFileExA>([] {
    DrawnPanel d;
    d.panel->SetMultiSample(true);
    d.panel->SetFont2D_Enabled(true);
    d.f.Show();
    const int shown = d.drawing.paints;
    EXPECT_GE(shown, 1);
    PaintNow(d.panel);
    PaintNow(d.panel);
    EXPECT_EQ(d.drawing.paints, shown + 2);
  });
  EXPECT_EQ(newCalls, 0);
}

TEST(Capture, RefusalsReportAndLeaveTheFrameAlone) {
  const struct {
    const char* lastError;
    void (*prepare)(DrawnPanel&);
    bool show;
  } cases[] = {
      {"CaptureFrame: the panel has no OpenGL context", [](DrawnPanel&) {}, false},
      {"CaptureFrame: OnPaint is not assigned, nothing draws a frame",
       [](DrawnPanel& d) { d.panel->SetOnPaint(TNotifyEvent()); }, true},
      {"CaptureFrame: nothing is painted at design time",
       [](DrawnPanel& d) { d.panel->SetDesigning(true); }, true},
      {"CaptureFrame: the panel has no area",
       [](DrawnPanel& d) { d.panel->SetBounds(0, 0, 0, kHeight); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastError);
    DrawnPanel d;
    if (c.show) d.f.Show();
    c.prepare(d);
    const int paints = d.drawing.paints;
    OpenGLLumoFrame frame;
    frame.Width = 7;
    EXPECT_FALSE(d.panel->CaptureFrame(frame));
    EXPECT_EQ(frame.Width, 7);
    EXPECT_EQ(d.panel->LastError(), c.lastError);
    EXPECT_EQ(d.errors.seen.size(), 1u);
    EXPECT_EQ(d.drawing.paints, paints);
  }
}

// Asked inside OnPaint, a capture would paint within the paint.
TEST(Capture, InsideOnPaintIsRefusedAndThePaintGoesOn) {
  DrawnPanel d;
  d.f.Show();
  bool captured = true;
  d.drawing.after = [&] {
    OpenGLLumoFrame frame;
    captured = d.panel->CaptureFrame(frame);
  };
  const int shown = d.drawing.paints;
  PaintNow(d.panel);
  EXPECT_FALSE(captured);
  EXPECT_EQ(d.panel->LastError(), "CaptureFrame: called during a paint; capture after OnPaint returns");
  EXPECT_EQ(d.drawing.paints, shown + 1);
}

// A paint nested inside OnPaint (a Repaint there) ends inside the outer
// paint, which is still painting: a capture after it is refused all the same.
TEST(Capture, InsideOnPaintIsRefusedAfterANestedPaintToo) {
  DrawnPanel d;
  d.f.Show();
  int depth = 0, nested = 0;
  bool captured = true;
  d.drawing.after = [&] {
    if (depth++ == 0) {
      const int before = d.drawing.paints;
      d.panel->Repaint();
      nested = d.drawing.paints - before;
      OpenGLLumoFrame frame;
      captured = d.panel->CaptureFrame(frame);
    }
    --depth;
  };
  PaintNow(d.panel);
  ASSERT_EQ(nested, 1);  // the Repaint did paint inside the paint
  EXPECT_FALSE(captured);
  EXPECT_EQ(d.panel->LastError(), "CaptureFrame: called during a paint; capture after OnPaint returns");
}

BOOL FailMakeCurrent(HDC dc, HGLRC rc) {
  if (!rc) return platform::real.wglMakeCurrent(dc, rc);
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
bool readDone = false;
void ReadThenFlag(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* p) {
  platform::real.glReadPixels(x, y, w, h, format, type, p);
  readDone = true;
}
GLenum ErrorAfterRead() {
  return std::exchange(readDone, false) ? GL_INVALID_OPERATION : platform::real.glGetError();
}

// OnPaint leaves an object of its own bound for packing (a framebuffer left
// bound for reading is read past: FramePathsTest).
void LeaveBound(GLenum target) {
  typedef void(WINAPI * Gen)(GLsizei, GLuint*);
  typedef void(WINAPI * BindTo)(GLenum, GLuint);
  const bool framebuffer = target == GL_READ_FRAMEBUFFER;
  auto gen = reinterpret_cast<Gen>(reinterpret_cast<void*>(
      wglGetProcAddress(framebuffer ? "glGenFramebuffers" : "glGenBuffers")));
  auto bind = reinterpret_cast<BindTo>(reinterpret_cast<void*>(
      wglGetProcAddress(framebuffer ? "glBindFramebuffer" : "glBindBuffer")));
  GLuint name = 0;
  gen(1, &name);
  bind(target, name);
}

// Each failure: the reports in order, no frame, and the paint completed or
// ended as the paint cycle does on its own.
TEST(Capture, FailuresDuringThePaintReport) {
  const struct {
    const char* name;
    // Prepares the failure, then captures.
    std::function<void(DrawnPanel&, const std::function<void()>& Capture)> prepare;
    std::vector<AnsiString> reports;
  } cases[] = {
      {"the context cannot be made current",
       [](DrawnPanel&, const std::function<void()>& Capture) {
         Replace fail(sys.wglMakeCurrent, &FailMakeCurrent);
         wglMakeCurrent(nullptr, nullptr);
         Capture();
       },
       {"wglMakeCurrent:Invalid handle.\r\n",
        "CaptureFrame: the paint cycle ended before the frame was read"}},
      {"the read leaves a GL error",
       [](DrawnPanel&, const std::function<void()>& Capture) {
         Replace reading(sys.glReadPixels, &ReadThenFlag);
         Replace flagged(sys.glGetError, &ErrorAfterRead);
         Capture();
       },
       {"CaptureFrame: glReadPixels: GL error 1282"}},
      {"a pixel pack buffer is left bound",
       [](DrawnPanel& d, const std::function<void()>& Capture) {
         d.drawing.after = [] { LeaveBound(GL_PIXEL_PACK_BUFFER); };
         Capture();
       },
       {"CaptureFrame: OnPaint left a pixel pack buffer bound"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnPanel d;
    d.f.Show();
    OpenGLLumoFrame frame;
    c.prepare(d, [&] { EXPECT_FALSE(d.panel->CaptureFrame(frame)); });
    EXPECT_EQ(frame.Width, 0);
    EXPECT_TRUE(frame.Pixels.empty());
    EXPECT_EQ(d.errors.seen, c.reports);
  }
}

std::string TempPath(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The file holds the captured frame, pixel for pixel, in place of what was
// there before.
TEST(Capture, SavesTheCapturedFrameAsPng) {
  DrawnPanel d;
  d.f.Show();
  const std::string path = TempPath("lumo-capture.png");
  FILE* old = std::fopen(path.c_str(), "wb");
  std::fputs("an older file, longer than nothing", old);
  std::fclose(old);
  ASSERT_TRUE(d.panel->SaveFrameToPng(path)) << d.panel->LastError();
  int channels = 0;
  const OpenGLLumoFrame decoded = ReadPng(path, channels);
  ASSERT_FALSE(decoded.Pixels.empty()) << stbi_failure_reason();
  ExpectDrawing(decoded);
  EXPECT_EQ(channels, 4);
  DeleteFileA(path.c_str());
}

BOOL DiskFull(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  *written = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

BOOL RefuseMove(LPCSTR, LPCSTR, DWORD) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}
BOOL FailClose(HANDLE h) {
  platform::real.CloseHandle(h);
  SetLastError(ERROR_WRITE_FAULT);
  return FALSE;
}

std::string Contents(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
  }
  return text;
}

// The files whose names begin with this one's, itself included.
int FilesNamedFrom(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do ++n;
  while (FindNextFileA(search, &found));
  FindClose(search);
  return n;
}

// A save that fails at any step leaves the file that was there as it was,
// and nothing of its own beside it.
TEST(Capture, AFailedSaveLeavesTheFileThatWasThere) {
  using platform::real;
  const struct {
    const char* name;
    decltype(sys.WriteFile) write;
    decltype(sys.CloseHandle) close;
    decltype(sys.MoveFileExA) move;
    const char* reason;
  } cases[] = {
      {"the disk is full", &DiskFull, real.CloseHandle, real.MoveFileExA, "Disk full.\r\n"},
      {"the file cannot be closed", real.WriteFile, &FailClose, real.MoveFileExA, "Write fault.\r\n"},
      {"the new file cannot take the old one's place", real.WriteFile, real.CloseHandle, &RefuseMove,
       "Access denied.\r\n"},
  };
  TempFile file("lumo-kept.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FILE* old = std::fopen(file.Path().c_str(), "wb");
    std::fputs("an older file", old);
    std::fclose(old);
    DrawnPanel d;
    d.f.Show();
    Replace write(sys.WriteFile, c.write);
    Replace close(sys.CloseHandle, c.close);
    Replace move(sys.MoveFileExA, c.move);
    EXPECT_FALSE(d.panel->SaveFrameToPng(file.Path()));
    EXPECT_EQ(d.errors.seen, std::vector<AnsiString>{"SaveFrameToPng: " + file.Path() + ": " + c.reason});
    EXPECT_EQ(Contents(file.Path()), "an older file");
    EXPECT_EQ(FilesNamedFrom(file.Path()), 1);
  }
}

TEST(Capture, SaveFailuresReportTheFileAndLeaveNoFile) {
  const std::string missingFolder = TempPath("lumo-no-such-folder\\frame.png");
  const std::string full = TempPath("lumo-full.png");
  const struct {
    std::string path;
    bool diskFull, onPaint;
    std::vector<AnsiString> reports;
  } cases[] = {
      {"", false, true, {"SaveFrameToPng: no file name"}},
      {missingFolder, false, true, {"SaveFrameToPng: " + missingFolder + ": Path not found.\r\n"}},
      {full, true, true, {"SaveFrameToPng: " + full + ": Disk full.\r\n"}},
      {full, false, false, {"CaptureFrame: OnPaint is not assigned, nothing draws a frame"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DrawnPanel d;
    d.f.Show();
    if (!c.onPaint) d.panel->SetOnPaint(TNotifyEvent());
    Replace write(sys.WriteFile, c.diskFull ? &DiskFull : platform::real.WriteFile);
    EXPECT_FALSE(d.panel->SaveFrameToPng(c.path));
    EXPECT_EQ(d.errors.seen, c.reports);
    EXPECT_FALSE(!c.path.empty() && Exists(c.path));
  }
}

}  // namespace
