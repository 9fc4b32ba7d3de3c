// Whatever a panel's member does with its own context, the caller's context
// is current again afterwards: a member of panel B called from panel A's
// handler must not leave A drawing into B's window. Only MakeCurrent changes
// what is current.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PanelsForm.h"
#include "support/TempFile.h"

namespace {

// Panel A runs one action on panel B from one of its handlers, once, and
// keeps what was current when the action returned.
struct Caller {
  std::function<void()> action;
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  bool ran = false;
  void Run(TObject*) {
    if (ran || !action) return;
    ran = true;
    action();
    dc = wglGetCurrentDC();
    rc = wglGetCurrentContext();
  }
};

struct Clearing {
  void Draw(TObject*) { glClear(GL_COLOR_BUFFER_BIT); }
} clearing;

struct Action {
  const char* name;
  std::function<void(PanelProbe* B)> run;
};

// Every member that makes B's context current for a moment, or makes or ends
// B's window.
std::vector<Action> Actions(const std::string& png) {
  return {
      {"SwapInterval", [](PanelProbe* B) { B->SwapInterval(); }},
      {"SetSwapInterval", [](PanelProbe* B) { EXPECT_TRUE(B->SetSwapInterval(0)); }},
      {"Obtained", [](PanelProbe* B) { EXPECT_GT(B->Obtained().PixelFormat, 0); }},
      {"CaptureFrame",
       [](PanelProbe* B) {
         OpenGLLumoFrame frame;
         EXPECT_TRUE(B->CaptureFrame(frame)) << B->LastError();
       }},
      {"SaveFrameToPng", [png](PanelProbe* B) { EXPECT_TRUE(B->SaveFrameToPng(png)) << B->LastError(); }},
      {"Repaint", [](PanelProbe* B) { B->Repaint(); }},
      {"SetBorder", [](PanelProbe* B) { B->SetBorder(true); }},
      {"RecreateWnd", [](PanelProbe* B) { B->RecreateWnd(); }},
      {"DestroyHandle", [](PanelProbe* B) { B->DestroyHandle(); }},
  };
}

enum Handler { inPaint, inResize, inInit };

TEST(CallersContext, AMemberOfAnotherPanelLeavesTheHandlersContextCurrent) {
  TempFile png("callers-context.png");
  for (Handler handler : {inPaint, inResize, inInit}) {
    for (const Action& a : Actions(png.Path())) {
      SCOPED_TRACE(std::string(a.name) + (handler == inPaint ? " in OnPaint" :
                                          handler == inResize ? " in OnResize" : " in OnInit"));
      PanelsForm f;
      PanelProbe* B = f.AddPanel(70);
      B->SetOnPaint(Bind<&Clearing::Draw>(&clearing));
      B->SetOnResize(Bind<&Clearing::Draw>(&clearing));
      f.Show();
      ASSERT_NE(B->FRC, nullptr);
      ASSERT_TRUE(B->MakeCurrent());  // wherever B's members start from

      Caller caller;
      caller.action = [&] { a.run(B); };
      PanelProbe* A = new PanelProbe(f.form.get());
      A->SetBounds(0, 0, 64, 48);
      if (handler == inInit) A->SetOnInit(Bind<&Caller::Run>(&caller));
      A->SetParent(f.form.get());
      PumpMessages();
      if (handler == inPaint) {
        A->SetOnPaint(Bind<&Caller::Run>(&caller));
        PaintNow(A);
      }
      if (handler == inResize) {
        A->SetOnResize(Bind<&Caller::Run>(&caller));
        A->SetWidth(60);
      }
      ASSERT_TRUE(caller.ran);
      ASSERT_NE(A->FRC, nullptr);
      EXPECT_EQ(caller.rc, A->FRC);
      EXPECT_EQ(caller.dc, A->FDC);
      EXPECT_EQ(A->LastError(), "");
    }
  }
}

// Outside any handler the run-time members keep whatever the caller had
// current: another panel's context, or none.
TEST(CallersContext, RunTimeMembersKeepTheCallersContextOutsideHandlersToo) {
  TempFile png("callers-context.png");
  for (bool noneCurrent : {false, true}) {
    for (const Action& a : Actions(png.Path())) {
      if (std::string(a.name) == "Repaint") break;  // the rest are the framework's
      SCOPED_TRACE(std::string(a.name) + (noneCurrent ? ", none current" : ", another current"));
      PanelsForm f;
      PanelProbe* A = f.AddPanel(0);
      PanelProbe* B = f.AddPanel(70);
      B->SetOnPaint(Bind<&Clearing::Draw>(&clearing));
      f.Show();
      ASSERT_TRUE(A->MakeCurrent());
      if (noneCurrent) wglMakeCurrent(nullptr, nullptr);
      a.run(B);
      EXPECT_EQ(wglGetCurrentContext(), noneCurrent ? nullptr : A->FRC);
      EXPECT_EQ(wglGetCurrentDC(), noneCurrent ? nullptr : A->FDC);
    }
  }
}

// MakeCurrent is the one member that changes the current context; a panel
// without a context has none to make current and says so.
TEST(CallersContext, MakeCurrentWithoutAContextFailsAndReports) {
  PanelsForm f;
  PanelProbe* A = f.AddPanel(0);
  PanelProbe* B = f.AddPanel(70);
  ErrorLog errors;
  B->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  f.Show();
  ASSERT_TRUE(A->MakeCurrent());
  B->DestroyHandle();
  ASSERT_TRUE(A->MakeCurrent());
  EXPECT_FALSE(B->MakeCurrent());
  EXPECT_EQ(B->LastError(), "MakeCurrent: the panel has no OpenGL context");
  EXPECT_EQ(errors.seen.size(), 1u);
  EXPECT_EQ(wglGetCurrentContext(), A->FRC);
  wglMakeCurrent(nullptr, nullptr);
  EXPECT_FALSE(B->MakeCurrent());  // nothing current is not the panel's context either
  EXPECT_EQ(errors.seen.size(), 2u);
}

}  // namespace
