#include <gtest/gtest.h>

#include "ShownPanel.h"
#include "platform/PlatformOps.h"

TEST(Errors, SystemTextFollowsThePrefixAndFiresOnError) {
  PanelProbe p(nullptr);
  ErrorLog log;
  p.SetOnError(Bind<&ErrorLog::OnError>(&log));
  SetLastError(ERROR_INVALID_HANDLE);
  p.ReportSystemError("wglMakeCurrent:");
  EXPECT_EQ(p.LastError(), "wglMakeCurrent:Invalid handle.\r\n");
  ASSERT_EQ(log.seen.size(), 1u);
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
  EXPECT_EQ(p.LastError(), "SetPixelFormat:");
}

TEST(Errors, ReadsTheCodeThroughTheSeamAndAsksForTheSystemsText) {
  PanelProbe p(nullptr);
  static DWORD flags, id, lang, size;
  platform::Replace guard(platform::sys.FormatMessageA,
                          [](DWORD f, LPCVOID, DWORD i, DWORD l, LPSTR b, DWORD n, va_list*) {
                            flags = f, id = i, lang = l, size = n;
                            std::strcpy(b, "text");
                            return DWORD(4);
                          });
  platform::Replace code(platform::sys.GetLastError, []() -> DWORD { return 1400; });
  p.ReportSystemError("P:");
  EXPECT_EQ(p.LastError(), "P:text");
  EXPECT_EQ(flags, static_cast<DWORD>(FORMAT_MESSAGE_FROM_SYSTEM));
  EXPECT_EQ(id, 1400u);
  EXPECT_EQ(lang, 0u);
  EXPECT_EQ(size, 255u);
}

// The fixed texts come from their own sites, as quoted, and leave the system
// text of the report before them in the buffer.
TEST(Errors, FixedTextsAtTheirSitesLeaveTheBufferAlone) {
  {
    ShownForm f;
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
    EXPECT_EQ(log.seen, expected);
    EXPECT_STREQ(p->FErrorBuffer, "Invalid handle.\r\n");
  }
  PanelProbe p(nullptr);
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  p.ReportSystemError("CreatePalette:");
  platform::Replace noMemory(platform::sys.Malloc, [](std::size_t) -> void* { return nullptr; });
  PIXELFORMATDESCRIPTOR eightBits = {};
  eightBits.cColorBits = 8;
  EXPECT_FALSE(p.ConstructPalette(eightBits));
  EXPECT_EQ(p.LastError(), "ConstructPalette: Malloc failure");
  EXPECT_STREQ(p.FErrorBuffer, "Not enough memory.\r\n");
}

TEST(Errors, ASuccessNeverClearsTheLastError) {
  PanelProbe p(nullptr);
  p.ReportFixedError("Open GL Context Create Failed");
  p.DoError();  // no handler: nothing happens, nothing changes
  EXPECT_EQ(p.LastError(), "Open GL Context Create Failed");
}
