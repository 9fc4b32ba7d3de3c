// A handle ledger kept through the platform seam: what the panel obtains and
// gives back (device contexts, rendering contexts, palettes, font copies,
// display-list ranges, probe windows). Wine's GetGuiResources is a stub, so
// this is the leak check. It sees the table as it was when it was made:
// replace entries with platform::Replace before making it (a replacement
// made later over an entry it watches shows in Unbalanced). Ledgers nest,
// each seeing what passes through it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/PlatformOps.h"

// The entries the ledger watches.
#define LUMO_LEDGER_ENTRIES(X) \
  X(GetDC) X(ReleaseDC) X(wglCreateContext) X(wglDeleteContext) X(CreatePalette) \
  X(CreateFontIndirectA) X(DeleteObject) X(glGenLists) X(glDeleteLists) X(CreateWindowExA) \
  X(DestroyWindow) X(wglGetProcAddress) X(wglShareLists)

class HandleLedger {
 public:
  struct Kind {
    explicit Kind(const char* Name) : name(Name) {}
    const char* name;
    int obtained = 0;
    int released = 0;
    std::vector<std::string> live;  // what is held now, by description
  };

  HandleLedger() : below_(platform::sys), level_(Depth()) {
    if (level_ == kMaxDepth) throw std::logic_error("handle ledgers nested too deep");
    At(level_) = this;
    ++Depth();
    switch (level_) {
      case 0: Install<0>(); break;
      case 1: Install<1>(); break;
      case 2: Install<2>(); break;
      default: Install<3>();
    }
  }
  ~HandleLedger() {
#define LUMO_LEDGER_RESTORE(Name) platform::sys.Name = below_.Name;
    LUMO_LEDGER_ENTRIES(LUMO_LEDGER_RESTORE)
#undef LUMO_LEDGER_RESTORE
    ++platform::sysChanges;
    --Depth();
    At(level_) = nullptr;
  }
  HandleLedger(const HandleLedger&) = delete;
  HandleLedger& operator=(const HandleLedger&) = delete;

  Kind dcs{"device context"}, contexts{"rendering context"}, palettes{"palette"},
      fonts{"font copy"}, lists{"display-list range"}, windows{"probe window"};
  // Releases of something not held: twice, never obtained, or outside the
  // contexts that share the range.
  std::vector<std::string> faults;
  // List ranges still held when the last context sharing them was deleted,
  // which frees them.
  std::vector<std::string> listsFreedWithContext;

  // Empty when everything obtained was released once, nothing else was, and
  // every watched entry still goes through the ledger.
  std::string Unbalanced() const {
    std::string out;
#define LUMO_LEDGER_CHECK(Name)                                          \
  if (platform::sys.Name != installed_.Name)                             \
    out += "not seen by the ledger: " #Name " was replaced after it was made\n";
    LUMO_LEDGER_ENTRIES(LUMO_LEDGER_CHECK)
#undef LUMO_LEDGER_CHECK
    for (const Kind* k : {&dcs, &contexts, &palettes, &fonts, &lists, &windows})
      for (const std::string& h : k->live) out += std::string("still held: ") + k->name + " " + h + "\n";
    for (const std::string& f : faults) out += f + "\n";
    return out;
  }

 private:
  static constexpr int kMaxDepth = 4;
  typedef HGLRC(WINAPI* CreateContextAttribs)(HDC, HGLRC, const int*);

  static int& Depth() {
    static int depth = 0;
    return depth;
  }
  static HandleLedger*& At(int Level) {
    static HandleLedger* ledgers[kMaxDepth] = {};
    return ledgers[Level];
  }

  // Each nesting level has entries of its own, so that a call finds its own
  // ledger however the calls of several levels interleave.
  template <int L, auto Handler, typename Fn>
  struct Thunk;
  template <int L, auto Handler, typename R, typename... A>
  struct Thunk<L, Handler, R (*)(A...)> {
    static R Call(A... a) { return (At(L)->*Handler)(a...); }
  };
  template <int L>
  static HGLRC WINAPI CreateContextAttribsAt(HDC dc, HGLRC share, const int* attributes) {
    return At(L)->OnCreateContextAttribs(dc, share, attributes);
  }

  template <int L>
  void Install() {
#define LUMO_LEDGER_INSTALL(Name) \
  platform::sys.Name = &Thunk<L, &HandleLedger::On##Name, decltype(platform::Ops::Name)>::Call;
    LUMO_LEDGER_ENTRIES(LUMO_LEDGER_INSTALL)
#undef LUMO_LEDGER_INSTALL
    installed_ = platform::sys;
    ++platform::sysChanges;  // what lies beneath may differ from the last ledger's
    createAttribsHook_ = &CreateContextAttribsAt<L>;
  }

  static std::string Hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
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
  void ReleaseOrFault(Kind& k, const std::string& h, const char* call) {
    if (!Release(k, h)) faults.push_back(std::string(call) + " of a " + k.name + " not held: " + h);
  }

  // Display lists belong to the contexts sharing one name space, which is
  // named after the first of them; a context the ledger did not see made
  // names its own.
  HGLRC SpaceOf(HGLRC rc) const {
    auto it = space_.find(rc);
    return it == space_.end() ? rc : it->second;
  }
  std::string Range(GLuint base, GLsizei n) const {
    return Hex(SpaceOf(platform::real.wglGetCurrentContext())) + ":" + std::to_string(base) + "+" +
           std::to_string(n);
  }
  void ObtainContext(HGLRC rc, HGLRC share) {
    Obtain(contexts, Hex(rc));
    space_[rc] = share ? SpaceOf(share) : rc;
  }
  // The lists go with the last context of their name space.
  void ForgetContext(HGLRC rc) {
    const HGLRC space = SpaceOf(rc);
    space_.erase(rc);
    for (const auto& other : space_)
      if (other.second == space) return;
    const std::string prefix = Hex(space) + ":";
    std::vector<std::string>& live = lists.live;
    auto own = std::stable_partition(live.begin(), live.end(), [&](const std::string& h) {
      return h.compare(0, prefix.size(), prefix) != 0;
    });
    listsFreedWithContext.insert(listsFreedWithContext.end(), own, live.end());
    live.erase(own, live.end());
  }

  HDC OnGetDC(HWND w) {
    HDC dc = below_.GetDC(w);
    if (dc) Obtain(dcs, Hex(w) + "/" + Hex(dc));
    return dc;
  }
  int OnReleaseDC(HWND w, HDC dc) {
    ReleaseOrFault(dcs, Hex(w) + "/" + Hex(dc), "ReleaseDC");
    return below_.ReleaseDC(w, dc);
  }
  HGLRC OnwglCreateContext(HDC dc) {
    HGLRC rc = below_.wglCreateContext(dc);
    if (rc) ObtainContext(rc, nullptr);
    return rc;
  }
  BOOL OnwglDeleteContext(HGLRC rc) {
    ReleaseOrFault(contexts, Hex(rc), "wglDeleteContext");
    ForgetContext(rc);
    return below_.wglDeleteContext(rc);
  }
  BOOL OnwglShareLists(HGLRC with, HGLRC rc) {
    BOOL shared = below_.wglShareLists(with, rc);
    if (shared) space_[rc] = SpaceOf(with);
    return shared;
  }
  HPALETTE OnCreatePalette(const LOGPALETTE* p) {
    HPALETTE h = below_.CreatePalette(p);
    if (h) Obtain(palettes, Hex(h));
    return h;
  }
  HFONT OnCreateFontIndirectA(const LOGFONTA* f) {
    HFONT h = below_.CreateFontIndirectA(f);
    if (h) Obtain(fonts, Hex(h));
    return h;
  }
  // Objects the ledger never saw made (the framework's own) pass untouched.
  BOOL OnDeleteObject(HGDIOBJ o) {
    if (!Release(palettes, Hex(o)) && !Release(fonts, Hex(o)) &&
        (GetObjectType(o) == OBJ_PAL || GetObjectType(o) == 0))
      faults.push_back("DeleteObject of a palette or font not held: " + Hex(o));
    return below_.DeleteObject(o);
  }
  GLuint OnglGenLists(GLsizei n) {
    GLuint base = below_.glGenLists(n);
    if (base) Obtain(lists, Range(base, n));
    return base;
  }
  void OnglDeleteLists(GLuint first, GLsizei n) {
    ReleaseOrFault(lists, Range(first, n), "glDeleteLists");
    below_.glDeleteLists(first, n);
  }
  HWND OnCreateWindowExA(DWORD ex, LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int cx,
                         int cy, HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
    HWND w = below_.CreateWindowExA(ex, cls, name, style, x, y, cx, cy, parent, menu, inst, param);
    if (w) Obtain(windows, Hex(w));
    return w;
  }
  BOOL OnDestroyWindow(HWND w) {
    ReleaseOrFault(windows, Hex(w), "DestroyWindow");
    return below_.DestroyWindow(w);
  }

  // Contexts made by the ARB call are counted with the others.
  HGLRC OnCreateContextAttribs(HDC dc, HGLRC share, const int* attributes) {
    HGLRC rc = createAttribs_(dc, share, attributes);
    if (rc) ObtainContext(rc, share);
    return rc;
  }
  PROC OnwglGetProcAddress(LPCSTR name) {
    PROC found = below_.wglGetProcAddress(name);
    if (!found || std::string(name) != "wglCreateContextAttribsARB") return found;
    createAttribs_ = reinterpret_cast<CreateContextAttribs>(reinterpret_cast<void*>(found));
    return reinterpret_cast<PROC>(reinterpret_cast<void*>(createAttribsHook_));
  }

  const platform::Ops below_;
  platform::Ops installed_;
  const int level_;
  std::map<HGLRC, HGLRC> space_;  // each live context's list name space
  CreateContextAttribs createAttribs_ = nullptr;
  CreateContextAttribs createAttribsHook_ = nullptr;
};
