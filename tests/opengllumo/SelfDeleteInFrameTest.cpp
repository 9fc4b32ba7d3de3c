// A panel deleted by its own OnPaint during an off-screen frame or a print:
// the member returns without touching the freed panel.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>

#include <cstdio>
#include <new>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PanelsForm.h"
#include "support/RobustDriver.h"
#include "vcl/Forms.h"

namespace self_delete_in_frame {

struct Doomed : PanelProbe {
  using PanelProbe::PanelProbe;
  static inline bool gone = false;
  ~Doomed() override { gone = true; }
  // A freed panel's memory stays reserved and unreadable: anything that
  // touches it afterwards faults.
  static void* operator new(size_t Size) {
    void* p = VirtualAlloc(nullptr, Size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!p) throw std::bad_alloc();
    return p;
  }
  static void operator delete(void* P, size_t Size) {
    DWORD was;
    VirtualProtect(P, Size, PAGE_NOACCESS, &was);
  }
};

// Which handler deletes the panel, and what the panel still does once its
// destructor has begun.
enum class Killer { Paint, FrameResize, WindowResize };
const char* const kKillerNames[] = {"OnPaint", "OnResize at the frame's size",
                                    "OnResize at the window's size again"};

struct Handlers {
  Doomed* panel = nullptr;
  Killer killer = Killer::Paint;
  int afterDeath = 0;
  int resizes = 0;
  bool armed = false;
  void Paint(TObject*) {
    if (Doomed::gone) ++afterDeath;
    else if (armed && killer == Killer::Paint) delete panel;
  }
  void Error(TObject*) { afterDeath += Doomed::gone; }
  // The first resize after arming is the frame's, the second the window's.
  void Resize(TObject*) {
    if (Doomed::gone) ++afterDeath;
    else if (armed && ++resizes == static_cast<int>(killer)) delete panel;
  }
};

struct Member {
  const char* name;
  bool (*call)(TOpenGLLumoPanel*);
};

const Member kMembers[] = {
    {"CaptureFrame at a size",
     [](TOpenGLLumoPanel* p) {
       OpenGLLumoFrame frame;
       return p->CaptureFrame(frame, 50, 40);
     }},
    {"SaveFrameToPng at a size",
     [](TOpenGLLumoPanel* p) {
       char dir[MAX_PATH];
       GetTempPathA(MAX_PATH, dir);
       const std::string file = std::string(dir) + "self-delete-in-frame.png";
       DeleteFileA(file.c_str());
       const bool got = p->SaveFrameToPng(file.c_str(), 50, 40);
       DeleteFileA(file.c_str());
       return got;
     }},
    {"DrawFrameTo",
     [](TOpenGLLumoPanel* p) {
       HDC dc = CreateCompatibleDC(nullptr);
       HDC screen = GetDC(nullptr);
       HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 100);
       ReleaseDC(nullptr, screen);
       HGDIOBJ old = SelectObject(dc, bitmap);
       const RECT r = {0, 0, 100, 100};
       const bool got = p->DrawFrameTo(dc, r);
       SelectObject(dc, old);
       DeleteObject(bitmap);
       DeleteDC(dc);
       return got;
     }},
};

TEST(SelfDeleteInFrame, NothingOfTheFreedPanelRunsAfterItsHandlerDeletedIt) {
  for (const Member& m : kMembers) {
    for (const Killer killer : {Killer::Paint, Killer::FrameResize, Killer::WindowResize}) {
      SCOPED_TRACE(std::string(m.name) + ", deleted by " + kKillerNames[static_cast<int>(killer)]);
      PanelsForm f;
      Doomed::gone = false;
      auto* panel = new Doomed(f.form.get());
      panel->SetBounds(0, 0, 64, 48);
      Handlers h{panel, killer};
      panel->SetOnPaint(Bind<&Handlers::Paint>(&h));
      panel->SetOnError(Bind<&Handlers::Error>(&h));
      panel->SetOnResize(Bind<&Handlers::Resize>(&h));
      f.Show();
      ASSERT_TRUE(panel->HasContext()) << panel->LastError();
      h.armed = true;
      const bool got = m.call(panel);
      EXPECT_TRUE(Doomed::gone);
      EXPECT_FALSE(got) << "a frame from a panel that is gone";
      EXPECT_EQ(h.afterDeath, 0) << "the freed panel went on painting, reporting or resizing";
    }
  }
}

// A program that gives up on a panel whose context was lost: its
// OnContextLost deletes it. The recovery does not go on in the freed panel.
struct GiveUp {
  Doomed* panel = nullptr;
  int inits = 0, afterDeath = 0;
  void Lost(TObject*, GLenum) { delete panel; }
  void Init(TObject*) {
    ++inits;
    afterDeath += Doomed::gone;
  }
  void Paint(TObject*) { glClear(GL_COLOR_BUFFER_BIT); }
  void Error(TObject*) { afterDeath += Doomed::gone; }
};

// Where the reset is seen: a window paint, a capture through it, or an
// off-screen frame; the captures give no frame.
const Member kResetSeenIn[] = {
    {"a window paint",
     [](TOpenGLLumoPanel* p) {
       PaintNow(p);
       return false;
     }},
    {"CaptureFrame",
     [](TOpenGLLumoPanel* p) {
       OpenGLLumoFrame frame;
       return p->CaptureFrame(frame);
     }},
    {"CaptureFrame at a size",
     [](TOpenGLLumoPanel* p) {
       OpenGLLumoFrame frame;
       return p->CaptureFrame(frame, 50, 40);
     }},
};

TEST(SelfDeleteInFrame, APanelDeletedByItsOnContextLostIsNotMadeAgain) {
  for (const Member& m : kResetSeenIn) {
    SCOPED_TRACE(m.name);
    RobustDriver robust;
    PanelsForm f;
    Doomed::gone = false;
    auto* panel = new Doomed(f.form.get());
    panel->SetBounds(0, 0, 64, 48);
    TOpenGLContextRequest request;
    request.Robust = true;
    panel->SetContextRequest(request);
    GiveUp h{panel};
    panel->SetOnContextLost(Bind<&GiveUp::Lost>(&h));
    panel->SetOnInit(Bind<&GiveUp::Init>(&h));
    panel->SetOnPaint(Bind<&GiveUp::Paint>(&h));
    panel->SetOnError(Bind<&GiveUp::Error>(&h));
    f.Show();
    ASSERT_TRUE(panel->HasContext()) << panel->LastError();
    ASSERT_EQ(h.inits, 1);
    RobustDriver::next = 0x8253;  // GL_GUILTY_CONTEXT_RESET
    EXPECT_FALSE(m.call(panel));
    EXPECT_TRUE(Doomed::gone);
    EXPECT_EQ(h.inits, 1);
    EXPECT_EQ(h.afterDeath, 0) << "the freed panel made a context and ran its handlers";
  }
}

// A kept context the new window cannot take: OnContextNotKept deletes the
// panel, and the window's creation goes on in nothing of it.
struct GiveUpOnKept {
  Doomed* panel = nullptr;
  int inits = 0, afterDeath = 0;
  void NotKept(TObject*, const AnsiString&) { delete panel; }
  void Init(TObject*) {
    ++inits;
    afterDeath += Doomed::gone;
  }
  void Error(TObject*) { afterDeath += Doomed::gone; }
  // The kept context goes with the panel, in its destructor: once.
  int releases = 0;
  void Release(TObject*) { ++releases; }
};

TEST(SelfDeleteInFrame, APanelDeletedByItsOnContextNotKeptIsNotMadeAgain) {
  PanelsForm f;
  Doomed::gone = false;
  auto* panel = new Doomed(f.form.get());
  panel->SetBounds(0, 0, 64, 48);
  panel->SetKeepContext(true);
  GiveUpOnKept h{panel};
  panel->SetOnContextNotKept(Bind<&GiveUpOnKept::NotKept>(&h));
  panel->SetOnInit(Bind<&GiveUpOnKept::Init>(&h));
  panel->SetOnError(Bind<&GiveUpOnKept::Error>(&h));
  panel->SetOnContextRelease(Bind<&GiveUpOnKept::Release>(&h));
  f.Show();
  ASSERT_TRUE(panel->HasContext()) << panel->LastError();
  panel->SetcDepthBits(24);  // the kept context's format no longer fits
  panel->RecreateWnd();
  SettleMessages();
  EXPECT_TRUE(Doomed::gone);
  EXPECT_EQ(h.inits, 1);
  EXPECT_EQ(h.releases, 1);
  EXPECT_EQ(h.afterDeath, 0) << "the freed panel made a context and ran its handlers";
}


// What reached the application's handling meanwhile.
struct AppExceptions {
  std::vector<std::string> taken;
  TExceptionEvent kept = Application->OnException;
  AppExceptions() { Application->OnException = Bind<&AppExceptions::Take>(this); }
  ~AppExceptions() { Application->OnException = kept; }
  void Take(TObject*, Exception* E) { taken.push_back(E->Message()); }
};

// Runs a case in a process of its own, where touching a freed panel may end
// it: empty when the case held, else what went wrong.
#define EXPECT_CASE_HOLDS(call)                                   \
  EXPECT_EXIT(                                                    \
      {                                                           \
        const std::string wrong = (call);                         \
        std::fprintf(stderr, "%s\n", wrong.c_str());              \
        std::fflush(stderr);                                      \
        std::_Exit(wrong.empty() ? 0 : 1);                        \
      },                                                          \
      ::testing::ExitedWithCode(0), "")

// The system calls a panel makes, counted once its handler has deleted it:
// none may come from the freed panel.
struct DeadCalls {
  static inline bool deleted = false;
  static inline int calls = 0;
  static BOOL Swap(HDC dc) {
    calls += deleted;
    return platform::real.SwapBuffers(dc);
  }
  static BOOL Invalidate(HWND w, const RECT* r, BOOL erase) {
    calls += deleted;
    return platform::real.InvalidateRect(w, r, erase);
  }
  DeadCalls() {
    deleted = false;
    calls = 0;
  }
  platform::Replace<decltype(platform::sys.SwapBuffers)> swap{platform::sys.SwapBuffers, &Swap};
  platform::Replace<decltype(platform::sys.InvalidateRect)> invalidate{platform::sys.InvalidateRect,
                                                                        &Invalidate};
};

// A recovery from a reset runs OnResize and OnInit again; a program that
// gives the panel up there deletes it.
enum class InRecovery { Resize, Init };
struct GiveUpInRecovery {
  Doomed* panel = nullptr;
  InRecovery killer = InRecovery::Resize;
  bool armed = false;
  int afterDeath = 0;
  void Lost(TObject*, GLenum) { armed = true; }
  void Kill(InRecovery at) {
    if (!armed || killer != at) return;
    armed = false;
    delete panel;
    DeadCalls::deleted = true;
  }
  void Resize(TObject*) {
    if (DeadCalls::deleted) ++afterDeath;
    else Kill(InRecovery::Resize);
  }
  void Init(TObject*) {
    if (DeadCalls::deleted) ++afterDeath;
    else Kill(InRecovery::Init);
  }
  void Paint(TObject*) {
    if (DeadCalls::deleted) ++afterDeath;
    else glClear(GL_COLOR_BUFFER_BIT);
  }
  void Error(TObject*) { afterDeath += DeadCalls::deleted; }
};

std::string RecoveryCase(const Member& m, InRecovery killer) {
  RobustDriver robust;
  DeadCalls dead;
  AppExceptions exceptions;
  PanelsForm f;
  Doomed::gone = false;
  auto* panel = new Doomed(f.form.get());
  panel->SetBounds(0, 0, 64, 48);
  TOpenGLContextRequest request;
  request.Robust = true;
  panel->SetContextRequest(request);
  GiveUpInRecovery h{panel, killer};
  panel->SetOnContextLost(Bind<&GiveUpInRecovery::Lost>(&h));
  panel->SetOnInit(Bind<&GiveUpInRecovery::Init>(&h));
  panel->SetOnResize(Bind<&GiveUpInRecovery::Resize>(&h));
  panel->SetOnPaint(Bind<&GiveUpInRecovery::Paint>(&h));
  panel->SetOnError(Bind<&GiveUpInRecovery::Error>(&h));
  f.Show();
  if (!panel->HasContext()) return "no context";
  RobustDriver::next = 0x8253;  // GL_GUILTY_CONTEXT_RESET
  std::string wrong;
  try {
    if (m.call(panel)) wrong += "a frame from a freed panel; ";
  } catch (const std::exception& e) {
    wrong += std::string("thrown: ") + e.what() + "; ";
  }
  SettleMessages();
  if (!Doomed::gone) wrong += "the panel was not freed; ";
  if (h.afterDeath) wrong += "the freed panel ran its handlers; ";
  if (DeadCalls::calls) wrong += "the freed panel called the system; ";
  for (const std::string& e : exceptions.taken) wrong += "at the application: " + e + "; ";
  return wrong;
}

TEST(SelfDeleteInFrame, APanelDeletedByItsRecoveryFromAResetIsLeftAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Member& m : kResetSeenIn) {
    for (const InRecovery killer : {InRecovery::Resize, InRecovery::Init}) {
      SCOPED_TRACE(std::string(m.name) + (killer == InRecovery::Resize ? ", OnResize" : ", OnInit"));
      EXPECT_CASE_HOLDS(RecoveryCase(m, killer));
    }
  }
}

// OnError gives the panel up when a capture's read fails (OnPaint left a
// pixel pack buffer bound): the paint does not go on to swap the freed
// panel's buffers.
struct GiveUpOnError {
  Doomed* panel = nullptr;
  GLuint pack = 0;
  void Paint(TObject*) {
    typedef void(APIENTRY * Gen)(GLsizei, GLuint*);
    typedef void(APIENTRY * BindBuffer)(GLenum, GLuint);
    if (!pack)
      reinterpret_cast<Gen>(reinterpret_cast<void*>(wglGetProcAddress("glGenBuffers")))(1, &pack);
    reinterpret_cast<BindBuffer>(reinterpret_cast<void*>(wglGetProcAddress("glBindBuffer")))(0x88EB, pack);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void Error(TObject*) {
    if (DeadCalls::deleted) return;
    delete panel;
    DeadCalls::deleted = true;
  }
};

TEST(SelfDeleteInFrame, APanelDeletedByOnErrorDuringACaptureIsLeftAlone) {
  DeadCalls dead;
  PanelsForm f;
  Doomed::gone = false;
  auto* panel = new Doomed(f.form.get());
  panel->SetBounds(0, 0, 64, 48);
  GiveUpOnError h{panel};
  panel->SetOnPaint(Bind<&GiveUpOnError::Paint>(&h));
  f.Show();
  ASSERT_TRUE(panel->HasContext()) << panel->LastError();
  panel->SetOnError(Bind<&GiveUpOnError::Error>(&h));
  OpenGLLumoFrame frame;
  EXPECT_FALSE(panel->CaptureFrame(frame));
  EXPECT_TRUE(Doomed::gone) << "the read did not fail";
  EXPECT_EQ(DeadCalls::calls, 0) << "the freed panel went on painting";
}

// OnContextRelease gives its panel up (or the panel's form): the context
// goes once, with the panel, and nothing of the freed panel runs after it.
struct GiveUpInRelease {
  Doomed* panel = nullptr;
  TForm* form = nullptr;  // freed instead of the panel when set
  bool armed = false;
  int releases = 0, afterDeath = 0;
  void Release(TObject*) {
    ++releases;
    if (DeadCalls::deleted) ++afterDeath;
    if (!armed) return;
    armed = false;
    if (form) delete form;
    else delete panel;
    DeadCalls::deleted = true;
  }
  void Init(TObject*) { afterDeath += DeadCalls::deleted; }
  void Paint(TObject*) {
    if (DeadCalls::deleted) ++afterDeath;
    else glClear(GL_COLOR_BUFFER_BIT);
  }
  void Error(TObject*) { afterDeath += DeadCalls::deleted; }
};

struct ReleaseCause {
  const char* name;
  void (*arm)(Doomed*);
  void (*run)(Doomed*, TForm* other);
};

const ReleaseCause kReleaseCauses[] = {
    {"RecreateWnd", nullptr, [](Doomed* p, TForm*) { p->RecreateWnd(); }},
    {"a move to another form", nullptr, [](Doomed* p, TForm* other) { p->SetParent(other); }},
    {"a reset seen by a paint", [](Doomed*) { RobustDriver::next = 0x8253; },
     [](Doomed* p, TForm*) { PaintNow(p); }},
};

// Empty when the case held; else what went wrong.
std::string ReleaseCase(const ReleaseCause& cause, bool freeForm) {
  RobustDriver robust;
  DeadCalls dead;
  AppExceptions exceptions;
  PanelsForm other(PanelsForm::shown);
  auto f = std::make_unique<PanelsForm>();
  Doomed::gone = false;
  auto* panel = new Doomed(f->form.get());
  panel->SetBounds(0, 0, 64, 48);
  TOpenGLContextRequest request;
  request.Robust = true;
  panel->SetContextRequest(request);
  GiveUpInRelease h{panel, freeForm ? f->form.get() : nullptr};
  panel->SetOnContextRelease(Bind<&GiveUpInRelease::Release>(&h));
  panel->SetOnInit(Bind<&GiveUpInRelease::Init>(&h));
  panel->SetOnPaint(Bind<&GiveUpInRelease::Paint>(&h));
  panel->SetOnError(Bind<&GiveUpInRelease::Error>(&h));
  f->Show();
  if (!panel->HasContext()) return "no context: " + std::string(panel->LastError().c_str());
  if (freeForm) (void)f->form.release();  // the handler frees it
  h.armed = true;
  if (cause.arm) cause.arm(panel);
  cause.run(panel, other.form.get());
  SettleMessages();
  std::string wrong;
  if (!Doomed::gone) wrong += "the panel was not freed; ";
  if (h.releases != 1) wrong += std::to_string(h.releases) + " releases; ";
  if (h.afterDeath) wrong += "the freed panel ran its handlers " + std::to_string(h.afterDeath) + " times; ";
  if (DeadCalls::calls)
    wrong += "the freed panel called the system " + std::to_string(DeadCalls::calls) + " times; ";
  for (const std::string& e : exceptions.taken) wrong += "at the application: " + e + "; ";
  return wrong;
}

// Each case in a process of its own: a fault there ends only that case.
TEST(SelfDeleteInFrame, APanelDeletedByItsOnContextReleaseIsLeftAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const ReleaseCause& cause : kReleaseCauses) {
    for (const bool freeForm : {false, true}) {
      SCOPED_TRACE(std::string(cause.name) + (freeForm ? ", the form freed" : ", the panel freed"));
      EXPECT_CASE_HOLDS(ReleaseCase(cause, freeForm));
    }
  }
}

// A kept context with font lists moves to a form of another DPI; the lists
// are built again there and OnDpiChanged gives the panel up.
UINT movedDpi = 96;
UINT MovedDpi(HWND) { return movedDpi; }
LONG WINAPI StyleAsked(HWND w, int index) {
  DeadCalls::calls += DeadCalls::deleted;
  return platform::real.GetWindowLongA(w, index);
}

struct GiveUpOnDpi {
  Doomed* panel = nullptr;
  int afterDeath = 0;
  void Changed(TObject*, int, int) {
    if (DeadCalls::deleted) {
      ++afterDeath;
      return;
    }
    delete panel;
    DeadCalls::deleted = true;
  }
  void Resize(TObject*) { afterDeath += DeadCalls::deleted; }
  void Error(TObject*) { afterDeath += DeadCalls::deleted; }
};

std::string DpiCase() {
  DeadCalls dead;
  AppExceptions exceptions;
  platform::Replace<decltype(platform::sys.WindowDpi)> dpi{platform::sys.WindowDpi, &MovedDpi};
  platform::Replace<decltype(platform::sys.GetWindowLongA)> styles{platform::sys.GetWindowLongA, &StyleAsked};
  movedDpi = 96;
  PanelsForm f, distant(PanelsForm::shown);
  Doomed::gone = false;
  auto* panel = new Doomed(f.form.get());
  panel->SetBounds(0, 0, 64, 48);
  panel->SetKeepContext(true);
  panel->SetFont2D_Enabled(true);
  GiveUpOnDpi h{panel};
  panel->SetOnResize(Bind<&GiveUpOnDpi::Resize>(&h));
  panel->SetOnError(Bind<&GiveUpOnDpi::Error>(&h));
  f.Show();
  if (!panel->HasContext()) return "no context";
  panel->SetOnDpiChanged(Bind<&GiveUpOnDpi::Changed>(&h));
  movedDpi = 144;
  panel->SetParent(distant.form.get());
  SettleMessages();
  std::string wrong;
  if (!Doomed::gone) wrong += "the panel was not freed; ";
  if (h.afterDeath) wrong += "the freed panel ran its handlers; ";
  if (DeadCalls::calls) wrong += "the freed panel called the system; ";
  for (const std::string& e : exceptions.taken) wrong += "at the application: " + e + "; ";
  return wrong;
}

TEST(SelfDeleteInFrame, APanelDeletedByOnDpiChangedAfterAKeptContextMovedIsLeftAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_CASE_HOLDS(DpiCase());
}

}  // namespace self_delete_in_frame
