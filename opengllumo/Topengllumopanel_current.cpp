// The calling thread's current context, put back for the caller after a member's own use.
#include <exception>
#include <utility>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

using platform::sys;

namespace {

// Contexts are current per thread, and so are the handlers that draw in them.
thread_local int handlersRunning = 0;
// The scopes that will put a context back, innermost first, linked through
// the scopes themselves: a thread_local with a destructor would pin the
// package in memory until the thread ends, so it could never be unloaded.
thread_local void* innermostScope = nullptr;

}  // namespace

TOpenGLLumoPanel::TCallersContext::TCallersContext(bool Keep) : FKeep(Keep) {
  if (!FKeep) return;
  FDC = sys.wglGetCurrentDC();
  FRC = sys.wglGetCurrentContext();
  FOuter = innermostScope;
  innermostScope = this;
}

TOpenGLLumoPanel::TCallersContext::TCallersContext(TOpenGLLumoPanel& Panel, std::string Prefix)
    : TCallersContext(true) {
  FReporter = &Panel;
  FPrefix = std::move(Prefix);
  FPanelsOwn = FRC && FRC == Panel.FRC && FDC == Panel.FDC;
}

// A caller whose context could not be put back finds none current rather
// than the panel's: its drawing goes nowhere instead of into another window.
// The panel's own context that went with its window (or a reset) meanwhile
// is no failure to put back: the panel's report, if any, says why.
// A report may throw: a destructor, which runs while another exception
// unwinds or in noexcept, only puts back.
TOpenGLLumoPanel::TCallersContext::~TCallersContext() {
  Unlink();
  if (FKeep) PutBack(false);
}

void TOpenGLLumoPanel::TCallersContext::Restore() {
  Unlink();
  if (!FKeep) return;
  FKeep = false;
  PutBack(true);
}

void TOpenGLLumoPanel::TCallersContext::PutBack(bool Report) {
  if (sys.wglGetCurrentContext() == FRC && sys.wglGetCurrentDC() == FDC) return;
  if (sys.wglMakeCurrent(FDC, FRC)) return;
  // Nothing current before the report, which may throw; the report names
  // the failed switch's error, not this one's.
  const DWORD code = sys.GetLastError();
  sys.wglMakeCurrent(nullptr, nullptr);
  if (!Report || !FReporter || !FRC) return;
  if (FPanelsOwn && (FReporter->FRC != FRC || FReporter->FDC != FDC)) return;
  sys.SetLastError(code);
  FReporter->ReportSystemError(FPrefix.c_str());
}

// What is current when such a scope ends stays: a context made again in the
// deleted one's place (a reset recovered) is the nearest to what was there.
void TOpenGLLumoPanel::TCallersContext::Forget(HGLRC Deleted) {
  if (!Deleted) return;
  for (void* p = innermostScope; p; p = static_cast<TCallersContext*>(p)->FOuter) {
    auto* scope = static_cast<TCallersContext*>(p);
    if (scope->FKeep && scope->FRC == Deleted) scope->FKeep = false;
  }
}

// Scopes end innermost first, but one that never kept a context was never
// linked, so it is looked for rather than assumed on top.
void TOpenGLLumoPanel::TCallersContext::Unlink() {
  for (void** link = &innermostScope; *link; link = &static_cast<TCallersContext*>(*link)->FOuter) {
    if (*link != this) continue;
    *link = FOuter;
    return;
  }
}

// The thread's counter is looked up once: a paint pays for one lookup.
TOpenGLLumoPanel::THandlerRunning::THandlerRunning()
    : FRunning(handlersRunning), FCount(++FRunning) {}
TOpenGLLumoPanel::THandlerRunning::~THandlerRunning() { --FRunning; }
bool TOpenGLLumoPanel::THandlerRunning::Any() { return handlersRunning > 0; }
