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
// GL_CONTEXT_FLAGS as the context reports them.
const int kGLForwardCompatibleBit = 0x1, kGLDebugBit = 0x2;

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

// "OpenGL 4.5 core, debug, forward-compatible"; a version of 0.0 is left out.
AnsiString Describe(int Major, int Minor, const char* Profile, bool Debug, bool ForwardCompatible) {
  AnsiString text = "OpenGL";
  if (Major || Minor) {
    char version[32];
    std::snprintf(version, sizeof version, " %d.%d", Major, Minor);
    text += version;
  }
  text += Profile;
  if (Debug) text += ", debug";
  if (ForwardCompatible) text += ", forward-compatible";
  return text;
}

// A context older than 3.2 has no profile and is compatible in effect.
const char* ProfileName(int ProfileMask) {
  if (ProfileMask & kCoreProfileBit) return " core";
  if (ProfileMask & kCompatibilityProfileBit) return " compatibility";
  return " (no profile)";
}

bool ProfileMeets(const TOpenGLContextRequest& r, int ProfileMask) {
  if (r.Profile == glpCore) return (ProfileMask & kCoreProfileBit) != 0;
  return (ProfileMask & kCoreProfileBit) == 0 || (ProfileMask & kCompatibilityProfileBit) != 0;
}

bool Meets(const TOpenGLContextRequest& r, const OpenGLLumoObtained& Got) {
  const bool version = Got.MajorVersion > r.MajorVersion ||
                       (Got.MajorVersion == r.MajorVersion && Got.MinorVersion >= r.MinorVersion);
  return version && ProfileMeets(r, Got.ProfileMask) &&
         (!r.Debug || (Got.ContextFlags & kGLDebugBit)) &&
         (!r.ForwardCompatible || (Got.ContextFlags & kGLForwardCompatibleBit));
}

// The fonts a core profile cannot have: their lists need a compatibility context.
const char* FontsWithoutLists(bool Font3D, bool Font2D) {
  if (Font3D && Font2D) return "Font3D_Enabled and Font2D_Enabled";
  if (Font3D) return "Font3D_Enabled";
  if (Font2D) return "Font2D_Enabled";
  return nullptr;
}

}  // namespace

void TOpenGLLumoPanel::SetContextRequest(const TOpenGLContextRequest& Value) { FContextRequest = Value; }

HGLRC TOpenGLLumoPanel::NewRenderingContext() {
  TOpenGLLumoPanel* partner = SharePartner();
  FContextMadeFor = FContextRequest;
  FContextSharedWith = FShareWith;
  if (FContextRequest.Asked()) return CreateRequestedContext(partner);
  HGLRC rc = sys.wglCreateContext(FDC);
  if (!rc) {
    ReportSystemError("wglRenderingContext:");
    return nullptr;
  }
  if (partner && !ShareLists(partner, rc)) return nullptr;
  return rc;
}

// The driver would quietly ignore a core profile below 3.2, and a core
// profile would leave the panel without its font lists, so those requests are
// refused here rather than met with less.
bool TOpenGLLumoPanel::RequestIsValid() {
  const TOpenGLContextRequest& r = FContextRequest;
  const char* fonts = FontsWithoutLists(FFont3D_Enabled, FFont2D_Enabled);
  AnsiString fault;
  if (r.MajorVersion < 0 || r.MinorVersion < 0 || (r.MajorVersion == 0 && r.MinorVersion != 0))
    fault = "no such version";
  else if (r.Profile == glpCore && !VersionAtLeast(r, 3, 2))
    fault = "a core profile needs version 3.2 or later";
  else if (r.Profile == glpCore && fonts)
    fault = "font display lists (" + AnsiString(fonts) + ") need a compatibility profile";
  if (fault.empty()) return true;
  ReportFixedError(("Context request " + DescribeRequest(nullptr) + ": " + fault).c_str());
  return false;
}

// The driver may give less than was asked without refusing (a compatibility
// request with forward-compatible comes back core here); less is a failure,
// with the context taken down again. Read only for a request, so a panel that
// asks for nothing makes no call for it.
bool TOpenGLLumoPanel::ObtainedMeetsRequest() {
  if (!FContextRequest.Asked()) return true;
  ReadObtained();
  if (Meets(FContextRequest, FObtained)) return true;
  const OpenGLLumoObtained& got = FObtained;
  const AnsiString gave = Describe(got.MajorVersion, got.MinorVersion, ProfileName(got.ProfileMask),
                                   got.ContextFlags & kGLDebugBit,
                                   got.ContextFlags & kGLForwardCompatibleBit);
  ReportFixedError(("Context request " + DescribeRequest(nullptr) + ": the driver gave " + gave).c_str());
  DestroyRenderingContext();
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
  AnsiString text = Describe(r.MajorVersion, r.MinorVersion, r.Profile == glpCore ? " core" : " compatibility",
                             r.Debug, r.ForwardCompatible);
  text += DescribeRequestExtras(r);
  if (Partner) text += ", sharing with '" + Partner->Name() + "'";
  return text;
}
