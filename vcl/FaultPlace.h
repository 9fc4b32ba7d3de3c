// Where a fault happened, for the reports that name it: the module and the
// offset in it, and the caller when the address lies in no module.
#pragma once

#include <windows.h>

#include <cstddef>

// "two_panels.exe+0x1a2b", or "no module" for an address outside every one.
void FaultPlace(const void* Address, char* Out, std::size_t Size);
// The return address on top of the stack: after a call through a bad
// pointer, who called. nullptr when the stack cannot be read.
const void* FaultCaller(const CONTEXT* Context);
// "at ADDRESS (PLACE)", and ", called from ADDRESS (PLACE)" when the
// address lies in no module and the caller is known.
void FaultWhere(const void* Address, const CONTEXT* Context, char* Out, std::size_t Size);
