#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::Replace;
using platform::sys;

TEST(PlatformOps, DefaultsAreTheSystemFunctions) {
  HDC screen = sys.GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(sys.ReleaseDC(nullptr, screen), 1);
  LARGE_INTEGER f = {};
  EXPECT_TRUE(sys.QueryPerformanceFrequency(&f));
  EXPECT_GT(f.QuadPart, 0);
}

TEST(PlatformOps, ReplacedOperationFailsWithChosenCodeAndIsRestored) {
  {
    Replace guard(sys.ChoosePixelFormat, [](HDC, const PIXELFORMATDESCRIPTOR*) {
      SetLastError(ERROR_INVALID_PIXEL_FORMAT);
      return 0;
    });
    PIXELFORMATDESCRIPTOR pfd = {};
    HDC screen = sys.GetDC(nullptr);  // the rest stays real
    EXPECT_NE(screen, nullptr);
    EXPECT_EQ(sys.ChoosePixelFormat(screen, &pfd), 0);
    EXPECT_EQ(sys.GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
    sys.ReleaseDC(nullptr, screen);
  }
  EXPECT_EQ(sys.ChoosePixelFormat, platform::real.ChoosePixelFormat);
}

TEST(PlatformOps, ReplacementIsRestoredWhenTheScopeThrows) {
  try {
    Replace guard(sys.ReleaseCapture, []() -> BOOL { return FALSE; });
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(sys.ReleaseCapture, platform::real.ReleaseCapture);
}

TEST(PlatformOps, NestedReplacementsUnwindInOrder) {
  static int calls = 0;
  {
    Replace outer(sys.ReleaseCapture, []() -> BOOL { calls += 1; return TRUE; });
    {
      Replace inner(sys.ReleaseCapture, []() -> BOOL { calls += 10; return TRUE; });
      sys.ReleaseCapture();
    }
    sys.ReleaseCapture();
  }
  EXPECT_EQ(calls, 11);
  EXPECT_EQ(sys.ReleaseCapture, platform::real.ReleaseCapture);
}

// Extension entries are looked up in the current context: with none current
// there is none to find, and each fails as the system does for a missing entry.
TEST(PlatformOps, ExtensionEntriesWithoutAContextFailAsMissing) {
  ASSERT_EQ(wglGetCurrentContext(), nullptr);
  SetLastError(0);
  EXPECT_FALSE(sys.wglSwapIntervalEXT(1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(sys.wglGetSwapIntervalEXT(), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  const int key = 0x2042;  // WGL_SAMPLES_ARB
  int value = 7;
  SetLastError(0);
  EXPECT_FALSE(sys.wglGetPixelFormatAttribivARB(nullptr, 1, 0, 1, &key, &value));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(value, 7);
}

// A replacement made after the ledger either goes beneath it and is still
// counted, or shows in the ledger's report; it never passes unseen.
TEST(HandleLedgerOrder, AReplacementAfterTheLedgerIsCountedOrReported) {
  LOGFONTA description = {};
  lstrcpyA(description.lfFaceName, "Arial");
  {
    HandleLedger ledger;
    auto seen = ledger.Beneath(&platform::Ops::CreateFontIndirectA, [](const LOGFONTA* f) {
      return platform::real.CreateFontIndirectA(f);
    });
    HFONT font = platform::sys.CreateFontIndirectA(&description);
    EXPECT_EQ(ledger.fonts.obtained, 1);
    EXPECT_NE(ledger.Unbalanced(), "");  // the font is still held
    platform::sys.DeleteObject(font);
    EXPECT_EQ(ledger.Unbalanced(), "");
  }
  HandleLedger ledger;
  platform::Replace over(platform::sys.CreateFontIndirectA, platform::real.CreateFontIndirectA);
  HFONT font = platform::sys.CreateFontIndirectA(&description);
  EXPECT_EQ(ledger.fonts.obtained, 0);
  EXPECT_EQ(ledger.Unbalanced(),
            "not seen by the ledger: CreateFontIndirectA was replaced over it (use Beneath)\n");
  DeleteObject(font);
}
