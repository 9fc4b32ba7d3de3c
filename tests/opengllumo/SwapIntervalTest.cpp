// The swap interval on real contexts: asked before and after creation, read
// back from the driver. The driver here refuses -1 (no adaptive sync) with
// ERROR_INVALID_DATA, a real refusal.
#include <gtest/gtest.h>

#include "ShownPanel.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"

namespace {

struct SwapInterval : ShownPanelTest {};

TEST_F(SwapInterval, NothingAskedReadsTheDriversDefault) {
  f.Show();
  ASSERT_NE(panel->FRC, nullptr);
  EXPECT_EQ(panel->SwapInterval(), 1);
  EXPECT_EQ(platform::real.wglGetSwapIntervalEXT(), 1);
}

// Asked before the window exists, the value reaches each new context; asked
// on a live context, the driver has it at once, and it outlives the window.
TEST_F(SwapInterval, ReachesTheDriverBeforeAndAfterCreationAndAgainAfterRecreation) {
  const struct {
    int before, after;
  } cases[] = {{0, 2}, {2, 0}, {1, 3}};
  for (const auto& c : cases) {
    ShownForm g;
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

}  // namespace
