// A reset on demand, through the kit's platform table: the table's entries
// make the driver offer robust contexts and report a reset once.
#pragma once

#include <windows.h>
#include <GL/gl.h>

#include "platform/PlatformOps.h"

// While one lives, the driver offers WGL_ARB_create_context_robustness.
class TSimulatedRobustDriver {
 public:
  TSimulatedRobustDriver();

  // The next reset-status query answers Status, the ones after it GL_NO_ERROR.
  static void ReportReset(GLenum Status);

 private:
  template <typename Fn>
  using Replace = platform::Replace<Fn>;
  Replace<decltype(platform::Ops::wglGetExtensionsStringARB)> FExtensions;
  Replace<decltype(platform::Ops::wglGetProcAddress)> FLookup;
  Replace<decltype(platform::Ops::glGetGraphicsResetStatus)> FResetStatus;
};
