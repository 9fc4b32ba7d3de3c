// glinfo: what this machine's OpenGL offers and what a panel gets from it,
// for when a panel does not look as expected; last, which formats beyond the
// descriptor (sRGB-capable, deep and floating-point colour) a panel can have.
//
//   glinfo.exe [--multisample]
#include <windows.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "opengllumo/Topengllumopanel.h"
#include "vcl/Forms.h"

namespace {

// The signature of wglGetExtensionsStringARB, an extension entry point fetched through
// wglGetProcAddress, which needs a current context; main makes the panel's context current before
// PrintDriver runs.
typedef const char*(WINAPI* GetExtensionsStringARB)(HDC);

// A whole-word search of a space-separated list: a hit counts only with the list's start or a
// space before it and a space or the end after it, so a name that is a prefix of a longer one is
// not found; the search resumes past a rejected hit. A null list answers no.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  size_t n = std::strlen(name);
  for (const char* p = std::strstr(list, name); p; p = std::strstr(p + n, name))
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// What the driver offers, seen from inside the panel's context.
void PrintDriver(HDC dc) {
  std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  std::printf("version: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  // With no descriptor to fill, DescribePixelFormat returns the highest format index, which is the
  // number of formats the device context offers.
  std::printf("pixel formats: %d\n", DescribePixelFormat(dc, 1, 0, nullptr));
  auto extensions = reinterpret_cast<GetExtensionsStringARB>(
      reinterpret_cast<void*>(wglGetProcAddress("wglGetExtensionsStringARB")));
  // Without the entry point every extension below prints no, because HasExtension treats a null
  // list as empty.
  const char* wgl = extensions ? extensions(dc) : nullptr;
  for (const char* name : {"WGL_ARB_pixel_format", "WGL_ARB_multisample", "WGL_EXT_swap_control",
                           "WGL_ARB_framebuffer_sRGB", "WGL_EXT_framebuffer_sRGB"})
    std::printf("%s: %s\n", name, HasExtension(wgl, name) ? "yes" : "no");
}

// The core bit is tested first, so a mask with both bits reads as core; a mask of 0 prints as "no
// profile".
const char* ProfileName(int mask) {
  if (mask & 0x1) return "core";           // GL_CONTEXT_CORE_PROFILE_BIT
  if (mask & 0x2) return "compatibility";  // GL_CONTEXT_COMPATIBILITY_PROFILE_BIT
  return "no";                             // before 3.2
}

// The known bits' names, comma-joined in table order; other bits are ignored. Flags 0x5 give
// "forward-compatible, robust", and flags with no known bit give "none".
std::string FlagNames(int flags) {
  std::string names;
  const struct {
    int bit;
    const char* name;
  } known[] = {{0x1, "forward-compatible"}, {0x2, "debug"}, {0x4, "robust"}, {0x8, "no-error"}};
  for (const auto& k : known)
    if (flags & k.bit) names += (names.empty() ? "" : ", ") + std::string(k.name);
  return names.empty() ? "none" : names;
}

// What the panel got: its record of the format and context, and its last report.
void PrintPanel(TOpenGLLumoPanel& panel) {
  const OpenGLLumoObtained& got = panel.Obtained();
  std::printf("panel: format %d, %d colour bits, %d depth bits, %d samples, %s, multisample %s\n",
              got.PixelFormat, got.ColorBits, got.DepthBits, got.Samples,
              got.DoubleBuffer ? "double-buffered" : "single-buffered",
              panel.MultiSample() ? "on" : "off");
  std::printf("panel: %d alpha bits, %d stencil bits, %d accumulation bits, sRGB-capable %s\n",
              got.AlphaBits, got.StencilBits, got.AccumBits, got.SRGBCapable ? "yes" : "no");
  std::printf("context: %d.%d %s profile, flags: %s\n", got.MajorVersion, got.MinorVersion,
              ProfileName(got.ProfileMask), FlagNames(got.ContextFlags).c_str());
  std::printf("context: %s; %s; %s\n", got.Version.c_str(), got.Renderer.c_str(),
              got.Vendor.c_str());
  std::printf("swap interval: %d\n", panel.SwapInterval());
  std::printf("last error: %s\n", panel.LastError().empty() ? "none" : panel.LastError().c_str());
}

// Keeps a panel's first report: the reason, before the creation's own line.
struct FirstReport {
  AnsiString text;
  void OnError(TObject* Sender) {
    if (text.empty()) text = static_cast<TOpenGLLumoPanel*>(Sender)->LastError();
  }
};

// Which formats beyond the descriptor the driver offers: each asked of a
// panel of its own, as a program would ask.
void PrintFormatOffers(TForm* form) {
  const struct {
    const char* name;
    TOpenGLFormatRequest request;
    bool multiSample;
  } offers[] = {
      {"sRGB-capable", TOpenGLFormatRequest{true, false, 0, 0}, false},
      {"sRGB-capable, 4 samples", TOpenGLFormatRequest{true, false, 0, 0}, true},
      {"8 bits per channel, 8 stencil bits", TOpenGLFormatRequest{false, false, 8, 8}, false},
      {"10 bits per channel", TOpenGLFormatRequest{false, false, 10, 0}, false},
      {"16 bits per channel", TOpenGLFormatRequest{false, false, 16, 0}, false},
      {"floating-point, 16 bits per channel", TOpenGLFormatRequest{false, true, 16, 0}, false},
      {"floating-point, 32 bits per channel", TOpenGLFormatRequest{false, true, 32, 0}, false},
  };
  for (const auto& offer : offers) {
    auto* panel = new TOpenGLLumoPanel(form);
    FirstReport report;
    // report lives for this iteration only; the panel is deleted at the end of the same iteration,
    // so its handler never reaches a report that has gone.
    panel->SetOnError(Bind<&FirstReport::OnError>(&report));
    panel->SetBounds(0, 0, 16, 16);
    // Every setting is made before SetParent, because the window and context are made when the
    // panel is parented.
    panel->SetcDepthBits(24);  // stencil comes beside 24 depth bits
    panel->SetFormatRequest(offer.request);
    panel->SetMultiSample(offer.multiSample);
    // main has already shown the form, so it has its window and inserting the panel creates the
    // panel's window at once with the request above; a window's pixel format can be set only once,
    // which is why each offer gets a fresh panel.
    panel->SetParent(form);
    // A PixelFormat of 0 means no format was obtained; the first error report then gives the
    // reason printed.
    const OpenGLLumoObtained& got = panel->Obtained();
    if (got.PixelFormat)
      std::printf("format %s: offered, format %d: %d-%d-%d %s colour, %d depth, %d stencil, %d samples%s\n",
                  offer.name, got.PixelFormat, got.RedBits, got.GreenBits, got.BlueBits,
                  got.FloatColor ? "floating-point" : "fixed-point", got.DepthBits, got.StencilBits,
                  got.Samples, got.SRGBCapable ? ", sRGB-capable" : "");
    else
      std::printf("format %s: not offered (%s)\n", offer.name, report.text.c_str());
    delete panel;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is looked at; any other value leaves multisampling off.
  bool multisample = argc > 1 && std::strcmp(argv[1], "--multisample") == 0;
  TApplication app(nullptr);
  // The application owns the form and the form owns the panel, so the panels go with their owners.
  TForm* form = new TForm(&app);
  auto* panel = new TOpenGLLumoPanel(form);
  panel->SetBounds(0, 0, 64, 64);
  panel->SetMultiSample(multisample);
  panel->SetParent(form);
  // Showing the form and pumping its messages makes the windows, so the panel's context exists
  // before MakeCurrent is tried.
  form->Show();
  app.ProcessMessages();
  // Both MakeCurrent's own answer and the thread's current context are checked, since glGetString
  // and wglGetProcAddress in PrintDriver need a context current on this thread.
  if (!panel->MakeCurrent() || !wglGetCurrentContext()) {
    std::printf("the panel has no context: %s\n", panel->LastError().c_str());
    return 1;
  }
  // The device context the current context draws to, used for the count of pixel formats and the
  // extension list.
  HDC dc = wglGetCurrentDC();
  PrintDriver(dc);
  PrintPanel(*panel);
  PrintFormatOffers(form);
  return 0;
}
