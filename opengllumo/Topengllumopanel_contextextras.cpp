// Robust access, no-error and release behaviour: refused when the driver lacks their extension.
#include "Topengllumopanel_contextextras.h"

#include <cstring>

#include "platform/PlatformOps.h"

using platform::sys;

namespace {

// WGL_ARB_create_context_robustness, _no_error and WGL_ARB_context_flush_control.
const int kRobustAccessBit = 0x4;
const int kResetNotificationStrategy = 0x8256, kLoseContextOnReset = 0x8252;
const int kNoError = 0x31B3;
const int kReleaseBehavior = 0x2097, kReleaseBehaviorNone = 0, kReleaseBehaviorFlush = 0x2098;

bool Offers(const char* Extensions, const char* Name) {
  const size_t length = std::strlen(Name);
  for (const char* at = Extensions; at && (at = std::strstr(at, Name)); at += length) {
    const bool starts = at == Extensions || at[-1] == ' ';
    if (starts && (at[length] == ' ' || at[length] == '\0')) return true;
  }
  return false;
}

// The extension each asked part needs; null when the part is not asked.
const char* Needed(const TOpenGLContextRequest& r, int Part) {
  switch (Part) {
    case 0: return r.Robust ? "WGL_ARB_create_context_robustness" : nullptr;
    case 1: return r.NoError ? "WGL_ARB_create_context_no_error" : nullptr;
    default: return r.ReleaseBehavior != glrDriverDefault ? "WGL_ARB_context_flush_control" : nullptr;
  }
}

}  // namespace

int RequestExtraFlags(const TOpenGLContextRequest& Request) {
  return Request.Robust ? kRobustAccessBit : 0;
}

void AppendRequestExtras(const TOpenGLContextRequest& r, std::vector<int>& a) {
  if (r.Robust) a.insert(a.end(), {kResetNotificationStrategy, kLoseContextOnReset});
  if (r.NoError) a.insert(a.end(), {kNoError, 1});
  if (r.ReleaseBehavior != glrDriverDefault)
    a.insert(a.end(), {kReleaseBehavior,
                       r.ReleaseBehavior == glrNone ? kReleaseBehaviorNone : kReleaseBehaviorFlush});
}

AnsiString DescribeRequestExtras(const TOpenGLContextRequest& r) {
  AnsiString text;
  if (r.Robust) text += ", robust";
  if (r.NoError) text += ", no-error";
  if (r.ReleaseBehavior == glrFlush) text += ", release behaviour flush";
  if (r.ReleaseBehavior == glrNone) text += ", release behaviour none";
  return text;
}

// A driver that lacks the extension would quietly ignore the attribute or
// refuse the whole request without a reason, so the panel asks first. Only a
// request for one of these parts asks.
bool TOpenGLLumoPanel::DriverOffersRequest(const TOpenGLLumoPanel* Partner) {
  const char* extensions = nullptr;
  for (int part = 0; part < 3; ++part) {
    const char* name = Needed(FContextRequest, part);
    if (!name) continue;
    if (!extensions) extensions = sys.wglGetExtensionsStringARB(FDC);
    if (Offers(extensions, name)) continue;
    ReportFixedError(("wglCreateContextAttribsARB: " + DescribeRequest(Partner) +
                      " refused: the driver does not offer " + name).c_str());
    return false;
  }
  return true;
}
