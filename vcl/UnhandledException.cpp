// The last resort for a fault that nothing handled, installed when the
// framework loads: it says what happened and where, and ends the program at
// once. Without it the system starts its debugger, and under Wine a run then
// hangs with nothing said.
#include <windows.h>

#include <cxxabi.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "FaultPlace.h"

namespace {

void Say(const char* text) {
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// What the program printed to STREAM and the C library still holds, written
// where it was going. Not with fflush: it waits for the stream's lock, which
// another thread may hold for good (one stopped inside printf, or one that
// locked the stream itself), and the report then never ends. A buffer that
// another thread is writing into may lose its last characters; line ends go
// as the program wrote them, without the text mode's CR.
void HandOn(FILE* stream) {
  const char* from = stream->_base;
  const char* to = stream->_ptr;
  if ((stream->_flag & (_IOREAD | _IOWRT)) != _IOWRT || !from || to <= from || to - from > stream->_bufsiz) return;
  HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(stream->_file));
  if (out == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(out, from, static_cast<DWORD>(to - from), &written, nullptr);
}

// The program's own output first, so that the report is the last line.
void ReportLast(const char* text) {
  HandOn(stdout);
  HandOn(stderr);
  Say(text);
}

const char* CodeName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer divide by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point divide by zero";
    case EXCEPTION_FLT_INVALID_OPERATION: return "floating-point invalid operation";
    case EXCEPTION_FLT_OVERFLOW: return "floating-point overflow";
    default: return "exception";
  }
}

LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  char where[3 * MAX_PATH], detail[64] = "", text[4 * MAX_PATH];
  FaultWhere(record->ExceptionAddress, pointers->ContextRecord, where, sizeof where);
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    static const char* const kinds[] = {"reading", "writing"};
    ULONG_PTR kind = record->ExceptionInformation[0];
    std::snprintf(detail, sizeof detail, " %s address %p", kind < 2 ? kinds[kind] : "executing",
                  reinterpret_cast<void*>(record->ExceptionInformation[1]));
  }
  std::snprintf(text, sizeof text, "Unhandled exception %08lX (%s%s) %s; the program ends.\n",
                static_cast<unsigned long>(record->ExceptionCode), CodeName(record->ExceptionCode), detail,
                where);
  ReportLast(text);
  // The exception code as the exit status, as the system itself ends a
  // program it would have debugged.
  TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

// A stack overflow leaves too little stack for the filter (Wine leaves about
// 1.4 KB), so it is reported as it is raised, with static text and no call
// that needs much stack. Nothing in the framework recovers from one.
LONG WINAPI ReportOverflow(EXCEPTION_POINTERS* pointers) {
  if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
  static const char head[] = "Unhandled exception C00000FD (stack overflow) at ", tail[] = "; the program ends.\n";
  static char text[sizeof head + 2 * sizeof(void*) + sizeof tail];
  char* end = std::copy(head, head + sizeof head - 1, text);
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(pointers->ExceptionRecord->ExceptionAddress);
  for (int shift = 8 * sizeof at - 4; shift >= 0; shift -= 4) *end++ = "0123456789abcdef"[(at >> shift) & 15];
  end = std::copy(tail, tail + sizeof tail - 1, end);
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(end - text), &written, nullptr);
  TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
  return EXCEPTION_CONTINUE_SEARCH;
}

// A C++ exception that no catch took: its type and message, then the end.
[[noreturn]] void ReportUncaught() {
  char text[1024];
  std::exception_ptr current = std::current_exception();
  try {
    if (current) std::rethrow_exception(current);
    std::snprintf(text, sizeof text, "std::terminate called with no exception; the program ends.\n");
  } catch (const std::exception& e) {
    char* type = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, nullptr);
    std::snprintf(text, sizeof text, "Unhandled exception %s: %s; the program ends.\n", type ? type : typeid(e).name(),
                  e.what());
    std::free(type);
  } catch (...) {
    std::snprintf(text, sizeof text, "Unhandled exception of a type not derived from std::exception; the program ends.\n");
  }
  ReportLast(text);
  TerminateProcess(GetCurrentProcess(), 3);
  std::_Exit(3);
}

[[maybe_unused]] const bool installed = [] {
  SetUnhandledExceptionFilter(ReportAndEnd);
  AddVectoredExceptionHandler(1, ReportOverflow);
  std::set_terminate(ReportUncaught);
  return true;
}();

}  // namespace
