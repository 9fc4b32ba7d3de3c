// Where a fault happened: module and offset of the address or its caller.
#include "FaultPlace.h"

#include <cstdio>
#include <cstring>

// VirtualQuery gives the base of the allocation that holds Address, and only a region of type
// MEM_IMAGE counts as a module, so a heap, stack or freed address reports "no module".
void FaultPlace(const void* Address, char* Out, std::size_t Size) {
  // Asked for address 0, Wine's GetModuleHandleEx answers the program.
  MEMORY_BASIC_INFORMATION info;
  char path[MAX_PATH] = "";
  HMODULE module = nullptr;
  if (VirtualQuery(Address, &info, sizeof info) && info.Type == MEM_IMAGE)
    module = static_cast<HMODULE>(info.AllocationBase);
  if (!module || !GetModuleFileNameA(module, path, sizeof path)) {
    std::snprintf(Out, Size, "no module");
    return;
  }
  const char* name = path;
  // Only the part after the last backslash or slash is kept: "C:\app\two_panels.exe" gives
  // "two_panels.exe".
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  // The offset is the address minus the module's base: base 0x400000 and address 0x401a2b print
  // "+0x1a2b".
  std::snprintf(Out, Size, "%s+0x%lx", name,
                static_cast<unsigned long>(static_cast<const char*>(Address) - reinterpret_cast<const char*>(module)));
}

const void* FaultCaller(const CONTEXT* Context) {
#ifdef _WIN64
  const void* const* top = reinterpret_cast<const void* const*>(Context->Rsp);
#else
  const void* const* top = reinterpret_cast<const void* const*>(Context->Esp);
#endif
  MEMORY_BASIC_INFORMATION info;
  // The top of the stack is read only from a committed, readable page, so a corrupt stack pointer
  // gives nullptr instead of a second fault.
  if (!VirtualQuery(top, &info, sizeof info) || info.State != MEM_COMMIT ||
      !(info.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE)))
    return nullptr;
  return *top;
}

void FaultWhere(const void* Address, const CONTEXT* Context, char* Out, std::size_t Size) {
  char at[MAX_PATH + 32], from[MAX_PATH + 32];
  FaultPlace(Address, at, sizeof at);
  // The caller is sought only when the address lies in no module; the comparison depends on the
  // exact text FaultPlace writes for that case.
  const void* caller = std::strcmp(at, "no module") == 0 ? FaultCaller(Context) : nullptr;
  if (!caller) {
    std::snprintf(Out, Size, "at %p (%s)", Address, at);
    return;
  }
  FaultPlace(caller, from, sizeof from);
  std::snprintf(Out, Size, "at %p (%s), called from %p (%s)", Address, at, caller, from);
}
