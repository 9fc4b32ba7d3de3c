// Whatever a panel's member does with its own context, the caller's context
// is current again afterwards: a member of panel B called from one of panel
// A's handlers must not leave A drawing into B's window. Only MakeCurrent
// changes what is current. One table: every handler of A by every member of
// B that makes B's context current for a moment, or makes or ends B's window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "PanelsForm.h"
#include "platform/PlatformOps.h"
#include "support/PanelEvents.h"
#include "support/PrintPage.h"
#include "support/TempFile.h"

namespace {

void Clear() { glClear(GL_COLOR_BUFFER_BIT); }

struct Action {
  const char* name;
  bool member;  // a run-time member of the panel, not the framework's
  std::function<void(PanelProbe* B)> run;
};

std::vector<Action> Actions(const std::string& png) {
  return {
      {"SwapInterval", true, [](PanelProbe* B) { B->SwapInterval(); }},
      {"SetSwapInterval", true, [](PanelProbe* B) { EXPECT_TRUE(B->SetSwapInterval(0)) << B->LastError(); }},
      {"Obtained", true, [](PanelProbe* B) { EXPECT_GT(B->Obtained().PixelFormat, 0); }},
      {"GetProcAddress", true, [](PanelProbe* B) { EXPECT_NE(B->GetProcAddress("glGenBuffers"), nullptr); }},
      {"CaptureFrame", true,
       [](PanelProbe* B) {
         OpenGLLumoFrame frame;
         EXPECT_TRUE(B->CaptureFrame(frame)) << B->LastError();
       }},
      {"CaptureFrame 90x70", true,
       [](PanelProbe* B) {
         OpenGLLumoFrame frame;
         EXPECT_TRUE(B->CaptureFrame(frame, 90, 70)) << B->LastError();
       }},
      {"SaveFrameToPng", true, [png](PanelProbe* B) { EXPECT_TRUE(B->SaveFrameToPng(png)) << B->LastError(); }},
      {"DrawFrameTo", true,
       [](PanelProbe* B) {
         PrintPage page;
         EXPECT_TRUE(B->DrawFrameTo(page.dc, RECT{0, 0, 200, 150})) << B->LastError();
       }},
      {"Repaint", false, [](PanelProbe* B) { B->Repaint(); }},
      {"SetBorder", false, [](PanelProbe* B) { B->SetBorder(!B->Border()); }},
      {"RecreateWnd", false, [](PanelProbe* B) { B->RecreateWnd(); }},
      {"DestroyHandle", false, [](PanelProbe* B) { B->DestroyHandle(); }},
  };
}

// A's handler that runs the action, and how the test makes it run.
struct Handler {
  const char* name;
  std::function<void()> PanelEvents::*hook;
  void (*prepare)(PanelProbe* A);  // before A's window is made
  void (*fire)(PanelProbe* A);     // once A is shown
};

const Handler kHandlers[] = {
    {"OnPaint", &PanelEvents::paint, [](PanelProbe*) {}, [](PanelProbe* A) { PaintNow(A); }},
    {"OnResize", &PanelEvents::resize, [](PanelProbe*) {}, [](PanelProbe* A) { A->SetWidth(60); }},
    {"OnInit", &PanelEvents::init, [](PanelProbe*) {}, nullptr},
    {"OnDpiChanged", &PanelEvents::dpi, [](PanelProbe*) {},
     [](PanelProbe* A) { SendMessageA(A->Handle(), WM_DPICHANGED, MAKEWPARAM(120, 120), 0); }},
    // A debug message arrives while the program's GL call runs in A's context.
    {"OnDebugMessage", &PanelEvents::debug,
     [](PanelProbe* A) {
       TOpenGLContextRequest request;
       request.Debug = true;
       A->SetContextRequest(request);
     },
     [](PanelProbe* A) {
       ASSERT_TRUE(A->MakeCurrent());
       glEnable(0xFFFF);  // no such capability
     }},
    // A's OnPaint inside its own off-screen frame is A's OnPaint like any other.
    {"an off-screen frame's OnPaint", &PanelEvents::paint, [](PanelProbe*) {},
     [](PanelProbe* A) {
       OpenGLLumoFrame frame;
       EXPECT_TRUE(A->CaptureFrame(frame, 80, 60)) << A->LastError();
     }},
};

TEST(CallersContext, AnotherPanelsMemberFromAnyHandlerLeavesTheHandlersContextCurrent) {
  TempFile png("callers-context.png");
  for (const Handler& handler : kHandlers) {
    for (const Action& a : Actions(png.Path())) {
      SCOPED_TRACE(std::string(a.name) + " in " + handler.name);
      PanelEvents b, events;  // outlive the panels
      PanelsForm f;
      PanelProbe* B = f.AddPanel(70);
      b.Attach(B);
      b.paint = b.resize = Clear;
      f.Show();
      ASSERT_NE(B->FRC, nullptr);
      ASSERT_TRUE(B->MakeCurrent());  // wherever B's members start from

      PanelProbe* A = new PanelProbe(f.form.get());
      events.Attach(A);
      events.paint = Clear;
      A->SetBounds(0, 0, 64, 48);
      handler.prepare(A);
      // OnInit runs as A's window is made; the others once A is shown.
      const bool atCreation = handler.hook == &PanelEvents::init;
      bool armed = atCreation, ran = false;
      HGLRC before = nullptr, after = nullptr;
      HDC afterDC = nullptr;
      events.*handler.hook = [&] {
        if (std::exchange(armed, false)) {
          ran = true;
          before = wglGetCurrentContext();
          a.run(B);
          after = wglGetCurrentContext();
          afterDC = wglGetCurrentDC();
        }
        if (handler.hook == &PanelEvents::paint) Clear();
      };
      A->SetParent(f.form.get());
      PumpMessages();
      if (!atCreation) {
        armed = true;
        handler.fire(A);
      }
      ASSERT_TRUE(ran);
      ASSERT_NE(A->FRC, nullptr);
      EXPECT_EQ(before, A->FRC);
      EXPECT_EQ(after, A->FRC);
      EXPECT_EQ(afterDC, A->FDC);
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
      if (!a.member) continue;
      SCOPED_TRACE(std::string(a.name) + (noneCurrent ? ", none current" : ", another current"));
      PanelEvents b;
      PanelsForm f;
      PanelProbe* A = f.AddPanel(0);
      PanelProbe* B = f.AddPanel(70);
      b.Attach(B);
      b.paint = Clear;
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

// The caller's context cannot be put back after a capture, and OnError
// throws at that report: the exception reaches the code that called, as the
// README says one from OnError does, rather than ending the program. In a
// process of its own, where it may.
struct ThrowOnError {
  void Error(TObject*) { throw std::runtime_error("from OnError"); }
};
HGLRC refusedContext = nullptr;
BOOL WINAPI RefuseOne(HDC dc, HGLRC rc) {
  if (rc && rc == refusedContext) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return platform::real.wglMakeCurrent(dc, rc);
}

TEST(CallersContext, AnOnErrorExceptionAtTheCallersContextReachesTheCaller) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PanelsForm f;
        PanelProbe* panel = f.AddPanel();
        PanelProbe* other = f.AddPanel(70);
        ThrowOnError h;
        PanelEvents events;
        events.Attach(panel);
        f.Show();
        panel->SetOnError(Bind<&ThrowOnError::Error>(&h));
        if (!other->MakeCurrent()) std::_Exit(2);
        refusedContext = other->FRC;
        platform::Replace<decltype(platform::sys.wglMakeCurrent)> refuse(platform::sys.wglMakeCurrent,
                                                                          &RefuseOne);
        bool caught = false;
        try {
          OpenGLLumoFrame frame;
          panel->CaptureFrame(frame, 40, 30);
        } catch (const std::runtime_error&) {
          caught = true;
        }
        std::_Exit(caught ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
