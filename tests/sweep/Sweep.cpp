// The failure sweep: a scripted life of a form with two panels on the real
// platform, then the same life once for every call of every seam operation
// that can fail, with that one call failing as the system fails. Each life
// must end without a crash or an escaping exception, with every handle given
// back once, each panel that has a context drawing its own pixels in its own
// context, and a report wherever the panel checks the failed call.
//   sweep [--quick] [--only NAME] [--verbose]
// --quick fails the first, second and last call of each operation.
#include <windows.h>
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include "opengllumo/Topengllumopanel.h"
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
bool Site(const Call& c, const char* s) { return std::strcmp(c.site, s) == 0; }

const FailureRule kRules[] = {
    {"GetDC", 0, ERROR_INVALID_WINDOW_HANDLE, false, nullptr},
    {"ReleaseDC", 0, ERROR_INVALID_WINDOW_HANDLE, true,
     [](const Call& c) { return Outside(c) && Site(c, "teardown") ? "ReleaseDC Failed:" : nullptr; }},
    {"ChoosePixelFormat", 0, ERROR_INVALID_PIXEL_FORMAT, false,
     [](const Call& c) { return Outside(c) ? "ChoosePixelFormat:" : nullptr; }},
    {"SetPixelFormat", FALSE, ERROR_INVALID_PIXEL_FORMAT, false,
     [](const Call& c) { return Outside(c) ? "SetPixelFormat:" : nullptr; }},
    {"DescribePixelFormat", 0, ERROR_INVALID_PARAMETER, false, nullptr},
    {"RegisterClassExA", 0, ERROR_NOT_ENOUGH_MEMORY, false,
     [](const Call&) -> const char* { return "RegisterClass:"; }},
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
     [](const Call& c) { return Outside(c) && c.arg[1] ? "wglMakeCurrent:" : nullptr; }},
    {"wglGetCurrentContext", 0, 0, false, nullptr},
    {"wglGetCurrentDC", 0, 0, false, nullptr},
    {"wglDeleteContext", FALSE, ERROR_INVALID_HANDLE, true,
     [](const Call& c) { return Outside(c) ? "wglDeleteContext:" : nullptr; }},
    {"wglGetProcAddress", 0, ERROR_PROC_NOT_FOUND, false, nullptr},
    {"glGenLists", 0, 0, false, nullptr},
    {"glDeleteLists", 0, 0, false, nullptr},
    {"wglUseFontOutlinesA", FALSE, ERROR_INVALID_HANDLE, false, nullptr},
    {"wglUseFontBitmapsA", FALSE, ERROR_INVALID_HANDLE, false, nullptr},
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
    {"GetPixelFormat", 0, ERROR_INVALID_PIXEL_FORMAT, false, nullptr},
    {"wglGetExtensionsStringARB", 0, ERROR_PROC_NOT_FOUND, false,
     [](const Call&) -> const char* { return "wglCreateContextAttribsARB:"; }},
    // Its "failure" is a reset: the panel rebuilds its context.
    {"glGetGraphicsResetStatus", 0x8255, 0, false, nullptr},
};

// Operations that do not fail: they return nothing, only read state, or are
// the report's own means.
const char* const kNeverFail[] = {"DefWindowProcA", "GetLastError", "Free", "wglGetCurrentContext",
                                  "wglGetCurrentDC", "glDeleteLists"};

// An operation added to the seam later is swept with the default rule
// (zero, ERROR_GEN_FAILURE) until it gets a row.
const FailureRule kDefaultRule = {"", 0, ERROR_GEN_FAILURE, false, nullptr};

const FailureRule& RuleOf(int op) {
  for (const FailureRule& r : kRules)
    if (std::strcmp(r.op, kOpNames[op]) == 0) return r;
  for (const FailureRule& r : kOffscreenRules)
    if (std::strcmp(r.op, kOpNames[op]) == 0) return r;
  return kDefaultRule;
}
bool CanFail(int op) {
  for (const char* name : kNeverFail)
    if (std::strcmp(name, kOpNames[op]) == 0) return false;
  return true;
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
      if (op == target.op && c.n == target.n) {
        const FailureRule& rule = RuleOf(op);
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

void InstallFailureLayer() {
  below = platform::sys;
#define LUMO_SWEEP_SET(ret, name, params, args) platform::sys.name = &Wrap_##name;
  LUMO_PLATFORM_OPS(LUMO_SWEEP_SET)
#undef LUMO_SWEEP_SET
}

// ---- the panels and the form ----

struct SiteScope {
  explicit SiteScope(const char* s) { sites.push_back(s); }
  ~SiteScope() { sites.pop_back(); }
};

// A panel that tells the sweep what it is doing and what its paints saw.
class SweepPanel : public TOpenGLLumoPanel {
 public:
  using TOpenGLLumoPanel::TOpenGLLumoPanel;
  using TOpenGLLumoPanel::FRC;

  void Dispatch(void* Message) override {
    switch (static_cast<TMessage*>(Message)->Msg) {
      case WM_CREATE: { SiteScope s("creation"); return TOpenGLLumoPanel::Dispatch(Message); }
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

  COLORREF colour = 0, pixel = 0;
  HGLRC paintContext = nullptr;
  int dpi = 0;
  std::vector<AnsiString> reports;
};

SweepPanel* palettePanel = nullptr;

// A third panel: an sRGB-capable multisampled format from the format request,
// both fonts, a handler for DPI changes.
void AddFormatPanel(SweepPanel* c) {
  c->SetName("PanelC");
  c->SetBounds(150, 0, 48, 48);
  c->colour = RGB(0, 255, 0);
  TOpenGLFormatRequest request;
  request.SRGB = true;
  c->SetFormatRequest(request);
  c->SetMultiSample(true);
  c->SetFont3D_Enabled(true);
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
  d->SetName("PanelD");
  d->SetBounds(0, 50, 48, 48);
  d->colour = RGB(255, 255, 0);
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

// What one life showed.
struct Outcome {
  std::vector<std::string> problems;
  bool leaked = false;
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
      out.problems.push_back(Text(p->Name()) + " painted in another context");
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

// The scripted life. Failure points are counted while armed: everything but
// the drawing check.
Outcome Life() {
  Outcome out;
  std::memset(counts, 0, sizeof counts);
  hit = false;
  expectedReport = nullptr;
  Application->ClearLastException();
  const platform::Ops saved = platform::sys;
  platform::sys.DescribePixelFormat = &DescribeWithPalette;
  RobustDriver robust;
  InstallFailureLayer();
  {
    HandleLedger handles;
    ledger = &handles;
    try {
      armed = true;
      auto* form = new TForm(nullptr);
      form->SetClientSize(200, 100);
      auto* a = new SweepPanel(form);
      auto* b = new SweepPanel(form);
      auto* c = new SweepPanel(form);
      AddFormatPanel(c);
      a->SetName("PanelA");
      b->SetName("PanelB");
      a->SetBounds(0, 0, 64, 48);
      b->SetBounds(80, 0, 64, 48);
      a->colour = RGB(255, 0, 0);
      b->colour = RGB(0, 0, 255);
      a->SetMultiSample(true);
      a->SetFont3D_Enabled(true);
      for (SweepPanel* p : {a, b, c}) {
        p->SetFont2D_Enabled(true);
        p->SetFps_Enabled(true);
        p->SetOnPaint(Bind<&SweepPanel::Draw>(p));
        p->SetOnError(Bind<&SweepPanel::Report>(p));
        p->SetParent(form);
      }
      SweepPanel* d = NewKeptRobustPanel(form);
      palettePanel = b;
      form->Show();
      PumpMessages();
      for (int i = 0; i < 2; ++i)
        for (SweepPanel* p : {a, b}) PaintNow(p);
      SendMessageA(form->Handle(), WM_QUERYNEWPALETTE, 0, 0);
      SendMessageA(b->Handle(), WM_PALETTECHANGED, reinterpret_cast<WPARAM>(form->Handle()), 0);
      a->SetBorder(true);
      a->SetToolWindow(true);
      b->RecreateWnd();
      b->HandleNeeded();
      PumpMessages();
      LiveKeptRobust(d);
      for (SweepPanel* p : {a, b}) PaintNow(p);
      ChangeDpi(c);
      OffscreenLife(a, b);

      armed = false;
      CheckDrawing({a, b, c, d}, out);
      armed = true;
      CheckReport({a, b, c, d}, out);
      {
        SiteScope s("destruction");
        delete form;
      }
      armed = false;
    } catch (const std::exception& e) {
      armed = false;
      out.problems.push_back(std::string("exception escaped: ") + e.what());
    } catch (...) {
      armed = false;
      out.problems.push_back("exception escaped");
    }
    palettePanel = nullptr;
    std::string unbalanced = handles.Unbalanced();
    if (!unbalanced.empty()) {
      out.leaked = true;
      out.problems.push_back(unbalanced);
    }
    ledger = nullptr;
  }
  platform::sys = saved;
  if (!Application->LastException().empty())
    out.problems.push_back("exception in a message: " + Text(Application->LastException()));
  if (wglGetCurrentContext()) wglMakeCurrent(nullptr, nullptr);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  TApplication application(nullptr);
  bool quick = false, verbose = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--quick") quick = true;
    else if (a == "--verbose") verbose = true;
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else return std::fprintf(stderr, "usage: sweep [--quick] [--only NAME] [--verbose]\n"), 2;
  }

  // The life without failures: it must pass, and it says how often each
  // operation is called.
  target = Target{};
  if (verbose) std::printf("life without failures\n");
  Outcome clean = Life();
  for (const std::string& p : clean.problems) std::printf("life without failures: %s\n", p.c_str());
  if (!clean.problems.empty()) return 1;
  int calls[OpCount];
  std::memcpy(calls, counts, sizeof calls);

  int points = 0, survived = 0, leaked = 0, unchecked = 0;
  for (int op = 0; op < OpCount; ++op) {
    if (!CanFail(op) || calls[op] == 0 || (!only.empty() && only != kOpNames[op])) continue;
    if (!RuleOf(op).op[0]) std::printf("%s: no failure rule of its own; zero and ERROR_GEN_FAILURE\n", kOpNames[op]);
    for (int n = 1; n <= calls[op]; ++n) {
      if (quick && n > 2 && n != calls[op]) continue;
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
  return points > 0 && survived == points && leaked == 0 ? 0 : 1;
}
