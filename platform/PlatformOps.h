// The system operations the panel calls, declared once. Each entry defaults to
// the system's own function (ANSI forms); a test replaces one entry for one
// scope with platform::Replace and leaves the rest real.
#pragma once

#include "SystemGL.h"

#include <cstddef>
#include <type_traits>

// Each entry gives the return type, the name, the parameter list and the argument list; the
// argument list must name the parameters in the same order. An entry with no parameters is written
// (), (). The list is expanded three times: as the Ops fields, as the Sys_ wrappers in
// PlatformOps.cpp that call ::name, and as the initializer of `real`. All three come from this one
// list, so field order and initializer order always agree, and a new entry needs only a line here.
// Names that no system header declares, such as Malloc, WindowDpi or the extension entries, are
// resolved by ::name to the functions PlatformOps.cpp defines in its unnamed namespace.
#define LUMO_PLATFORM_OPS(X)                                                                \
  /* user, GDI and kernel */                                                                \
  X(HDC, GetDC, (HWND w), (w))                                                              \
  X(int, ReleaseDC, (HWND w, HDC dc), (w, dc))                                              \
  X(int, ChoosePixelFormat, (HDC dc, const PIXELFORMATDESCRIPTOR* p), (dc, p))              \
  X(BOOL, SetPixelFormat, (HDC dc, int f, const PIXELFORMATDESCRIPTOR* p), (dc, f, p))      \
  X(int, DescribePixelFormat, (HDC dc, int f, UINT n, PIXELFORMATDESCRIPTOR* p),            \
    (dc, f, n, p))                                                                          \
  X(ATOM, RegisterClassExA, (const WNDCLASSEXA* c), (c))                                    \
  X(BOOL, GetClassInfoExA, (HINSTANCE i, LPCSTR name, WNDCLASSEXA* c), (i, name, c))         \
  X(BOOL, UnregisterClassA, (LPCSTR name, HINSTANCE i), (name, i))                           \
  X(HCURSOR, LoadCursorA, (HINSTANCE i, LPCSTR n), (i, n))                                  \
  X(LRESULT, DefWindowProcA, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp))        \
  X(HWND, CreateWindowExA,                                                                  \
    (DWORD ex, LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int cx, int cy,          \
     HWND parent, HMENU menu, HINSTANCE inst, LPVOID param),                                \
    (ex, cls, name, style, x, y, cx, cy, parent, menu, inst, param))                        \
  X(BOOL, DestroyWindow, (HWND w), (w))                                                     \
  X(HPALETTE, CreatePalette, (const LOGPALETTE* p), (p))                                    \
  X(HPALETTE, SelectPalette, (HDC dc, HPALETTE p, BOOL background), (dc, p, background))    \
  X(UINT, RealizePalette, (HDC dc), (dc))                                                   \
  X(HGDIOBJ, GetStockObject, (int i), (i))                                                  \
  X(BOOL, DeleteObject, (HGDIOBJ o), (o))                                                   \
  X(int, GetObjectA, (HANDLE h, int n, LPVOID out), (h, n, out))                            \
  X(HFONT, CreateFontIndirectA, (const LOGFONTA* f), (f))                                   \
  X(HGDIOBJ, SelectObject, (HDC dc, HGDIOBJ o), (dc, o))                                    \
  X(BOOL, SwapBuffers, (HDC dc), (dc))                                                      \
  X(LONG, GetWindowLongA, (HWND w, int i), (w, i))                                          \
  X(LONG, SetWindowLongA, (HWND w, int i, LONG v), (w, i, v))                               \
  X(BOOL, InvalidateRect, (HWND w, const RECT* r, BOOL erase), (w, r, erase))               \
  X(BOOL, ReleaseCapture, (), ())                                                           \
  X(DWORD, GetLastError, (), ())                                                            \
  X(DWORD, FormatMessageA,                                                                  \
    (DWORD flags, LPCVOID src, DWORD id, DWORD lang, LPSTR buf, DWORD n, va_list* args),    \
    (flags, src, id, lang, buf, n, args))                                                   \
  X(BOOL, QueryPerformanceFrequency, (LARGE_INTEGER* f), (f))                               \
  X(BOOL, QueryPerformanceCounter, (LARGE_INTEGER* c), (c))                                 \
  X(void*, Malloc, (std::size_t n), (n))                                                    \
  X(void, Free, (void* p), (p))                                                             \
  /* WGL and OpenGL */                                                                      \
  X(HGLRC, wglCreateContext, (HDC dc), (dc))                                                \
  X(BOOL, wglMakeCurrent, (HDC dc, HGLRC rc), (dc, rc))                                     \
  X(HGLRC, wglGetCurrentContext, (), ())                                                    \
  X(HDC, wglGetCurrentDC, (), ())                                                           \
  X(BOOL, wglDeleteContext, (HGLRC rc), (rc))                                               \
  X(PROC, wglGetProcAddress, (LPCSTR name), (name))                                         \
  X(GLuint, glGenLists, (GLsizei n), (n))                                                   \
  X(void, glDeleteLists, (GLuint first, GLsizei n), (first, n))                             \
  X(BOOL, wglUseFontOutlinesA,                                                              \
    (HDC dc, DWORD first, DWORD count, DWORD base, FLOAT deviation, FLOAT extrusion,        \
     int format, LPGLYPHMETRICSFLOAT metrics),                                              \
    (dc, first, count, base, deviation, extrusion, format, metrics))                        \
  X(BOOL, wglUseFontBitmapsA, (HDC dc, DWORD first, DWORD count, DWORD base),               \
    (dc, first, count, base))                                                                \
  /* swap interval, what a context got, frame capture; the extension entries */            \
  /* are found in the current context and fail with ERROR_PROC_NOT_FOUND when missing */   \
  X(BOOL, wglSwapIntervalEXT, (int interval), (interval))                                   \
  X(int, wglGetSwapIntervalEXT, (), ())                                                     \
  X(BOOL, wglGetPixelFormatAttribivARB,                                                     \
    (HDC dc, int format, int layer, UINT n, const int* keys, int* values),                  \
    (dc, format, layer, n, keys, values))                                                   \
  X(const GLubyte*, glGetString, (GLenum name), (name))                                     \
  X(void, glGetIntegerv, (GLenum name, GLint* values), (name, values))                      \
  X(GLenum, glGetError, (), ())                                                             \
  X(void, glReadBuffer, (GLenum mode), (mode))                                              \
  X(void, glPixelStorei, (GLenum name, GLint value), (name, value))                         \
  X(void, glGetFloatv, (GLenum name, GLfloat* values), (name, values))                      \
  X(void, glPixelTransferf, (GLenum name, GLfloat value), (name, value))                    \
  X(void, glReadPixels,                                                                     \
    (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels),     \
    (x, y, w, h, format, type, pixels))                                                     \
  X(HANDLE, CreateFileA,                                                                    \
    (LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,                \
     DWORD disposition, DWORD attributes, HANDLE source),                                   \
    (name, access, share, security, disposition, attributes, source))                       \
  X(BOOL, WriteFile, (HANDLE f, LPCVOID data, DWORD n, LPDWORD written, LPOVERLAPPED o),    \
    (f, data, n, written, o))                                                               \
  X(BOOL, CloseHandle, (HANDLE h), (h))                                                     \
  X(BOOL, DeleteFileA, (LPCSTR name), (name))                                               \
  X(BOOL, MoveFileExA, (LPCSTR from, LPCSTR to, DWORD flags), (from, to, flags))            \
  X(int, GetPixelFormat, (HDC dc), (dc))                                                     \
  /* sharing and debug output */                                                            \
  X(BOOL, wglShareLists, (HGLRC with, HGLRC rc), (with, rc))                                \
  X(void, glEnable, (GLenum cap), (cap))                                                    \
  X(void, SetLastError, (DWORD e), (e))                                                     \
  /* the function loader: the system library's own exports */                              \
  X(HMODULE, GetModuleHandleA, (LPCSTR name), (name))                                       \
  X(FARPROC, GetProcAddress, (HMODULE module, LPCSTR name), (module, name))             \
  /* the format request and the window's DPI; wglChoosePixelFormatARB is found */          \
  /* in the current context; WindowDpi is GetDpiForWindow where the system has */           \
  /* it, else the screen's DPI */                                                           \
  X(BOOL, wglChoosePixelFormatARB,                                                          \
    (HDC dc, const int* keys, const FLOAT* floats, UINT max, int* formats, UINT* found),    \
    (dc, keys, floats, max, formats, found))                                                \
  X(UINT, WindowDpi, (HWND w), (w))                                                        \
  /* off-screen frames: framebuffer objects (from 3.0) and pbuffers, found in */            \
  /* the current context; drawing a frame into a device context */                          \
  X(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))               \
  X(void, glGenFramebuffers, (GLsizei n, GLuint* ids), (n, ids))                            \
  X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* ids), (n, ids))                   \
  X(void, glBindFramebuffer, (GLenum target, GLuint id), (target, id))                      \
  X(void, glGenRenderbuffers, (GLsizei n, GLuint* ids), (n, ids))                           \
  X(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* ids), (n, ids))                  \
  X(void, glBindRenderbuffer, (GLenum target, GLuint id), (target, id))                     \
  X(void, glRenderbufferStorageMultisample,                                                 \
    (GLenum target, GLsizei samples, GLenum format, GLsizei w, GLsizei h),                  \
    (target, samples, format, w, h))                                                        \
  X(void, glFramebufferRenderbuffer,                                                        \
    (GLenum target, GLenum attachment, GLenum renderTarget, GLuint id),                     \
    (target, attachment, renderTarget, id))                                                 \
  X(GLenum, glCheckFramebufferStatus, (GLenum target), (target))                            \
  X(void, glBlitFramebuffer,                                                                \
    (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, \
     GLbitfield mask, GLenum filter),                                                       \
    (sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter))                                 \
  X(HANDLE, wglCreatePbufferARB, (HDC dc, int format, int w, int h, const int* attributes), \
    (dc, format, w, h, attributes))                                                         \
  X(HDC, wglGetPbufferDCARB, (HANDLE pbuffer), (pbuffer))                                   \
  X(int, wglReleasePbufferDCARB, (HANDLE pbuffer, HDC dc), (pbuffer, dc))                   \
  X(BOOL, wglDestroyPbufferARB, (HANDLE pbuffer), (pbuffer))                                \
  X(int, GetDeviceCaps, (HDC dc, int index), (dc, index))                                   \
  X(DWORD, GetObjectType, (HGDIOBJ o), (o))                                                 \
  X(BOOL, LPtoDP, (HDC dc, POINT* points, int n), (dc, points, n))                          \
  X(int, StretchDIBits,                                                                     \
    (HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,  \
     const BITMAPINFO* info, UINT usage, DWORD rop),                                        \
    (dc, x, y, w, h, sx, sy, sw, sh, bits, info, usage, rop))                                \
  /* context lifetime: what the driver offers, and a robust context's reset */             \
  X(const char*, wglGetExtensionsStringARB, (HDC dc), (dc))                                 \
  X(GLenum, glGetGraphicsResetStatus, (), ())                                              \
  /* an off-screen frame's resolve, whatever OnPaint left enabled */                        \
  X(void, glDisable, (GLenum cap), (cap))                                                   \
  /* the frame clock: its timer thread, its window, what is showing, the */                \
  /* display's rate */                                                                      \
  X(HANDLE, CreateWaitableTimerExW,                                                         \
    (LPSECURITY_ATTRIBUTES security, LPCWSTR name, DWORD flags, DWORD access),              \
    (security, name, flags, access))                                                        \
  X(BOOL, SetWaitableTimer,                                                                 \
    (HANDLE timer, const LARGE_INTEGER* due, LONG period, PTIMERAPCROUTINE apc, LPVOID arg, \
     BOOL resume),                                                                          \
    (timer, due, period, apc, arg, resume))                                                 \
  X(HANDLE, CreateEventA, (LPSECURITY_ATTRIBUTES security, BOOL manual, BOOL set, LPCSTR name), \
    (security, manual, set, name))                                                          \
  X(BOOL, SetEvent, (HANDLE e), (e))                                                        \
  X(DWORD, WaitForSingleObject, (HANDLE h, DWORD ms), (h, ms))                              \
  X(DWORD, WaitForMultipleObjects, (DWORD n, const HANDLE* h, BOOL all, DWORD ms),          \
    (n, h, all, ms))                                                                        \
  X(HANDLE, CreateThread,                                                                   \
    (LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE start, LPVOID arg, \
     DWORD flags, LPDWORD id),                                                              \
    (security, stack, start, arg, flags, id))                                               \
  X(BOOL, SetThreadPriority, (HANDLE thread, int priority), (thread, priority))             \
  X(BOOL, PostMessageA, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp))             \
  X(BOOL, IsWindowVisible, (HWND w), (w))                                                   \
  X(BOOL, UpdateWindow, (HWND w), (w))                                                      \
  X(BOOL, IsIconic, (HWND w), (w))                                                          \
  X(DWORD, GetWindowThreadProcessId, (HWND w, LPDWORD process), (w, process))               \
  X(DWORD, GetCurrentThreadId, (), ())                                                      \
  X(BOOL, EnumDisplaySettingsA, (LPCSTR device, DWORD mode, DEVMODEA* settings),            \
    (device, mode, settings))

namespace platform {

// The table holds one function pointer per entry, in list order, and nothing else. It is therefore
// an aggregate that `real` can be brace-initialized from and that `sys = real` copies field by
// field. Swapping one pointer changes what every caller of that entry reaches, with no other state
// involved.
struct Ops {
// For example, the entry X(HDC, GetDC, (HWND w), (w)) becomes the field HDC(*GetDC)(HWND w);. The
// parameter names stay in the pointer's type but play no part in it, and the argument list is not
// used here.
#define LUMO_OP_FIELD(ret, name, params, args) ret(*name) params;
  // The field carries the system function's own name, so a call reads sys.ReleaseCapture() as in
  // WMMoving. That call goes through whatever the entry holds at that moment.
  LUMO_PLATFORM_OPS(LUMO_OP_FIELD)
#undef LUMO_OP_FIELD
};

// The system's own functions; a replacement that spies calls through these.
extern const Ops real;
// What the panel calls.
extern Ops sys;
// Counts the changes made to `sys`: what the panel learns through the table
// (a kept multisample answer) holds only while nothing in it has changed,
// also beneath a layer that replaces entries (a test's handle ledger).
extern unsigned long sysChanges;

// Replaces one entry of `sys` until the end of the scope, whatever happens.
template <typename Fn>
class Replace {
 public:
  // Fn is deduced from the slot alone, because std::type_identity_t keeps `with` out of deduction.
  // A captureless lambda or a function with the same signature then converts to the slot's pointer
  // type. For example, Replace r(sys.ReleaseCapture, []() -> BOOL { return TRUE; }) deduces
  // BOOL(*)(). The saved value is the slot's current content, not the entry in `real`. Because of
  // that, a second Replace on the same slot inside the first one's scope saves the first
  // replacement and puts it back when it ends.
  Replace(Fn& slot, std::type_identity_t<Fn> with) : slot_(slot), saved_(slot) {
    slot_ = with;
    ++sysChanges;
  }
  // Scoped objects end in reverse order of construction, so nested replacements unwind correctly.
  // An inner one restores the outer replacement, then the outer one restores the system function.
  // The count goes up again here rather than back down, so it never repeats a value. A replace and
  // its undo move it from 0 to 1 to 2. An answer learned at 1 no longer matches at 2, even though
  // the table again holds what it held at 0.
  ~Replace() {
    slot_ = saved_;
    ++sysChanges;
  }
  // A copy would hold the same slot and the same saved value. Its destructor would restore the
  // slot a second time and add another change. If the copy outlived a later Replace of that slot,
  // it would overwrite that later replacement with a stale pointer.
  Replace(const Replace&) = delete;
  // Assigning would leave two objects restoring one slot in the same way. It would also drop the
  // saved value of the object assigned to.
  Replace& operator=(const Replace&) = delete;

 private:
  // Points at the entry being replaced, normally a field of the global `sys`. The object must end
  // before that storage does. Every write goes through this reference, so the restore lands in the
  // same field the constructor changed.
  Fn& slot_;
  // Holds the slot's content from just before construction, so the destructor brings back exactly
  // that. It may be a system function or an enclosing replacement.
  Fn saved_;
};

}  // namespace platform
