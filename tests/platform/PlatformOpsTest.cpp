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

// The ledger sees the table as it was made: a replacement made before it
// is counted, and one made later over an entry it watches is reported.
TEST(HandleLedger, SeesReplacementsMadeBeforeItAndReportsThoseMadeAfter) {
  LOGFONTA description = {};
  lstrcpyA(description.lfFaceName, "Arial");
  {
    Replace before(sys.CreateFontIndirectA, [](const LOGFONTA* f) {
      return platform::real.CreateFontIndirectA(f);
    });
    HandleLedger ledger;
    HFONT font = sys.CreateFontIndirectA(&description);
    EXPECT_EQ(ledger.fonts.obtained, 1);
    EXPECT_NE(ledger.Unbalanced(), "");  // the font is still held
    sys.DeleteObject(font);
    EXPECT_EQ(ledger.Unbalanced(), "");
  }
  HandleLedger ledger;
  Replace after(sys.CreateFontIndirectA, platform::real.CreateFontIndirectA);
  HFONT font = sys.CreateFontIndirectA(&description);
  EXPECT_EQ(ledger.fonts.obtained, 0);
  EXPECT_EQ(ledger.Unbalanced(),
            "not seen by the ledger: CreateFontIndirectA was replaced after it was made\n");
  DeleteObject(font);
}

// A ledger made inside another counts what passes while it lives; the outer
// one counts everything, and each balances on its own.
TEST(HandleLedger, Nests) {
  LOGFONTA description = {};
  lstrcpyA(description.lfFaceName, "Arial");
  HandleLedger outer;
  HFONT first = sys.CreateFontIndirectA(&description);
  {
    HandleLedger inner;
    HFONT second = sys.CreateFontIndirectA(&description);
    sys.DeleteObject(second);
    EXPECT_EQ(inner.fonts.obtained, 1);
    EXPECT_EQ(inner.Unbalanced(), "");
  }
  EXPECT_EQ(outer.fonts.obtained, 2);
  EXPECT_NE(outer.Unbalanced(), "");
  sys.DeleteObject(first);
  EXPECT_EQ(outer.Unbalanced(), "");
  EXPECT_EQ(outer.fonts.released, 2);
}

namespace {

// A hidden window with an ordinary OpenGL format, made past the ledger.
struct GLWindow {
  GLWindow()
      : wnd(CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr,
                            nullptr)),
        dc(GetDC(wnd)) {
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.cColorBits = 24;
    SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
  }
  ~GLWindow() {
    wglMakeCurrent(nullptr, nullptr);
    ReleaseDC(wnd, dc);
    DestroyWindow(wnd);
  }
  HWND wnd;
  HDC dc;
};

}  // namespace

// Display lists belong to every context that shares them: a delete made in
// another context of the pair is no fault, and the lists outlive a context
// while another of the pair lives. Outside the pair it is a fault.
TEST(HandleLedger, KeysDisplayListsByTheContextsSharingThem) {
  GLWindow window;
  HandleLedger ledger;
  HGLRC a = sys.wglCreateContext(window.dc), b = sys.wglCreateContext(window.dc),
        alone = sys.wglCreateContext(window.dc);
  ASSERT_TRUE(a && b && alone);
  ASSERT_TRUE(sys.wglShareLists(a, b));
  ASSERT_TRUE(wglMakeCurrent(window.dc, a));
  const GLuint shared = sys.glGenLists(2), own = sys.glGenLists(1);
  ASSERT_TRUE(shared && own);
  sys.wglMakeCurrent(nullptr, nullptr);
  sys.wglDeleteContext(a);
  EXPECT_TRUE(ledger.listsFreedWithContext.empty());

  ASSERT_TRUE(wglMakeCurrent(window.dc, b));
  sys.glDeleteLists(shared, 2);
  ASSERT_TRUE(wglMakeCurrent(window.dc, alone));
  sys.glDeleteLists(own, 1);
  wglMakeCurrent(nullptr, nullptr);
  ASSERT_EQ(ledger.faults.size(), 1u);
  EXPECT_EQ(ledger.faults[0].rfind("glDeleteLists of a display-list range not held: ", 0), 0u);
  ledger.faults.clear();

  sys.wglDeleteContext(alone);
  sys.wglDeleteContext(b);
  EXPECT_EQ(ledger.listsFreedWithContext.size(), 1u);  // the one range never deleted
  EXPECT_EQ(ledger.Unbalanced(), "");
}
