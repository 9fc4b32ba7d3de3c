// This driver offers no robust context; through the seam it does: its
// extension string names WGL_ARB_create_context_robustness, the creation
// takes the robustness attributes out before the real driver sees them, and
// the reset status is what the test sets in `next` (reported once).
#pragma once

#include <windows.h>
#include <GL/gl.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/PlatformOps.h"

struct RobustDriver {
  static inline GLenum next = GL_NO_ERROR;
  static inline int asked = 0;

  RobustDriver() {
    next = GL_NO_ERROR;
    asked = 0;
  }

  static const char* Extensions(HDC dc) {
    static std::string text;
    const char* real = platform::real.wglGetExtensionsStringARB(dc);
    text = std::string(real ? real : "") + " WGL_ARB_create_context_robustness";
    return text.c_str();
  }
  typedef HGLRC(WINAPI* Create)(HDC, HGLRC, const int*);
  static inline Create realCreate = nullptr;
  static HGLRC WINAPI CreateWithoutRobustness(HDC dc, HGLRC share, const int* attributes) {
    std::vector<int> kept;
    for (const int* a = attributes; *a; a += 2) {
      if (a[0] == 0x8256) continue;  // WGL_CONTEXT_RESET_NOTIFICATION_STRATEGY_ARB
      kept.insert(kept.end(), {a[0], a[0] == 0x2094 ? (a[1] & ~0x4) : a[1]});
    }
    kept.push_back(0);
    return realCreate(dc, share, kept.data());
  }
  static PROC GetProcAddress(LPCSTR name) {
    PROC found = platform::real.wglGetProcAddress(name);
    if (!found || std::strcmp(name, "wglCreateContextAttribsARB") != 0) return found;
    realCreate = reinterpret_cast<Create>(reinterpret_cast<void*>(found));
    return reinterpret_cast<PROC>(reinterpret_cast<void*>(&CreateWithoutRobustness));
  }
  static GLenum Status() {
    ++asked;
    return std::exchange(next, GLenum(GL_NO_ERROR));
  }

  platform::Replace<decltype(platform::sys.wglGetExtensionsStringARB)> extensions{
      platform::sys.wglGetExtensionsStringARB, &Extensions};
  platform::Replace<decltype(platform::sys.wglGetProcAddress)> lookup{platform::sys.wglGetProcAddress,
                                                                      &GetProcAddress};
  platform::Replace<decltype(platform::sys.glGetGraphicsResetStatus)> status{
      platform::sys.glGetGraphicsResetStatus, &Status};
};
