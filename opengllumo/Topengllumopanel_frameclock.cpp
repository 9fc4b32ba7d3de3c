// The frame clock's panels and ticks: who is painted, which swap waits, what
// was skipped.
#include "Topengllumopanel_frameclock.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/PlatformOps.h"

using platform::sys;

LUMO_IMPLEMENT_COMPONENT(TOpenGLLumoFrameClock, TComponent)

namespace {
// Beyond this a timer of the system cannot be kept to.
const double MaxRate = 1000;
// Below this a period in counts of the high-resolution counter overflows;
// a tick a thousand seconds is as slow as any animation asks.
const double MinRate = 0.001;
}  // namespace

TOpenGLLumoFrameClock::TOpenGLLumoFrameClock(TComponent* AOwner)
    : TComponent(AOwner), FThreadId(sys.GetCurrentThreadId()) {}

TOpenGLLumoFrameClock::~TOpenGLLumoFrameClock() {
  *FAlive = false;
  EndThread();
  while (!FPanels.empty()) Remove(FPanels.back());
}

bool TOpenGLLumoFrameClock::Fail(const AnsiString& Text) {
  FLastError = Text;
  if (FOnError.Assigned()) FOnError(this);
  return false;
}

AnsiString TOpenGLLumoFrameClock::SystemText(const char* Prefix, DWORD Code, const char* Suffix) {
  char text[256] = {};
  sys.FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, Code, 0, text, sizeof text - 1, nullptr);
  // The system ends its text with a line break, which the suffix follows.
  for (std::size_t n = std::strlen(text); n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]));)
    text[--n] = '\0';
  return AnsiString(Prefix) + text + Suffix;
}

bool TOpenGLLumoFrameClock::RateIsValid(const char* Member) {
  if (FRate == 0 || (FRate >= MinRate && FRate <= MaxRate)) return true;
  char text[160];
  std::snprintf(text, sizeof text,
                "%s: Rate %g: a frame clock ticks 0 (the display's refresh) or %g to %g times a second",
                Member, FRate, MinRate, MaxRate);
  return Fail(text);
}

// The display's refresh where the system tells it (0 and 1 mean the
// hardware's default, unknown), else 60.
double TOpenGLLumoFrameClock::RateToKeep() {
  if (FRate > 0) return FRate;
  DEVMODEA mode = {};
  mode.dmSize = sizeof mode;
  if (sys.EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
    return std::min<double>(mode.dmDisplayFrequency, MaxRate);
  return 60;
}

double TOpenGLLumoFrameClock::Period() const {
  if (!FThread) return 0;
  return static_cast<double>(FShared->period.load()) / static_cast<double>(FShared->frequency);
}

bool TOpenGLLumoFrameClock::Add(TOpenGLLumoPanel* Panel) {
  if (!Panel) return Fail("Add: no panel given");
  if (Panel->FFrameClock == this) return true;
  if (Panel->FFrameClock) {
    Panel->ReportFixedError("Add: the panel follows another frame clock; remove it from that one first");
    return false;
  }
  const DWORD thread = WindowThread(Panel);
  if (thread && thread != FThreadId) return Fail(OtherThread("Add", Panel, thread, "it is not added"));
  FPanels.push_back(Panel);
  Panel->FFrameClock = this;
  FreeNotification(Panel);
  if (Showing(Panel)) Resume();
  return true;
}

// A panel that lives on gets back the interval a panel has by default (1)
// where the clock gave its context another. It is off the clock first: the
// panel's report of a refusal may free the clock or add the panel elsewhere.
void TOpenGLLumoFrameClock::Remove(TOpenGLLumoPanel* Panel) {
  if (!Panel || Panel->FFrameClock != this) return;
  const bool gaveOther = std::any_of(FGiven.begin(), FGiven.end(),
                                     [Panel](const Given& g) { return g.panel == Panel && g.interval != 1; });
  Forget(Panel);
  Panel->FFrameClock = nullptr;
  RemoveFreeNotification(Panel);
  if (gaveOther && !Panel->ComponentState().Contains(csDestroying) && !Panel->FSwapIntervalAsked)
    GiveDefaultInterval(Panel);
}

// A context without a window has it when it gets one again.
void TOpenGLLumoFrameClock::GiveDefaultInterval(TOpenGLLumoPanel* Panel) {
  if (Panel->ContextKept()) {
    Panel->FSwapIntervalOwed = true;
    return;
  }
  if (!Panel->FRC) return;
  TOpenGLLumoPanel::TCallersContext caller(*Panel, "wglMakeCurrent:");
  Panel->ApplySwapInterval(1);
}

void TOpenGLLumoFrameClock::Forget(TOpenGLLumoPanel* Panel) {
  std::erase(FPanels, Panel);
  std::erase(FReportedOnOtherThread, Panel);
  PanelContextChanged(Panel);
}

void TOpenGLLumoFrameClock::PanelContextChanged(TOpenGLLumoPanel* Panel) {
  std::erase_if(FGiven, [Panel](const Given& g) { return g.panel == Panel; });
}

void TOpenGLLumoFrameClock::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  auto* panel = static_cast<TOpenGLLumoPanel*>(AComponent);
  if (std::find(FPanels.begin(), FPanels.end(), panel) == FPanels.end()) return;
  Forget(panel);
  panel->FFrameClock = nullptr;
}

// The thread of the panel's window, else of its form's; 0 with neither.
DWORD TOpenGLLumoFrameClock::WindowThread(TOpenGLLumoPanel* Panel) {
  TWinControl* form = Panel;
  while (form->Parent()) form = form->Parent();
  TWinControl* windowed = Panel->HandleAllocated() ? Panel : form;
  if (!windowed->HandleAllocated()) return 0;
  return sys.GetWindowThreadProcessId(windowed->Handle(), nullptr);
}

// A panel's window, its context and its paints belong to its own thread.
AnsiString TOpenGLLumoFrameClock::OtherThread(const char* Member, TOpenGLLumoPanel* Panel, DWORD Thread,
                                              const char* Outcome) {
  const AnsiString name = Panel->Name().empty() ? AnsiString("(unnamed)") : Panel->Name();
  char text[200];
  std::snprintf(text, sizeof text, "%s: panel %s has its window on thread %lu, the clock's is %lu; %s", Member,
                name.c_str(), static_cast<unsigned long>(Thread), static_cast<unsigned long>(FThreadId),
                Outcome);
  return text;
}

// Panels of the clock that got a window on another thread since they were
// added: each is reported once (their texts first, as a handler may free
// one), and Showing passes them over.
void TOpenGLLumoFrameClock::ReportPanelsOfOtherThreads(const bool& Alive) {
  std::vector<AnsiString> texts;
  for (TOpenGLLumoPanel* panel : FPanels) {
    if (!panel->HandleAllocated()) continue;
    const DWORD thread = sys.GetWindowThreadProcessId(panel->Handle(), nullptr);
    if (thread == FThreadId || std::ranges::find(FReportedOnOtherThread, panel) != FReportedOnOtherThread.end())
      continue;
    FReportedOnOtherThread.push_back(panel);
    texts.push_back(OtherThread("Frame clock", panel, thread, "it is passed over"));
  }
  for (const AnsiString& text : texts) {
    if (!Alive) return;
    Fail(text);
  }
}

// Shown with all its parents, in a form that is not minimised, on this
// thread (the clock's, where ticks are handled). The form is found through
// the framework's parents, which asks the system nothing.
bool TOpenGLLumoFrameClock::Showing(TOpenGLLumoPanel* Panel) {
  if (!Panel->HandleAllocated() || Panel->ComponentState().Contains(csDestroying)) return false;
  TWinControl* form = Panel;
  while (form->Parent()) form = form->Parent();
  return form->HandleAllocated() && sys.IsWindowVisible(Panel->Handle()) && !sys.IsIconic(form->Handle()) &&
         sys.GetWindowThreadProcessId(Panel->Handle(), nullptr) == sys.GetCurrentThreadId();
}

bool TOpenGLLumoFrameClock::AnyShowing() {
  return std::any_of(FPanels.begin(), FPanels.end(), &Showing);
}

// A panel of another thread paints there: the clock is not this thread's.
void TOpenGLLumoFrameClock::PanelPainting() {
  if (sys.GetCurrentThreadId() == FThreadId && Idle()) Resume();
}

// The tick is out of the queue, so the thread may post the next one: a loop
// run by a handler (a modal form opened in OnFrame) handles it inside this
// one, as a timer's ticks are handled inside its handler's loop. A tick that
// came due while this one ran and is handled after it is late: it is
// skipped, and the next comes on the grid, never a burst. The flag falls in
// what the thread that posted the tick shares, as a handler may have stopped
// the clock or started another thread.
void TOpenGLLumoFrameClock::WMFrameTick(__int64 Index) {
  const std::shared_ptr<Shared> shared = FShared;
  shared->posted = false;
  if (FTickDepth == 0 && Index < FFreshFrom) return;
  const std::shared_ptr<bool> alive = FAlive;
  ReportPanelsOfOtherThreads(*alive);
  if (!*alive) return;
  std::vector<TOpenGLLumoPanel*> showing;
  std::copy_if(FPanels.begin(), FPanels.end(), std::back_inserter(showing), &Showing);
  if (showing.empty()) {
    shared->paused = true;
    return;
  }
  if (Index > FLastIndex + 1) FSkippedTicks += static_cast<unsigned long>(Index - FLastIndex - 1);
  FLastIndex = Index;
  LARGE_INTEGER now = {};
  sys.QueryPerformanceCounter(&now);
  ++FTickDepth;
  FireFrame(now.QuadPart);
  if (!*alive) return;
  PaintPanels(showing, *alive);
  if (!*alive) return;
  --FTickDepth;
  if (!FShared) return;
  sys.QueryPerformanceCounter(&now);
  FFreshFrom = (now.QuadPart - FShared->origin.load()) / FShared->period.load() + 1;
}

// What the handler throws, or a fault in it, goes to the application; the
// tick goes on.
void TOpenGLLumoFrameClock::FireFrame(__int64 Now) {
  ++FTicks;
  const double frequency = static_cast<double>(FShared->frequency);
  const double time = static_cast<double>(Now - FStartTime) / frequency;
  const double delta = static_cast<double>(Now - FLastTime) / frequency;
  FLastTime = Now;
  // The tick's window procedure is the clock's own, outside the framework's
  // handling: the scope makes a fault here an exception too.
  if (FOnFrame.Assigned()) CallHandler([&] { FOnFrame(this, time, delta); });
}

// Those that showed when the tick came, less any panel freed or taken off
// by the frame event or an earlier panel's paint.
void TOpenGLLumoFrameClock::PaintPanels(std::vector<TOpenGLLumoPanel*>& Showing, const bool& Alive) {
  std::erase_if(Showing, [this](TOpenGLLumoPanel* p) {
    return std::find(FPanels.begin(), FPanels.end(), p) == FPanels.end();
  });
  PaceSwaps(Showing, Alive);
  for (TOpenGLLumoPanel* panel : Showing) {
    if (!Alive) return;
    if (std::find(FPanels.begin(), FPanels.end(), panel) == FPanels.end()) continue;
    // Taken off its form or hidden by the frame event or an earlier paint:
    // asking for its handle would make windows nobody shows.
    if (!TOpenGLLumoFrameClock::Showing(panel)) continue;
    // The panel erases nothing at run time: no background to ask for.
    sys.InvalidateRect(panel->Handle(), nullptr, FALSE);
    sys.UpdateWindow(panel->Handle());
  }
}

// Whether the panel's paint swaps: the paint cycle swaps a double-buffered
// panel's frame after its OnPaint unless the program swaps itself.
bool TOpenGLLumoFrameClock::Swaps(const TOpenGLLumoPanel* Panel) {
  return Panel->FDoubleBuffered && Panel->FOnPaint.Assigned() && Panel->FGLSwapBuffers == Auto;
}

// A swapping panel whose program asked for an interval of 1 or more.
bool TOpenGLLumoFrameClock::WaitsByItself(const TOpenGLLumoPanel* Panel) {
  return Swaps(Panel) && Panel->FSwapIntervalAsked && Panel->FSwapInterval != 0;
}

// Whether the clock may pace the panel's context now.
bool TOpenGLLumoFrameClock::Paceable(const TOpenGLLumoPanel* Panel) {
  return !Panel->FSwapIntervalAsked && Panel->FRC && !Panel->ContextKept();
}

// Whether a tick now would have a swap that waits.
bool TOpenGLLumoFrameClock::CanWait() const {
  return std::any_of(FPanels.begin(), FPanels.end(), [](TOpenGLLumoPanel* p) {
    return Swaps(p) && (WaitsByItself(p) || Paceable(p)) && Showing(p);
  });
}

// One swap a tick waits for the vertical blank: a swapping panel whose
// program set an interval of 1 or more waits by its own, else the first
// swapping panel the clock paints gets 1; every other panel the clock paces
// gets 0. A program's own interval is never changed. Of the thread's clocks
// only the one that leads gives a 1: the thread handles the ticks of all,
// and each wait would delay the others.
// A refusal goes to the panel's OnError, which may take panels off the clock
// or free it: each panel is looked at afresh.
void TOpenGLLumoFrameClock::PaceSwaps(const std::vector<TOpenGLLumoPanel*>& Painted, const bool& Alive) {
  bool waits = !LeadsThread() || std::any_of(Painted.begin(), Painted.end(), &WaitsByItself);
  for (TOpenGLLumoPanel* panel : Painted) {
    if (!Alive) return;
    if (std::find(FPanels.begin(), FPanels.end(), panel) == FPanels.end() || !Paceable(panel)) continue;
    const bool leads = !waits && Swaps(panel);
    if (leads) waits = true;
    ApplyInterval(panel, leads ? 1 : 0);
  }
}

// Only a change reaches the driver: a new context or window, or a new
// interval. A refusal is the panel's report, and is not asked again there.
void TOpenGLLumoFrameClock::ApplyInterval(TOpenGLLumoPanel* Panel, int Interval) {
  if (!Panel->FRC || Panel->ContextKept()) return;
  auto given =
      std::find_if(FGiven.begin(), FGiven.end(), [Panel](const Given& g) { return g.panel == Panel; });
  if (given == FGiven.end()) given = FGiven.insert(FGiven.end(), Given{Panel, -1});
  if (given->interval == Interval) return;
  given->interval = Interval;
  TOpenGLLumoPanel::TCallersContext caller(*Panel, "wglMakeCurrent:");
  Panel->ApplySwapInterval(Interval);
  caller.Restore();
}
