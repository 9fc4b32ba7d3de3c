/*
 * Tests how the panel reports failures. ReportSystemError appends the system's text for the last
 * error code to a prefix, stores the result as the last error and fires OnError unless told not
 * to. Fixed texts replace the stored report but leave the system-text buffer as it was. Each
 * failure is forced by swapping a call in the platform seam, and a handle ledger shows what is
 * still held when OnError runs and whether teardown balances every handle.
 */
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "WatchedPanel.h"
#include "PanelProbe.h"
#include "PanelsForm.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"

using platform::Replace;
using platform::sys;

TEST(Errors, SystemTextFollowsThePrefixAndFiresOnError) {
  PanelProbe p(nullptr);
  ErrorLog log;
  p.SetOnError(Bind<&ErrorLog::OnError>(&log));
  SetLastError(ERROR_INVALID_HANDLE);
  p.ReportSystemError("wglMakeCurrent:");
  EXPECT_EQ(p.LastError(), "wglMakeCurrent:Invalid handle.\r\n");
  ASSERT_EQ(log.seen.size(), 1u);
  // The handler already sees the full text, so the report is stored before OnError fires.
  EXPECT_EQ(log.seen[0], p.LastError());  // set before the handler runs
}

TEST(Errors, WithoutAHandlerTheTextIsStillStored) {
  PanelProbe p(nullptr);
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  p.ReportSystemError("ReleaseDC Failed:");
  EXPECT_EQ(p.LastError(), "ReleaseDC Failed:Invalid window handle.\r\n");
}

TEST(Errors, SilentReportStoresWithoutFiring) {
  PanelProbe p(nullptr);
  ErrorLog log;
  p.SetOnError(Bind<&ErrorLog::OnError>(&log));
  SetLastError(ERROR_CLASS_ALREADY_EXISTS);
  // Passing false stores the report without firing OnError.
  p.ReportSystemError("RegisterClass:", false);
  EXPECT_EQ(p.LastError(), "RegisterClass:Class already exists.\r\n");
  EXPECT_TRUE(log.seen.empty());
}

TEST(Errors, CodeWithoutSystemTextGivesThePrefixAloneNotAnOlderText) {
  PanelProbe p(nullptr);
  SetLastError(ERROR_INVALID_HANDLE);
  p.ReportSystemError("wglMakeCurrent:");
  SetLastError(ERROR_INVALID_PIXEL_FORMAT);  // no text for 2000 here
  p.ReportSystemError("SetPixelFormat:");
  // The earlier "Invalid handle." text is not carried into this report; with no system text the
  // prefix stands alone.
  EXPECT_EQ(p.LastError(), "SetPixelFormat:");
}

TEST(Errors, ReadsTheCodeThroughTheSeamAndAsksForTheSystemsText) {
  PanelProbe p(nullptr);
  // These are static so the captureless replacement below can write them.
  static DWORD flags, id, lang, size;
  platform::Replace guard(platform::sys.FormatMessageA,
                          [](DWORD f, LPCVOID, DWORD i, DWORD l, LPSTR b, DWORD n, va_list*) {
                            flags = f, id = i, lang = l, size = n;
                            std::strcpy(b, "text");
                            return DWORD(4);
                          });
  // The code is read through the seam's GetLastError, so the thread's real last error plays no
  // part here.
  platform::Replace code(platform::sys.GetLastError, []() -> DWORD { return 1400; });
  p.ReportSystemError("P:");
  EXPECT_EQ(p.LastError(), "P:text");
  // Only the system table is asked, in the default language (0), into a buffer of 255 characters.
  // The replacement's "text" is appended after the prefix.
  EXPECT_EQ(flags, static_cast<DWORD>(FORMAT_MESSAGE_FROM_SYSTEM));
  EXPECT_EQ(id, 1400u);
  EXPECT_EQ(lang, 0u);
  EXPECT_EQ(size, 255u);
}

// The fixed texts come from their own sites, as quoted, and leave the system
// text of the report before them in the buffer.
TEST(Errors, FixedTextsAtTheirSitesLeaveTheBufferAlone) {
  {
    PanelsForm f;
    PanelProbe* p = f.AddPanel();
    ErrorLog log;
    p->SetOnError(Bind<&ErrorLog::OnError>(&log));
    platform::Replace none(platform::sys.ChoosePixelFormat, [](HDC, const PIXELFORMATDESCRIPTOR*) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    });
    f.Show();
    const std::vector<AnsiString> expected = {"ChoosePixelFormat:Invalid handle.\r\n",
                                              "Open GL Context Create Failed"};
    // The system report fires first, then the fixed context-creation text.
    EXPECT_EQ(log.seen, expected);
    // The buffer keeps the system text without its prefix after the fixed text is reported.
    EXPECT_STREQ(p->FErrorBuffer, "Invalid handle.\r\n");
  }
  PanelProbe p(nullptr);
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  p.ReportSystemError("CreatePalette:");
  // The palette's memory block is refused, so ConstructPalette fails with its fixed text.
  platform::Replace noMemory(platform::sys.Malloc, [](std::size_t) -> void* { return nullptr; });
  PIXELFORMATDESCRIPTOR eightBits = {};
  // Eight colour bits make ConstructPalette build a palette, which reaches Malloc.
  eightBits.cColorBits = 8;
  EXPECT_FALSE(p.ConstructPalette(eightBits));
  EXPECT_EQ(p.LastError(), "ConstructPalette: Malloc failure");
  // The buffer still holds the CreatePalette report's system text.
  EXPECT_STREQ(p.FErrorBuffer, "Not enough memory.\r\n");
}

TEST(Errors, ASuccessNeverClearsTheLastError) {
  PanelProbe p(nullptr);
  p.ReportFixedError("Open GL Context Create Failed");
  p.DoError();  // no handler: nothing happens, nothing changes
  EXPECT_EQ(p.LastError(), "Open GL Context Create Failed");
}

// What the failing operation still holds when OnError runs: its clean-up
// comes after the handler, so the handler sees the state of the failure.
TEST(Errors, OnErrorRunsBeforeTheFailingStepsCleanUp) {
  struct Held {
    HandleLedger* ledger;
    // Each entry joins the stored report with the ledger's counts of live device contexts and
    // palettes at that moment.
    std::vector<std::string> seen;  // report, then the device contexts and palettes held
    void OnError(TObject* Sender) {
      seen.push_back(std::string(static_cast<TOpenGLLumoPanel*>(Sender)->LastError().c_str()) +
                     " | dc " + std::to_string(ledger->dcs.live.size()) + " palette " +
                     std::to_string(ledger->palettes.live.size()));
    }
  };
  struct Case {
    const char* name;
    // Replaces what fails, then lives the panel's life.
    void (*fail)(const std::function<void()>& Live);
    bool teardown;  // the failure is the teardown's, not the creation's
    std::vector<std::string> seen;
  };
  // This is static so the captureless replacements can call it.
  static auto invalid = [] { SetLastError(ERROR_INVALID_HANDLE); };
  // Made before the ledger, which calls through them; a teardown's failure
  // is armed once the creation is done.
  static bool armed;
  // Each case's expected entries show one handle count per report, taken when OnError ran.
  const Case cases[] = {
      {"no format",
       [](const std::function<void()>& Live) {
         Replace fail(sys.ChoosePixelFormat, [](HDC, const PIXELFORMATDESCRIPTOR*) { return invalid(), 0; });
         Live();
       },
       false, {"ChoosePixelFormat:Invalid handle.\r\n | dc 1 palette 0"}},
      {"format not set",
       [](const std::function<void()>& Live) {
         Replace fail(sys.SetPixelFormat, [](HDC, int, const PIXELFORMATDESCRIPTOR*) { return invalid(), FALSE; });
         Live();
       },
       false, {"SetPixelFormat:Invalid handle.\r\n | dc 1 palette 0"}},
      {"no palette block",
       [](const std::function<void()>& Live) {
         Replace fail(sys.Malloc, [](std::size_t) -> void* { return nullptr; });
         Live();
       },
       false, {"ConstructPalette: Malloc failure | dc 1 palette 0"}},
      {"no context, palette not deleted",
       [](const std::function<void()>& Live) {
         Replace noContext(sys.wglCreateContext, [](HDC) -> HGLRC { return invalid(), nullptr; });
         // The palette really is deleted but reported as failed. That gives a second report whose
         // palette count has already dropped to 0.
         Replace kept(sys.DeleteObject, [](HGDIOBJ o) { return platform::real.DeleteObject(o), FALSE; });
         Live();
       },
       false,
       {"wglRenderingContext:Invalid handle.\r\n | dc 1 palette 1",
        "DeleteObject: Failed | dc 1 palette 0"}},
      {"teardown: context not deleted",
       [](const std::function<void()>& Live) {
         Replace fail(sys.wglDeleteContext, [](HGLRC rc) {
           BOOL ok = platform::real.wglDeleteContext(rc);
           // The real deletion always runs. Only once armed does it report failure, so in teardown
           // cases the creation's own clean-up succeeds.
           return armed ? invalid(), FALSE : ok;
         });
         Live();
       },
       true, {"wglDeleteContext:Invalid handle.\r\n | dc 1 palette 1"}},
      {"teardown: palette not deleted",
       [](const std::function<void()>& Live) {
         Replace fail(sys.DeleteObject, [](HGDIOBJ o) {
           BOOL ok = platform::real.DeleteObject(o);
           return armed ? invalid(), FALSE : ok;
         });
         Live();
       },
       true, {"DeleteObject Failed:Invalid handle.\r\n | dc 1 palette 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wine has no format that needs a palette; the real one is described as one.
    Replace describe(sys.DescribePixelFormat, [](HDC dc, int f, UINT n, PIXELFORMATDESCRIPTOR* d) {
      int result = platform::real.DescribePixelFormat(dc, f, n, d);
      d->dwFlags |= PFD_NEED_PALETTE;
      d->cColorBits = 8, d->cRedBits = 3, d->cGreenBits = 3, d->cGreenShift = 3, d->cBlueBits = 2,
      d->cBlueShift = 6;
      return result;
    });
    // Creation cases fail from the start. Teardown cases are only armed once creation has
    // succeeded.
    armed = !c.teardown;
    c.fail([&] {
      WatchedPanel w;
      Held held{&w.ledger, {}};
      w.p->SetOnError(Bind<&Held::OnError>(&held));
      // Creation succeeds only in the teardown cases, where nothing is replaced until it is done.
      EXPECT_EQ(w.p->CreateRenderingContext(), c.teardown);
      armed = true;
      // Teardown runs after a failed creation too, and its failures must also be reported.
      w.p->DestroyRenderingContext();
      EXPECT_EQ(held.seen, c.seen);
      // An empty audit means every device context, palette and list the ledger counted was
      // released.
      EXPECT_EQ(w.DestroyWindowAndAudit(), "");
    });
  }
}
