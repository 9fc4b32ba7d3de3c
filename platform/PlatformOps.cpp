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
BOOL wglChoosePixelFormatARB(HDC dc, const int* keys, const FLOAT* floats, UINT max, int* formats,
                             UINT* found) {
  auto fn = Extension<BOOL(WINAPI*)(HDC, const int*, const FLOAT*, UINT, int*, UINT*)>(
      "wglChoosePixelFormatARB");
  return fn ? fn(dc, keys, floats, max, formats, found) : FALSE;
}

// Windows before 10 (1607) has no GetDpiForWindow: there every window has
// the screen's DPI. 0 for a handle that is no window, as the system answers.
UINT WindowDpi(HWND w) {
  typedef UINT(WINAPI * DpiForWindow)(HWND);
  static const auto fn = reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (fn) return fn(w);
  if (!::IsWindow(w)) return 0;
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return static_cast<UINT>(dpi);
}

// Framebuffer objects and pbuffers. A missing entry does nothing (or gives 0)
// and leaves ERROR_PROC_NOT_FOUND; a name that stays 0 tells the caller.
template <typename Fn, typename... Args>
void CallVoid(const char* name, Args... args) {
  if (auto fn = Extension<Fn>(name)) fn(args...);
}
template <typename Ret, typename Fn, typename... Args>
Ret CallOr(Ret missing, const char* name, Args... args) {
  auto fn = Extension<Fn>(name);
  return fn ? fn(args...) : missing;
}

void glGenFramebuffers(GLsizei n, GLuint* ids) {
  CallVoid<void(WINAPI*)(GLsizei, GLuint*)>("glGenFramebuffers", n, ids);
}
void glDeleteFramebuffers(GLsizei n, const GLuint* ids) {
  CallVoid<void(WINAPI*)(GLsizei, const GLuint*)>("glDeleteFramebuffers", n, ids);
}
void glBindFramebuffer(GLenum target, GLuint id) {
  CallVoid<void(WINAPI*)(GLenum, GLuint)>("glBindFramebuffer", target, id);
}
void glGenRenderbuffers(GLsizei n, GLuint* ids) {
  CallVoid<void(WINAPI*)(GLsizei, GLuint*)>("glGenRenderbuffers", n, ids);
}
void glDeleteRenderbuffers(GLsizei n, const GLuint* ids) {
  CallVoid<void(WINAPI*)(GLsizei, const GLuint*)>("glDeleteRenderbuffers", n, ids);
}
void glBindRenderbuffer(GLenum target, GLuint id) {
  CallVoid<void(WINAPI*)(GLenum, GLuint)>("glBindRenderbuffer", target, id);
}
void glRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum format, GLsizei w,
                                      GLsizei h) {
  CallVoid<void(WINAPI*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei)>(
      "glRenderbufferStorageMultisample", target, samples, format, w, h);
}
void glFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderTarget, GLuint id) {
  CallVoid<void(WINAPI*)(GLenum, GLenum, GLenum, GLuint)>("glFramebufferRenderbuffer", target,
                                                          attachment, renderTarget, id);
}
GLenum glCheckFramebufferStatus(GLenum target) {
  return CallOr<GLenum, GLenum(WINAPI*)(GLenum)>(0, "glCheckFramebufferStatus", target);
}
void glBlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1,
                       GLint dy1, GLbitfield mask, GLenum filter) {
  CallVoid<void(WINAPI*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum)>(
      "glBlitFramebuffer", sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}
HANDLE wglCreatePbufferARB(HDC dc, int format, int w, int h, const int* attributes) {
  return CallOr<HANDLE, HANDLE(WINAPI*)(HDC, int, int, int, const int*)>(
      nullptr, "wglCreatePbufferARB", dc, format, w, h, attributes);
}
HDC wglGetPbufferDCARB(HANDLE pbuffer) {
  return CallOr<HDC, HDC(WINAPI*)(HANDLE)>(nullptr, "wglGetPbufferDCARB", pbuffer);
}
int wglReleasePbufferDCARB(HANDLE pbuffer, HDC dc) {
  return CallOr<int, int(WINAPI*)(HANDLE, HDC)>(0, "wglReleasePbufferDCARB", pbuffer, dc);
}
BOOL wglDestroyPbufferARB(HANDLE pbuffer) {
  return CallOr<BOOL, BOOL(WINAPI*)(HANDLE)>(FALSE, "wglDestroyPbufferARB", pbuffer);
}

// Null when the entry is missing.
const char* wglGetExtensionsStringARB(HDC dc) {
  auto fn = Extension<const char*(WINAPI*)(HDC)>("wglGetExtensionsStringARB");
  return fn ? fn(dc) : nullptr;
}

// Asked after every paint of a robust context, so the entry is looked up once
// and kept: one driver serves the process, and its entries are the same in
// each of its contexts. GL_NO_ERROR when the entry is missing.
GLenum glGetGraphicsResetStatus() {
  typedef GLenum(WINAPI * Fn)();
  static Fn found = nullptr;
  if (!found) found = Extension<Fn>("glGetGraphicsResetStatus");
  return found ? found() : GL_NO_ERROR;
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
