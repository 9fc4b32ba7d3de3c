// The multisample query's result reused between panels, on the real platform,
// with the probe windows counted by the system itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "WatchedPanel.h"
#include "platform/PlatformOps.h"

using platform::Replace;
using platform::sys;

namespace {

// Counts the probe windows made on this thread while it lives.
class ProbeWindows {
 public:
  ProbeWindows() : hook_(SetWindowsHookExA(WH_CBT, &Hook, nullptr, GetCurrentThreadId())) {
    made_ = 0;
  }
  ~ProbeWindows() { UnhookWindowsHookEx(hook_); }
  ProbeWindows(const ProbeWindows&) = delete;
  ProbeWindows& operator=(const ProbeWindows&) = delete;
  int Made() const { return made_; }

 private:
  static LRESULT CALLBACK Hook(int Code, WPARAM WParam, LPARAM LParam) {
    char name[64] = "";
    if (Code == HCBT_CREATEWND &&
        GetClassNameA(reinterpret_cast<HWND>(WParam), name, sizeof name) &&
        std::strcmp(name, "MultiSampleOpenGLClass") == 0)
      ++made_;
    return CallNextHookEx(nullptr, Code, WParam, LParam);
  }
  static int made_;
  HHOOK hook_;
};
int ProbeWindows::made_ = 0;

// The pixel format the panel's window got, or 0 without a context.
int MultiSampled(WindowOnlyPanel* Panel) {
  Panel->SetMultiSample(true);
  if (!Panel->CreateRenderingContext() || !Panel->FMultiSampleActive) return 0;
  return GetPixelFormat(Panel->FDC);
}

class MultiSampleReuse : public ::testing::Test {
 protected:
  void SetUp() override { TOpenGLLumoPanel::ForgetMultiSampleFormats(); }
  void TearDown() override { TOpenGLLumoPanel::ForgetMultiSampleFormats(); }
  PanelsForm form{PanelsForm::shown};
};

}  // namespace

TEST_F(MultiSampleReuse, OneQueryServesEveryPanelMakingTheSameRequest) {
  ProbeWindows probes;
  const int first = MultiSampled(form.AddWindowOnlyPanel(0));
  ASSERT_GT(first, 0);
  EXPECT_EQ(MultiSampled(form.AddWindowOnlyPanel(70)), first);
  EXPECT_EQ(MultiSampled(form.AddWindowOnlyPanel(140)), first);
  EXPECT_EQ(probes.Made(), 1);

  TOpenGLLumoPanel::ForgetMultiSampleFormats();
  EXPECT_EQ(MultiSampled(form.AddWindowOnlyPanel(0)), first);
  EXPECT_EQ(probes.Made(), 2);
}

// Another request asks the driver itself; a request whose probe fails (no
// colour-index format here) fails again on its own next time, and never
// takes or spoils what another request found.
TEST_F(MultiSampleReuse, OtherRequestsAskAgainAndFailuresAreNotKept) {
  ProbeWindows probes;
  const int rgba = MultiSampled(form.AddWindowOnlyPanel(0));
  ASSERT_GT(rgba, 0);
  WindowOnlyPanel* shallow = form.AddWindowOnlyPanel(70);
  shallow->SetcDepthBits(16);
  EXPECT_GT(MultiSampled(shallow), 0);
  EXPECT_EQ(probes.Made(), 2);
  for (int left : {0, 70}) {
    WindowOnlyPanel* indexed = form.AddWindowOnlyPanel(left);
    indexed->SetPixelType(f_PFD_TYPE_COLORINDEX);
    EXPECT_EQ(indexed->ChooseMultiSampleFormat(), -1);
    EXPECT_EQ(indexed->LastError(), "");
  }
  EXPECT_EQ(probes.Made(), 4);
  EXPECT_EQ(MultiSampled(form.AddWindowOnlyPanel(140)), rgba);
  EXPECT_EQ(probes.Made(), 4);
}

BOOL WINAPI ForeignFormat(HDC, const int*, const FLOAT*, UINT, int* Format, UINT* Found) {
  *Format = 1;
  *Found = 1;
  return TRUE;
}

// A table with an operation replaced makes its own first query: each row of
// the query's failures is reached although a format is known. A change of
// the table leaves no answer behind: the system's own operations, back,
// ask once more, and their new answer serves again.
TEST_F(MultiSampleReuse, AReplacedOperationMakesItsOwnFirstQuery) {
  const int known = MultiSampled(form.AddWindowOnlyPanel(0));
  ASSERT_GT(known, 0);
  struct Case {
    const char* name;
    int (*choose)(WindowOnlyPanel*);
    int format;
    const char* lastError;
  };
  const Case cases[] = {
      {"no extension",
       [](WindowOnlyPanel* p) {
         Replace none(sys.wglGetProcAddress, [](LPCSTR) -> PROC { return nullptr; });
         return p->ChooseMultiSampleFormat();
       },
       -1, ""},
      {"probe window not made",
       [](WindowOnlyPanel* p) {
         Replace refuse(sys.CreateWindowExA, [](DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int,
                                                HWND, HMENU, HINSTANCE, LPVOID) -> HWND {
           SetLastError(ERROR_INVALID_WINDOW_HANDLE);
           return nullptr;
         });
         return p->ChooseMultiSampleFormat();
       },
       -1, "MultiSample: Invalid window handle.\r\n"},
      {"class refused",
       [](WindowOnlyPanel* p) {
         Replace refuse(sys.RegisterClassExA, [](const WNDCLASSEXA*) -> ATOM {
           SetLastError(ERROR_NOT_ENOUGH_MEMORY);
           return 0;
         });
         return p->ChooseMultiSampleFormat();
       },
       -1, "RegisterClass:Not enough memory.\r\n"},
      {"another driver's format",
       [](WindowOnlyPanel* p) {
         Replace foreign(sys.wglGetProcAddress, [](LPCSTR Name) -> PROC {
           if (std::string(Name) != "wglChoosePixelFormatARB") return nullptr;
           return reinterpret_cast<PROC>(reinterpret_cast<void*>(&ForeignFormat));
         });
         return p->ChooseMultiSampleFormat();
       },
       1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowOnlyPanel* p = form.AddWindowOnlyPanel(70);
    EXPECT_EQ(c.choose(p), c.format);
    EXPECT_EQ(p->LastError(), c.lastError);
  }
  ProbeWindows probes;
  EXPECT_EQ(MultiSampled(form.AddWindowOnlyPanel(140)), known);
  EXPECT_EQ(MultiSampled(form.AddWindowOnlyPanel(0)), known);
  EXPECT_EQ(probes.Made(), 1);
}

// Under a handle ledger (as in the failure tests) the second panel takes the
// first one's answer, and the ledger sees one probe window.
TEST_F(MultiSampleReuse, IsReachedUnderTheLedger) {
  HandleLedger ledger;
  ProbeWindows probes;
  const int first = MultiSampled(form.AddWindowOnlyPanel(0));
  ASSERT_GT(first, 0);
  EXPECT_EQ(MultiSampled(form.AddWindowOnlyPanel(70)), first);
  EXPECT_EQ(probes.Made(), 1);
  EXPECT_EQ(ledger.windows.obtained, 1);
  form.form->DestroyHandle();
  EXPECT_EQ(ledger.Unbalanced(), "");
}

// A session or driver change: the window refuses a format kept from an
// earlier query, as many times as asked.
class RefusedFormat : public MultiSampleReuse {
 protected:
  static BOOL Refusing(HDC DC, int Format, const PIXELFORMATDESCRIPTOR* Request) {
    if (Format != format || refusals == 0) return platform::real.SetPixelFormat(DC, Format, Request);
    --refusals;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The first panel's format, found and kept; then refused Times times.
  int FirstThenRefused(int Times) {
    format = MultiSampled(form.AddWindowOnlyPanel(0));
    refusals = Times;
    return format;
  }
  static inline int format = 0, refusals = 0;
  Replace<decltype(sys.SetPixelFormat)> refusing{sys.SetPixelFormat, &Refusing};
  ProbeWindows probes;
};

// The kept one is dropped, the driver asked again, and its new answer
// serves the next panel.
TEST_F(RefusedFormat, IsAskedForAgain) {
  const int first = FirstThenRefused(1);
  ASSERT_GT(first, 0);
  WindowOnlyPanel* after = form.AddWindowOnlyPanel(70);
  EXPECT_EQ(MultiSampled(after), first);
  EXPECT_EQ(after->LastError(), "");
  EXPECT_EQ(refusals, 0);
  EXPECT_EQ(probes.Made(), 2);
  EXPECT_EQ(MultiSampled(form.AddWindowOnlyPanel(140)), first);
  EXPECT_EQ(probes.Made(), 2);
}

// Refused again after the new query, the creation fails as any refused
// format does, and nothing refused is kept.
TEST_F(RefusedFormat, AgainAfterTheNewQueryFailsTheCreation) {
  const int first = FirstThenRefused(2);
  ASSERT_GT(first, 0);
  WindowOnlyPanel* after = form.AddWindowOnlyPanel(70);
  after->SetMultiSample(true);
  EXPECT_FALSE(after->CreateRenderingContext());
  EXPECT_EQ(after->LastError(), "SetPixelFormat:Invalid handle.\r\n");
  EXPECT_EQ(probes.Made(), 2);
  EXPECT_EQ(MultiSampled(form.AddWindowOnlyPanel(140)), first);
  EXPECT_EQ(probes.Made(), 3);  // the refused answer was not kept
}

// Panels made on two threads at once, each with its own form, forgetting
// and finding answers: each gets the format, and nothing is torn.
TEST_F(MultiSampleReuse, TwoThreadsMakingPanels) {
  const int expected = MultiSampled(form.AddWindowOnlyPanel(0));
  ASSERT_GT(expected, 0);
  std::atomic<int> wrong{0};
  auto makePanels = [&](bool forget) {
    PanelsForm own{PanelsForm::shown};
    for (int i = 0; i < 12; ++i) {
      if (forget && i % 3 == 0) TOpenGLLumoPanel::ForgetMultiSampleFormats();
      WindowOnlyPanel* p = own.AddWindowOnlyPanel(0);
      if (MultiSampled(p) != expected) ++wrong;
      delete p;
    }
  };
  std::thread other(makePanels, true);
  makePanels(false);
  other.join();
  EXPECT_EQ(wrong, 0);
}
