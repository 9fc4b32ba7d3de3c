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

TOpenGLLumoFrameClock::TOpenGLLumoFrameClock(TComponent* AOwner) : TComponent(AOwner) {}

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

bool TOpenGLLumoFrameClock::FailSystem(const char* Prefix, DWORD Code, const char* Suffix) {
  char text[256] = {};
  sys.FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, Code, 0, text, sizeof text - 1, nullptr);
  // The system ends its text with a line break, which the suffix follows.
  for (std::size_t n = std::strlen(text); n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]));)
    text[--n] = '\0';
  return Fail(AnsiString(Prefix) + text + Suffix);
}

bool TOpenGLLumoFrameClock::FailSystem(const char* Prefix) { return FailSystem(Prefix, sys.GetLastError()); }

bool TOpenGLLumoFrameClock::RateIsValid() {
  if (FRate == 0 || (FRate >= MinRate && FRate <= MaxRate)) return true;
  char text[160];
  std::snprintf(text, sizeof text,
                "Start: Rate %g: a frame clock ticks 0 (the display's refresh) or %g to %g times a second",
                FRate, MinRate, MaxRate);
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
  FPanels.push_back(Panel);
  Panel->FFrameClock = this;
  FreeNotification(Panel);
  if (Showing(Panel)) Resume();
  return true;
}

// A panel that lives on gets back the interval a panel has by default (1)
// where the clock gave its context another.
void TOpenGLLumoFrameClock::Remove(TOpenGLLumoPanel* Panel) {
  if (!Panel || Panel->FFrameClock != this) return;
  const bool gaveOther = std::any_of(FGiven.begin(), FGiven.end(),
                                     [Panel](const Given& g) { return g.panel == Panel && g.interval != 1; });
  if (gaveOther && !Panel->ComponentState().Contains(csDestroying) && !Panel->FSwapIntervalAsked)
    ApplyInterval(Panel, 1);
  Forget(Panel);
  Panel->FFrameClock = nullptr;
  RemoveFreeNotification(Panel);
}

void TOpenGLLumoFrameClock::Forget(TOpenGLLumoPanel* Panel) {
  std::erase(FPanels, Panel);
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

// Shown with all its parents, in a form that is not minimised. The form is
// found through the framework's parents, which asks the system nothing.
bool TOpenGLLumoFrameClock::Showing(TOpenGLLumoPanel* Panel) {
  if (!Panel->HandleAllocated() || Panel->ComponentState().Contains(csDestroying)) return false;
  TWinControl* form = Panel;
  while (form->Parent()) form = form->Parent();
  return form->HandleAllocated() && sys.IsWindowVisible(Panel->Handle()) && !sys.IsIconic(form->Handle());
}

bool TOpenGLLumoFrameClock::AnyShowing() {
  return std::any_of(FPanels.begin(), FPanels.end(), &Showing);
}

void TOpenGLLumoFrameClock::PanelPainting() {
  if (Idle()) Resume();
}

// The posted flag falls only when the tick's work is done: a tick due
// meanwhile is skipped, and the next comes on the grid after it. It falls in
// what the thread that posted the tick shares, as a handler may have stopped
// the clock or started another thread.
void TOpenGLLumoFrameClock::WMFrameTick(__int64 Index) {
  const std::shared_ptr<Shared> shared = FShared;
  std::vector<TOpenGLLumoPanel*> showing;
  std::copy_if(FPanels.begin(), FPanels.end(), std::back_inserter(showing), &Showing);
  if (showing.empty()) {
    shared->paused = true;
    shared->posted = false;
    return;
  }
  if (Index > FLastIndex + 1) FSkippedTicks += static_cast<unsigned long>(Index - FLastIndex - 1);
  FLastIndex = Index;
  LARGE_INTEGER now = {};
  sys.QueryPerformanceCounter(&now);
  const std::shared_ptr<bool> alive = FAlive;
  FireFrame(now.QuadPart);
  if (!*alive) return;
  PaintPanels(showing, *alive);
  if (!*alive) return;
  shared->posted = false;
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
  PaceSwaps(Showing);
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

// One swap a tick waits for the vertical blank: a double-buffered panel
// whose program set an interval of 1 or more waits by its own, else the
// first double-buffered panel the clock paints gets 1; every other panel the
// clock paces gets 0. A program's own interval is never changed. Of the
// thread's clocks only the one that leads gives a 1: the thread handles the
// ticks of all, and each wait would delay the others.
void TOpenGLLumoFrameClock::PaceSwaps(const std::vector<TOpenGLLumoPanel*>& Painted) {
  bool waits = !LeadsThread() || std::any_of(Painted.begin(), Painted.end(), [](TOpenGLLumoPanel* p) {
    return p->FDoubleBuffered && p->FSwapIntervalAsked && p->FSwapInterval != 0;
  });
  for (TOpenGLLumoPanel* panel : Painted) {
    if (panel->FSwapIntervalAsked || !panel->FRC || panel->ContextKept()) continue;
    const bool leads = !waits && panel->FDoubleBuffered;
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
