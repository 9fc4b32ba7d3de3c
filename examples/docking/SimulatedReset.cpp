// The kit installs platform/PlatformOps.h, and a program built from the kit
// links the panel with the table it calls, so replacing an entry of
// platform::sys changes what every panel of the program sees.
#include "SimulatedReset.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/PlatformOps.h"

namespace {

GLenum pendingStatus = GL_NO_ERROR;

typedef HGLRC(WINAPI* CreateContextAttribs)(HDC, HGLRC, const int*);
CreateContextAttribs driverCreate = nullptr;

const char* OfferRobustness(HDC dc) {
  static std::string offered;
  const char* driver = platform::real.wglGetExtensionsStringARB(dc);
  offered = std::string(driver ? driver : "") + " WGL_ARB_create_context_robustness";
  return offered.c_str();
}

// The driver beneath does not know the robustness attributes: they are taken
// out (the robust-access bit of the flags, the reset strategy) before it sees them.
HGLRC WINAPI CreateForDriver(HDC dc, HGLRC share, const int* asked) {
  std::vector<int> given;
  for (; asked[0] != 0; asked += 2) {
    if (asked[0] == 0x8256) continue;
    given.push_back(asked[0]);
    given.push_back(asked[0] == 0x2094 ? asked[1] & ~0x4 : asked[1]);
  }
  given.push_back(0);
  return driverCreate(dc, share, given.data());
}

PROC FindEntry(LPCSTR name) {
  PROC entry = platform::real.wglGetProcAddress(name);
  if (!entry || std::strcmp(name, "wglCreateContextAttribsARB") != 0) return entry;
  driverCreate = reinterpret_cast<CreateContextAttribs>(reinterpret_cast<void*>(entry));
  return reinterpret_cast<PROC>(reinterpret_cast<void*>(&CreateForDriver));
}

GLenum ResetStatus() {
  const GLenum status = pendingStatus;
  pendingStatus = GL_NO_ERROR;
  return status;
}

}  // namespace

TSimulatedRobustDriver::TSimulatedRobustDriver()
    : FExtensions(platform::sys.wglGetExtensionsStringARB, &OfferRobustness),
      FLookup(platform::sys.wglGetProcAddress, &FindEntry),
      FResetStatus(platform::sys.glGetGraphicsResetStatus, &ResetStatus) {}

void TSimulatedRobustDriver::ReportReset(GLenum Status) { pendingStatus = Status; }
