// The function loader on real contexts: what it finds and for which context;
// drivers' invalid answers and failures through the seam.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "PanelsForm.h"
#include "platform/PlatformOps.h"

using platform::Replace;
using platform::sys;

namespace {

void* Exported(const char* Name) {
  return reinterpret_cast<void*>(::GetProcAddress(GetModuleHandleA("opengl32.dll"), Name));
}

// The context current at each lookup the loader makes.
HGLRC lookedUpIn;
PROC RecordingLookup(LPCSTR Name) {
  lookedUpIn = wglGetCurrentContext();
  return platform::real.wglGetProcAddress(Name);
}

int switches;
BOOL CountingMakeCurrent(HDC DC, HGLRC Context) {
  ++switches;
  return platform::real.wglMakeCurrent(DC, Context);
}

struct Loader : RecordedPanelTest {
  PanelProbe* other = f.AddPanel(70);
  void SetUp() override {
    RecordedPanelTest::SetUp();
    TOpenGLContextRequest core;
    core.MajorVersion = 4;
    core.MinorVersion = 5;
    core.Profile = glpCore;
    panel->SetContextRequest(core);
    f.Show();
    ASSERT_NE(panel->FRC, nullptr) << panel->LastError();
    ASSERT_NE(other->FRC, nullptr) << other->LastError();
  }
};

}  // namespace

// Functions beyond 1.1 come from the driver and work; those of 1.1 are the
// system library's own exports; an unknown name is no failure.
TEST_F(Loader, FindsExtensionAndSystemFunctionsAndCallsThem) {
  wglMakeCurrent(nullptr, nullptr);
  auto createShader = reinterpret_cast<PFNGLCREATESHADERPROC>(panel->GetProcAddress("glCreateShader"));
  auto deleteShader = reinterpret_cast<PFNGLDELETESHADERPROC>(panel->GetProcAddress("glDeleteShader"));
  ASSERT_NE(createShader, nullptr);
  ASSERT_NE(deleteShader, nullptr);
  ASSERT_NE(Exported("glClear"), nullptr);
  EXPECT_EQ(panel->GetProcAddress("glClear"), Exported("glClear"));
  EXPECT_EQ(panel->GetProcAddress("glNoSuchFunction"), nullptr);
  EXPECT_EQ(panel->GetProcAddress("wglNoSuchFunction"), nullptr);
  EXPECT_EQ(panel->LastError(), "");
  EXPECT_TRUE(errors.seen.empty());

  ASSERT_TRUE(panel->MakeCurrent());
  EXPECT_EQ(OpenGLLumoGetProcAddress("glClear"), Exported("glClear"));
  EXPECT_EQ(OpenGLLumoGetProcAddress("glCreateShader"),
            reinterpret_cast<void*>(wglGetProcAddress("glCreateShader")));
  const GLuint shader = createShader(GL_VERTEX_SHADER);
  EXPECT_NE(shader, 0u);
  deleteShader(shader);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The member answers for the panel's own context and gives the caller back
// what it had current; inside the panel's context nothing is switched.
TEST_F(Loader, AnswersForItsOwnContextAndLeavesTheCallersCurrent) {
  struct Case {
    const char* what;
    PanelProbe* current;  // nullptr: none
    int switches;
  };
  const Case cases[] = {{"none current", nullptr, 2},
                        {"another panel's current", other, 2},
                        {"its own current", panel, 0}};
  Replace lookup(sys.wglGetProcAddress, &RecordingLookup);
  Replace makeCurrent(sys.wglMakeCurrent, &CountingMakeCurrent);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.current)
      ASSERT_TRUE(platform::real.wglMakeCurrent(c.current->FDC, c.current->FRC));
    else
      platform::real.wglMakeCurrent(nullptr, nullptr);
    lookedUpIn = nullptr;
    switches = 0;
    EXPECT_NE(panel->GetProcAddress("glCreateShader"), nullptr);
    EXPECT_EQ(lookedUpIn, panel->FRC);
    EXPECT_EQ(switches, c.switches);
    EXPECT_EQ(wglGetCurrentContext(), c.current ? c.current->FRC : nullptr);
    EXPECT_EQ(wglGetCurrentDC(), c.current ? c.current->FDC : nullptr);
  }
}

// The loader-shaped function answers for whatever the calling thread has
// current, and for nothing when nothing is.
TEST_F(Loader, TheLoaderFunctionAnswersForTheCurrentContext) {
  Replace lookup(sys.wglGetProcAddress, &RecordingLookup);
  void* (*loader)(const char*) = &OpenGLLumoGetProcAddress;
  ASSERT_TRUE(other->MakeCurrent());
  EXPECT_NE(loader("glCreateShader"), nullptr);
  EXPECT_EQ(lookedUpIn, other->FRC);
  EXPECT_EQ(wglGetCurrentContext(), other->FRC);
  EXPECT_EQ(loader(""), nullptr);
  EXPECT_EQ(loader(nullptr), nullptr);
  wglMakeCurrent(nullptr, nullptr);
  lookedUpIn = reinterpret_cast<HGLRC>(1);
  EXPECT_EQ(loader("glClear"), nullptr);
  EXPECT_EQ(lookedUpIn, reinterpret_cast<HGLRC>(1));  // the driver was not asked
}

bool LoadGladAfterKit();
bool LoadGladBeforeKit();

// glad 2's loader takes the kit's function as it is, whichever header came
// first, and finds nothing with no context current.
TEST_F(Loader, GladLoadsThroughTheGlad2ShapedFunction) {
  ASSERT_TRUE(panel->MakeCurrent());
  EXPECT_EQ(reinterpret_cast<void*>(OpenGLLumoGetProc("glCreateShader")),
            OpenGLLumoGetProcAddress("glCreateShader"));
  EXPECT_TRUE(LoadGladAfterKit());
  EXPECT_TRUE(LoadGladBeforeKit());
  wglMakeCurrent(nullptr, nullptr);
  EXPECT_EQ(OpenGLLumoGetProc("glClear"), nullptr);
  EXPECT_FALSE(LoadGladAfterKit());
  EXPECT_TRUE(errors.seen.empty());
}

// Drivers answer unknown names with small numbers or -1; each is missing,
// and a 1.1 function is then found among the system library's exports.
TEST_F(Loader, InvalidDriverAnswersCountAsMissing) {
  static std::intptr_t answer;
  Replace lookup(sys.wglGetProcAddress, [](LPCSTR) { return reinterpret_cast<PROC>(answer); });
  ASSERT_TRUE(panel->MakeCurrent());
  for (std::intptr_t invalid : {0, 1, 2, 3, -1}) {
    SCOPED_TRACE(invalid);
    answer = invalid;
    EXPECT_EQ(panel->GetProcAddress("glCreateShader"), nullptr);
    EXPECT_EQ(OpenGLLumoGetProcAddress("glCreateShader"), nullptr);
    EXPECT_EQ(panel->GetProcAddress("glClear"), Exported("glClear"));
    EXPECT_EQ(OpenGLLumoGetProcAddress("glClear"), Exported("glClear"));
  }
  Replace exported(sys.GetProcAddress, [](HMODULE, LPCSTR) { return reinterpret_cast<FARPROC>(-1); });
  EXPECT_EQ(panel->GetProcAddress("glClear"), nullptr);
  Replace library(sys.GetModuleHandleA, [](LPCSTR) -> HMODULE { return nullptr; });
  EXPECT_EQ(OpenGLLumoGetProcAddress("glClear"), nullptr);
  EXPECT_TRUE(errors.seen.empty());
}

TEST_F(Loader, ReportsNoNameNoContextAndARefusedSwitch) {
  EXPECT_EQ(panel->GetProcAddress(nullptr), nullptr);
  EXPECT_EQ(panel->LastError(), "GetProcAddress: no function name given");
  EXPECT_EQ(panel->GetProcAddress(""), nullptr);
  EXPECT_EQ(errors.seen.size(), 2u);

  ASSERT_TRUE(other->MakeCurrent());
  static HGLRC refused;
  refused = panel->FRC;
  Replace refuse(sys.wglMakeCurrent, [](HDC DC, HGLRC Context) {
    if (Context == refused) {
      // As the system fails: the thread is left with no context current.
      platform::real.wglMakeCurrent(nullptr, nullptr);
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return platform::real.wglMakeCurrent(DC, Context);
  });
  EXPECT_EQ(panel->GetProcAddress("glCreateShader"), nullptr);
  EXPECT_EQ(panel->LastError(), "GetProcAddress glCreateShader: wglMakeCurrent: Invalid handle.\r\n");
  EXPECT_EQ(errors.seen.size(), 3u);
  EXPECT_EQ(wglGetCurrentContext(), other->FRC);  // the caller's context is back

  PanelsForm g;
  PanelProbe* unshown = g.AddPanel();
  EXPECT_EQ(unshown->GetProcAddress("glClear"), nullptr);
  EXPECT_EQ(unshown->LastError(), "GetProcAddress glClear: the panel has no context");
}
