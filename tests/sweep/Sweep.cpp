// The failure sweep: a scripted life of two forms of panels on the real
// platform, then the same life once for every call of every seam operation
// that can fail, with that one call failing as the system fails. Each life
// must end without a crash or an escaping exception, with every handle given
// back once, each panel that has a context drawing its own pixels in its own
// context, and a report wherever the panel checks the failed call. Every
// operation of the seam has a row saying how it fails (or that it cannot),
// and the life must call every operation that can fail.
//   sweep [--quick] [--only NAME] [--shard K/N] [--verbose]
// --quick fails the first, second and last call of each operation; --shard
// K/N only every Nth of those failure points from the Kth (1 to N), so that
// N programs side by side share the points, each after its own clean life.
#include <windows.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include "opengllumo/Topengllumopanel.h"
#include "opengllumo/Topengllumopanel_frameclock.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"
#include "support/Pump.h"
#include "support/RobustDriver.h"
#include "vcl/Forms.h"

namespace {

// ---- the operations, numbered in the order of the seam's list ----

enum OpId {
#define LUMO_SWEEP_ID(ret, name, params, args) Op_##name,
  LUMO_PLATFORM_OPS(LUMO_SWEEP_ID)
#undef LUMO_SWEEP_ID
  OpCount
};
const char* const kOpNames[] = {
#define LUMO_SWEEP_NAME(ret, name, params, args) #name,
    LUMO_PLATFORM_OPS(LUMO_SWEEP_NAME)
#undef LUMO_SWEEP_NAME
};

// What one call looked like when it was made.
struct Call {
  int op;
  int n;             // the how-manyth call of that operation in the life
  const char* site;  // what the panel was doing
  bool inProbe;      // a multisample probe window existed
  bool reused;       // a multisampled window's creation took a kept answer, no probe
  std::uintptr_t arg[4];
};

// ---- how each operation fails: one row per operation ----

// The report the panel must make when this call fails, or null when the
// panel does not examine this call here.
typedef const char* (*Checked)(const Call&);

struct FailureRule {
  const char* op;
  std::intptr_t value;  // what the failing call returns
  DWORD error;          // the last error it leaves
  bool releaseFirst;    // a release that fails after releasing: the sweep keeps no real leak
  Checked checked;
};

bool Outside(const Call& c) { return !c.inProbe; }
// A context that is a panel's own, not a probe's or a helper's.
std::vector<const TOpenGLLumoPanel*> panels;
bool PanelContext(std::uintptr_t rc);
bool Site(const Call& c, const char* s) { return std::strcmp(c.site, s) == 0; }

const FailureRule kRules[] = {
    {"GetDC", 0, ERROR_INVALID_WINDOW_HANDLE, false, nullptr},
    {"ReleaseDC", 0, ERROR_INVALID_WINDOW_HANDLE, true,
     [](const Call& c) { return Outside(c) && Site(c, "teardown") ? "ReleaseDC Failed:" : nullptr; }},
    {"ChoosePixelFormat", 0, ERROR_INVALID_PIXEL_FORMAT, false,
     [](const Call& c) { return Outside(c) ? "ChoosePixelFormat:" : nullptr; }},
    {"SetPixelFormat", FALSE, ERROR_INVALID_PIXEL_FORMAT, false,  // a kept answer refused is asked again
     [](const Call& c) { return Outside(c) && !c.reused ? "SetPixelFormat:" : nullptr; }},
    {"DescribePixelFormat", 0, ERROR_INVALID_PARAMETER, false, nullptr},
    {"RegisterClassExA", 0, ERROR_NOT_ENOUGH_MEMORY, false,
     // The clock reports its own refusals, to its own OnError.
     [](const Call& c) { return Site(c, "clock") ? nullptr : "RegisterClass:"; }},
    {"GetClassInfoExA", FALSE, ERROR_CLASS_DOES_NOT_EXIST, false, nullptr},
    {"UnregisterClassA", FALSE, ERROR_CLASS_DOES_NOT_EXIST, false, nullptr},
    {"LoadCursorA", 0, ERROR_RESOURCE_NAME_NOT_FOUND, false, nullptr},
    {"DefWindowProcA", 0, 0, false, nullptr},
    {"CreateWindowExA", 0, ERROR_NOT_ENOUGH_MEMORY, false,
     [](const Call& c) { return Site(c, "destruction") ? nullptr : "MultiSample: "; }},
    {"DestroyWindow", FALSE, ERROR_INVALID_WINDOW_HANDLE, true, nullptr},
    {"CreatePalette", 0, ERROR_NOT_ENOUGH_MEMORY, false,
     [](const Call&) -> const char* { return "CreatePalette:"; }},
    {"SelectPalette", 0, ERROR_INVALID_HANDLE, false,
     [](const Call& c) {  // in a paint, selecting the panel's own (putting back is not examined)
       return Site(c, "paint") && c.arg[2] == FALSE ? "SelectPalette:" : nullptr;
     }},
    {"RealizePalette", std::intptr_t(GDI_ERROR), ERROR_INVALID_HANDLE, false,
     [](const Call& c) {
       return Site(c, "paint") || Site(c, "palette") ? "RealizePalette:" : nullptr;
     }},
    {"GetStockObject", 0, ERROR_INVALID_PARAMETER, false, nullptr},
    {"DeleteObject", FALSE, ERROR_INVALID_HANDLE, true,
     [](const Call& c) {
       return GetObjectType(reinterpret_cast<HGDIOBJ>(c.arg[0])) == OBJ_PAL ? "DeleteObject" : nullptr;
     }},
    {"GetObjectA", 0, ERROR_INVALID_HANDLE, false, nullptr},
    {"CreateFontIndirectA", 0, ERROR_NOT_ENOUGH_MEMORY, false, nullptr},
    {"SelectObject", 0, ERROR_INVALID_HANDLE, false, nullptr},
    {"SwapBuffers", FALSE, ERROR_INVALID_HANDLE, false, nullptr},
    {"GetWindowLongA", 0, ERROR_INVALID_WINDOW_HANDLE, false, nullptr},
    {"SetWindowLongA", 0, ERROR_INVALID_WINDOW_HANDLE, false, nullptr},
    {"InvalidateRect", FALSE, ERROR_INVALID_WINDOW_HANDLE, false, nullptr},
    {"ReleaseCapture", FALSE, ERROR_ACCESS_DENIED, false, nullptr},
    {"GetLastError", 0, 0, false, nullptr},
    {"FormatMessageA", 0, ERROR_MR_MID_NOT_FOUND, false, nullptr},
    {"QueryPerformanceFrequency", FALSE, ERROR_INVALID_FUNCTION, false, nullptr},
    {"QueryPerformanceCounter", FALSE, ERROR_INVALID_FUNCTION, false, nullptr},
    {"Malloc", 0, ERROR_NOT_ENOUGH_MEMORY, false,
     [](const Call&) -> const char* { return "ConstructPalette: Malloc failure"; }},
    {"Free", 0, 0, false, nullptr},
    {"wglCreateContext", 0, ERROR_INVALID_PIXEL_FORMAT, false,
     [](const Call& c) { return Outside(c) ? "wglRenderingContext:" : nullptr; }},
    {"wglMakeCurrent", FALSE, ERROR_INVALID_HANDLE, false,
     [](const Call& c) -> const char* {
       if (!Outside(c) || !c.arg[1]) return nullptr;
       return Site(c, "loader") ? "GetProcAddress glClear: wglMakeCurrent" : "wglMakeCurrent:";
     }},
    {"wglGetCurrentContext", 0, 0, false, nullptr},
    {"wglGetCurrentDC", 0, 0, false, nullptr},
    {"wglDeleteContext", FALSE, ERROR_INVALID_HANDLE, true,  // a helper context's is not examined
     [](const Call& c) { return PanelContext(c.arg[0]) ? "wglDeleteContext:" : nullptr; }},
    {"wglGetProcAddress", 0, ERROR_PROC_NOT_FOUND, false, nullptr},
    {"glGenLists", 0, 0, false, nullptr},
    {"glDeleteLists", 0, 0, false, nullptr},
    {"wglUseFontOutlinesA", FALSE, ERROR_INVALID_HANDLE, false, nullptr},
    {"wglUseFontBitmapsA", FALSE, ERROR_INVALID_HANDLE, false, nullptr},
    // A missing extension entry fails as the seam makes it fail.
    {"wglSwapIntervalEXT", FALSE, ERROR_INVALID_DATA, false,
     [](const Call&) -> const char* { return "SwapInterval "; }},
    {"wglGetSwapIntervalEXT", 0, ERROR_PROC_NOT_FOUND, false, nullptr},
    {"wglGetPixelFormatAttribivARB", FALSE, ERROR_PROC_NOT_FOUND, false, nullptr},
    {"glGetString", 0, 0, false, nullptr},
    // A GL error is glGetError's answer: the read before it failed.
    {"glGetError", GL_OUT_OF_MEMORY, 0, false, nullptr},
    {"CreateFileA", std::intptr_t(INVALID_HANDLE_VALUE), ERROR_ACCESS_DENIED, false,
     [](const Call&) -> const char* { return "SaveFrameToPng: "; }},
    {"WriteFile", FALSE, ERROR_DISK_FULL, false,
     [](const Call&) -> const char* { return "SaveFrameToPng: "; }},
    {"CloseHandle", FALSE, ERROR_INVALID_HANDLE, true, nullptr},
    {"DeleteFileA", FALSE, ERROR_ACCESS_DENIED, false, nullptr},
    {"GetPixelFormat", 0, ERROR_INVALID_PIXEL_FORMAT, false, nullptr},
    {"MoveFileExA", FALSE, ERROR_ACCESS_DENIED, false,
     [](const Call&) -> const char* { return "SaveFrameToPng: "; }},
    {"wglShareLists", FALSE, ERROR_BUSY, false,
     [](const Call&) -> const char* { return "wglShareLists: "; }},
    {"GetModuleHandleA", 0, ERROR_MOD_NOT_FOUND, false, nullptr},
    {"GetProcAddress", 0, ERROR_PROC_NOT_FOUND, false, nullptr},
    // The format request's chooser; the window's DPI (0 for no window).
    {"wglChoosePixelFormatARB", FALSE, ERROR_INVALID_PIXEL_FORMAT, false,
     [](const Call&) -> const char* { return "wglChoosePixelFormatARB: Format request"; }},
    {"WindowDpi", 0, ERROR_INVALID_WINDOW_HANDLE, false, nullptr},
};

// Off-screen frames and printing: a panel's frame drawn into framebuffer
// objects or a pbuffer, and into a device context.
const char* FrameReport(const Call& c) {
  return Site(c, "print") ? "DrawFrameTo: " : "CaptureFrame: ";
}
const FailureRule kOffscreenRules[] = {
    {"glCheckFramebufferStatus", 0, 0, false, &FrameReport},
    {"wglCreatePbufferARB", 0, ERROR_NOT_ENOUGH_MEMORY, false,
     [](const Call&) -> const char* { return "CaptureFrame: no framebuffer objects, and wglCreatePbufferARB:"; }},
    {"wglGetPbufferDCARB", 0, ERROR_INVALID_HANDLE, false,
     [](const Call&) -> const char* { return "CaptureFrame: wglGetPbufferDCARB:"; }},
    {"wglReleasePbufferDCARB", 0, ERROR_INVALID_HANDLE, true, nullptr},
    {"wglDestroyPbufferARB", FALSE, ERROR_INVALID_HANDLE, true, nullptr},
    {"GetDeviceCaps", 0, ERROR_INVALID_HANDLE, false,
     [](const Call&) -> const char* { return "DrawFrameTo: the device context gives no resolution:"; }},
    {"LPtoDP", FALSE, ERROR_INVALID_HANDLE, false,
     [](const Call&) -> const char* { return "DrawFrameTo: the device context gives no resolution:"; }},
    {"GetObjectType", 0, ERROR_INVALID_HANDLE, false, nullptr},
    {"StretchDIBits", 0, ERROR_INVALID_HANDLE, false,
     [](const Call&) -> const char* { return "DrawFrameTo: StretchDIBits:"; }},
    {"wglGetExtensionsStringARB", 0, ERROR_PROC_NOT_FOUND, false,
     [](const Call&) -> const char* { return "wglCreateContextAttribsARB:"; }},
    // Its "failure" is a reset: the panel rebuilds its context.
    {"glGetGraphicsResetStatus", 0x8255, 0, false, nullptr},
    // The frame clock's: the sweep's panels follow no clock, so a panel reaches
    // none of them (the clock's own refusals are its test's).
    {"CreateWaitableTimerExW", 0, ERROR_NOT_ENOUGH_MEMORY, false, nullptr},
    {"SetWaitableTimer", FALSE, ERROR_INVALID_HANDLE, false, nullptr},
    {"CreateEventA", 0, ERROR_NOT_ENOUGH_MEMORY, false, nullptr},
    {"SetEvent", FALSE, ERROR_INVALID_HANDLE, false, nullptr},
    {"WaitForSingleObject", std::intptr_t(WAIT_FAILED), ERROR_INVALID_HANDLE, false, nullptr},
    {"WaitForMultipleObjects", std::intptr_t(WAIT_FAILED), ERROR_INVALID_HANDLE, false, nullptr},
    {"CreateThread", 0, ERROR_NOT_ENOUGH_MEMORY, false, nullptr},
    {"SetThreadPriority", FALSE, ERROR_ACCESS_DENIED, false, nullptr},
    {"PostMessageA", FALSE, ERROR_NOT_ENOUGH_QUOTA, false, nullptr},
    {"IsWindowVisible", FALSE, 0, false, nullptr},
    {"UpdateWindow", FALSE, ERROR_INVALID_WINDOW_HANDLE, false, nullptr},
    {"IsIconic", FALSE, 0, false, nullptr},
    {"EnumDisplaySettingsA", FALSE, 0, false, nullptr},
    {"GetWindowThreadProcessId", 0, ERROR_INVALID_WINDOW_HANDLE, false, nullptr},
};

// Operations that do not fail: they return nothing, only read state, or are
// the report's own means.
const char* const kNeverFail[] = {
    "DefWindowProcA", "GetLastError", "Free", "wglGetCurrentContext", "wglGetCurrentDC", "glDeleteLists",
    "glGetIntegerv", "glReadBuffer", "glPixelStorei", "glReadPixels", "glEnable", "SetLastError",
    "glGetFloatv", "glPixelTransferf", "GetCurrentThreadId",
    // GL calls that return nothing: a failure shows in the framebuffer status.
    "glViewport", "glGenFramebuffers", "glDeleteFramebuffers", "glBindFramebuffer", "glGenRenderbuffers",
    "glDeleteRenderbuffers", "glBindRenderbuffer", "glRenderbufferStorageMultisample",
    "glFramebufferRenderbuffer", "glBlitFramebuffer", "glDisable"};

bool Named(const char* name, int op) { return std::strcmp(name, kOpNames[op]) == 0; }

// Null for an operation without a row.
const FailureRule* RuleOf(int op) {
  for (const FailureRule& r : kRules)
    if (Named(r.op, op)) return &r;
  for (const FailureRule& r : kOffscreenRules)
    if (Named(r.op, op)) return &r;
  return nullptr;
}
bool CanFail(int op) {
  for (const char* name : kNeverFail)
    if (Named(name, op)) return false;
  return true;
}

// Every operation of the seam, one added later included, has a row: how it
// fails, or that it cannot.
bool EveryOperationHasARow() {
  bool all = true;
  for (int op = 0; op < OpCount; ++op) {
    if (!CanFail(op) || RuleOf(op)) continue;
    std::printf("sweep: %s has no row in the failure table (tests/sweep/Sweep.cpp): say how it fails, "
                "or list it among those that cannot\n", kOpNames[op]);
    all = false;
  }
  return all;
}

// ---- the failure layer over the whole table ----

platform::Ops below;  // what the layer calls through
int counts[OpCount];
struct Target {
  int op = -1, n = 0;
} target;
bool armed = false;
bool hit = false;
Call failed;
const char* expectedReport = nullptr;
std::vector<const char*> sites{"life"};
HandleLedger* ledger = nullptr;
const TOpenGLLumoPanel* creating = nullptr;  // the panel whose window is being made
int probesBefore = 0;                        // probe windows made before its creation

template <typename T>
std::uintptr_t Word(T v) {
  if constexpr (std::is_pointer_v<T>) return reinterpret_cast<std::uintptr_t>(v);
  else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) return static_cast<std::uintptr_t>(v);
  else return 0;
}
template <typename... T>
Call Pack(T... v) {
  Call c{};
  std::uintptr_t words[] = {Word(v)..., 0};
  for (std::size_t i = 0; i < sizeof...(T) && i < 4; ++i) c.arg[i] = words[i];
  return c;
}

template <typename Ret>
Ret FailValue(std::intptr_t v) {
  if constexpr (std::is_pointer_v<Ret>) return reinterpret_cast<Ret>(v);
  else return static_cast<Ret>(v);
}

template <typename Ret, typename Real>
Ret Intercept(int op, Call c, Real real) {
  if constexpr (!std::is_void_v<Ret>) {
    if (armed && CanFail(op)) {
      c.op = op;
      c.n = ++counts[op];
      c.site = sites.back();
      c.inProbe = ledger && !ledger->windows.live.empty();
      c.reused = creating && creating->MultiSample() && ledger && ledger->windows.obtained == probesBefore;
      if (op == target.op && c.n == target.n) {
        const FailureRule& rule = *RuleOf(op);
        hit = true;
        failed = c;
        expectedReport = rule.checked ? rule.checked(c) : nullptr;
        if (rule.releaseFirst) real();
        SetLastError(rule.error);
        return FailValue<Ret>(rule.value);
      }
    }
  }
  return real();
}

#define LUMO_SWEEP_WRAP(ret, name, params, args)                                 \
  ret Wrap_##name params {                                                       \
    return Intercept<ret>(Op_##name, Pack args, [&]() -> ret { return below.name args; }); \
  }
LUMO_PLATFORM_OPS(LUMO_SWEEP_WRAP)
#undef LUMO_SWEEP_WRAP

// The layer spans the whole table, above whatever it held.
void InstallFailureLayer() {
  below = platform::sys;
#define LUMO_SWEEP_SET(ret, name, params, args) platform::sys.name = &Wrap_##name;
  LUMO_PLATFORM_OPS(LUMO_SWEEP_SET)
#undef LUMO_SWEEP_SET
  ++platform::sysChanges;
}
void RemoveFailureLayer() {
  platform::sys = below;
  ++platform::sysChanges;
}

// ---- the panels and the form ----

struct SiteScope {
  explicit SiteScope(const char* s) { sites.push_back(s); }
  ~SiteScope() { sites.pop_back(); }
};

// Wine has no module that unloads and leaves its probe class behind: one of
// that name and instance value, with another window procedure, is there
// before the panel's first query.
class StaleProbeClass {
 public:
  void Leave(HWND Panel) {
    if (left_) return;
    left_ = true;
    WNDCLASSEXA c = {};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &DefWindowProcA;
    c.hInstance = reinterpret_cast<HINSTANCE>(Panel);
    c.lpszClassName = "MultiSampleOpenGLClass";
    if (RegisterClassExA(&c)) instance_ = c.hInstance;
  }
  ~StaleProbeClass() {
    if (instance_) UnregisterClassA("MultiSampleOpenGLClass", instance_);
  }

 private:
  bool left_ = false;
  HINSTANCE instance_ = nullptr;
};
StaleProbeClass* staleProbeClass = nullptr;

// A panel that tells the sweep what it is doing and what its paints saw.
class SweepPanel : public TOpenGLLumoPanel {
 public:
  explicit SweepPanel(TComponent* AOwner) : TOpenGLLumoPanel(AOwner) { panels.push_back(this); }
  ~SweepPanel() override { panels.erase(std::find(panels.begin(), panels.end(), this)); }
  using TOpenGLLumoPanel::FRC;

  void Dispatch(void* Message) override {
    switch (static_cast<TMessage*>(Message)->Msg) {
      case WM_CREATE: {
        SiteScope s("creation");
        if (MultiSample() && staleProbeClass) staleProbeClass->Leave(Handle());
        creating = this;
        probesBefore = ledger ? ledger->windows.obtained : 0;
        TOpenGLLumoPanel::Dispatch(Message);
        creating = nullptr;
        return;
      }
      case WM_DESTROY: { SiteScope s("teardown"); return TOpenGLLumoPanel::Dispatch(Message); }
      case WM_QUERYNEWPALETTE:
      case WM_PALETTECHANGED: { SiteScope s("palette"); return TOpenGLLumoPanel::Dispatch(Message); }
    }
    TOpenGLLumoPanel::Dispatch(Message);
  }
  void Paint() override {
    SiteScope s("paint");
    TOpenGLLumoPanel::Paint();
  }

  void Draw(TObject*) {
    paintContext = wglGetCurrentContext();
    glClearColor(GetRValue(colour) / 255.0f, GetGValue(colour) / 255.0f, GetBValue(colour) / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadBuffer(GL_BACK);
    unsigned char rgba[4] = {};
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    pixel = RGB(rgba[0], rgba[1], rgba[2]);
  }
  void Report(TObject*) { reports.push_back(LastError()); }
  void DpiChanged(TObject*, int, int NewDpi) { dpi = NewDpi; }
  void Debug(TObject*, GLenum, GLenum, GLuint, GLenum, const AnsiString&) {}

  COLORREF colour = 0, pixel = 0;
  HGLRC paintContext = nullptr;
  int dpi = 0;
  std::vector<AnsiString> reports;
};

bool PanelContext(std::uintptr_t rc) {
  for (const TOpenGLLumoPanel* p : panels)
    if (reinterpret_cast<std::uintptr_t>(static_cast<const SweepPanel*>(p)->FRC) == rc) return true;
  return false;
}

SweepPanel* palettePanel = nullptr;

// A third panel: an sRGB-capable multisampled format from the format request,
// both fonts, a handler for DPI changes.
void AddFormatPanel(SweepPanel* c) {
  c->SetBounds(0, 50, 40, 40);
  TOpenGLFormatRequest request;
  request.SRGB = true;
  c->SetFormatRequest(request);
  c->SetMultiSample(true);
  c->SetFont3D_Enabled(true);
  c->SetFont2D_Enabled(true);
  c->SetOnDpiChanged(Bind<&SweepPanel::DpiChanged>(c));
}

// Its window moves to a monitor of 144 DPI and back.
void ChangeDpi(SweepPanel* c) {
  SiteScope s("dpi");
  for (int dpi : {144, 96}) {
    SendMessageA(c->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0);
    PaintNow(c);
  }
}

// Wine has no format that needs a palette: the second panel's real format is
// described as 8-bit colour index, 3-3-2.
int DescribeWithPalette(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* d) {
  int result = platform::real.DescribePixelFormat(dc, format, size, d);
  if (result && palettePanel && palettePanel->HandleAllocated() && WindowFromDC(dc) == palettePanel->Handle()) {
    d->dwFlags |= PFD_NEED_PALETTE;
    d->cColorBits = 8, d->cRedBits = 3, d->cRedShift = 0, d->cGreenBits = 3, d->cGreenShift = 3;
    d->cBlueBits = 2, d->cBlueShift = 6;
  }
  return result;
}


// ---- a fourth panel: its context kept across windows, robust ----

// It keeps its context when its window is made again and asks for a robust
// one (offered through the seam: this driver has none), so that a life
// reaches the kept format, the release on a window made for the moment when
// the form goes first, and the reset status after each paint.
SweepPanel* NewKeptRobustPanel(TForm* form) {
  auto* d = new SweepPanel(form);
  d->SetName("Kept");
  d->SetBounds(48, 50, 40, 40);
  d->colour = RGB(255, 0, 255);
  d->SetKeepContext(true);
  TOpenGLContextRequest request;
  request.Robust = true;
  d->SetContextRequest(request);
  d->SetFont2D_Enabled(true);
  d->SetOnPaint(Bind<&SweepPanel::Draw>(d));
  d->SetOnError(Bind<&SweepPanel::Report>(d));
  d->SetParent(form);
  return d;
}

void LiveKeptRobust(SweepPanel* d) {
  PaintNow(d);
  d->RecreateWnd();
  d->HandleNeeded();
  PumpMessages();
  PaintNow(d);
}

// Wine's true-colour display remaps no entry; a palette display remaps some
// when the panel realizes its palette after another window's changed.
UINT RealizeOnAPaletteDisplay(HDC dc) {
  UINT remapped = platform::real.RealizePalette(dc);
  return remapped == 0 && std::strcmp(sites.back(), "palette") == 0 ? 8 : remapped;
}

// What one life showed.
struct Outcome {
  std::vector<std::string> problems;
  bool leaked = false;
  int probes = 0;  // multisample probe windows made
};

std::string Text(const AnsiString& s) { return std::string(s.c_str()); }

// Each panel with a context draws its own colour in its own context.
void CheckDrawing(const std::vector<SweepPanel*>& panels, Outcome& out) {
  for (SweepPanel* p : panels) {
    if (!p->FRC) continue;
    p->paintContext = nullptr;
    p->pixel = 0;
    PaintNow(p);
    if (p->paintContext != p->FRC)
      out.problems.push_back(Text(p->Name()) + (p->paintContext ? " painted in another context" : " did not paint") +
                             ", last error: " + Text(p->LastError()));
    else if (p->pixel != p->colour)
      out.problems.push_back(Text(p->Name()) + " read back another colour");
  }
}

void CheckReport(const std::vector<SweepPanel*>& panels, Outcome& out) {
  if (!hit || !expectedReport) return;
  for (SweepPanel* p : panels) {
    if (Text(p->LastError()).rfind(expectedReport, 0) == 0) return;
    for (const AnsiString& r : p->reports)
      if (Text(r).rfind(expectedReport, 0) == 0) return;
  }
  out.problems.push_back(std::string("no report \"") + expectedReport + "\"");
}

// The second panel's driver is shown as one without framebuffer objects,
// so that its frames take the pbuffer path.
SweepPanel* pbufferPanel = nullptr;
const GLubyte* VersionWithoutFramebuffers(GLenum name) {
  const HWND window = WindowFromDC(platform::real.wglGetCurrentDC());
  if (name == GL_VERSION && pbufferPanel && window == pbufferPanel->Handle())
    return reinterpret_cast<const GLubyte*>("2.1");
  return platform::real.glGetString(name);
}

// Frames off screen for both panels (multisampled framebuffer objects, a
// pbuffer), and the first panel printed into a bitmap.
void OffscreenLife(SweepPanel* a, SweepPanel* b) {
  pbufferPanel = b;
  below.glGetString = &VersionWithoutFramebuffers;
  OpenGLLumoFrame frame;
  {
    SiteScope s("capture");
    a->CaptureFrame(frame, 96, 64);
    b->CaptureFrame(frame, 80, 40);
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 64;
  info.bmiHeader.biHeight = 64;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP page = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, page);
  {
    SiteScope s("print");
    a->DrawFrameTo(dc, {4, 4, 60, 60});
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(page);
  pbufferPanel = nullptr;
}

// Wine's disk never fills: writes to a file of this name fail as a full disk does.
const char kFullDiskName[] = "sweep-full-disk.png";
HANDLE fullDiskFile = INVALID_HANDLE_VALUE;
HANDLE CreateFileNotingTheFullDisk(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                   DWORD disposition, DWORD attributes, HANDLE source) {
  HANDLE f = platform::real.CreateFileA(name, access, share, sa, disposition, attributes, source);
  if (std::strstr(name, kFullDiskName)) fullDiskFile = f;
  return f;
}
BOOL WriteFileToTheFullDisk(HANDLE f, LPCVOID data, DWORD n, LPDWORD written, LPOVERLAPPED o) {
  if (f != fullDiskFile || f == INVALID_HANDLE_VALUE)
    return platform::real.WriteFile(f, data, n, written, o);
  *written = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

// Two panels on a frame clock for a few ticks, then its rate read again
// from the display and a few more.
void ClockLife(SweepPanel* a, SweepPanel* b) {
  SiteScope s("clock");
  TOpenGLLumoFrameClock clock(nullptr);
  clock.SetRate(250);
  clock.Add(a);
  clock.Add(b);
  clock.Start();
  RunFor(30);
  clock.SetRate(0);
  clock.Start();
  RunFor(40);
  clock.Stop();
}

// A file of the temporary folder, gone again after the life.
struct TemporaryFile {
  explicit TemporaryFile(const char* name) {
    char folder[MAX_PATH] = "";
    GetTempPathA(sizeof folder, folder);
    path = std::string(folder) + name;
  }
  ~TemporaryFile() { DeleteFileA(path.c_str()); }
  std::string path;
};

SweepPanel* NewPanel(TWinControl* form, const char* name, int left, COLORREF colour) {
  auto* p = new SweepPanel(form);
  p->SetName(name);
  p->SetBounds(left, 0, 40, 40);
  p->colour = colour;
  p->SetOnPaint(Bind<&SweepPanel::Draw>(p));
  p->SetOnError(Bind<&SweepPanel::Report>(p));
  return p;
}

// Every run-time member on live panels; the refused interval reaches the
// system's error texts, the full disk a save's clean-up. The reports land on
// panels whose earlier reports the sweep does not look for.
void UseRunTimeMembers(SweepPanel* a, SweepPanel* b, SweepPanel* core, SweepPanel* sharer) {
  SiteScope s("members");
  a->SetSwapInterval(1);
  a->SwapInterval();
  sharer->SetSwapInterval(-1);
  a->Obtained();
  core->Obtained();
  {
    SiteScope loader("loader");
    core->GetProcAddress("glClear");  // opengl32's own export, found past wglGetProcAddress
  }
  OpenGLLumoFrame frame;
  a->CaptureFrame(frame);
  TemporaryFile saved("sweep-frame.png"), full(kFullDiskName);
  b->SaveFrameToPng(saved.path.c_str());
  b->SaveFrameToPng(full.path.c_str());
  SendMessageA(a->Handle(), WM_MOVING, 0, 0);
}

// The scripted life. Failure points are counted while armed: everything but
// the drawing check.
//   PanelA  multisampled, both fonts, swap interval asked before creation,
//           a stale probe class met by its query; a style change
//   PanelB  a palette (3-3-2) on a palette display, its window made again,
//           saving frames (one to a full disk)
//   Core    OpenGL 3.3 core with debug output
//   Sharer  shares with Late, which is made after it
//   Late    multisampled (the query's answer reused), re-parented to a second form
//   Formats an sRGB-capable multisampled format request, both fonts, a DPI change
//   Kept    keeps its context across its windows, robust (through the seam)
// and frames off screen and printed for the first two.
void Script(Outcome& out) {
  armed = true;
  auto* form = new TForm(nullptr);
  auto* second = new TForm(nullptr);
  form->SetClientSize(240, 100);
  second->SetClientSize(100, 60);
  auto* a = NewPanel(form, "PanelA", 0, RGB(255, 0, 0));
  auto* b = NewPanel(form, "PanelB", 48, RGB(0, 0, 255));
  auto* core = NewPanel(form, "Core", 96, RGB(0, 255, 0));
  auto* sharer = NewPanel(form, "Sharer", 144, RGB(255, 255, 0));
  auto* late = NewPanel(form, "Late", 192, RGB(0, 255, 255));
  auto* formats = NewPanel(form, "Formats", 0, RGB(128, 128, 255));
  AddFormatPanel(formats);
  a->SetMultiSample(true);
  a->SetFont3D_Enabled(true);
  a->SetSwapInterval(0);
  late->SetMultiSample(true);
  for (SweepPanel* p : {a, b}) {
    p->SetFont2D_Enabled(true);
    p->SetFps_Enabled(true);
  }
  TOpenGLContextRequest request;
  request.MajorVersion = 3;
  request.MinorVersion = 3;
  request.Profile = glpCore;
  request.Debug = true;
  core->SetContextRequest(request);
  core->SetOnDebugMessage(Bind<&SweepPanel::Debug>(core));
  sharer->SetShareWith(late);
  for (SweepPanel* p : {a, b, core, sharer, formats}) p->SetParent(form);
  SweepPanel* kept = NewKeptRobustPanel(form);
  palettePanel = b;
  form->Show();
  PumpMessages();
  for (int i = 0; i < 2; ++i)
    for (SweepPanel* p : {a, b, core, sharer}) PaintNow(p);
  late->SetParent(form);
  PumpMessages();
  PaintNow(late);
  UseRunTimeMembers(a, b, core, sharer);
  SendMessageA(form->Handle(), WM_QUERYNEWPALETTE, 0, 0);
  SendMessageA(b->Handle(), WM_PALETTECHANGED, reinterpret_cast<WPARAM>(form->Handle()), 0);
  a->SetBorder(true);
  a->SetToolWindow(true);
  b->RecreateWnd();
  b->HandleNeeded();
  second->Show();
  late->SetParent(second);
  late->SetBounds(0, 0, 40, 40);
  PumpMessages();
  LiveKeptRobust(kept);
  ChangeDpi(formats);
  OffscreenLife(a, b);
  ClockLife(b, core);
  for (SweepPanel* p : {a, b, core, sharer, late}) PaintNow(p);

  armed = false;
  CheckDrawing({a, b, core, sharer, late, formats, kept}, out);
  armed = true;
  CheckReport({a, b, core, sharer, late, formats, kept}, out);
  {
    SiteScope s("destruction");
    delete form;
    delete second;
  }
}

// One life: the script on the real platform beneath the failure layer and
// the ledger, then what it left.
Outcome Life() {
  Outcome out;
  std::memset(counts, 0, sizeof counts);
  hit = false;
  expectedReport = nullptr;
  Application->ClearLastException();
  TOpenGLLumoPanel::ForgetMultiSampleFormats();
  // What Wine cannot show, beneath the failure layer.
  using platform::Replace;
  Replace describing(platform::sys.DescribePixelFormat, &DescribeWithPalette);
  Replace realizing(platform::sys.RealizePalette, &RealizeOnAPaletteDisplay);
  Replace creatingFiles(platform::sys.CreateFileA, &CreateFileNotingTheFullDisk);
  Replace writing(platform::sys.WriteFile, &WriteFileToTheFullDisk);
  RobustDriver robust;
  InstallFailureLayer();
  {
    HandleLedger handles;
    ledger = &handles;
    StaleProbeClass stale;
    staleProbeClass = &stale;
    try {
      Script(out);
      armed = false;
    } catch (const std::exception& e) {
      armed = false;
      out.problems.push_back(std::string("exception escaped: ") + e.what());
    } catch (...) {
      armed = false;
      out.problems.push_back("exception escaped");
    }
    palettePanel = nullptr;
    staleProbeClass = nullptr;
    fullDiskFile = INVALID_HANDLE_VALUE;
    out.probes = handles.windows.obtained;
    std::string unbalanced = handles.Unbalanced();
    if (!unbalanced.empty()) {
      out.leaked = true;
      out.problems.push_back(unbalanced);
    }
    ledger = nullptr;
  }
  RemoveFailureLayer();
  if (!Application->LastException().empty())
    out.problems.push_back("exception in a message: " + Text(Application->LastException()));
  if (wglGetCurrentContext()) wglMakeCurrent(nullptr, nullptr);
  return out;
}

int FailingOperations() {
  int n = 0;
  for (int op = 0; op < OpCount; ++op) n += CanFail(op);
  return n;
}

// Says how many of the operations that can fail the life calls, naming the
// others; gives that number.
int ReportReach(const int* calls) {
  int reached = 0;
  std::string missed;
  for (int op = 0; op < OpCount; ++op) {
    if (!CanFail(op)) continue;
    if (calls[op]) ++reached;
    else missed += std::string(missed.empty() ? "" : ", ") + kOpNames[op];
  }
  std::printf("operations reached: %d of %d\n", reached, FailingOperations());
  if (!missed.empty()) std::printf("not reached by the life: %s\n", missed.c_str());
  return reached;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  TApplication application(nullptr);
  bool quick = false, verbose = false;
  std::string only;
  int shard = 1, shards = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--quick") quick = true;
    else if (a == "--verbose") verbose = true;
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--shard") {
      const char* v = i + 1 < argc ? argv[++i] : "";
      if (std::sscanf(v, "%d/%d", &shard, &shards) != 2 || shard < 1 || shard > shards)
        return std::fprintf(stderr, "sweep: --shard '%s' is not K/N with 1 <= K <= N\n", v), 2;
    }
    else return std::fprintf(stderr, "usage: sweep [--quick] [--only NAME] [--shard K/N] [--verbose]\n"), 2;
  }

  if (!EveryOperationHasARow()) return 1;

  // The life without failures: it must pass, and it says how often each
  // operation is called.
  target = Target{};
  if (verbose) std::printf("life without failures\n");
  Outcome clean = Life();
  // One multisample query serves PanelA and Late; the format request asks
  // on a probe of its own; the kept context is released on a window made for
  // it when its panel goes after its window; the frame clock has a window of
  // its own.
  const int expectedWindows = 4;
  if (clean.probes != expectedWindows)
    clean.problems.push_back("the reused multisample answer was not reached: " +
                             std::to_string(clean.probes) + " helper windows, " +
                             std::to_string(expectedWindows) + " expected");
  for (const std::string& p : clean.problems) std::printf("life without failures: %s\n", p.c_str());
  if (!clean.problems.empty()) return 1;
  int calls[OpCount];
  std::memcpy(calls, counts, sizeof calls);
  const int reached = ReportReach(calls);

  int points = 0, survived = 0, leaked = 0, unchecked = 0, index = 0;
  for (int op = 0; op < OpCount; ++op) {
    if (!CanFail(op) || calls[op] == 0 || (!only.empty() && only != kOpNames[op])) continue;
    for (int n = 1; n <= calls[op]; ++n) {
      if (quick && n > 2 && n != calls[op]) continue;
      if (index++ % shards != shard - 1) continue;
      target = Target{op, n};
      std::fflush(stdout);
      Outcome o = Life();
      ++points;
      if (!hit) ++unchecked;  // the life took another path before this call
      if (o.leaked) ++leaked;
      if (o.problems.empty()) ++survived;
      if (verbose || !o.problems.empty()) {
        std::printf("%s #%d (%s%s)%s\n", kOpNames[op], n, hit ? failed.site : "not reached",
                    hit && failed.inProbe ? ", probe" : "", o.problems.empty() ? ": survived" : ":");
        for (const std::string& p : o.problems) std::printf("    %s\n", p.c_str());
      }
    }
  }
  std::printf("failure points: %d, survived: %d, leaked: %d\n", points, survived, leaked);
  if (unchecked) std::printf("(%d of them were not reached: the failure took the life another way first)\n", unchecked);
  return reached == FailingOperations() && points > 0 && survived == points && leaked == 0 ? 0 : 1;
}
