#include "PlatformOps.h"

#include <cstdlib>

namespace {
// The allocator is part of the table so that a test can make an allocation fail.
void* Malloc(std::size_t n) { return std::malloc(n); }
void Free(void* p) { std::free(p); }

// Extension entries belong to the current context, so each call looks its
// entry up there; a missing one fails as the system does for an unknown entry.
template <typename Fn>
Fn Extension(const char* name) {
  Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::wglGetProcAddress(name)));
  if (!fn) SetLastError(ERROR_PROC_NOT_FOUND);
  return fn;
}

BOOL wglSwapIntervalEXT(int interval) {
  auto fn = Extension<BOOL(WINAPI*)(int)>("wglSwapIntervalEXT");
  return fn ? fn(interval) : FALSE;
}

// 0 when the entry is missing: the same answer as a driver that never syncs.
int wglGetSwapIntervalEXT() {
  auto fn = Extension<int(WINAPI*)()>("wglGetSwapIntervalEXT");
  return fn ? fn() : 0;
}

BOOL wglGetPixelFormatAttribivARB(HDC dc, int format, int layer, UINT n, const int* keys,
                                  int* values) {
  auto fn = Extension<BOOL(WINAPI*)(HDC, int, int, UINT, const int*, int*)>(
      "wglGetPixelFormatAttribivARB");
  return fn ? fn(dc, format, layer, n, keys, values) : FALSE;
}
}  // namespace

namespace platform {
namespace {

#define LUMO_OP_DEFAULT(ret, name, params, args) \
  ret Sys_##name params { return ::name args; }
LUMO_PLATFORM_OPS(LUMO_OP_DEFAULT)
#undef LUMO_OP_DEFAULT

}  // namespace

const Ops real = {
#define LUMO_OP_ENTRY(ret, name, params, args) &Sys_##name,
    LUMO_PLATFORM_OPS(LUMO_OP_ENTRY)
#undef LUMO_OP_ENTRY
};

Ops sys = real;
unsigned long sysChanges = 0;

}  // namespace platform
