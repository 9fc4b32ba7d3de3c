// The demo application. Until its window is closed, or for a number of
// frames or seconds; then it prints what it measured.
//
//   demo.exe [--frames N | --seconds S] [--picture PATH [--picture-size WxH]] [--core] [--srgb]
//            [--still]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DemoForm.h"

namespace {

// Printed to stderr after the parse error, and main then returns 2.
const char kUsage[] =
    "usage: demo [--frames N | --seconds S] [--picture PATH [--picture-size WxH]] [--core] [--srgb]"
    " [--still]\n";

// Reads a positive number, or says what is wrong with it.
bool ReadPositive(const char* option, const char* text, double& value, std::string& error) {
  // strtod sets end to the first character it did not use, so the checks below can tell an empty
  // or half-numeric value from a whole number.
  char* end = nullptr;
  value = std::strtod(text, &end);
  // end != text rejects a value with no digits, *end == 0 rejects trailing text such as "10s", and
  // a NaN fails both comparisons; the upper bound keeps a later cast to int in range.
  if (end != text && *end == 0 && value > 0 && value < 1e9) return true;
  error = std::string(option) + " needs a number above 0, got '" + text + "'";
  return false;
}

// Reads WIDTHxHEIGHT, both whole and above 0, or says what is wrong with it.
bool ReadSize(const char* text, int& width, int& height, std::string& error) {
  char x = 0, rest = 0;
  // The trailing %c only matches when something follows the height, making the count 4, so
  // "640x480" gives 3 and passes while "640x480px" fails.
  if (std::sscanf(text, "%d%c%d%c", &width, &x, &height, &rest) == 3 && x == 'x' && width > 0 &&
      height > 0)
    return true;
  error = std::string("--picture-size needs WIDTHxHEIGHT, both above 0, got '") + text + "'";
  return false;
}

bool ParseOptions(int argc, char** argv, RunLimit& limit, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    // Only these three options take no value; every other option consumes the next argument.
    bool* flag = !std::strcmp(option, "--core")    ? &limit.core
                 : !std::strcmp(option, "--srgb")  ? &limit.srgb
                 : !std::strcmp(option, "--still") ? &limit.still
                                                   : nullptr;
    if (flag) {
      *flag = true;
      continue;
    }
    // A last argument that is not a flag has no value to read, whether or not the option is known,
    // so both cases share this message.
    if (i + 1 >= argc) {
      error = std::string("unknown option or missing value: ") + option;
      return false;
    }
    // Advancing i here makes the loop skip the value on its next turn.
    const char* value = argv[++i];
    double number = 0;
    if (!std::strcmp(option, "--frames")) {
      if (!ReadPositive(option, value, number, error)) return false;
      // ReadPositive caps the number below 1e9, so the cast cannot overflow; "--frames 2.5"
      // becomes 2, which differs from 2.5 and is rejected below.
      limit.frames = static_cast<int>(number);
      if (limit.frames != number) {
        error = std::string("--frames needs a whole number, got '") + value + "'";
        return false;
      }
    } else if (!std::strcmp(option, "--seconds")) {
      if (!ReadPositive(option, value, limit.seconds, error)) return false;
    } else if (!std::strcmp(option, "--picture")) {
      limit.picture = value;
    } else if (!std::strcmp(option, "--picture-size")) {
      if (!ReadSize(value, limit.pictureWidth, limit.pictureHeight, error)) return false;
    } else {
      error = std::string("unknown option: ") + option;
      return false;
    }
  }
  // pictureWidth is nonzero only after a --picture-size that parsed.
  if (limit.pictureWidth && limit.picture.empty()) {
    error = "--picture-size needs --picture";
    return false;
  }
  // The picture is taken only when a limited run finishes, so a run without --frames or --seconds
  // could never write one.
  if (!limit.picture.empty() && !limit.Limited()) {
    error = "--picture needs --frames or --seconds: the picture is the run's last frame";
    return false;
  }
  return true;
}

// Whether the manifest's per-monitor awareness took effect. The calls are
// looked up: Windows before 10 (1607) has neither.
const char* Awareness() {
  typedef void*(WINAPI * ThreadContext)();
  typedef int(WINAPI * AwarenessOf)(void*);
  // The functions are found by name at run time, so the program still starts where user32 does not
  // export them.
  HMODULE user = GetModuleHandleA("user32.dll");
  auto context = reinterpret_cast<ThreadContext>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetThreadDpiAwarenessContext")));
  auto awareness = reinterpret_cast<AwarenessOf>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
  if (!context || !awareness) return "awareness unknown";
  // The three cases map the awareness values 0, 1 and 2; any other value falls through to
  // "awareness unknown".
  switch (awareness(context())) {
    case 0: return "DPI-unaware";
    case 1: return "system DPI-aware";
    case 2: return "per-monitor DPI-aware";
  }
  return "awareness unknown";
}

// What the window got, as the panel records it.
void PrintObtained(const OpenGLLumoObtained& got) {
  std::printf("obtained: format %d, %d-%d-%d colour, %d alpha, %d depth, %d stencil, %d samples, %s, %s\n",
              got.PixelFormat, got.RedBits, got.GreenBits, got.BlueBits, got.AlphaBits, got.DepthBits,
              got.StencilBits, got.Samples, got.DoubleBuffer ? "double-buffered" : "single-buffered",
              got.SRGBCapable ? "sRGB-capable" : "not sRGB-capable");
}

int PrintReport(TDemoForm& form, const RunLimit& limit) {
  const RunReport& r = form.Report();
  // The clock starts at the first frame, so the time covers frames minus one intervals: 61 frames
  // in 1.0 s give 60.0 frames/s.
  const double rate = r.seconds > 0 ? (r.frames - 1) / r.seconds : 0;
  std::printf("frames: %d in %.2f s, %.1f frames/s (the panel's Fps for its last paint: %d)\n",
              r.frames, r.seconds, rate, r.lastFps);
  std::printf("pixel format %d: %d-bit colour, %d-bit depth, %d samples\n", r.pixelFormat,
              r.colourBits, r.depthBits, r.samples);
  std::printf("context: %s\n", r.context.empty() ? "none" : r.context.c_str());
  PrintObtained(form.Panel->Obtained());
  std::printf("window DPI: %d, %s\n", form.Panel->Dpi(), Awareness());
  const AnsiString& lastError = form.Panel->LastError();
  std::printf("last error: %s\n", lastError.empty() ? "none" : lastError.c_str());
  // With no picture asked for, the exit code is 0 whatever the run measured.
  if (limit.picture.empty()) return 0;
  // pictureTaken stays false when the window was closed before the limit, since KeepPicture needs
  // the run to have finished.
  if (!r.pictureTaken) {
    std::printf("picture: not taken, the run ended before its limit\n");
    return 1;
  }
  if (!r.pictureError.empty()) {
    std::printf("picture: %s\n", r.pictureError.c_str());
    return 1;
  }
  std::printf("picture: %s (%dx%d)\n", limit.picture.c_str(), r.pictureWidth, r.pictureHeight);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RunLimit limit;
  std::string error;
  if (!ParseOptions(argc, argv, limit, error)) {
    std::fprintf(stderr, "demo: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  // Application exists before the program's first line.
  TDemoForm* form = nullptr;
  Application->CreateForm(form);
  // The limit must be set before Run, while the panel's context and font requests can still take
  // effect.
  form->SetLimit(limit);
  form->Animate();
  Application->Run();
  // KeepPicture runs after the message loop ends, when the run's last frame is known.
  form->KeepPicture();
  std::fflush(stdout);
  return PrintReport(*form, limit);
}
