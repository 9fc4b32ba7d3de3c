/*
 * Checks that a panel's rendering context is built on the described pixel format, is made current,
 * and that every DC, context and display list it obtains is released exactly once, including when
 * a Windows call fails on the way in or on the way out. Faults come from Replace, which swaps one
 * entry of the platform::sys table for as long as the Replace lives; LiveOnce or a WatchedPanel
 * then runs the window, and a HandleLedger counts what was obtained, released or left to go with
 * its context. The failure tables pair a preparation with the expected report and held handles,
 * and the table's live function decides which Replace surrounds the window's life.
 */
#include <gtest/gtest.h>

#include <functional>

#include <cstring>

#include "WatchedPanel.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"

using platform::Replace;
using platform::sys;

namespace {

// Both the current context and the current DC of the thread have to be null.
void ExpectNoContext() {
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
}

}  // namespace

TEST(Context, DefaultsSetTheDescribedFormatWithDoubleBufferingAndMakeItCurrent) {
  HandleLedger ledger;
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* p = form.AddWindowOnlyPanel();
  ASSERT_TRUE(p->CreateRenderingContext());

  // GetPixelFormat returns 0 while the window has no format, so a positive value shows the panel
  // set one.
  int format = GetPixelFormat(p->FDC);
  ASSERT_GT(format, 0);
  PIXELFORMATDESCRIPTOR described;
  DescribePixelFormat(p->FDC, format, sizeof described, &described);
  // FPFD has to hold exactly what the driver describes for the chosen format, not the request that
  // was passed to ChoosePixelFormat.
  EXPECT_EQ(std::memcmp(&described, &p->FPFD, sizeof described), 0);
  EXPECT_TRUE(p->FDoubleBuffered);
  EXPECT_FALSE(p->FMultiSampleActive);
  EXPECT_EQ(p->FPalette, nullptr);
  EXPECT_EQ(wglGetCurrentContext(), p->FRC);
  EXPECT_EQ(wglGetCurrentDC(), p->FDC);
  EXPECT_EQ(p->LastError(), "");

  p->DestroyRenderingContext();
  EXPECT_EQ(p->FRC, nullptr);
  EXPECT_EQ(p->FDC, nullptr);
  ExpectNoContext();
  // A second teardown after DestroyRenderingContext; the ledger still shows one DC and one context
  // obtained and nothing unbalanced, so nothing was released twice.
  p->DestroyHandle();  // teardown again: nothing is released twice
  EXPECT_EQ(ledger.Unbalanced(), "");
  EXPECT_EQ(ledger.dcs.obtained, 1);
  EXPECT_EQ(ledger.contexts.obtained, 1);
}

TEST(Context, GdiSupportMeansNoDoubleBuffering) {
  HandleLedger ledger;
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* p = form.AddWindowOnlyPanel();
  TPFDFlagSet flags = p->PFDFlags();
  // The shift operator adds the flag to the set; with GDI support asked the panel gives up double
  // buffering.
  p->SetPFDFlags(flags << f_PFD_SUPPORT_GDI);
  ASSERT_TRUE(p->CreateRenderingContext());
  EXPECT_FALSE(p->FDoubleBuffered);
  EXPECT_EQ(wglGetCurrentContext(), p->FRC);
}

// Each failure of the creation: the report, how often OnError fired, what is
// still held, and that the window's end releases the rest once.
TEST(Context, CreationFailuresReportAndLeakNothing) {
  struct Case {
    const char* name;
    void (*prepare)(WindowOnlyPanel*);
    const char* lastError;
    bool dcHeld, contextHeld;
    // Replaces what fails, then lives once.
    WindowLife (*live)(void (*Prepare)(WindowOnlyPanel*)) = &LiveOnce;
  };
  static const Case cases[] = {
      {"colour index has no format here: ChoosePixelFormat leaves the last error",
       [](WindowOnlyPanel* p) {
         p->SetPixelType(f_PFD_TYPE_COLORINDEX);
         // The last error is set beforehand because the panel reports whatever last error is in
         // place when ChoosePixelFormat fails, which makes the text known.
         SetLastError(ERROR_INVALID_HANDLE);
       },
       "ChoosePixelFormat:Invalid handle.\r\n", false, false},
      {"the window already has another format: SetPixelFormat leaves the last error",
       [](WindowOnlyPanel* p) {
         HDC dc = GetDC(p->Handle());
         PIXELFORMATDESCRIPTOR request = p->PixelFormatRequest();
         // Picks a format other than the one ChoosePixelFormat would return and sets it on the
         // window, so the panel's own SetPixelFormat fails on a window that already has a format.
         int other = ChoosePixelFormat(dc, &request) == 1 ? 2 : 1;
         ASSERT_TRUE(SetPixelFormat(dc, other, &request));
         ReleaseDC(p->Handle(), dc);
         SetLastError(ERROR_INVALID_WINDOW_HANDLE);
       },
       "SetPixelFormat:Invalid window handle.\r\n", false, false},
      {"no context without a format: wglCreateContext fails with 2000, which has no text",
       nullptr, "wglRenderingContext:", false, false,
       [](void (*Prepare)(WindowOnlyPanel*)) {
         // SetPixelFormat reports success without setting anything, so the window has no format
         // and wglCreateContext fails; its error has no system text, so the report ends at the
         // colon.
         Replace pretend(sys.SetPixelFormat, [](HDC, int, const PIXELFORMATDESCRIPTOR*) { return TRUE; });
         return LiveOnce(Prepare);
       }},
      {"the context cannot be made current: it never saw OnInit, so it goes, and the DC with it",
       nullptr, "wglMakeCurrent:Invalid handle.\r\n", false, false,
       [](void (*Prepare)(WindowOnlyPanel*)) {
         // Unbinding still reaches the real call; only binding fails, so the context is deleted
         // and its DC released.
         Replace fail(sys.wglMakeCurrent, [](HDC dc, HGLRC rc) {
           if (!rc) return platform::real.wglMakeCurrent(dc, rc);
           SetLastError(ERROR_INVALID_HANDLE);
           return FALSE;
         });
         return LiveOnce(Prepare);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowLife life = c.live(c.prepare);
    EXPECT_FALSE(life.created);
    EXPECT_EQ(life.lastError, c.lastError);
    ASSERT_EQ(life.reports.size(), 1u);
    EXPECT_EQ(life.reports[0], c.lastError);
    EXPECT_EQ(life.dcHeld, c.dcHeld);
    EXPECT_EQ(life.contextHeld, c.contextHeld);
    EXPECT_FALSE(life.paletteHeld);
    EXPECT_EQ(life.unbalanced, "");
    ExpectNoContext();
  }
}

TEST(Context, SetPixelFormatSucceedsOnlyWithExactlyTrue) {
  // The real call still sets the format, then 2 is returned, which is nonzero yet not TRUE; the
  // panel has to count it as failure.
  Replace notOne(sys.SetPixelFormat, [](HDC dc, int f, const PIXELFORMATDESCRIPTOR* r) -> BOOL {
    platform::real.SetPixelFormat(dc, f, r);
    SetLastError(ERROR_INVALID_HANDLE);
    return 2;
  });
  WindowLife life = LiveOnce();
  EXPECT_FALSE(life.created);
  EXPECT_EQ(life.lastError, "SetPixelFormat:Invalid handle.\r\n");
  EXPECT_EQ(life.unbalanced, "");
}

TEST(Context, TeardownReportsEachFailureAndGoesOn) {
  struct Case {
    const char* name;
    // The life is passed as a function so that the Replace made inside fail stays in place for its
    // whole run.
    void (*fail)(const std::function<void()>& Live);  // replaces what fails, then lives
    const char* lastError;
  };
  static const Case cases[] = {
      {"context not deleted",
       [](const std::function<void()>& Live) {
         Replace fail(sys.wglDeleteContext, [](HGLRC rc) {
           // The context really is deleted before the failure is reported, so the ledger's release
           // count still reaches one.
           platform::real.wglDeleteContext(rc);
           SetLastError(ERROR_INVALID_HANDLE);
           return FALSE;
         });
         Live();
       },
       "wglDeleteContext:Invalid handle.\r\n"},
      {"device context not released",
       [](const std::function<void()>& Live) {
         Replace fail(sys.ReleaseDC, [](HWND w, HDC dc) {
           platform::real.ReleaseDC(w, dc);
           SetLastError(ERROR_INVALID_WINDOW_HANDLE);
           return 0;
         });
         Live();
       },
       "ReleaseDC Failed:Invalid window handle.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.fail([&] {
      WatchedPanel w;
      ASSERT_TRUE(w.p->CreateRenderingContext());
      w.p->DestroyRenderingContext();
      EXPECT_EQ(w.p->LastError(), c.lastError);
      // One report, and both handles are still released and cleared: teardown goes on after the
      // failure.
      EXPECT_EQ(w.log.seen.size(), 1u);
      EXPECT_EQ(w.p->FRC, nullptr);
      EXPECT_EQ(w.p->FDC, nullptr);
      EXPECT_EQ(w.ledger.contexts.released, 1);
      EXPECT_EQ(w.ledger.dcs.released, 1);
      ExpectNoContext();
    });
  }
}

TEST(Context, MakeCurrentCallsNothingWhenThePanelsPairIsCurrent) {
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* p = form.AddWindowOnlyPanel();
  ASSERT_TRUE(p->CreateRenderingContext());
  static int calls;
  calls = 0;
  // Counting starts after creation, so only MakeCurrent's own calls are counted.
  Replace count(sys.wglMakeCurrent, [](HDC dc, HGLRC rc) {
    ++calls;
    return platform::real.wglMakeCurrent(dc, rc);
  });
  EXPECT_TRUE(p->MakeCurrent());
  EXPECT_EQ(calls, 0);
  // The direct call does not go through sys and is not counted; it leaves nothing current, so the
  // next MakeCurrent has to call once.
  wglMakeCurrent(nullptr, nullptr);
  EXPECT_TRUE(p->MakeCurrent());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(wglGetCurrentContext(), p->FRC);
}

// Two panels on one thread, one window made again: each creation makes its
// own context current, and every list range goes in the context it was made in.
TEST(Context, SeveralPanelsAndAWindowMadeAgainReleaseEverythingOnce) {
  HandleLedger ledger;
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* a = form.AddWindowOnlyPanel();
  WindowOnlyPanel* b = form.AddWindowOnlyPanel(70);
  ASSERT_TRUE(a->CreateRenderingContext());
  a->BuildFont3D();
  a->BuildFont2D();
  ASSERT_TRUE(b->CreateRenderingContext());
  b->BuildFont2D();
  EXPECT_EQ(wglGetCurrentContext(), b->FRC);
  ASSERT_TRUE(a->MakeCurrent());
  EXPECT_EQ(wglGetCurrentDC(), a->FDC);
  ASSERT_TRUE(b->MakeCurrent());

  // a's teardown changes which context is current: afterwards none is, not b's.
  a->DestroyHandle();  // b's context is current
  ExpectNoContext();
  // Asking for the handle makes a's window again, so a can get a new DC and context.
  a->Handle();
  ASSERT_TRUE(a->CreateRenderingContext());
  a->BuildFont3D();
  a->DestroyHandle();
  b->DestroyHandle();

  EXPECT_EQ(ledger.Unbalanced(), "");
  // Three contexts and DCs: a twice and b once. Four list ranges: a's Font3D and Font2D, b's
  // Font2D, then a's Font3D again.
  EXPECT_EQ(ledger.contexts.obtained, 3);
  EXPECT_EQ(ledger.lists.obtained, 4);
  EXPECT_EQ(ledger.dcs.obtained, 3);
  EXPECT_TRUE(ledger.faults.empty());
}

// A teardown whose own context cannot be made current while another panel's
// is: deleting the lists then would delete the other panel's names, so they
// are left to go with their context.
TEST(Context, TeardownThatCannotMakeItsContextCurrentLeavesTheOtherPanelsLists) {
  HandleLedger ledger;
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* a = form.AddWindowOnlyPanel();
  WindowOnlyPanel* b = form.AddWindowOnlyPanel(70);
  ErrorLog log;
  a->SetOnError(Bind<&ErrorLog::OnError>(&log));
  ASSERT_TRUE(a->CreateRenderingContext());
  a->BuildFont3D();
  a->BuildFont2D();
  ASSERT_TRUE(b->CreateRenderingContext());
  b->BuildFont2D();
  ASSERT_NE(b->Font2D(), nullptr);
  {
    // The refusal lasts only for this block, so b can be made current again after it.
    Replace refuse(sys.wglMakeCurrent, [](HDC dc, HGLRC rc) {
      if (!rc) return platform::real.wglMakeCurrent(dc, rc);
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    });
    a->DestroyHandle();  // b's context is current
  }
  EXPECT_EQ(log.seen, std::vector<AnsiString>{"wglMakeCurrent:Invalid handle.\r\n"});
  EXPECT_TRUE(ledger.faults.empty()) << ledger.Unbalanced();
  // a's two list ranges, Font3D and Font2D, are counted as freed with their context rather than
  // deleted while b's context was current.
  EXPECT_EQ(ledger.listsFreedWithContext.size(), 2u);
  ASSERT_TRUE(b->MakeCurrent());
  const OpenGLLumoFont2D* font = b->Font2D();
  // Each of b's glyph lists still exists in b's context, from ListBase up to NumGlyphs.
  for (int i = 0; i < font->NumGlyphs; ++i) ASSERT_TRUE(glIsList(font->ListBase + i)) << i;
  b->DestroyHandle();
  EXPECT_EQ(ledger.Unbalanced(), "");
}
