// A program that fails as it is told to, for the tests of what a failure
// nothing handles does: it must end at once, saying what and where, and
// hand on what the program printed, which it leaves in the C library's buffer.
//   crash null-call | null-call-thread | null-call-locked | write-null | overflow | throw | hang
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "vcl/System.h"

namespace {

void (*volatile nothing)() = nullptr;
int* volatile nowhere = nullptr;

DWORD WINAPI CallNothing(void*) {
  nothing();
  return 0;
}

// Holds standard output's lock for good, as a thread stopped inside printf
// would, once it has said so.
DWORD WINAPI HoldOutput(void* held) {
  _lock_file(stdout);
  SetEvent(held);
  Sleep(INFINITE);
  return 0;
}

// Deeper than any stack; the array keeps each frame real.
int Deeper(int n) {
  if (n > 1 << 30) return 0;
  volatile char frame[256];
  frame[n % 256] = static_cast<char>(n);
  return Deeper(n + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "";
  // Fully buffered, and written with fputs, which leaves it in the buffer
  // (MinGW's printf flushes each call): what the program printed is still in
  // the C library when it fails. A framework program: it uses the run-time
  // package, which loads first.
  static char buffer[4096];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  char line[256];
  std::snprintf(line, sizeof line, "crash: %s (a %s program)\n", what, TObject::StaticClass().Name);
  std::fputs(line, stdout);
  if (!std::strcmp(what, "null-call")) nothing();
  if (!std::strcmp(what, "write-null")) *nowhere = 1;
  if (!std::strcmp(what, "overflow")) return Deeper(0);
  if (!std::strcmp(what, "throw")) throw EConvertError("'x' is not a valid integer value");
  if (!std::strcmp(what, "null-call-thread")) WaitForSingleObject(CreateThread(nullptr, 0, CallNothing, nullptr, 0, nullptr), INFINITE);
  if (!std::strcmp(what, "null-call-locked")) {
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CreateThread(nullptr, 0, HoldOutput, held, 0, nullptr);
    WaitForSingleObject(held, INFINITE);
    nothing();
  }
  if (!std::strcmp(what, "hang")) {
    // A program stopped from outside hands on nothing itself.
    std::fflush(stdout);
    Sleep(INFINITE);
  }
  return 0;
}
