// The function loader: the address of any OpenGL function, for the current
// context or for a panel's own, in the shape function loaders take.
#include <cstdint>
#include <string>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

// Some drivers answer a name they do not know with 1, 2, 3 or -1 rather than
// null; calling through one of those would crash.
bool Usable(void* Address) {
  const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(Address);
  return value > 3 && value != UINTPTR_MAX;
}

// wglGetProcAddress gives the functions beyond OpenGL 1.1; those of 1.1 only
// the system library exports.
void* Lookup(const char* Name) {
  void* found = reinterpret_cast<void*>(sys.wglGetProcAddress(Name));
  if (Usable(found)) return found;
  HMODULE library = sys.GetModuleHandleA("opengl32.dll");
  if (!library) return nullptr;
  found = reinterpret_cast<void*>(sys.GetProcAddress(library, Name));
  return Usable(found) ? found : nullptr;
}

}  // namespace

void* OpenGLLumoGetProcAddress(const char* Name) {
  if (!Name || !*Name || !sys.wglGetCurrentContext()) return nullptr;
  return Lookup(Name);
}

OpenGLLumoProc OpenGLLumoGetProc(const char* Name) {
  return reinterpret_cast<OpenGLLumoProc>(OpenGLLumoGetProcAddress(Name));
}

// A missing function is an answer, not a failure: loaders ask for every
// function they know and keep the ones the driver has.
void* TOpenGLLumoPanel::GetProcAddress(const char* Name) {
  if (!Name || !*Name) {
    ReportFixedError("GetProcAddress: no function name given");
    return nullptr;
  }
  const std::string prefix = std::string("GetProcAddress ") + Name + ": ";
  if (!FRC) {
    ReportFixedError((prefix + "the panel has no context").c_str());
    return nullptr;
  }
  // A failed switch leaves no context current either, so the caller's is
  // put back in both cases.
  TCallersContext caller(*this, prefix + "wglMakeCurrent (the caller's context): ");
  if (sys.wglGetCurrentContext() == FRC && sys.wglGetCurrentDC() == FDC) return caller.Restored(Lookup(Name));
  if (sys.wglMakeCurrent(FDC, FRC)) return caller.Restored(Lookup(Name));
  ReportSystemError((prefix + "wglMakeCurrent: ").c_str());
  return caller.Restored<void*>(nullptr);
}
