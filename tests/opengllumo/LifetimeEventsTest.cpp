// Every lifetime event in every configuration keeps the same promises: one
// table of configurations by events, one check after each. The events run
// inside another panel's OnPaint, the hardest place for the caller's context.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "PanelProbe.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"
#include "support/Pump.h"
#include "support/RobustDriver.h"
#include "vcl/Forms.h"

using platform::Replace;
using platform::sys;

// Named, not anonymous: this toolchain folds the handler thunks of
// like-named classes from anonymous namespaces of other files into one.
namespace lifetime_events {

// Handed to RobustDriver::next so that the next frame sees a context reset; the test sets it back
// to GL_NO_ERROR after each event so an unconsumed reset does not reach the checks or the next
// cell.
const GLenum kGuiltyContextReset = 0x8253;
// The DPI that SeamDpi reports for windows of the distant form; every other window gets 96.
const int kFarDpi = 144;

// The form whose windows the seam puts on a monitor of another DPI.
HWND farRoot = nullptr;
// Stands in for sys.WindowDpi. A window whose root is farRoot reports kFarDpi, so re-parenting the
// panel onto distant moves it to another DPI. While farRoot is null, every window reports 96.
UINT SeamDpi(HWND Wnd) {
  return farRoot && GetAncestor(Wnd, GA_ROOT) == farRoot ? kFarDpi : 96;
}

// The height of the last font copy the panel built its lists from.
LONG lastFontHeight = 0;
// Stands in for sys.CreateFontIndirectA. It records the requested height and then forwards to the
// real call, so CheckPromises can compare that height with the panel's DPI.
HFONT SpyFont(const LOGFONTA* Font) {
  lastFontHeight = Font->lfHeight;
  return platform::real.CreateFontIndirectA(Font);
}

// Forms whose own destructor has not begun.
std::set<const TComponent*> wholeForms;
// The derived destructor runs before TForm's, so a form leaves wholeForms before its base
// destructor frees its children; a panel released after that point is caught by Program::Release.
struct OwnerForm : TForm {
  explicit OwnerForm(TComponent* AOwner) : TForm(AOwner) { wholeForms.insert(this); }
  ~OwnerForm() override { wholeForms.erase(this); }
};

// Volatile, so the call through it stays in; calling it is the fault that faultRelease asks for.
void (*volatile nothing)() = nullptr;

struct World;

// What the program saw of the panel under test, and the promises it found
// broken inside its handlers.
struct Program {
  // Set by World's constructor. Handlers reach the panel, the partners and the victim through it.
  World* w = nullptr;
  // While the panel has a context, inits minus releases must be 1, and 0 otherwise. lost counts
  // the OnContextLost calls.
  int inits = 0, releases = 0, lost = 0;
  std::vector<AnsiString> notKept, reports;
  std::vector<std::string> broken;
  // A row's arm step sets these, and each one makes the matching handler throw; faultRelease calls
  // through a null pointer instead.
  bool throwPreInit = false, throwInit = false, throwResize = false, throwRelease = false,
       faultRelease = false, throwNotKept = false, throwLost = false, throwDebug = false;
  bool emitDebug = false;
  // Handlers that re-enter panel code: painting partner2 from OnContextRelease, deleting the
  // victim there, or deleting the panel in its own OnPaint.
  bool paintOtherInRelease = false, deleteVictimInRelease = false, deleteSelfInPaint = false;

  void PreInit(TObject*) {
    if (throwPreInit) throw std::runtime_error("OnPreInit");
  }
  void Init(TObject*);
  void Release(TObject*);
  void Resize(TObject*) {
    if (throwResize) throw std::runtime_error("OnResize");
  }
  void NotKept(TObject*, const AnsiString& Reason) {
    notKept.push_back(Reason);
    if (throwNotKept) throw std::runtime_error("OnContextNotKept");
  }
  void Lost(TObject*, GLenum) {
    ++lost;
    if (throwLost) throw std::runtime_error("OnContextLost");
  }
  void Debug(TObject*, GLenum, GLenum, GLuint, GLenum, const AnsiString&) {
    if (throwDebug) throw std::runtime_error("OnDebugMessage");
  }
  void Paint(TObject*);
  void Draw() {
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!emitDebug) return;
    glEnable(0xFFFF);  // an error, which a debug context reports
    glGetError();
  }
  // Keeps LastError each time OnError fires. CheckPromises expects exactly one report when a
  // robust context sees a reset in a failing row, and none otherwise.
  void Error(TObject* Sender) { reports.push_back(static_cast<TOpenGLLumoPanel*>(Sender)->LastError()); }
};

// A panel that makes a texture in each context, for its partners to see.
struct Partner {
  PanelProbe* panel = nullptr;
  GLuint texture = 0;
  // Runs with the partner's new context current, so texture names an object of that context;
  // SeesPartnerTexture looks for it from the panel's context to prove sharing.
  void Init(TObject*) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  void Release(TObject*) { glDeleteTextures(1, &texture); }
  void Paint(TObject*) { glClear(GL_COLOR_BUFFER_BIT); }
  // The form owns the partner, so freeing the form frees it; the partner sits at x 70, clear of
  // the panel's 64 pixel width.
  PanelProbe* Make(TForm* Form) {
    panel = new PanelProbe(Form);
    panel->SetBounds(70, 0, 32, 32);
    panel->SetOnInit(Bind<&Partner::Init>(this));
    panel->SetOnContextRelease(Bind<&Partner::Release>(this));
    panel->SetOnPaint(Bind<&Partner::Paint>(this));
    panel->SetParent(Form);
    return panel;
  }
};

struct Row;

// Forms, panels and seams for one cell of the table.
BOOL SpySwap(HDC DC);

struct World {
  // For this cell, the DPI, swap and font seams are pointed at the spies above.
  Replace<UINT (*)(HWND)> dpi{sys.WindowDpi, &SeamDpi};
  Replace<decltype(sys.SwapBuffers)> swap{sys.SwapBuffers, &SpySwap};
  Replace<HFONT (*)(const LOGFONTA*)> fonts{sys.CreateFontIndirectA, &SpyFont};
  RobustDriver robust;
  HandleLedger ledger;
  // Kept so the destructor can put back the hook that Count replaces.
  void (*savedHook)(std::exception_ptr) = WindowExceptionHook;
  // Count fills this with what() of each exception that reaches WindowExceptionHook; its size is
  // compared with the row's exceptions.
  std::vector<std::string> exceptions;

  // The form's owner stands for the program's module, which frees it.
  TComponent* module = new TComponent(nullptr);
  // The form is owned by module, so deleting module frees the form and, through it, the panel and
  // the first partner.
  OwnerForm* home = new OwnerForm(module);
  std::unique_ptr<TForm> other = std::make_unique<TForm>(nullptr);
  std::unique_ptr<TForm> distant = std::make_unique<TForm>(nullptr);
  std::unique_ptr<TForm> hostForm = std::make_unique<TForm>(nullptr);
  // The panel has no parent until Show, so its window and context are made there, after the
  // configuration is set.
  PanelProbe* panel = new PanelProbe(home);
  // OnPaint of host is where row events run, with the host's context current.
  PanelProbe* host = new PanelProbe(hostForm.get());
  PanelProbe* victim = nullptr;  // a later sibling, which a handler may delete
  bool panelGone = false;        // the panel deleted itself
  HDC goneDC = nullptr;          // its device context then
  Partner partner, partner2;
  Program program;
  const Row* row = nullptr;
  // The context current just before and just after the row's event; the two must match.
  HGLRC callerBefore = nullptr, callerAfter = nullptr;

  // Gives the spies and Count, which are plain functions, the one World alive. The constructor
  // sets it, the destructor clears it, and SpySwap allows for null.
  static World*& Current() {
    static World* current = nullptr;
    return current;
  }
  // Anything not derived from std::exception is recorded as "?".
  static void Count(std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      Current()->exceptions.push_back(x.what());
    } catch (...) {
      Current()->exceptions.push_back("?");
    }
  }

  // Current and the hook are set before anything can paint. farRoot is set only once distant has a
  // window.
  World() {
    Current() = this;
    WindowExceptionHook = &Count;
    program.w = this;
    panel->SetBounds(0, 0, 64, 48);
    panel->SetOnPreInit(Bind<&Program::PreInit>(&program));
    panel->SetOnInit(Bind<&Program::Init>(&program));
    panel->SetOnContextRelease(Bind<&Program::Release>(&program));
    panel->SetOnResize(Bind<&Program::Resize>(&program));
    panel->SetOnContextNotKept(Bind<&Program::NotKept>(&program));
    panel->SetOnContextLost(Bind<&Program::Lost>(&program));
    panel->SetOnDebugMessage(Bind<&Program::Debug>(&program));
    panel->SetOnPaint(Bind<&Program::Paint>(&program));
    panel->SetOnError(Bind<&Program::Error>(&program));
    host->SetBounds(0, 0, 32, 32);
    host->SetOnPaint(Bind<&World::HostPaint>(this));
    distant->Show();
    farRoot = distant->Handle();
  }
  ~World() {
    farRoot = nullptr;
    WindowExceptionHook = savedHook;
    Current() = nullptr;
  }

  // The home form is shown before the panel is parented, so the panel's window is made on a shown
  // form. Pumping lets creation, OnInit and the first paints finish before the test asserts a
  // context.
  void Show() {
    home->Show();
    panel->SetParent(home);
    other->Show();
    host->SetParent(hostForm.get());
    hostForm->Show();
    PumpMessages();
  }
  void HostPaint(TObject*);
  // Runs the row's event inside the host's OnPaint, then lets its messages come.
  void RunEvent();
  // Everything goes; what is left over is the ledger's.
  std::string EndAndAudit() {
    // Clears OnContextRelease so Program::Release stops running during teardown; anything it added
    // to broken would come after CheckPromises has already read it.
    if (panel) panel->SetOnContextRelease(TNotifyEvent());
    delete module;
    home = nullptr;
    panel = nullptr;
    other.reset();
    distant.reset();
    hostForm.reset();
    // Lets the messages of the destroyed windows arrive before the ledger is read.
    PumpMessages();
    return ledger.Unbalanced();
  }
  // False once a row has deleted the panel or its form.
  bool Alive() const { return panel != nullptr; }
};

// After the panel deletes itself in OnPaint, a swap on its old device context, or on a null one,
// counts as a broken promise. Every swap still goes to the real call.
BOOL SpySwap(HDC DC) {
  World* w = World::Current();
  // The freed panel's device context, or the null one its teardown left in its place.
  if (w && w->panelGone && (!DC || DC == w->goneDC))
    w->program.broken.push_back("the freed panel swapped its buffers");
  return platform::real.SwapBuffers(DC);
}

// FDC is recorded before the delete so that SpySwap can recognise it. Exchanging in null makes
// Alive false, and EndAndAudit then leaves the panel alone.
void Program::Paint(TObject*) {
  if (deleteSelfInPaint) {
    w->goneDC = w->panel->FDC;
    w->panelGone = true;
    delete std::exchange(w->panel, nullptr);
    return;
  }
  Draw();
}

// The count comes before the throw, so a throwing OnInit still counts as an init for the balance.
void Program::Init(TObject*) {
  ++inits;
  if (throwInit) throw std::runtime_error("OnInit");
}

// Counted before any throw or fault. Checks that the panel's own context is current, that its
// owning form's destructor has not begun, and that painting another panel from here leaves that
// context current again.
void Program::Release(TObject* Sender) {
  ++releases;
  auto* p = static_cast<PanelProbe*>(Sender);
  if (!p->FRC || wglGetCurrentContext() != p->FRC) broken.push_back("released without its own context current");
  if (p->Owner() && !wholeForms.count(p->Owner())) broken.push_back("released after its form's destructor");
  if (paintOtherInRelease) {
    w->partner2.panel->Repaint();
    if (wglGetCurrentContext() != p->FRC) broken.push_back("another panel's paint left its context current");
  }
  if (deleteVictimInRelease) delete std::exchange(w->victim, nullptr);
  if (throwRelease) throw std::runtime_error("OnContextRelease");
  if (faultRelease) nothing();
}

struct Config {
  const char* name;
  void (*set)(World&);
  bool kept, fonts, robust, debug;
};

struct Row {
  const char* name;
  void (*arm)(World&);   // before the event, outside any handler
  void (*event)(World&);  // inside the host's OnPaint
  bool (*applies)(const Config&);
  int exceptions;   // at the application
  bool failsWhenRobust;  // a reset seen by a frame is reported
  bool changesMade;      // a kept context must not be kept
  bool outside = false;  // run from no handler, with no context current
};

bool Always(const Config&) { return true; }
// Events that end the context and make a new one, which a kept one is not.
bool Remade(const Config& c) { return !c.kept; }
bool Kept(const Config& c) { return c.kept; }
bool Robust(const Config& c) { return c.robust; }
bool Debug(const Config& c) { return c.debug; }

// Taking the row with exchange runs the event only once, even if the host paints again; the test
// checks afterwards that row is null.
void World::HostPaint(TObject*) {
  if (!row) return;
  const Row* r = std::exchange(row, nullptr);
  callerBefore = wglGetCurrentContext();
  r->event(*this);
  callerAfter = wglGetCurrentContext();
}

// For outside rows, the current context is cleared and HostPaint is called directly, so both
// recorded contexts are null. Otherwise the host is repainted, so the event runs inside its
// OnPaint.
void World::RunEvent() {
  if (row->outside) {
    wglMakeCurrent(nullptr, nullptr);
    HostPaint(nullptr);
  } else {
    host->Repaint();
  }
  PumpMessages();
}

void Recreate(World& w) { w.panel->RecreateWnd(); }
void Reset(World&) { RobustDriver::next = kGuiltyContextReset; }
// Prints the panel's frame into a 64 by 48, 32-bit DIB section selected into a memory DC, then
// deletes all three GDI objects so the ledger balances; the pixels are never read.
void PrintFrame(World& w) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 64;
  info.bmiHeader.biHeight = 48;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT r = {0, 0, 64, 48};
  w.panel->DrawFrameTo(dc, r);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// Of the reset rows, only the off-screen frame, the print and the current-context capture set
// failsWhenRobust; a reset seen by a window paint is expected to go unreported.
const Row kRows[] = {
    {"re-creation", nullptr, &Recreate, &Always, 0, false, false},
    {"re-parent, same DPI", nullptr, [](World& w) { w.panel->SetParent(w.other.get()); }, &Always, 0,
     false, false},
    {"re-parent, another DPI", nullptr, [](World& w) { w.panel->SetParent(w.distant.get()); }, &Always, 0,
     false, false},
    {"request changed, then re-creation",
     [](World& w) {
       // Asks for 2.1 in place of the configuration's request, a change that a kept context must
       // report through OnContextNotKept.
       TOpenGLContextRequest r;
       r.MajorVersion = 2;
       r.MinorVersion = 1;
       w.panel->SetContextRequest(r);
     },
     &Recreate, &Always, 0, false, true},
    {"partner changed, then re-creation", [](World& w) { w.panel->SetShareWith(w.partner2.panel); },
     &Recreate, &Always, 0, false, true},
    {"reset seen after a window paint", &Reset, [](World& w) { w.panel->Repaint(); }, &Always, 0, false,
     false},
    {"reset seen after an off-screen frame", &Reset,
     [](World& w) {
       OpenGLLumoFrame frame;
       w.panel->CaptureFrame(frame, 40, 30);
     },
     &Always, 0, true, false},
    {"reset seen after a print", &Reset, &PrintFrame, &Always, 0, true, false},
    {"reset seen by a capture at the window's size, its context current", &Reset,
     [](World& w) {
       // Saves the host's DC and context, makes the panel's context current for the capture, then
       // restores them so callerAfter matches callerBefore.
       const HDC dc = wglGetCurrentDC();
       const HGLRC rc = wglGetCurrentContext();
       w.panel->MakeCurrent();
       OpenGLLumoFrame frame;
       w.panel->CaptureFrame(frame);
       wglMakeCurrent(dc, rc);
     },
     &Always, 0, true, false},
    {"panel deleted", nullptr, [](World& w) { delete std::exchange(w.panel, nullptr); }, &Always, 0,
     false, false},
    {"form freed by its owner", nullptr,
     [](World& w) {
       // The pointers are cleared before the delete, because the owner frees both the form and the
       // panel.
       w.home = nullptr;
       w.panel = nullptr;
       delete std::exchange(w.module, nullptr);
     },
     &Always, 0, false, false},
    {"form released (caFree)", nullptr,
     [](World& w) {
       // Release leaves the freeing to a later message, handled in RunEvent's pump, so the
       // pointers are cleared at once.
       w.home->Release();
       w.panel = nullptr;
       w.home = nullptr;
     },
     &Always, 0, false, false},
    {"panel deletes itself in OnPaint", [](World& w) { w.program.deleteSelfInPaint = true; },
     [](World& w) { w.panel->Repaint(); }, &Always, 0, false, false},
    {"panel deletes itself in a capture's OnPaint", [](World& w) { w.program.deleteSelfInPaint = true; },
     [](World& w) {
       OpenGLLumoFrame frame;
       w.panel->CaptureFrame(frame);
     },
     &Always, 0, false, false},
    {"OnContextRelease paints another panel", [](World& w) { w.program.paintOtherInRelease = true; },
     &Recreate, &Remade, 0, false, false},
    {"OnContextRelease paints another panel, outside any handler",
     [](World& w) { w.program.paintOtherInRelease = true; },
     [](World& w) { delete std::exchange(w.panel, nullptr); }, &Always, 0, false, false, true},
    {"OnContextRelease deletes a sibling while the form is made again",
     [](World& w) {
       // Made after the panel, so it is a later sibling on the same form.
       w.victim = new PanelProbe(w.home);
       w.victim->SetBounds(110, 0, 16, 16);
       w.victim->SetParent(w.home);
       w.program.deleteVictimInRelease = true;
       w.panel->SetcDepthBits(24);  // a kept context is refused in the new window
     },
     [](World& w) { w.home->RecreateWnd(); }, &Always, 0, false, true},
    {"OnPreInit throws", [](World& w) { w.program.throwPreInit = true; }, &Recreate, &Always, 1, false,
     false},
    {"OnInit throws", [](World& w) { w.program.throwInit = true; }, &Recreate, &Remade, 1, false, false},
    {"OnResize throws", [](World& w) { w.program.throwResize = true; },
     [](World& w) { w.panel->SetBounds(0, 0, 50, 40); }, &Always, 1, false, false},
    {"OnContextRelease throws", [](World& w) { w.program.throwRelease = true; }, &Recreate, &Remade, 1,
     false, false},
    {"OnContextRelease faults", [](World& w) { w.program.faultRelease = true; }, &Recreate, &Remade, 1,
     false, false},
    {"OnContextNotKept throws",
     [](World& w) {
       w.program.throwNotKept = true;
       // As in the sibling row, the new depth makes a kept context refused, so OnContextNotKept
       // fires and throws.
       w.panel->SetcDepthBits(24);
     },
     &Recreate, &Kept, 1, false, true},
    {"OnContextLost throws",
     [](World& w) {
       w.program.throwLost = true;
       RobustDriver::next = kGuiltyContextReset;
     },
     [](World& w) { w.panel->Repaint(); }, &Robust, 1, false, false},
    {"OnDebugMessage throws",
     [](World& w) {
       w.program.throwDebug = true;
       w.program.emitDebug = true;
     },
     [](World& w) { w.panel->Repaint(); }, &Debug, 1, false, false},
};

const Config kConfigs[] = {
    {"plain", [](World&) {}, false, false, false, false},
    {"font lists",
     [](World& w) {
       w.panel->SetFont2D_Enabled(true);
       w.panel->SetFont3D_Enabled(true);
     },
     false, true, false, false},
    {"kept context with font lists",
     [](World& w) {
       // The only kept configuration, and the only one where rows with changesMade expect a
       // report.
       w.panel->SetKeepContext(true);
       w.panel->SetFont2D_Enabled(true);
     },
     true, true, false, false},
    {"robust",
     [](World& w) {
       // Only robustness is asked for; the version fields keep their defaults.
       TOpenGLContextRequest r;
       r.Robust = true;
       w.panel->SetContextRequest(r);
     },
     false, false, true, false},
    {"core profile",
     [](World& w) {
       TOpenGLContextRequest r;
       r.MajorVersion = 3;
       r.MinorVersion = 3;
       r.Profile = glpCore;
       w.panel->SetContextRequest(r);
     },
     false, false, false, false},
    {"one of a sharing pair", [](World& w) { w.panel->SetShareWith(w.partner.panel); }, false, false,
     false, false},
    {"debug",
     [](World& w) {
       TOpenGLContextRequest r;
       r.Debug = true;
       w.panel->SetContextRequest(r);
     },
     false, false, false, true},
};

// Whether the panel's context sees the texture made in the partner's.
bool SeesPartnerTexture(World& w, const Partner& P) {
  // Restores whatever was current afterwards. If MakeCurrent fails, glIsTexture is not called and
  // the answer is false.
  const HDC dc = wglGetCurrentDC();
  const HGLRC rc = wglGetCurrentContext();
  const bool made = w.panel->MakeCurrent();
  const bool sees = made && glIsTexture(P.texture);
  wglMakeCurrent(dc, rc);
  return sees;
}

// The promises after one event.
void CheckPromises(World& w, const Config& c, const Row& r) {
  Program& p = w.program;
  for (const std::string& b : p.broken) ADD_FAILURE() << b;
  const bool live = w.Alive() && w.panel->HasContext();
  EXPECT_EQ(p.inits - p.releases, live ? 1 : 0) << "OnInit and OnContextRelease balanced";
  EXPECT_EQ(w.callerAfter, w.callerBefore) << "the caller's context as it was";
  EXPECT_EQ(static_cast<int>(w.exceptions.size()), r.exceptions)
      << "at the application: " << (w.exceptions.empty() ? "" : w.exceptions.front());
  // One report of the reset, or none.
  const bool failed = c.robust && r.failsWhenRobust;
  EXPECT_EQ(p.reports.size(), failed ? 1u : 0u) << (p.reports.empty() ? "" : p.reports.front().c_str());
  if (failed && !p.reports.empty()) {
    EXPECT_NE(p.reports.front().find("reset"), std::string::npos) << p.reports.front();
  }
  if (c.kept && r.changesMade) {
    ASSERT_EQ(p.notKept.size(), 1u) << "OnContextNotKept says why the context was not kept";
    EXPECT_NE(p.notKept.front().find("changed"), std::string::npos) << p.notKept.front();
  } else {
    EXPECT_TRUE(p.notKept.empty()) << p.notKept.front();
  }
  // A reset is expected only for robust configurations, in rows armed by Reset or in the
  // OnContextLost row.
  const bool resetSeen = c.robust && (r.arm == &Reset || r.applies == &Robust);
  EXPECT_EQ(p.lost, resetSeen ? 1 : 0);
  // The panel stays sound: on a parent with a window, it has its own and a context.
  if (w.Alive() && w.panel->Parent() && w.panel->Parent()->HandleAllocated()) {
    EXPECT_TRUE(w.panel->HasContext() && w.panel->HandleAllocated()) << w.panel->LastError();
  }
  // The checks that follow need a live panel with both a window and a context.
  if (!live || !w.panel->HandleAllocated()) return;
  const TOpenGLContextRequest& asked = w.panel->ContextRequest();
  const OpenGLLumoObtained& got = w.panel->Obtained();
  // Versions are compared as major times ten plus minor: asking for 3.3 gives 33, so an obtained
  // 4.6, which gives 46, passes.
  EXPECT_GE(got.MajorVersion * 10 + got.MinorVersion, asked.MajorVersion * 10 + asked.MinorVersion);
  if (asked.Profile == glpCore) {
    // A core request must come back with a profile mask of 1.
    EXPECT_EQ(got.ProfileMask, 1);
  }
  if (const TOpenGLLumoPanel* with = w.panel->ShareWith()) {
    // The panel may have been moved to partner2 by the row, so the texture is looked for in
    // whichever partner ShareWith names.
    EXPECT_TRUE(SeesPartnerTexture(w, with == w.partner.panel ? w.partner : w.partner2))
        << "shares with its partner";
  }
  if (c.fonts) {
    ASSERT_NE(w.panel->Font2D(), nullptr);
    // The expected height is -9 scaled by the DPI and rounded: -9 at 96, and -13.5 rounded to -14
    // at kFarDpi.
    EXPECT_EQ(lastFontHeight, std::lround(-9.0 * w.panel->Dpi() / 96)) << "font lists at the window's DPI";
  }
}

}  // namespace lifetime_events

using namespace lifetime_events;

// Each cell gets a fresh World. The partners are made before the configuration so a sharing
// configuration can point at one. Reports are cleared after Show, so only the event's reports
// count.
TEST(LifetimeEvents, EveryEventKeepsEveryPromiseInEveryConfiguration) {
  for (const Config& c : kConfigs) {
    for (const Row& r : kRows) {
      if (!r.applies(c)) continue;
      SCOPED_TRACE(std::string(c.name) + " / " + r.name);
      World w;
      w.partner.Make(w.home);
      w.partner2.Make(w.other.get());
      c.set(w);
      w.Show();
      ASSERT_TRUE(w.panel->HasContext()) << w.panel->LastError();
      ASSERT_EQ(w.program.inits, 1);
      w.program.reports.clear();
      if (r.arm) r.arm(w);
      w.row = &r;
      w.RunEvent();
      ASSERT_EQ(w.row, nullptr) << "the event ran";
      RobustDriver::next = GL_NO_ERROR;
      CheckPromises(w, c, r);
      EXPECT_EQ(w.EndAndAudit(), "") << "handles balanced";
    }
  }
}
