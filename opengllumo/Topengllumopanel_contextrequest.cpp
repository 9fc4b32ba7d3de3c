// The context request: a version, a profile, debug and forward-compatible
// flags, met with wglCreateContextAttribsARB. A panel that asks for nothing
// keeps the legacy wglCreateContext.
#include <cstdio>
#include <vector>

#include "Topengllumopanel.h"
#include "Topengllumopanel_contextextras.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

// WGL_ARB_create_context and WGL_ARB_create_context_profile.
const int kMajorVersion = 0x2091, kMinorVersion = 0x2092, kFlags = 0x2094, kProfileMask = 0x9126;
const int kDebugBit = 0x1, kForwardCompatibleBit = 0x2;
const int kCoreProfileBit = 0x1, kCompatibilityProfileBit = 0x2;

typedef HGLRC(WINAPI* CreateContextAttribsARB)(HDC, HGLRC, const int*);

// The profile goes in always: the driver's default for 3.2 and later is the
// core profile, which a compatibility request must not get.
std::vector<int> Attributes(const TOpenGLContextRequest& r) {
  std::vector<int> a;
  if (r.MajorVersion) a.insert(a.end(), {kMajorVersion, r.MajorVersion, kMinorVersion, r.MinorVersion});
  int flags = (r.Debug ? kDebugBit : 0) | (r.ForwardCompatible ? kForwardCompatibleBit : 0) |
              RequestExtraFlags(r);
  if (flags) a.insert(a.end(), {kFlags, flags});
  AppendRequestExtras(r, a);
  a.insert(a.end(), {kProfileMask, r.Profile == glpCore ? kCoreProfileBit : kCompatibilityProfileBit, 0});
  return a;
}

bool VersionAtLeast(const TOpenGLContextRequest& r, int Major, int Minor) {
  return r.MajorVersion > Major || (r.MajorVersion == Major && r.MinorVersion >= Minor);
}

}  // namespace

void TOpenGLLumoPanel::SetContextRequest(const TOpenGLContextRequest& Value) { FContextRequest = Value; }

HGLRC TOpenGLLumoPanel::NewRenderingContext() {
  TOpenGLLumoPanel* partner = SharePartner();
  if (FContextRequest.Asked()) return CreateRequestedContext(partner);
  HGLRC rc = sys.wglCreateContext(FDC);
  if (!rc) {
    ReportSystemError("wglRenderingContext:");
    return nullptr;
  }
  if (partner && !ShareLists(partner, rc)) return nullptr;
  return rc;
}

// The driver would quietly ignore a core profile below 3.2, so that request
// is refused here rather than met with less.
bool TOpenGLLumoPanel::RequestIsValid() {
  const TOpenGLContextRequest& r = FContextRequest;
  const char* fault = nullptr;
  if (r.MajorVersion < 0 || r.MinorVersion < 0 || (r.MajorVersion == 0 && r.MinorVersion != 0))
    fault = "no such version";
  else if (r.Profile == glpCore && !VersionAtLeast(r, 3, 2))
    fault = "a core profile needs version 3.2 or later";
  if (!fault) return true;
  ReportFixedError(("Context request " + DescribeRequest(nullptr) + ": " + fault).c_str());
  return false;
}

// wglGetProcAddress answers only while a context is current. The window's
// pixel format is set by now, so a legacy context on its own device context
// serves as the helper, and goes once the requested context is made.
HGLRC TOpenGLLumoPanel::CreateRequestedContext(TOpenGLLumoPanel* Partner) {
  if (!RequestIsValid()) return nullptr;
  HGLRC helper = sys.wglCreateContext(FDC);
  if (!helper) {
    ReportSystemError("wglRenderingContext:");
    return nullptr;
  }
  HGLRC rc = nullptr;
  if (sys.wglMakeCurrent(FDC, helper))
    rc = CreateWithAttributes(Partner);
  else
    ReportSystemError("wglMakeCurrent:");
  sys.wglMakeCurrent(nullptr, nullptr);
  if (!sys.wglDeleteContext(helper)) ReportSystemError("wglDeleteContext:");
  return rc;
}

HGLRC TOpenGLLumoPanel::CreateWithAttributes(TOpenGLLumoPanel* Partner) {
  auto create = reinterpret_cast<CreateContextAttribsARB>(
      reinterpret_cast<void*>(sys.wglGetProcAddress("wglCreateContextAttribsARB")));
  if (!create) {
    ReportFixedError(("wglCreateContextAttribsARB: not offered by the driver, needed for " +
                      DescribeRequest(Partner)).c_str());
    return nullptr;
  }
  if (!DriverOffersRequest(Partner)) return nullptr;
  std::vector<int> attributes = Attributes(FContextRequest);
  // NOTE: Mesa under Wine refuses a version it lacks without setting the last
  // error; a code left from before would be reported as the reason.
  sys.SetLastError(0);
  HGLRC rc = create(FDC, Partner ? Partner->FRC : nullptr, attributes.data());
  if (rc) return rc;
  const AnsiString prefix = "wglCreateContextAttribsARB: " + DescribeRequest(Partner) + " refused";
  if (sys.GetLastError() == 0)
    ReportFixedError((prefix + ", the driver gave no reason").c_str());
  else
    ReportSystemError((prefix + ": ").c_str());
  return nullptr;
}

// "OpenGL 4.5 core, debug, forward-compatible, sharing with 'View'".
AnsiString TOpenGLLumoPanel::DescribeRequest(const TOpenGLLumoPanel* Partner) const {
  const TOpenGLContextRequest& r = FContextRequest;
  AnsiString text = "OpenGL";
  if (r.MajorVersion || r.MinorVersion) {
    char version[32];
    std::snprintf(version, sizeof version, " %d.%d", r.MajorVersion, r.MinorVersion);
    text += version;
  }
  text += r.Profile == glpCore ? " core" : " compatibility";
  if (r.Debug) text += ", debug";
  if (r.ForwardCompatible) text += ", forward-compatible";
  text += DescribeRequestExtras(r);
  if (Partner) text += ", sharing with '" + Partner->Name() + "'";
  return text;
}
