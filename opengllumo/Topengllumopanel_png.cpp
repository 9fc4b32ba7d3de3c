// A captured frame written to a PNG file. The encoder is compiled in here and
// kept private, so neither the panel's headers nor a program that uses its
// own copy of the encoder meet it.
#include <cstdlib>
#include <string>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

using platform::sys;

namespace {

// The whole file or none of it: a failed write removes what it began, and
// leaves the failing call's code as the thread's last error.
bool WriteWholeFile(const AnsiString& FileName, const unsigned char* Data, int Size) {
  HANDLE file = sys.CreateFileA(FileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = sys.WriteFile(file, Data, static_cast<DWORD>(Size), &written, nullptr) &&
            written == static_cast<DWORD>(Size);
  DWORD code = ok ? 0 : sys.GetLastError();
  if (!sys.CloseHandle(file) && ok) {
    ok = false;
    code = sys.GetLastError();
  }
  if (ok) return true;
  sys.DeleteFileA(FileName.c_str());
  SetLastError(code ? code : ERROR_WRITE_FAULT);
  return false;
}

}  // namespace

bool TOpenGLLumoPanel::SaveFrameToPng(const AnsiString& FileName) {
  if (FileName.empty()) {
    ReportFixedError("SaveFrameToPng: no file name");
    return false;
  }
  OpenGLLumoFrame frame;
  return CaptureFrame(frame) && WritePng(FileName, frame);
}

bool TOpenGLLumoPanel::SaveFrameToPng(const AnsiString& FileName, int Width, int Height) {
  if (FileName.empty()) {
    ReportFixedError("SaveFrameToPng: no file name");
    return false;
  }
  OpenGLLumoFrame frame;
  return CaptureFrame(frame, Width, Height) && WritePng(FileName, frame);
}

bool TOpenGLLumoPanel::WritePng(const AnsiString& FileName, const OpenGLLumoFrame& Frame) {
  int size = 0;
  unsigned char* png =
      stbi_write_png_to_mem(Frame.Pixels.data(), Frame.Width * 4, Frame.Width, Frame.Height, 4, &size);
  if (!png) {
    ReportFixedError("SaveFrameToPng: no memory to encode the frame");
    return false;
  }
  const bool written = WriteWholeFile(FileName, png, size);
  std::free(png);
  if (!written) ReportSystemError(("SaveFrameToPng: " + FileName + ": ").c_str());
  return written;
}
