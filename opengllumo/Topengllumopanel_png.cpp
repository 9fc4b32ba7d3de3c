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

// A new file beside the one to write ("frame.png.1.tmp"): on the same
// volume, so that putting it in place is a rename, and never one that exists.
HANDLE CreateTemporary(const AnsiString& FileName, AnsiString& Temporary) {
  for (int n = 1; n <= 100; ++n) {
    Temporary = FileName + "." + std::to_string(n) + ".tmp";
    HANDLE file = sys.CreateFileA(Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || sys.GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// Writes and closes the file; false, with the failing call's code as the
// last error, when either fails.
bool WriteAndClose(HANDLE File, const unsigned char* Data, int Size) {
  DWORD written = 0;
  bool ok = sys.WriteFile(File, Data, static_cast<DWORD>(Size), &written, nullptr) &&
            written == static_cast<DWORD>(Size);
  DWORD code = ok ? 0 : sys.GetLastError();
  if (!sys.CloseHandle(File) && ok) {
    ok = false;
    code = sys.GetLastError();
  }
  if (!ok) sys.SetLastError(code ? code : ERROR_WRITE_FAULT);
  return ok;
}

// The whole file or none of it, and an existing file stays as it was until
// the new one is whole: written under a temporary name, then put in its
// place. A failure leaves the failing call's code as the last error.
bool WriteWholeFile(const AnsiString& FileName, const unsigned char* Data, int Size) {
  AnsiString temporary;
  HANDLE file = CreateTemporary(FileName, temporary);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (WriteAndClose(file, Data, Size) &&
      sys.MoveFileExA(temporary.c_str(), FileName.c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  const DWORD code = sys.GetLastError();
  sys.DeleteFileA(temporary.c_str());
  sys.SetLastError(code);
  return false;
}

// The window shows its picture opaque, whatever alpha the framebuffer holds;
// the saved picture is that picture.
OpenGLLumoFrame& Opaque(OpenGLLumoFrame& Frame) {
  for (size_t i = 3; i < Frame.Pixels.size(); i += 4) Frame.Pixels[i] = 255;
  return Frame;
}

}  // namespace

bool TOpenGLLumoPanel::SaveFrameToPng(const AnsiString& FileName) {
  if (FileName.empty()) {
    ReportFixedError("SaveFrameToPng: no file name");
    return false;
  }
  OpenGLLumoFrame frame;
  return CaptureFrame(frame) && WritePng(FileName, Opaque(frame));
}

bool TOpenGLLumoPanel::SaveFrameToPng(const AnsiString& FileName, int Width, int Height) {
  if (FileName.empty()) {
    ReportFixedError("SaveFrameToPng: no file name");
    return false;
  }
  OpenGLLumoFrame frame;
  return CaptureFrame(frame, Width, Height) && WritePng(FileName, Opaque(frame));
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
