// The swap interval on real contexts: asked before and after creation, read
// back from the driver. The driver here refuses -1 (no adaptive sync) with
// ERROR_INVALID_DATA, a real refusal.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "PanelsForm.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"
#include "support/PanelEvents.h"

namespace {

using platform::Replace;
using platform::sys;

struct SwapInterval : RecordedPanelTest {};

int intervalsSet = 0;
BOOL CountSet(int interval) {
  ++intervalsSet;
  return platform::real.wglSwapIntervalEXT(interval);
}

// Nothing asked, the panel sets nothing and reads the driver: its default
// first, then whatever the driver was given behind the panel's back (the
// panel's own default, 1, could not tell the two apart).
TEST_F(SwapInterval, NothingAskedReadsTheDriversValue) {
  intervalsSet = 0;
  {
    Replace count(sys.wglSwapIntervalEXT, &CountSet);
    f.Show();
  }
  ASSERT_NE(panel->FRC, nullptr);
  EXPECT_EQ(intervalsSet, 0);
  EXPECT_EQ(panel->SwapInterval(), 1);
  ASSERT_TRUE(panel->MakeCurrent());
  ASSERT_TRUE(platform::real.wglSwapIntervalEXT(3));
  wglMakeCurrent(nullptr, nullptr);
  EXPECT_EQ(panel->SwapInterval(), 3);
}

// What the table's entry does when the driver lacks the extension (its real
// form answers so with no context current, where nothing is found).
int Missing() {
  SetLastError(ERROR_PROC_NOT_FOUND);
  return 0;
}

// Without the extension the driver's value is unknown: reading gives what
// was asked, 1 when nothing was, never the table's 0 ("never syncs").
TEST_F(SwapInterval, WithoutTheExtensionReadsWhatWasAsked) {
  wglMakeCurrent(nullptr, nullptr);
  SetLastError(0);
  ASSERT_EQ(platform::real.wglGetSwapIntervalEXT(), 0);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  PanelProbe* second = f.AddPanel(70);
  second->SetSwapInterval(2);
  f.Show();
  Replace missing(sys.wglGetSwapIntervalEXT, &Missing);
  EXPECT_EQ(panel->SwapInterval(), 1);
  EXPECT_EQ(second->SwapInterval(), 2);
  EXPECT_TRUE(second->SetSwapInterval(3));
  EXPECT_EQ(second->SwapInterval(), 3);
  EXPECT_TRUE(errors.seen.empty());
}

// Asked before the window exists, the value reaches each new context; asked
// on a live context, the driver has it at once, and it outlives the window.
TEST_F(SwapInterval, ReachesTheDriverBeforeAndAfterCreationAndAgainAfterRecreation) {
  const struct {
    int before, after;
  } cases[] = {{0, 2}, {2, 0}, {1, 3}};
  for (const auto& c : cases) {
    PanelsForm g;
    PanelProbe* p = g.AddPanel();
    EXPECT_TRUE(p->SetSwapInterval(c.before));
    EXPECT_EQ(p->SwapInterval(), c.before);  // no context yet: what was asked
    g.Show();
    ASSERT_NE(p->FRC, nullptr) << p->LastError();
    EXPECT_EQ(platform::real.wglGetSwapIntervalEXT(), c.before);
    EXPECT_EQ(p->SwapInterval(), c.before);
    EXPECT_TRUE(p->SetSwapInterval(c.after));
    EXPECT_EQ(platform::real.wglGetSwapIntervalEXT(), c.after);
    p->RecreateWnd();
    PumpMessages();
    ASSERT_NE(p->FRC, nullptr);
    EXPECT_EQ(p->SwapInterval(), c.after);
    EXPECT_EQ(p->LastError(), "");
  }
}

TEST_F(SwapInterval, ReadsThePanelsOwnContextWhenAnotherIsCurrent) {
  PanelProbe* second = f.AddPanel(70);
  second->SetSwapInterval(0);
  panel->SetSwapInterval(2);
  f.Show();
  ASSERT_TRUE(second->MakeCurrent());
  EXPECT_EQ(panel->SwapInterval(), 2);
  EXPECT_EQ(second->SwapInterval(), 0);
}

TEST_F(SwapInterval, RefusedOnALiveContextKeepsTheContextAndTheValueBefore) {
  panel->SetSwapInterval(0);
  f.Show();
  EXPECT_FALSE(panel->SetSwapInterval(-1));
  EXPECT_EQ(panel->LastError(), "SwapInterval -1: wglSwapIntervalEXT: Invalid data.\r\n");
  EXPECT_EQ(errors.seen.size(), 1u);
  EXPECT_NE(panel->FRC, nullptr);
  EXPECT_EQ(panel->SwapInterval(), 0);
  panel->RecreateWnd();  // the next context gets what was last taken
  PumpMessages();
  EXPECT_NE(panel->FRC, nullptr);
  EXPECT_EQ(panel->SwapInterval(), 0);
}

// A context that cannot have the interval asked for fails the creation as
// any failed creation does, and gives back what it made.
TEST_F(SwapInterval, RefusedAtCreationFailsTheCreationAndLeaksNothing) {
  HandleLedger ledger;
  panel->SetSwapInterval(-1);
  f.Show();
  EXPECT_EQ(panel->FRC, nullptr);
  EXPECT_EQ(panel->FDC, nullptr);
  ASSERT_EQ(errors.seen.size(), 2u);
  EXPECT_EQ(errors.seen[0], "SwapInterval -1: wglSwapIntervalEXT: Invalid data.\r\n");
  EXPECT_EQ(errors.seen[1], "Open GL Context Create Failed");
  EXPECT_EQ(events.Count("Init"), 0);
  EXPECT_TRUE(IsWindow(panel->Handle()));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(panel->SwapInterval(), -1);  // still what was asked
  panel->DestroyHandle();
  EXPECT_EQ(ledger.Unbalanced(), "");
}

// A refused swap interval leaves the one in force, also in the next window.
TEST(SwapIntervalAcrossWindows, ARefusedValueKeepsTheOneInForceIntoTheNextWindow) {
  ErrorLog errors;
  PanelsForm f;
  PanelProbe* P = f.AddPanel();
  P->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  f.Show();
  ASSERT_TRUE(P->SetSwapInterval(0)) << P->LastError();
  for (int bad : {-1, -100, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(bad);
    if (P->SetSwapInterval(bad)) continue;  // the driver took it
    EXPECT_FALSE(errors.seen.empty());
    errors.seen.clear();
    EXPECT_EQ(P->SwapInterval(), 0);
    P->RecreateWnd();
    PumpMessages();
    EXPECT_NE(P->FRC, nullptr) << P->LastError();
    EXPECT_EQ(P->SwapInterval(), 0);
  }
}

// After every new window, with the context kept or not, what Obtained says
// describes the window there is and the interval asked for is in force;
// OnInit and OnContextRelease stay balanced, one OnInit in all when kept.
TEST(SwapIntervalAcrossWindows, ObtainedAndTheIntervalFollowEveryNewWindow) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "context kept" : "context made again");
    PanelEvents events;
    int inits = 0, releases = 0;
    PanelsForm f, other(PanelsForm::shown);
    PanelProbe* P = f.AddPanel();
    events.Attach(P);
    events.paint = [] { glClear(GL_COLOR_BUFFER_BIT); };
    events.init = [&] { ++inits; };
    events.release = [&] { ++releases; };
    P->SetKeepContext(keep);
    P->SetMultiSample(true);
    ASSERT_TRUE(P->SetSwapInterval(0));
    f.Show();
    const std::function<void()> steps[] = {
        [&] { P->RecreateWnd(); },
        [&] { P->SetParent(other.form.get()); },
        [&] { P->SetBorder(true); },
        [&] { P->SetParent(f.form.get()); },
        [&] { f.form->DestroyHandle(); f.form->Show(); },
    };
    int step = 0;
    for (const auto& s : steps) {
      SCOPED_TRACE(++step);
      s();
      PumpMessages();
      ASSERT_NE(P->FRC, nullptr) << P->LastError();
      ASSERT_NE(P->FDC, nullptr);
      EXPECT_EQ(P->Obtained().PixelFormat, GetPixelFormat(P->FDC));
      EXPECT_EQ(P->Obtained().Samples, 4);
      EXPECT_EQ(P->SwapInterval(), 0);
      OpenGLLumoFrame frame;
      EXPECT_TRUE(P->CaptureFrame(frame)) << P->LastError();
      EXPECT_EQ(frame.Width, P->ClientWidth());
    }
    EXPECT_EQ(inits - releases, 1);
    if (keep) {
      EXPECT_EQ(inits, 1);
    }
    EXPECT_EQ(P->LastError(), "");
  }
}

}  // namespace
