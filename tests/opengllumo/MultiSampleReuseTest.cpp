// The multisample query's result reused between panels, on the real platform,
// with the probe windows counted by the system itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

// With an operation replaced, every query is a first one: each row of the
// query's failures is reached although a format is known, and nothing found
// through a replacement is kept.
TEST_F(MultiSampleReuse, AReplacedOperationAlwaysMakesAFirstQuery) {
  const int known = MultiSampled(form.AddWindowOnlyPanel(0));
  ASSERT_GT(known, 0);
  struct Case {
    const char* name;
    void (*replace)();
    int format;
    const char* lastError;
  };
  const Case cases[] = {
      {"no extension", [] { sys.wglGetProcAddress = [](LPCSTR) -> PROC { return nullptr; }; }, -1,
       ""},
      {"probe window not made",
       [] {
         sys.CreateWindowExA = [](DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU,
                                  HINSTANCE, LPVOID) -> HWND {
           SetLastError(ERROR_INVALID_WINDOW_HANDLE);
           return nullptr;
         };
       },
       -1, "MultiSample: Invalid window handle.\r\n"},
      {"class refused",
       [] {
         sys.RegisterClassExA = [](const WNDCLASSEXA*) -> ATOM {
           SetLastError(ERROR_NOT_ENOUGH_MEMORY);
           return 0;
         };
       },
       -1, "RegisterClass:Not enough memory.\r\n"},
      {"another driver's format",
       [] {
         sys.wglGetProcAddress = [](LPCSTR Name) -> PROC {
           if (std::string(Name) != "wglChoosePixelFormatARB") return nullptr;
           return reinterpret_cast<PROC>(reinterpret_cast<void*>(&ForeignFormat));
         };
       },
       1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowOnlyPanel* p = form.AddWindowOnlyPanel(70);
    {
      OpsRestore restore;
      c.replace();
      EXPECT_EQ(p->ChooseMultiSampleFormat(), c.format);
    }
    EXPECT_EQ(p->LastError(), c.lastError);
  }
  ProbeWindows probes;
  EXPECT_EQ(MultiSampled(form.AddWindowOnlyPanel(140)), known);
  EXPECT_EQ(probes.Made(), 0);
}
