// A handle ledger kept through the platform seam: what the panel obtains and
// gives back (device contexts, rendering contexts, palettes, font copies,
// display-list ranges, probe windows). Wine's GetGuiResources is a stub, so
// this is the leak check. Replacements made before the ledger are seen by
// it; one made later for an entry it watches goes in with Beneath, and one
// assigned over the ledger shows in Unbalanced, never passes unseen.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/PlatformOps.h"

// The entries the ledger watches.
#define LUMO_LEDGER_ENTRIES(X) \
  X(GetDC) X(ReleaseDC) X(wglCreateContext) X(wglDeleteContext) X(CreatePalette) \
  X(CreateFontIndirectA) X(DeleteObject) X(glGenLists) X(glDeleteLists) X(CreateWindowExA) \
  X(DestroyWindow) X(wglGetProcAddress)

// Puts the whole table back at the end of a scope, for tests that replace
// entries by assignment.
struct OpsRestore {
  const platform::Ops saved = platform::sys;
  ~OpsRestore() { platform::sys = saved; }
};

class HandleLedger {
 public:
  struct Kind {
    explicit Kind(const char* Name) : name(Name) {}
    const char* name;
    int obtained = 0;
    int released = 0;
    std::vector<std::string> live;  // what is held now, by description
  };

  HandleLedger() : below_(platform::sys) {
    current() = this;
#define LUMO_LEDGER_INSTALL(Name) platform::sys.Name = &Name##_;
    LUMO_LEDGER_ENTRIES(LUMO_LEDGER_INSTALL)
#undef LUMO_LEDGER_INSTALL
  }
  ~HandleLedger() {
    platform::sys = below_;
    current() = nullptr;
  }
  HandleLedger(const HandleLedger&) = delete;
  HandleLedger& operator=(const HandleLedger&) = delete;

  Kind dcs{"device context"}, contexts{"rendering context"}, palettes{"palette"},
      fonts{"font copy"}, lists{"display-list range"}, windows{"probe window"};
  // Releases of something not held: twice, never obtained, or in another context.
  std::vector<std::string> faults;
  // List ranges still held when their context was deleted, which frees them.
  std::vector<std::string> listsFreedWithContext;

  // Puts With in place of Entry beneath the ledger until the end of the
  // scope, so that the ledger still sees what it obtains and releases:
  //   auto fail = ledger.Beneath(&platform::Ops::wglCreateContext, &Fail);
  template <typename Fn>
  platform::Replace<Fn> Beneath(Fn platform::Ops::*Entry, std::type_identity_t<Fn> With) {
    return platform::Replace<Fn>(below_.*Entry, With);
  }

  // Empty when everything obtained was released once, nothing else was, and
  // every watched entry still goes through the ledger.
  std::string Unbalanced() const {
    std::string out;
#define LUMO_LEDGER_CHECK(Name)                                                    \
  if (platform::sys.Name != &Name##_)                                              \
    out += "not seen by the ledger: " #Name " was replaced over it (use Beneath)\n";
    LUMO_LEDGER_ENTRIES(LUMO_LEDGER_CHECK)
#undef LUMO_LEDGER_CHECK
    for (const Kind* k : {&dcs, &contexts, &palettes, &fonts, &lists, &windows})
      for (const std::string& h : k->live) out += std::string("still held: ") + k->name + " " + h + "\n";
    for (const std::string& f : faults) out += f + "\n";
    return out;
  }

 private:
  static HandleLedger*& current() {
    static HandleLedger* ledger = nullptr;
    return ledger;
  }
  static std::string Hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
  }
  static std::string Range(HGLRC rc, GLuint base, GLsizei n) {
    return Hex(rc) + ":" + std::to_string(base) + "+" + std::to_string(n);
  }

  static void Obtain(Kind& k, const std::string& h) {
    ++k.obtained;
    k.live.push_back(h);
  }
  static bool Release(Kind& k, const std::string& h) {
    auto it = std::find(k.live.begin(), k.live.end(), h);
    if (it == k.live.end()) return false;
    k.live.erase(it);
    ++k.released;
    return true;
  }
  static void ReleaseOrFault(Kind& k, const std::string& h, const char* call) {
    if (!Release(k, h)) current()->faults.push_back(std::string(call) + " of a " + k.name + " not held: " + h);
  }
  static HGLRC CurrentContext() { return platform::real.wglGetCurrentContext(); }

  static HDC GetDC_(HWND w) {
    HDC dc = current()->below_.GetDC(w);
    if (dc) Obtain(current()->dcs, Hex(w) + "/" + Hex(dc));
    return dc;
  }
  static int ReleaseDC_(HWND w, HDC dc) {
    ReleaseOrFault(current()->dcs, Hex(w) + "/" + Hex(dc), "ReleaseDC");
    return current()->below_.ReleaseDC(w, dc);
  }
  static HGLRC wglCreateContext_(HDC dc) {
    HGLRC rc = current()->below_.wglCreateContext(dc);
    if (rc) Obtain(current()->contexts, Hex(rc));
    return rc;
  }
  static BOOL wglDeleteContext_(HGLRC rc) {
    HandleLedger* l = current();
    ReleaseOrFault(l->contexts, Hex(rc), "wglDeleteContext");
    std::vector<std::string>& live = l->lists.live;
    auto own = std::stable_partition(live.begin(), live.end(), [&](const std::string& h) {
      return h.compare(0, Hex(rc).size() + 1, Hex(rc) + ":") != 0;
    });
    l->listsFreedWithContext.insert(l->listsFreedWithContext.end(), own, live.end());
    live.erase(own, live.end());
    return current()->below_.wglDeleteContext(rc);
  }
  static HPALETTE CreatePalette_(const LOGPALETTE* p) {
    HPALETTE h = current()->below_.CreatePalette(p);
    if (h) Obtain(current()->palettes, Hex(h));
    return h;
  }
  static HFONT CreateFontIndirectA_(const LOGFONTA* f) {
    HFONT h = current()->below_.CreateFontIndirectA(f);
    if (h) Obtain(current()->fonts, Hex(h));
    return h;
  }
  // Objects the ledger never saw made (the framework's own) pass untouched.
  static BOOL DeleteObject_(HGDIOBJ o) {
    HandleLedger* l = current();
    if (!Release(l->palettes, Hex(o)) && !Release(l->fonts, Hex(o)) &&
        (GetObjectType(o) == OBJ_PAL || GetObjectType(o) == 0))
      l->faults.push_back("DeleteObject of a palette or font not held: " + Hex(o));
    return l->below_.DeleteObject(o);
  }
  static GLuint glGenLists_(GLsizei n) {
    GLuint base = current()->below_.glGenLists(n);
    if (base) Obtain(current()->lists, Range(CurrentContext(), base, n));
    return base;
  }
  static void glDeleteLists_(GLuint first, GLsizei n) {
    ReleaseOrFault(current()->lists, Range(CurrentContext(), first, n), "glDeleteLists");
    current()->below_.glDeleteLists(first, n);
  }
  static HWND CreateWindowExA_(DWORD ex, LPCSTR cls, LPCSTR name, DWORD style, int x, int y,
                               int cx, int cy, HWND parent, HMENU menu, HINSTANCE inst,
                               LPVOID param) {
    HWND w = current()->below_.CreateWindowExA(ex, cls, name, style, x, y, cx, cy, parent, menu,
                                               inst, param);
    if (w) Obtain(current()->windows, Hex(w));
    return w;
  }
  static BOOL DestroyWindow_(HWND w) {
    ReleaseOrFault(current()->windows, Hex(w), "DestroyWindow");
    return current()->below_.DestroyWindow(w);
  }

  // Contexts made by the ARB call are counted with the others.
  typedef HGLRC(WINAPI* CreateContextAttribs)(HDC, HGLRC, const int*);
  static CreateContextAttribs& createAttribs() {
    static CreateContextAttribs below = nullptr;
    return below;
  }
  static HGLRC WINAPI wglCreateContextAttribsARB_(HDC dc, HGLRC share, const int* attributes) {
    HGLRC rc = createAttribs()(dc, share, attributes);
    if (rc) Obtain(current()->contexts, Hex(rc));
    return rc;
  }
  static PROC wglGetProcAddress_(LPCSTR name) {
    PROC found = current()->below_.wglGetProcAddress(name);
    if (!found || std::string(name) != "wglCreateContextAttribsARB") return found;
    createAttribs() = reinterpret_cast<CreateContextAttribs>(reinterpret_cast<void*>(found));
    return reinterpret_cast<PROC>(reinterpret_cast<void*>(&wglCreateContextAttribsARB_));
  }

  platform::Ops below_;
};
