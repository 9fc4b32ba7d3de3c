// A modal form's loop and the framework's timer, on real windows: how each
// way out of the loop ends it, what the other windows may do meanwhile, and
// a timer that ticks, stops, throws or frees itself.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "support/Pump.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace {

// Says no to the first closes: OnCloseQuery Queries times, then OnClose
// (with caNone) Closes times; then OnClose answers Action.
struct Refuser {
  int queries = 0, closes = 0;
  int refuseQueries = 0, refuseCloses = 0;
  TCloseAction action = caHide;
  void CloseQuery(TObject*, bool& CanClose) { CanClose = ++queries > refuseQueries; }
  void Close(TObject*, TCloseAction& Action) { Action = ++closes > refuseCloses ? action : caNone; }
};

// Every way out of the loop, with what ShowModal gives and whether the form
// is left (hidden) or gone.
TEST(ShowModal, EndsAsItsResultSaysAndGivesTheOtherWindowsBack) {
  TForm owner(nullptr);
  owner.Show();
  const struct {
    const char* name;
    std::function<void(TForm*&)> end;
    TModalResult result;
    bool freed;
  } cases[] = {
      {"result set", [](TForm*& f) { f->SetModalResult(mrYes); }, mrYes, false},
      {"closed", [](TForm*& f) { f->Close(); }, mrCancel, false},
      {"closed by the system", [](TForm*& f) { PostMessageA(f->Handle(), WM_CLOSE, 0, 0); }, mrCancel, false},
      {"freed", [](TForm*& f) { delete f; f = nullptr; }, mrCancel, true},
      {"released", [](TForm*& f) { f->Release(); }, mrCancel, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TForm* modal = new TForm(nullptr);
    TForm* watched = modal;
    bool ownerDisabled = false;
    TOneShotTimer end(50, [&] {
      ownerDisabled = !IsWindowEnabled(owner.Handle());
      c.end(modal);
    });
    // Released: the form goes after the loop saw it, once its message comes.
    struct Gone {
      TForm** form;
      void Destroy(TObject*) { *form = nullptr; }
    } gone{&modal};
    watched->SetOnDestroy(Bind<&Gone::Destroy>(&gone));
    EXPECT_EQ(watched->ShowModal(), c.result);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
    PumpMessages();
    EXPECT_EQ(modal == nullptr, c.freed);
    if (!modal) continue;
    EXPECT_FALSE(modal->Visible());
    EXPECT_FALSE(modal->Modal());
    modal->SetOnDestroy({});
    delete modal;
  }
}

// OnCloseQuery refusing and OnClose answering caNone keep the loop running;
// caFree ends it and frees the form once its message comes.
TEST(ShowModal, CloseHandlersCanKeepTheLoopOrFreeTheForm) {
  const struct {
    int refuseQueries, refuseCloses;
    TCloseAction action;
    bool freed;
  } cases[] = {{2, 0, caHide, false}, {0, 2, caHide, false}, {1, 1, caFree, true}};
  for (const auto& c : cases) {
    TForm* modal = new TForm(nullptr);
    Refuser refuser;
    refuser.refuseQueries = c.refuseQueries;
    refuser.refuseCloses = c.refuseCloses;
    refuser.action = c.action;
    modal->SetOnCloseQuery(Bind<&Refuser::CloseQuery>(&refuser));
    modal->SetOnClose(Bind<&Refuser::Close>(&refuser));
    bool destroyed = false;
    struct Gone {
      bool* destroyed;
      void Destroy(TObject*) { *destroyed = true; }
    } gone{&destroyed};
    modal->SetOnDestroy(Bind<&Gone::Destroy>(&gone));
    struct Closer {
      TForm* form;
      void Tick(TObject*) { form->Close(); }
    } closer{modal};
    TTimer timer(nullptr);
    timer.SetInterval(20);
    timer.SetOnTimer(Bind<&Closer::Tick>(&closer));
    EXPECT_EQ(modal->ShowModal(), mrCancel);
    timer.SetEnabled(false);
    EXPECT_EQ(refuser.queries, c.refuseQueries + c.refuseCloses + 1);
    EXPECT_EQ(refuser.closes, c.refuseCloses + 1);
    EXPECT_FALSE(destroyed);  // not inside its own loop
    PumpMessages();
    EXPECT_EQ(destroyed, c.freed);
    if (!destroyed) delete modal;
  }
}

TEST(ShowModal, AVisibleFormCannotBeMadeModal) {
  TForm form(nullptr);
  form.Show();
  EXPECT_THROW(form.ShowModal(), EInvalidOperation);
  EXPECT_TRUE(form.Visible());
}

// Ticks while enabled, at about its interval, from any loop; disabled or
// without a handler it stops; a handler may throw or free the timer.
TEST(Timer, TicksWhileEnabledStopsAndSurvivesItsHandler) {
  struct Count {
    int ticks = 0;
    std::function<void(TTimer*)> also;
    void Tick(TObject* Sender) {
      ++ticks;
      if (also) also(static_cast<TTimer*>(Sender));
    }
  } count;
  auto timer = std::make_unique<TTimer>(nullptr);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 1000u);
  timer->SetInterval(20);
  timer->SetOnTimer(Bind<&Count::Tick>(&count));
  RunFor(200);
  EXPECT_GE(count.ticks, 4);
  timer->SetEnabled(false);
  const int ticks = count.ticks;
  RunFor(80);
  EXPECT_EQ(count.ticks, ticks);

  Application->ClearLastException();
  count.also = [](TTimer*) { throw std::runtime_error("timer handler failed"); };
  timer->SetEnabled(true);
  RunFor(80);
  EXPECT_EQ(Application->LastException(), "timer handler failed");
  EXPECT_GE(count.ticks, ticks + 2);  // it goes on

  static_cast<void>(timer.release());  // freed by its own handler
  count.ticks = 0;
  count.also = [](TTimer* t) { delete t; };
  RunFor(100);
  EXPECT_EQ(count.ticks, 1);
}

// A one-shot runs once, even when what it runs handles messages for longer
// than its interval; one freed before its time runs nothing.
TEST(Timer, AOneShotRunsOnceOrNotAtAll) {
  int runs = 0, freedRuns = 0;
  TOneShotTimer once(20, [&] {
    ++runs;
    RunFor(80);
  });
  {
    TOneShotTimer freed(20, [&] { ++freedRuns; });
  }
  RunFor(200);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(freedRuns, 0);
}

// A close handler that frees its modal form ends the loop at once, whatever
// else the queue holds (here nothing, until a timer far later).
TEST(ShowModal, AFormFreedByItsOwnCloseHandlerEndsTheLoopAtOnce) {
  const struct {
    const char* name;
    bool inQuery;
  } cases[] = {{"in OnCloseQuery", true}, {"in OnClose", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TForm* modal = new TForm(nullptr);
    struct Freer {
      TForm** form;
      void Query(TObject*, bool&) { Free(); }
      void Close(TObject*, TCloseAction&) { Free(); }
      void Free() {
        delete *form;
        *form = nullptr;
      }
    } freer{&modal};
    if (c.inQuery) modal->SetOnCloseQuery(Bind<&Freer::Query>(&freer));
    else modal->SetOnClose(Bind<&Freer::Close>(&freer));
    TOneShotTimer end(50, [&] { modal->SetModalResult(mrOk); });
    // Only wakes a loop that waits for the next message.
    TOneShotTimer escape(1500, [] {});
    TForm* watched = modal;
    const DWORD start = GetTickCount();
    EXPECT_EQ(watched->ShowModal(), mrCancel);
    const DWORD took = GetTickCount() - start;
    EXPECT_EQ(modal, nullptr);
    EXPECT_LT(took, 1000u) << "the loop ended only when another message came";
  }
}

// A modal form shown from inside another's loop, the outer freed meanwhile
// by a timer that also frees itself: the inner ends with its result, the
// outer at once with mrCancel, and the owner is enabled again.
TEST(ShowModal, NestedLoopsWithTheOuterFreedInside) {
  TForm owner(nullptr);
  owner.Show();
  TForm* outer = new TForm(nullptr);
  TForm inner(nullptr);
  TModalResult innerResult = mrNone;
  TOneShotTimer showInner(30, [&] { innerResult = inner.ShowModal(); });
  struct SelfFreeing {
    TForm** outer;
    void Tick(TObject* Sender) {
      delete *outer;
      *outer = nullptr;
      delete static_cast<TTimer*>(Sender);
    }
  } freer{&outer};
  auto* freeOuter = new TTimer(nullptr);
  freeOuter->SetInterval(80);
  freeOuter->SetOnTimer(Bind<&SelfFreeing::Tick>(&freer));
  TOneShotTimer endInner(150, [&] { inner.SetModalResult(mrOk); });
  TOneShotTimer escape(1500, [] {});
  TForm* watched = outer;
  const DWORD start = GetTickCount();
  EXPECT_EQ(watched->ShowModal(), mrCancel);
  EXPECT_LT(GetTickCount() - start, 1000u);
  EXPECT_EQ(innerResult, mrOk);
  EXPECT_EQ(outer, nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
  EXPECT_FALSE(inner.Visible());
}

}  // namespace
