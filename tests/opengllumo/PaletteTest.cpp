/*
 * Tests how a panel builds, selects, answers messages for and tears down the logical palette that
 * a colour-index pixel format needs. Each test swaps single entries of platform::sys with Replace
 * spies or failures, drives the panel, and checks the recorded calls, the palette entries, the
 * error reports and handle balance. Spies forwarding to platform::real keep the real GDI and WGL
 * effects. DescribeThreeThreeTwo makes the real Wine format look like an 8-bit 3-3-2 format, so
 * the palette path runs without real palette hardware.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WatchedPanel.h"
#include "PanelsForm.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"

using platform::Replace;
using platform::sys;

namespace {

// Wine offers no format that needs a palette: the real format, described as
// 8-bit colour index with three red, three green and two blue bits.
int DescribeThreeThreeTwo(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* d) {
  // The real call fills the descriptor first; only the flags and bit layout are then overwritten,
  // and its result is returned unchanged so the format count stays real.
  int result = platform::real.DescribePixelFormat(dc, format, size, d);
  d->dwFlags |= PFD_NEED_PALETTE;
  d->cColorBits = 8;
  d->cRedBits = 3, d->cRedShift = 0;
  d->cGreenBits = 3, d->cGreenShift = 3;
  d->cBlueBits = 2, d->cBlueShift = 6;
  return result;
}

// Only the colour bit count and per-channel bit counts and shifts are set, the rest zeroed, which
// is all ConstructPalette is given here.
PIXELFORMATDESCRIPTOR Description(BYTE colorBits, BYTE r, BYTE rs, BYTE g, BYTE gs, BYTE b, BYTE bs) {
  PIXELFORMATDESCRIPTOR d = {};
  d.cColorBits = colorBits;
  d.cRedBits = r, d.cRedShift = rs;
  d.cGreenBits = g, d.cGreenShift = gs;
  d.cBlueBits = b, d.cBlueShift = bs;
  return d;
}

std::vector<PALETTEENTRY> Entries(HPALETTE palette) {
  // A first call with a count of 0 and no buffer returns the number of entries; the second fills
  // them.
  std::vector<PALETTEENTRY> entries(GetPaletteEntries(palette, 0, 0, nullptr));
  GetPaletteEntries(palette, 0, entries.size(), entries.data());
  return entries;
}

// Formats an entry as "r,g,b/flags" so that one string compare checks the whole entry.
std::string Rgb(const PALETTEENTRY& e) {
  return std::to_string(e.peRed) + "," + std::to_string(e.peGreen) + "," +
         std::to_string(e.peBlue) + "/" + std::to_string(e.peFlags);
}

}  // namespace

TEST(Palette, ANeedPaletteFormatGetsItsPaletteSelectedAndDeletedOnce) {
  static HDC panelDC;
  static bool selectedWhenDeleted;
  // Records whether the palette is still selected into the panel's device context at the moment it
  // is deleted; the statics let a capture-less lambda stand in for the function pointer.
  Replace deleting(sys.DeleteObject, [](HGDIOBJ o) {
    if (GetObjectType(o) == OBJ_PAL) selectedWhenDeleted = GetCurrentObject(panelDC, OBJ_PAL) == o;
    return platform::real.DeleteObject(o);
  });
  HandleLedger ledger;
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* p = form.AddWindowOnlyPanel();
  {
    Replace describe(sys.DescribePixelFormat, &DescribeThreeThreeTwo);
    // Under the 3-3-2 description creation also builds the palette: 8 colour bits give 2^8 = 256
    // entries.
    ASSERT_TRUE(p->CreateRenderingContext());
  }
  ASSERT_NE(p->FPalette, nullptr);
  EXPECT_EQ(GetCurrentObject(p->FDC, OBJ_PAL), p->FPalette);
  EXPECT_EQ(wglGetCurrentContext(), p->FRC);
  EXPECT_EQ(Entries(p->FPalette).size(), 256u);
  panelDC = p->FDC;
  // Starts true, so a palette that is never deleted also fails the check below.
  selectedWhenDeleted = true;
  p->DestroyHandle();
  EXPECT_FALSE(selectedWhenDeleted);
  EXPECT_EQ(ledger.palettes.obtained, 1);
  EXPECT_EQ(ledger.Unbalanced(), "");
}

TEST(Palette, EntriesSpreadEachColourEvenly) {
  struct Case {
    const char* name;
    PIXELFORMATDESCRIPTOR description;
    std::size_t count;
    std::vector<std::pair<int, const char*>> entries;
  };
  // Levels are spread as index*255/(2^bits-1) and truncated: 3 red bits give 4*255/7 = 145.7, read
  // as 145. Blue sits at shift 6 with 2 bits, so index 64 is blue 1 = 85, and index 73 = 64+8+1
  // sets every channel to 1 (36,36,85). With 5-5-5, 1<<10 is red 1 = 255/31 = 8.2, read as 8.
  const Case cases[] = {
      {"3-3-2", Description(8, 3, 0, 3, 3, 2, 6), 256,
       {{0, "0,0,0/0"},
        {1, "36,0,0/0"},
        {2, "72,0,0/0"},
        {3, "109,0,0/0"},
        {4, "145,0,0/0"},
        {5, "182,0,0/0"},
        {6, "218,0,0/0"},
        {7, "255,0,0/0"},
        {56, "0,255,0/0"},
        {64, "0,0,85/0"},
        {73, "36,36,85/0"},
        {128, "0,0,170/0"},
        {192, "0,0,255/0"},
        {255, "255,255,255/0"}}},
      {"no blue bits: blue stays 0", Description(8, 3, 0, 3, 3, 0, 6), 256,
       {{192, "0,0,0/0"}, {255, "255,255,0/0"}}},
      {"no bits at all: one black entry", Description(0, 0, 0, 0, 0, 0, 0), 1, {{0, "0,0,0/0"}}},
      {"5-5-5 fills the largest palette", Description(15, 5, 10, 5, 5, 5, 0), 32768,
       {{31, "0,0,255/0"}, {32767, "255,255,255/0"}, {1 << 10, "8,0,0/0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelProbe p(nullptr);
    ASSERT_TRUE(p.ConstructPalette(c.description));
    std::vector<PALETTEENTRY> entries = Entries(p.FPalette);
    ASSERT_EQ(entries.size(), c.count);
    for (const auto& [index, rgb] : c.entries) EXPECT_EQ(Rgb(entries[index]), rgb) << index;
    // Every entry, not only the sampled ones, has zero flags.
    for (const PALETTEENTRY& e : entries) ASSERT_EQ(e.peFlags, 0);
    // A probe with no window never tears down, so the test deletes the palette itself.
    DeleteObject(p.FPalette);
  }
}

// The block handed to the system is all ours: cleared, then freed once.
TEST(Palette, TheBlockIsClearedAndFreed) {
  // Statics, because the spies are capture-less lambdas.
  static void* block;
  static std::size_t blockSize;
  static int frees;
  static std::string spare;
  frees = 0;
  Replace malloc_(sys.Malloc, [](std::size_t n) {
    blockSize = n;
    block = platform::real.Malloc(n);
    // A nonzero fill shows any byte ConstructPalette leaves uncleared.
    std::memset(block, 0xCD, n);
    return block;
  });
  Replace free_(sys.Free, [](void* b) {
    frees += b == block;
    platform::real.Free(b);
  });
  Replace create(sys.CreatePalette, [](const LOGPALETTE* l) {
    // Reads the entry just past palNumEntries, which still lies inside the block and must have
    // been cleared.
    spare = Rgb(l->palPalEntry[l->palNumEntries]);
    return platform::real.CreatePalette(l);
  });
  PanelProbe p(nullptr);
  ASSERT_TRUE(p.ConstructPalette(Description(8, 3, 0, 3, 3, 2, 6)));
  // 256 entries of 4 bytes plus the 8-byte LOGPALETTE head, which already holds one entry, so one
  // spare entry is allocated.
  EXPECT_EQ(blockSize, 4u * 256 + 8);
  EXPECT_EQ(spare, "0,0,0/0");
  EXPECT_EQ(frees, 1);
  for (const PALETTEENTRY& e : Entries(p.FPalette)) ASSERT_EQ(e.peFlags, 0);
  DeleteObject(p.FPalette);
}

// Creation on a 3-3-2 description where a step fails: the reports in order,
// and the window's end leaves nothing held.
TEST(Palette, CreationFailuresReportAndLeakNothing) {
  struct Case {
    const char* name;
    WindowLife (*live)();  // replaces what fails, then lives once
    std::vector<AnsiString> reports;
  };
  // Each case replaces one step inside its lambda, so the replacement ends once LiveOnce returns.
  const Case cases[] = {
      {"no memory for the block",
       [] {
         Replace fail(sys.Malloc, [](std::size_t) -> void* { return nullptr; });
         return LiveOnce();
       },
       {"ConstructPalette: Malloc failure"}},
      {"palette not created",
       [] {
         Replace fail(sys.CreatePalette, [](const LOGPALETTE*) -> HPALETTE {
           SetLastError(ERROR_NOT_ENOUGH_MEMORY);
           return nullptr;
         });
         return LiveOnce();
       },
       {"CreatePalette:Not enough memory.\r\n"}},
      {"16 colour bits",
       [] {
         // 16 bits would need 2^16 = 65536 entries, over the 32768 the 5-5-5 case fills; the
         // Malloc spy fails the test if the check comes after allocation.
         Replace sixteen(sys.DescribePixelFormat, [](HDC dc, int f, UINT n, PIXELFORMATDESCRIPTOR* d) {
           int result = DescribeThreeThreeTwo(dc, f, n, d);
           d->cColorBits = 16;
           return result;
         });
         Replace noBlock(sys.Malloc, [](std::size_t) -> void* {
           ADD_FAILURE() << "no block for a palette that cannot be";
           return nullptr;
         });
         return LiveOnce();
       },
       {"ConstructPalette: 16 colour bits need more entries than a palette holds"}},
      {"no context: the palette goes again",
       [] {
         // Context creation fails after the palette was built, so that palette must be deleted on
         // the way out.
         Replace fail(sys.wglCreateContext, [](HDC) -> HGLRC {
           SetLastError(ERROR_INVALID_HANDLE);
           return nullptr;
         });
         return LiveOnce();
       },
       {"wglRenderingContext:Invalid handle.\r\n"}},
      {"no context, and the palette cannot be deleted",
       [] {
         Replace fail(sys.wglCreateContext, [](HDC) -> HGLRC {
           SetLastError(ERROR_INVALID_HANDLE);
           return nullptr;
         });
         // The palette really goes, so handles stay balanced, but the failure adds a second
         // report.
         Replace kept(sys.DeleteObject, [](HGDIOBJ o) {
           platform::real.DeleteObject(o);
           return FALSE;
         });
         return LiveOnce();
       },
       {"wglRenderingContext:Invalid handle.\r\n", "DeleteObject: Failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case runs on the 3-3-2 description, so each one reaches the palette path.
    Replace describe(sys.DescribePixelFormat, &DescribeThreeThreeTwo);
    WindowLife life = c.live();
    EXPECT_FALSE(life.created);
    EXPECT_EQ(life.reports, c.reports);
    // The last error is the last report made.
    EXPECT_EQ(life.lastError, c.reports.back());
    EXPECT_FALSE(life.dcHeld);
    EXPECT_FALSE(life.contextHeld);
    EXPECT_FALSE(life.paletteHeld);
    EXPECT_EQ(life.unbalanced, "");
  }
}

TEST(Palette, TeardownGoesInItsOrderAndReportsAFailedPaletteDeletion) {
  static std::vector<std::string> calls;
  calls.clear();
  Replace describe(sys.DescribePixelFormat, &DescribeThreeThreeTwo);
  WatchedPanel w;
  WindowOnlyPanel* p = w.p;
  ASSERT_TRUE(p->CreateRenderingContext());
  // The 2D font's display lists make teardown delete lists, which needs a current context.
  p->BuildFont2D();
  ASSERT_NE(p->Font2D(), nullptr);
  wglMakeCurrent(nullptr, nullptr);  // the lists still go in the panel's context

  {
    // Each spy calls the entry it replaced: the ledger still sees every release.
    static platform::Ops below;
    // The copy is taken before any spy below is installed, so forwarding through it reaches the
    // previous entries and never loops back into a spy.
    below = sys;
    Replace lists(sys.glDeleteLists, [](GLuint first, GLsizei n) {
      calls.push_back(wglGetCurrentContext() ? "glDeleteLists in a context" : "glDeleteLists");
      below.glDeleteLists(first, n);
    });
    Replace current(sys.wglMakeCurrent, [](HDC dc, HGLRC rc) {
      calls.push_back(rc ? "wglMakeCurrent" : "wglMakeCurrent(0, 0)");
      return below.wglMakeCurrent(dc, rc);
    });
    Replace context(sys.wglDeleteContext, [](HGLRC rc) {
      calls.push_back("wglDeleteContext");
      return below.wglDeleteContext(rc);
    });
    Replace selecting(sys.SelectPalette, [](HDC dc, HPALETTE pal, BOOL bg) {
      // The stock default palette is told apart because selecting it takes the panel's palette out
      // of the device context before deletion.
      calls.push_back(pal == static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)) ? "SelectPalette(default)" : "SelectPalette");
      return below.SelectPalette(dc, pal, bg);
    });
    Replace deleting(sys.DeleteObject, [](HGDIOBJ o) {
      calls.push_back("DeleteObject");
      // The palette is really deleted and a failure is reported anyway, so the report text can be
      // checked with the ledger still balanced.
      below.DeleteObject(o);
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    });
    Replace releasing(sys.ReleaseDC, [](HWND w, HDC dc) {
      calls.push_back("ReleaseDC");
      return below.ReleaseDC(w, dc);
    });
    p->DestroyRenderingContext();
  }
  // Lists go while the panel's context is current, then the context is released and deleted, the
  // palette unselected and deleted, and the device context released last.
  const std::vector<std::string> expected = {
      "wglMakeCurrent",         "glDeleteLists in a context", "wglMakeCurrent(0, 0)",
      "wglDeleteContext",       "SelectPalette(default)",     "DeleteObject",
      "ReleaseDC"};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(p->LastError(), "DeleteObject Failed:Invalid handle.\r\n");
  // Only the one failed deletion reaches OnError.
  EXPECT_EQ(w.log.seen.size(), 1u);
  // The fields are cleared even though the deletion reported a failure.
  EXPECT_EQ(p->FPalette, nullptr);
  EXPECT_EQ(p->FDC, nullptr);
  EXPECT_EQ(w.ledger.Unbalanced(), "");
}

// The palette messages, on a panel whose 3-3-2 palette exists.
class PaletteMessages : public testing::Test, protected WatchedPanel {
 protected:
  // The spies' records are cleared after creation, so the tests see only the handlers' calls.
  void SetUp() override {
    {
      Replace describe(sys.DescribePixelFormat, &DescribeThreeThreeTwo);
      ASSERT_TRUE(p->CreateRenderingContext());
    }
    selects.clear();
    invalidated.clear();
  }

  // Result starts at 1234, so a test can tell whether the handler wrote it.
  TMessage Message(UINT msg, WPARAM wParam = 0) { return TMessage{msg, wParam, 0, 1234}; }

  static inline std::vector<std::pair<HPALETTE, BOOL>> selects;
  static inline std::vector<std::pair<HWND, bool>> invalidated;  // window, whole and erased
  // Member spies stay in place for the whole of each test.
  Replace<decltype(sys.SelectPalette)> selecting{sys.SelectPalette, [](HDC dc, HPALETTE pal, BOOL bg) {
    selects.push_back({pal, bg});
    return platform::real.SelectPalette(dc, pal, bg);
  }};
  Replace<decltype(sys.InvalidateRect)> invalidating{sys.InvalidateRect, [](HWND w, const RECT* r, BOOL erase) {
    // The recorded flag is true only for a whole-window invalidation that also erases.
    invalidated.push_back({w, r == nullptr && erase});
    return platform::real.InvalidateRect(w, r, erase);
  }};
};

// The real RealizePalette on an unchanged palette remaps nothing, so Result is 0 and nothing is
// invalidated.
TEST_F(PaletteMessages, QueryWithNothingRemappedRealizesAndLeavesNoContext) {
  HPALETTE before = static_cast<HPALETTE>(GetCurrentObject(p->FDC, OBJ_PAL));
  TMessage m = Message(WM_QUERYNEWPALETTE);
  p->WMQueryNewPalette(m);
  EXPECT_EQ(m.Result, 0);
  EXPECT_TRUE(invalidated.empty());
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(selects[0], std::make_pair(p->FPalette, FALSE));
  EXPECT_EQ(selects[1], std::make_pair(before, TRUE));  // the previous one, in the background
  EXPECT_TRUE(log.seen.empty());
}

TEST_F(PaletteMessages, QueryWithEntriesRemappedInvalidatesTheWholePanel) {
  // Five remapped entries become the Result and cause a whole, erased invalidation.
  Replace remapped(sys.RealizePalette, [](HDC) -> UINT { return 5; });
  TMessage m = Message(WM_QUERYNEWPALETTE);
  p->WMQueryNewPalette(m);
  EXPECT_EQ(m.Result, 5);
  ASSERT_EQ(invalidated.size(), 1u);
  EXPECT_EQ(invalidated[0], std::make_pair(p->Handle(), true));
}

TEST_F(PaletteMessages, QueryFailuresReport) {
  TMessage m = Message(WM_QUERYNEWPALETTE);
  {
    Replace refused(sys.RealizePalette, [](HDC) -> UINT {
      SetLastError(ERROR_INVALID_HANDLE);
      return GDI_ERROR;
    });
    p->WMQueryNewPalette(m);
  }
  // A failed realization leaves Result as it was.
  EXPECT_EQ(m.Result, 1234);
  EXPECT_EQ(p->LastError(), "RealizePalette:Invalid handle.\r\n");
  EXPECT_EQ(wglGetCurrentContext(), p->FRC);  // ended before the context was touched

  wglMakeCurrent(nullptr, nullptr);
  // The second part fails making the context current instead; Result becomes 0, and both failures
  // were reported.
  Replace notCurrent(sys.wglMakeCurrent, [](HDC, HGLRC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  });
  p->WMQueryNewPalette(m);
  EXPECT_EQ(m.Result, 0);
  EXPECT_EQ(p->LastError(), "wglMakeCurrent:Invalid handle.\r\n");
  EXPECT_EQ(log.seen.size(), 2u);
}

TEST_F(PaletteMessages, ChangedByThePanelItselfDoesNothing) {
  // wParam is the panel's own handle, so the panel caused the change and the handler does nothing.
  TMessage m = Message(WM_PALETTECHANGED, reinterpret_cast<WPARAM>(p->Handle()));
  p->WMPaletteChanged(m);
  EXPECT_TRUE(selects.empty());
  EXPECT_EQ(m.Result, 1234);
  EXPECT_EQ(wglGetCurrentContext(), p->FRC);
}

TEST_F(PaletteMessages, ChangedByAnotherWindowRealizesAndLeavesTheResult) {
  Replace remapped(sys.RealizePalette, [](HDC) -> UINT { return 3; });
  // Another window caused the change: the palette is realized and the panel invalidated, but
  // Result stays as it was.
  TMessage m = Message(WM_PALETTECHANGED, reinterpret_cast<WPARAM>(form.form->Handle()));
  p->WMPaletteChanged(m);
  ASSERT_FALSE(selects.empty());
  EXPECT_EQ(selects[0].first, p->FPalette);
  EXPECT_EQ(invalidated.size(), 1u);
  EXPECT_EQ(m.Result, 1234);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

// After a failed creation there is no device context. Windows answers the
// palette calls on a null one with failure (Wine with 0): the handlers must
// not call them, or every activation would bury the creation's report.
TEST(Palette, MessagesAfterAFailedCreationCallNothing) {
  // Counts every palette call the handlers make once creation has failed.
  static int calls;
  calls = 0;
  Replace selecting(sys.SelectPalette, [](HDC, HPALETTE, BOOL) -> HPALETTE {
    ++calls;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  });
  Replace realizing(sys.RealizePalette, [](HDC) -> UINT {
    ++calls;
    SetLastError(ERROR_INVALID_HANDLE);
    return GDI_ERROR;
  });
  PanelsForm f;
  PanelProbe* p = f.AddPanel();
  // This request fails to create a context, so the panel is left with no device context.
  p->SetPixelType(f_PFD_TYPE_COLORINDEX);  // no such format here
  ErrorLog log;
  p->SetOnError(Bind<&ErrorLog::OnError>(&log));
  f.Show();
  ASSERT_EQ(p->LastError(), "Open GL Context Create Failed");
  ASSERT_EQ(p->FDC, nullptr);
  const std::size_t reports = log.seen.size();
  SendMessageA(f.form->Handle(), WM_QUERYNEWPALETTE, 0, 0);
  // Sent directly to the panel with lParam 77, the query returns 0.
  EXPECT_EQ(SendMessageA(p->Handle(), WM_QUERYNEWPALETTE, 0, 77), 0);
  SendMessageA(p->Handle(), WM_PALETTECHANGED, reinterpret_cast<WPARAM>(f.form->Handle()), 0);
  // No palette call was made and no report was added, so the creation's report stays the last
  // error.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(log.seen.size(), reports);
  EXPECT_EQ(p->LastError(), "Open GL Context Create Failed");
}
