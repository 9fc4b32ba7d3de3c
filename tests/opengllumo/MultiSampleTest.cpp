/*
 * Tests the panel's multisample format query, both on the real driver and with system operations
 * replaced through the platform seam. Fake ARB choosers are reached by replacing the driver lookup
 * with Offering, which hands out a fake chooser and sends every other name to the real driver.
 * Each test sets up a panel, asks for multisampling, and then checks several things: the samples
 * the window got, the exact requests sent, whether the fallback to two samples or to the ordinary
 * choice ran, and the LastError text. The ledger counts handles to prove that the probe's window,
 * class and temporary context are gone and that the caller's current context is back.
 */
#include <gtest/gtest.h>

#include <functional>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "WatchedPanel.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"

using platform::Replace;
using platform::sys;

namespace {

// Signatures of the two ARB entry points that the tests call or fake; a PROC is cast through void*
// to reach them.
typedef BOOL(WINAPI* ChooseARB)(HDC, const int*, const FLOAT*, UINT, int*, UINT*);
typedef BOOL(WINAPI* AttribivARB)(HDC, int, int, UINT, const int*, int*);
const int WGL_SAMPLES_ARB = 0x2042;

// Uses the unreplaced lookup, so a fake can hand a request to the real driver even while
// sys.wglGetProcAddress is replaced.
ChooseARB RealChooseARB() {
  return reinterpret_cast<ChooseARB>(
      reinterpret_cast<void*>(platform::real.wglGetProcAddress("wglChoosePixelFormatARB")));
}

// The samples of the format the window got; needs a current context.
int Samples(HDC DC) {
  // Goes through the plain wglGetProcAddress, so a context must be current on the calling thread.
  auto attrib = reinterpret_cast<AttribivARB>(
      reinterpret_cast<void*>(wglGetProcAddress("wglGetPixelFormatAttribivARB")));
  int key = WGL_SAMPLES_ARB, value = -1;
  // Asks for one key on layer 0 of the format that GetPixelFormat reports for DC; -1 means no
  // entry point or a failed query, which no real sample count can equal.
  if (!attrib || !attrib(DC, GetPixelFormat(DC), 0, 1, &key, &value)) return -1;
  return value;
}

// Walks the zero-terminated key/value list two ints at a time, so each key lands on an even index;
// it gives 0 when no samples key is sent. In the first list of SendsExactly the key sits at index
// 18 and its value 4 at index 19.
int SamplesAskedFor(const int* Attributes) {
  for (int i = 0; Attributes[i]; i += 2)
    if (Attributes[i] == WGL_SAMPLES_ARB) return Attributes[i + 1];
  return 0;
}

// Stands in for the driver's entry point.
template <ChooseARB Fake>
PROC Offering(LPCSTR Name) {
  // The template gives each fake chooser its own plain function, usable as a PROC (*)(LPCSTR) case
  // entry or Replace target; every name but the chooser still reaches the real driver, so the
  // probe's context keeps working.
  if (std::string(Name) == "wglChoosePixelFormatARB") return reinterpret_cast<PROC>(reinterpret_cast<void*>(Fake));
  return platform::real.wglGetProcAddress(Name);
}

// Written by OnlyTwoSamples, so the test can compare the panel window's format with the one the
// real driver chose for two samples.
int twoSampleIndex;
BOOL WINAPI OnlyTwoSamples(HDC dc, const int* ints, const FLOAT* floats, UINT max, int* format,
                           UINT* found) {
  *found = 0;
  // Refusing every request that is not for two samples makes the four-sample attempt fail, so only
  // the fallback request can succeed.
  if (SamplesAskedFor(ints) != 2) return FALSE;
  BOOL ok = RealChooseARB()(dc, ints, floats, max, format, found);
  twoSampleIndex = *format;
  return ok;
}

// Returns TRUE with zero formats found and a nonzero format index; the panel must go by the found
// count and fall back to the ordinary choice.
BOOL WINAPI TrueWithoutFormats(HDC, const int*, const FLOAT*, UINT, int* format, UINT* found) {
  *format = 5;
  *found = 0;
  return TRUE;
}

std::vector<std::vector<int>> sentLists;
// Keeps the first 22 ints of each request, which is the full expected list with its terminating
// pair, and checks for no float attributes and a single format. It then lets the real driver run
// but reports nothing found, so the panel goes on to its next request.
BOOL WINAPI RecordingNoneFound(HDC dc, const int* ints, const FLOAT* floats, UINT max,
                               int* format, UINT* found) {
  sentLists.emplace_back(ints, ints + 22);
  EXPECT_EQ(floats[0], 0.0f);
  EXPECT_EQ(floats[1], 0.0f);
  EXPECT_EQ(max, 1u);
  RealChooseARB()(dc, ints, floats, max, format, found);
  *found = 0;
  return TRUE;
}

}  // namespace

TEST(MultiSample, TheRealQueryGivesThePanelAFourSampleFormat) {
  // Static so that the capture-less lambdas, which Replace takes as plain functions, can write to
  // them.
  static std::vector<HDC> chosenOn;
  static std::vector<PIXELFORMATDESCRIPTOR> setWith;  // the probe's request, then the panel's
  chosenOn.clear();
  setWith.clear();
  // Only one ChoosePixelFormat call is expected, on the probe's DC; the panel's own window takes
  // the ARB answer directly.
  Replace choose(sys.ChoosePixelFormat, [](HDC dc, const PIXELFORMATDESCRIPTOR* r) {
    chosenOn.push_back(dc);
    return platform::real.ChoosePixelFormat(dc, r);
  });
  // Every descriptor passed to SetPixelFormat is copied, so the test can check that the probe's
  // call and the panel's call send the panel's request byte for byte.
  Replace set(sys.SetPixelFormat, [](HDC dc, int f, const PIXELFORMATDESCRIPTOR* r) {
    setWith.push_back(*r);
    return platform::real.SetPixelFormat(dc, f, r);
  });
  WatchedPanel w;
  w.p->SetMultiSample(true);
  ASSERT_TRUE(w.p->CreateRenderingContext());
  EXPECT_TRUE(w.p->FMultiSampleActive);
  EXPECT_TRUE(w.p->MultiSample());
  EXPECT_EQ(Samples(w.p->FDC), 4);
  ASSERT_EQ(chosenOn.size(), 1u);  // the probe's own, never the panel's
  EXPECT_NE(chosenOn[0], w.p->FDC);
  const PIXELFORMATDESCRIPTOR request = w.p->PixelFormatRequest();
  ASSERT_EQ(setWith.size(), 2u);
  for (const PIXELFORMATDESCRIPTOR& sent : setWith)
    EXPECT_EQ(std::memcmp(&sent, &request, sizeof request), 0);
  // One window obtained and one released: whatever was made during creation is gone by its end.
  EXPECT_EQ(w.ledger.windows.obtained, 1);
  EXPECT_EQ(w.ledger.windows.released, 1);
  EXPECT_EQ(w.p->LastError(), "");
  EXPECT_EQ(w.DestroyWindowAndAudit(), "");
}

// The caller's context is current again after the query, as it is after a
// reused answer, which makes no probe.
TEST(MultiSample, QueryLeavesTheCallersContextCurrentAndNoProbeWindow) {
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* other = form.AddWindowOnlyPanel(70);
  ASSERT_TRUE(other->CreateRenderingContext());
  WindowOnlyPanel* p = form.AddWindowOnlyPanel();
  // Made after both panels exist, so it counts only what the query makes; the single context is
  // the probe's temporary one.
  HandleLedger ledger;
  int format = p->ChooseMultiSampleFormat();
  EXPECT_GT(format, 0);
  EXPECT_EQ(wglGetCurrentContext(), other->FRC);
  EXPECT_EQ(wglGetCurrentDC(), other->FDC);
  EXPECT_EQ(FindWindowA("MultiSampleOpenGLClass", nullptr), nullptr);
  EXPECT_EQ(ledger.Unbalanced(), "");
  EXPECT_EQ(ledger.contexts.obtained, 1);
  // Nor its class: one per window handle value would pile up.
  WNDCLASSEXA left = {};
  // The class is looked up under the panel window's handle value as the instance, the same value
  // the class registration test sees.
  left.cbSize = sizeof left;
  EXPECT_FALSE(GetClassInfoExA(reinterpret_cast<HINSTANCE>(p->Handle()), "MultiSampleOpenGLClass", &left));
}

TEST(MultiSample, SendsExactlyTheAttributeListFourSamplesThenTwo) {
  sentLists.clear();
  Replace driver(sys.wglGetProcAddress, &Offering<&RecordingNoneFound>);
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* p = form.AddWindowOnlyPanel();
  // -1 because the recording fake reports nothing found for either request.
  EXPECT_EQ(p->ChooseMultiSampleFormat(), -1);
  const std::vector<int> first = {0x2001, 1,  0x2010, 1, 0x2003, 0x2027, 0x2014, 24,
                                  0x201B, 8,  0x2022, 16, 0x2023, 0,     0x2011, 1,
                                  0x2041, 1,  0x2042, 4, 0,      0};
  std::vector<int> second = first;
  // The second request differs only in the value after the samples key: 4 becomes 2.
  second[19] = 2;
  ASSERT_EQ(sentLists.size(), 2u);
  EXPECT_EQ(sentLists[0], first);
  EXPECT_EQ(sentLists[1], second);
}

// Drivers the machine does not have, through the entry point.
TEST(MultiSample, DriversWithLessFallBackOrGiveUpSilently) {
  struct Case {
    const char* name;
    PROC (*getProcAddress)(LPCSTR);
    bool found;  // else the ordinary choice ran
  };
  const Case cases[] = {
      {"only 2 samples", &Offering<&OnlyTwoSamples>, true},
      {"no extension", [](LPCSTR) -> PROC { return nullptr; }, false},
      {"true with zero formats", &Offering<&TrueWithoutFormats>, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scoped to one iteration, so each case starts with the real lookup back in place.
    Replace driver(sys.wglGetProcAddress, c.getProcAddress);
    WatchedPanel w;
    w.p->SetMultiSample(true);
    ASSERT_TRUE(w.p->CreateRenderingContext());
    EXPECT_EQ(w.p->FMultiSampleActive, c.found);
    EXPECT_EQ(w.p->MultiSample(), c.found);
    if (c.found) {
      // The window carries exactly the format the real driver chose for the two-sample request.
      EXPECT_EQ(GetPixelFormat(w.p->FDC), twoSampleIndex);
    }
    EXPECT_EQ(w.p->LastError(), "");
    EXPECT_TRUE(w.log.seen.empty());
    EXPECT_EQ(w.DestroyWindowAndAudit(), "");
  }
}

// The two reports are stored silently, and the panel still gets its context.
TEST(MultiSample, RefusedClassOrProbeWindowReportsWithoutOnError) {
  struct Case {
    const char* name;
    void (*fail)(const std::function<void()>& Live);  // replaces what fails, then lives
    const char* lastError;
  };
  const Case cases[] = {
      {"class refused",
       [](const std::function<void()>& Live) {
         Replace refuse(sys.RegisterClassExA, [](const WNDCLASSEXA*) -> ATOM {
           SetLastError(ERROR_NOT_ENOUGH_MEMORY);
           return 0;
         });
         Live();
       },
       "RegisterClass:Not enough memory.\r\n"},
      {"probe window not made",
       [](const std::function<void()>& Live) {
         Replace refuse(sys.CreateWindowExA, [](DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int,
                                                HWND, HMENU, HINSTANCE, LPVOID) -> HWND {
           SetLastError(ERROR_INVALID_WINDOW_HANDLE);
           return nullptr;
         });
         Live();
       },
       "MultiSample: Invalid window handle.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The panel is built and checked inside fail, while the replacement is still in force; leaving
    // the lambda restores the real operation. The report goes to LastError only, and the log stays
    // empty.
    c.fail([&] {
      WatchedPanel w;
      w.p->SetMultiSample(true);
      ASSERT_TRUE(w.p->CreateRenderingContext());
      EXPECT_EQ(w.p->LastError(), c.lastError);
      EXPECT_TRUE(w.log.seen.empty());
      EXPECT_FALSE(w.p->MultiSample());
      EXPECT_FALSE(w.p->FMultiSampleActive);
      EXPECT_EQ(w.DestroyWindowAndAudit(), "");
    });
  }
}

// A class of that name and instance value already there is the probe's own.
TEST(MultiSample, AClassThatAlreadyExistsKeepsMultisamplingOn) {
  // Registers for real and then claims the class already exists, so the class in place is the
  // probe's own, with its own procedure.
  Replace again(sys.RegisterClassExA, [](const WNDCLASSEXA* c) -> ATOM {
    platform::real.RegisterClassExA(c);
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  });
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* p = form.AddWindowOnlyPanel();
  p->SetMultiSample(true);
  ASSERT_TRUE(p->CreateRenderingContext());
  EXPECT_TRUE(p->FMultiSampleActive);
  EXPECT_EQ(Samples(p->FDC), 4);
  EXPECT_EQ(p->LastError(), "");
}

// Any call counted here would mean the probe used the stale class's procedure.
int staleCalls = 0;
LRESULT CALLBACK StaleWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  ++staleCalls;
  return DefWindowProcA(w, m, wp, lp);
}

// A probe class left by an earlier load of the module, whose window procedure
// would be gone, is never used: the query registers its own in its place.
TEST(MultiSample, AClassWithAnotherWindowProcedureIsRegisteredAnew) {
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* p = form.AddWindowOnlyPanel();
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(p->Handle());
  WNDCLASSEXA stale = {};
  stale.cbSize = sizeof stale;
  stale.lpfnWndProc = &StaleWndProc;
  stale.hInstance = instance;
  stale.lpszClassName = "MultiSampleOpenGLClass";
  // Unregistering first lets the stale class register even if an earlier test left one under this
  // instance.
  UnregisterClassA(stale.lpszClassName, instance);
  ASSERT_NE(RegisterClassExA(&stale), 0);
  staleCalls = 0;
  TOpenGLLumoPanel::ForgetMultiSampleFormats();  // a format found earlier would skip the probe
  p->SetMultiSample(true);
  ASSERT_TRUE(p->CreateRenderingContext());
  EXPECT_TRUE(p->FMultiSampleActive);
  EXPECT_EQ(staleCalls, 0);
  WNDCLASSEXA now = {};
  now.cbSize = sizeof now;
  EXPECT_FALSE(GetClassInfoExA(instance, stale.lpszClassName, &now));  // gone with the probe
}

// The first query's answer serves the others, under the ledger too.
TEST(MultiSample, SeveralPanelsAndAWindowMadeAgainEachGetFourSamples) {
  // Made before the form; it expects one window obtained over all three creations, and everything
  // released once both panel handles are destroyed.
  HandleLedger ledger;
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* a = form.AddWindowOnlyPanel();
  WindowOnlyPanel* b = form.AddWindowOnlyPanel(70);
  // a comes twice: its handle is destroyed after its first pass, so the third pass makes a new
  // window and context for it.
  for (WindowOnlyPanel* p : {a, b, a}) {
    if (!p->HandleAllocated()) p->Handle();
    p->SetMultiSample(true);
    ASSERT_TRUE(p->CreateRenderingContext());
    EXPECT_TRUE(p->FMultiSampleActive);
    EXPECT_EQ(Samples(p->FDC), 4);
    if (p == a) a->DestroyHandle();
  }
  b->DestroyHandle();
  a->DestroyHandle();
  EXPECT_EQ(ledger.Unbalanced(), "");
  EXPECT_EQ(ledger.windows.obtained, 1);
}

// Each failure inside the probe: -1 with no report, and whatever the probe
// made is gone. Before its context is made current, the current one stays.
// With nothing of the table replaced, the second ask is answered from the
// first: the caller's context is current after both alike.
TEST(MultiSample, AQueryAndAReusedAnswerLeaveTheCallersContextAlike) {
  // Forgetting first makes the first pass a real query and the second a reused answer, as the
  // trace names say.
  TOpenGLLumoPanel::ForgetMultiSampleFormats();
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* other = form.AddWindowOnlyPanel(70);
  ASSERT_TRUE(other->CreateRenderingContext());
  WindowOnlyPanel* p = form.AddWindowOnlyPanel();
  for (const char* ask : {"a query", "a reused answer"}) {
    SCOPED_TRACE(ask);
    EXPECT_GT(p->ChooseMultiSampleFormat(), 0);
    EXPECT_EQ(wglGetCurrentContext(), other->FRC);
    EXPECT_EQ(wglGetCurrentDC(), other->FDC);
  }
}

TEST(MultiSample, ProbeFailuresCleanUpWhatTheyMade) {
  struct Case {
    const char* name;
    void (*fail)(const std::function<void()>& Query);  // replaces what fails, then queries
    bool refusesEveryContext;  // the caller's cannot be made current again either
  };
  const Case cases[] = {
      {"no ordinary format",
       [](const std::function<void()>& Query) {
         Replace fail(sys.ChoosePixelFormat, [](HDC, const PIXELFORMATDESCRIPTOR*) { return 0; });
         Query();
       },
       false},
      {"format not set",
       [](const std::function<void()>& Query) {
         Replace fail(sys.SetPixelFormat, [](HDC, int, const PIXELFORMATDESCRIPTOR*) { return FALSE; });
         Query();
       },
       false},
      {"no temporary context",
       [](const std::function<void()>& Query) {
         Replace fail(sys.wglCreateContext, [](HDC) -> HGLRC { return nullptr; });
         Query();
       },
       false},
      {"context not made current",
       [](const std::function<void()>& Query) {
         // Refuses every non-null context, so neither the probe's nor the caller's can be made
         // current; only the clearing call goes through, which leaves no context current.
         Replace fail(sys.wglMakeCurrent, [](HDC dc, HGLRC rc) {
           return rc ? FALSE : platform::real.wglMakeCurrent(dc, rc);
         });
         Query();
       },
       true},
      {"an exception",
       [](const std::function<void()>& Query) {
         // A throwing lookup must not escape the query: it still gives -1 with no report, and the
         // probe's window is released.
         Replace fail(sys.wglGetProcAddress, [](LPCSTR) -> PROC { throw std::runtime_error("driver"); });
         Query();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelsForm form{PanelsForm::shown};
    WindowOnlyPanel* other = form.AddWindowOnlyPanel(70);
    ASSERT_TRUE(other->CreateRenderingContext());
    WindowOnlyPanel* p = form.AddWindowOnlyPanel();
    c.fail([&] {
      // Made inside the replacement and after the panels, so it sees only the probe's handles:
      // exactly one window, all of it released.
      HandleLedger ledger;
      EXPECT_EQ(p->ChooseMultiSampleFormat(), -1);
      EXPECT_EQ(p->LastError(), "");
      EXPECT_EQ(wglGetCurrentContext(), c.refusesEveryContext ? nullptr : other->FRC);
      EXPECT_EQ(ledger.windows.obtained, 1);
      EXPECT_EQ(ledger.Unbalanced(), "");
    });
  }
}

// Each window life builds its format from the values current then: a life
// without multisampling after one with it chooses its own format again.
TEST(MultiSample, EachWindowLifeTakesTheSettingsOfItsTime) {
  struct Life {
    bool multiSample;
    TPFDFlags buffer;
    unsigned char depth;
  };
  const Life lives[] = {
      {true, f_PFD_DOUBLEBUFFER, 32},
      {false, f_PFD_SUPPORT_GDI, 16},
      {true, f_PFD_DOUBLEBUFFER, 24},
  };
  WatchedPanel w;
  for (const Life& life : lives) {
    SCOPED_TRACE("depth " + std::to_string(life.depth));
    // From the second life on, the window is made again, so the new context takes that life's
    // settings and no earlier format.
    if (w.p->FRC) {
      w.p->DestroyHandle();
      w.p->Handle();
    }
    w.p->SetMultiSample(life.multiSample);
    w.p->SetPFDFlags({f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL, life.buffer});
    w.p->SetcDepthBits(life.depth);
    ASSERT_TRUE(w.p->CreateRenderingContext()) << w.p->LastError();
    EXPECT_EQ(w.p->FMultiSampleActive, life.multiSample);
    EXPECT_EQ(Samples(w.p->FDC) == 4, life.multiSample);
    EXPECT_EQ(w.p->FDoubleBuffered, life.buffer == f_PFD_DOUBLEBUFFER);
    // Depth is compared only on whether it is 16, so 24 and 32 are not held to exact values.
    EXPECT_EQ(w.p->FPFD.cDepthBits == 16, life.depth == 16) << int(w.p->FPFD.cDepthBits);
  }
  EXPECT_EQ(w.DestroyWindowAndAudit(), "");
}

// The probe's class, field by field, and its window, argument by argument.
TEST(MultiSample, TheProbeClassAndWindowAreExactlyAsDeclared) {
  struct Made {
    DWORD ex, style;
    std::string cls, name;
    int x, y, cx, cy;
    HWND parent;
    HMENU menu;
    HINSTANCE instance;
    LPVOID param;
  };
  // Static so that the capture-less replacement lambdas can record into them.
  static WNDCLASSEXA registered;
  static std::vector<Made> made;
  static std::vector<std::vector<LPARAM>> passedOn;
  made.clear();
  Replace registering(sys.RegisterClassExA, [](const WNDCLASSEXA* c) {
    registered = *c;
    return platform::real.RegisterClassExA(c);
  });
  Replace creating(sys.CreateWindowExA, [](DWORD ex, LPCSTR cls, LPCSTR name, DWORD style, int x,
                                           int y, int cx, int cy, HWND parent, HMENU menu,
                                           HINSTANCE inst, LPVOID param) {
    made.push_back({ex, style, cls, name, x, y, cx, cy, parent, menu, inst, param});
    return platform::real.CreateWindowExA(ex, cls, name, style, x, y, cx, cy, parent, menu, inst,
                                          param);
  });
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* p = form.AddWindowOnlyPanel();
  p->SetMultiSample(true);
  ASSERT_TRUE(p->CreateRenderingContext());
  ASSERT_TRUE(p->FMultiSampleActive);

  EXPECT_EQ(registered.cbSize, sizeof(WNDCLASSEXA));
  EXPECT_EQ(registered.style, UINT(CS_OWNDC));
  EXPECT_EQ(registered.cbClsExtra, 0);
  EXPECT_EQ(registered.cbWndExtra, 0);
  // The class instance is the panel window's handle value.
  EXPECT_EQ(registered.hInstance, reinterpret_cast<HINSTANCE>(p->Handle()));
  EXPECT_EQ(registered.hIcon, nullptr);
  EXPECT_EQ(registered.hCursor, LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(registered.hbrBackground, nullptr);
  EXPECT_EQ(registered.lpszMenuName, nullptr);
  EXPECT_STREQ(registered.lpszClassName, "MultiSampleOpenGLClass");
  EXPECT_EQ(registered.hIconSm, nullptr);

  ASSERT_EQ(made.size(), 1u);
  const Made& w = made[0];
  EXPECT_EQ(w.ex, 0u);
  EXPECT_EQ(w.cls, "MultiSampleOpenGLClass");
  EXPECT_EQ(w.name, "");
  EXPECT_EQ(w.style, 0x86000000u);
  EXPECT_EQ(std::vector<int>({w.x, w.y, w.cx, w.cy}), std::vector<int>({0, 0, 1, 1}));
  EXPECT_EQ(w.parent, p->Handle());
  EXPECT_EQ(w.menu, nullptr);
  // The window itself is made with a null instance, unlike its class.
  EXPECT_EQ(w.instance, nullptr);
  EXPECT_EQ(w.param, nullptr);

  // The window procedure hands all four values on unchanged and returns the answer.
  Replace spy(sys.DefWindowProcA, [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    passedOn.push_back({reinterpret_cast<LPARAM>(h), LPARAM(m), LPARAM(wp), lp});
    return 4321;
  });
  HWND any = p->Handle();
  // The class procedure is called directly on the panel's window, so only the replaced
  // DefWindowProcA sees the message; getting 4321 back shows its answer is returned unchanged.
  EXPECT_EQ(CallWindowProcA(registered.lpfnWndProc, any, WM_USER + 5, 6, 7), 4321);
  ASSERT_EQ(passedOn.size(), 1u);
  EXPECT_EQ(passedOn[0], std::vector<LPARAM>({reinterpret_cast<LPARAM>(any), WM_USER + 5, 6, 7}));
}
