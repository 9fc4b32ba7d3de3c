// A program that fails as it is told to, for the tests of what a failure
// nothing handles does: it must end at once, saying what and where.
//   crash null-call | null-call-thread | write-null | overflow | throw | hang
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
  // A framework program: it uses the run-time package, which loads first.
  std::printf("crash: %s (a %s program)\n", what, TObject::StaticClass().Name);
  std::fflush(stdout);
  if (!std::strcmp(what, "null-call")) nothing();
  if (!std::strcmp(what, "write-null")) *nowhere = 1;
  if (!std::strcmp(what, "overflow")) return Deeper(0);
  if (!std::strcmp(what, "throw")) throw EConvertError("'x' is not a valid integer value");
  if (!std::strcmp(what, "null-call-thread")) WaitForSingleObject(CreateThread(nullptr, 0, CallNothing, nullptr, 0, nullptr), INFINITE);
  if (!std::strcmp(what, "hang")) Sleep(INFINITE);
  return 0;
}
