// The context request and debug output, on real contexts where Wine has them
// and through the seam where it cannot fail.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "PanelForm.h"
#include "ShownPanel.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"

using platform::Replace;
using platform::sys;

namespace {

TOpenGLContextRequest Request(int Major, int Minor, TOpenGLProfile Profile, bool Debug = false,
                              bool ForwardCompatible = false) {
  TOpenGLContextRequest r;
  r.MajorVersion = Major;
  r.MinorVersion = Minor;
  r.Profile = Profile;
  r.Debug = Debug;
  r.ForwardCompatible = ForwardCompatible;
  return r;
}

// What the current context says it is.
struct Obtained {
  GLint major = 0, minor = 0, profileMask = 0, flags = 0;
  static Obtained Now() {
    Obtained o;
    glGetIntegerv(GL_MAJOR_VERSION, &o.major);
    glGetIntegerv(GL_MINOR_VERSION, &o.minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &o.profileMask);
    glGetIntegerv(GL_CONTEXT_FLAGS, &o.flags);
    return o;
  }
};

const char kCreateAttribs[] = "wglCreateContextAttribsARB";
const char kDebugCallback[] = "glDebugMessageCallback";

// Hides one extension function from the panel, beneath whatever the table
// held (a ledger's wrapper included).
template <const char* Hidden>
struct Hide {
  static inline PROC (*below)(LPCSTR) = nullptr;
  static PROC Lookup(LPCSTR Name) { return std::string(Name) == Hidden ? nullptr : below(Name); }
  static WindowLife LiveOnce(void (*Prepare)(ManualPanel*)) {
    below = sys.wglGetProcAddress;
    Replace hide(sys.wglGetProcAddress, &Lookup);
    return ::LiveOnce(Prepare);
  }
};

// Keeps the debug messages a panel delivers.
struct DebugLog {
  struct Message {
    TObject* sender;
    GLenum source, type;
    GLuint id;
    GLenum severity;
    AnsiString text;
  };
  std::vector<Message> messages;
  void OnMessage(TObject* Sender, GLenum Source, GLenum Type, GLuint Id, GLenum Severity,
                 const AnsiString& Text) {
    messages.push_back({Sender, Source, Type, Id, Severity, Text});
  }
};

}  // namespace

// Each request gets at least its version, exactly its profile and flags, and
// the helper context that found the ARB call is gone again.
TEST(ContextRequest, ContextsMeetWhatWasAsked) {
  struct Case {
    TOpenGLContextRequest request;
    GLint major, minor, profileMask, flags;
  };
  const Case cases[] = {
      {Request(4, 5, glpCore, true), 4, 5, GL_CONTEXT_CORE_PROFILE_BIT, GL_CONTEXT_FLAG_DEBUG_BIT},
      {Request(3, 3, glpCore, false, true), 3, 3, GL_CONTEXT_CORE_PROFILE_BIT,
       GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT},
      {Request(4, 5, glpCompatibility), 4, 5, GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, 0},
      {Request(0, 0, glpCompatibility, true), 1, 0, GL_CONTEXT_COMPATIBILITY_PROFILE_BIT,
       GL_CONTEXT_FLAG_DEBUG_BIT},
  };
  for (const Case& c : cases) {
    WatchedPanel w;
    w.p->SetContextRequest(c.request);
    ASSERT_TRUE(w.p->CreateRenderingContext()) << w.p->LastError();
    Obtained o = Obtained::Now();
    SCOPED_TRACE("obtained " + std::to_string(o.major) + "." + std::to_string(o.minor));
    EXPECT_GE(o.major * 10 + o.minor, c.major * 10 + c.minor);
    EXPECT_EQ(o.profileMask, c.profileMask);
    EXPECT_EQ(o.flags & (GL_CONTEXT_FLAG_DEBUG_BIT | GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT), c.flags);
    EXPECT_EQ(wglGetCurrentContext(), w.p->FRC);
    EXPECT_EQ(w.p->LastError(), "");
    EXPECT_EQ(w.DestroyWindowAndAudit(), "");
    EXPECT_EQ(w.ledger.contexts.obtained, 2);  // the helper and the panel's own
  }
}

// A panel that asks for nothing calls the platform as it always did.
TEST(ContextRequest, NothingAskedKeepsTheLegacyCallAlone) {
  static int lookups, shares, enables;
  lookups = shares = enables = 0;
  Replace lookup(sys.wglGetProcAddress, [](LPCSTR n) { return ++lookups, platform::real.wglGetProcAddress(n); });
  Replace share(sys.wglShareLists, [](HGLRC a, HGLRC b) { return ++shares, platform::real.wglShareLists(a, b); });
  Replace enable(sys.glEnable, [](GLenum cap) { ++enables, platform::real.glEnable(cap); });
  WatchedPanel w;
  EXPECT_FALSE(w.p->ContextRequest().Asked());
  ASSERT_TRUE(w.p->CreateRenderingContext());
  EXPECT_EQ(lookups + shares + enables, 0);
  EXPECT_EQ(w.DestroyWindowAndAudit(), "");
  EXPECT_EQ(w.ledger.contexts.obtained, 1);
}

// Every failure names what was asked, reports once, and leaves nothing held.
TEST(ContextRequest, FailuresNameTheRequestAndLeakNothing) {
  struct Case {
    const char* name;
    void (*prepare)(ManualPanel*);
    const char* lastError;
    // Replaces what fails before the panel's ledger is made (so that the
    // ledger still counts beneath it), then lives once.
    WindowLife (*live)(void (*Prepare)(ManualPanel*)) = &LiveOnce;
  };
  static const Case cases[] = {
      {"the driver refuses 4.6, and gives no error code",
       [](ManualPanel* p) { p->SetContextRequest(Request(4, 6, glpCore)); },
       "wglCreateContextAttribsARB: OpenGL 4.6 core refused, the driver gave no reason"},
      {"a core profile below 3.2 would be ignored by the driver",
       [](ManualPanel* p) { p->SetContextRequest(Request(2, 1, glpCore)); },
       "Context request OpenGL 2.1 core: a core profile needs version 3.2 or later"},
      {"a negative version",
       [](ManualPanel* p) { p->SetContextRequest(Request(-1, 0, glpCompatibility)); },
       "Context request OpenGL -1.0 compatibility: no such version"},
      {"a minor version without a major one",
       [](ManualPanel* p) { p->SetContextRequest(Request(0, 3, glpCompatibility, true)); },
       "Context request OpenGL 0.3 compatibility, debug: no such version"},
      {"the driver lacks the ARB call",
       [](ManualPanel* p) { p->SetContextRequest(Request(4, 5, glpCore)); },
       "wglCreateContextAttribsARB: not offered by the driver, needed for OpenGL 4.5 core",
       &Hide<kCreateAttribs>::LiveOnce},
      {"the driver refuses with a reason",
       [](ManualPanel* p) { p->SetContextRequest(Request(4, 5, glpCore)); },
       "wglCreateContextAttribsARB: OpenGL 4.5 core refused: Invalid handle.\r\n",
       [](void (*Prepare)(ManualPanel*)) {
         Replace refusing(sys.wglGetProcAddress, [](LPCSTR) -> PROC {
           return reinterpret_cast<PROC>(reinterpret_cast<void*>(
               +[](HDC, HGLRC, const int*) WINAPI -> HGLRC {
                 SetLastError(ERROR_INVALID_HANDLE);
                 return nullptr;
               }));
         });
         return LiveOnce(Prepare);
       }},
      {"the helper context cannot be made",
       [](ManualPanel* p) { p->SetContextRequest(Request(4, 5, glpCore)); },
       "wglRenderingContext:Invalid handle.\r\n",
       [](void (*Prepare)(ManualPanel*)) {
         Replace fail(sys.wglCreateContext, [](HDC) -> HGLRC {
           SetLastError(ERROR_INVALID_HANDLE);
           return nullptr;
         });
         return LiveOnce(Prepare);
       }},
      {"the helper context cannot be made current",
       [](ManualPanel* p) { p->SetContextRequest(Request(4, 5, glpCore)); },
       "wglMakeCurrent:Invalid handle.\r\n",
       [](void (*Prepare)(ManualPanel*)) {
         Replace fail(sys.wglMakeCurrent, [](HDC dc, HGLRC rc) -> BOOL {
           if (!rc) return platform::real.wglMakeCurrent(dc, rc);
           SetLastError(ERROR_INVALID_HANDLE);
           return FALSE;
         });
         return LiveOnce(Prepare);
       }},
      {"a debug context without a way to deliver its messages",
       [](ManualPanel* p) { p->SetContextRequest(Request(4, 5, glpCore, true)); },
       "glDebugMessageCallback: not offered by the driver, needed for OpenGL 4.5 core, debug",
       &Hide<kDebugCallback>::LiveOnce},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowLife life = c.live(c.prepare);
    EXPECT_FALSE(life.created);
    EXPECT_EQ(life.lastError, c.lastError);
    EXPECT_EQ(life.reports, std::vector<AnsiString>{c.lastError});
    EXPECT_FALSE(life.dcHeld);
    EXPECT_FALSE(life.contextHeld);
    EXPECT_EQ(life.unbalanced, "");
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
  }
}

// A core-profile debug panel, a compatibility panel and a panel whose request
// the driver refuses, on one form: the first two draw, the third lives on
// without a context after the usual two reports.
TEST(ContextRequest, CoreDebugAndCompatibilityPanelsLiveOnOneForm) {
  ShownForm f;
  PanelProbe* core = f.AddPanel(0);
  PanelProbe* legacy = f.AddPanel(70);
  PanelProbe* refused = f.AddPanel(140);
  core->SetContextRequest(Request(4, 5, glpCore, true));
  refused->SetContextRequest(Request(4, 6, glpCore));
  PanelEvents coreEvents, legacyEvents, refusedEvents;
  coreEvents.Attach(core);
  legacyEvents.Attach(legacy);
  refusedEvents.Attach(refused);
  ErrorLog errors;
  refused->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  coreEvents.green = 1;
  legacyEvents.blue = 1;
  f.Show();
  ShownForm::PaintNow(core);
  ShownForm::PaintNow(legacy);

  ASSERT_FALSE(coreEvents.pixels.empty());
  ASSERT_FALSE(legacyEvents.pixels.empty());
  EXPECT_EQ(coreEvents.pixels.back(), RGB(0, 255, 0));
  EXPECT_EQ(legacyEvents.pixels.back(), RGB(0, 0, 255));
  ASSERT_TRUE(core->MakeCurrent());
  EXPECT_EQ(Obtained::Now().profileMask, GL_CONTEXT_CORE_PROFILE_BIT);
  ASSERT_TRUE(legacy->MakeCurrent());
  EXPECT_NE(Obtained::Now().profileMask, GL_CONTEXT_CORE_PROFILE_BIT);

  EXPECT_EQ(errors.seen, (std::vector<AnsiString>{"wglCreateContextAttribsARB: OpenGL 4.6 core refused, the driver gave no reason",
                                                  "Open GL Context Create Failed"}));
  EXPECT_EQ(refusedEvents.Count("Init"), 0);
  EXPECT_TRUE(IsWindow(refused->Handle()));
  EXPECT_EQ(refused->FRC, nullptr);
}

// A GL error raised in OnPaint reaches OnDebugMessage before the failing call
// returns, with the panel as sender; a panel that did not ask for a debug
// context delivers nothing, and a handler that throws ends only itself.
TEST(DebugOutput, AnErrorInOnPaintReachesTheEventInsideTheCall) {
  struct Painter {
    DebugLog* log;
    size_t seenWhenCallReturned = 0;
    void Paint(TObject*) {
      const size_t before = log->messages.size();
      glEnable(0xFFFF);  // no such capability: GL_INVALID_ENUM
      seenWhenCallReturned = log->messages.size() - before;
      glClear(GL_COLOR_BUFFER_BIT);
    }
    void Throw(TObject*, GLenum, GLenum, GLuint, GLenum, const AnsiString&) { throw 1; }
  };
  struct Case {
    bool debug, throwing;
    size_t messages;
  };
  for (const Case& c : {Case{true, false, 1}, Case{false, false, 0}, Case{true, true, 0}}) {
    SCOPED_TRACE(std::string(c.debug ? "debug" : "no debug") + (c.throwing ? ", throwing" : ""));
    ShownForm f;
    PanelProbe* panel = f.AddPanel();
    panel->SetContextRequest(Request(4, 5, glpCore, c.debug));
    DebugLog log;
    Painter painter{&log};
    panel->SetOnPaint(Bind<&Painter::Paint>(&painter));
    panel->SetOnDebugMessage(c.throwing ? Bind<&Painter::Throw>(&painter)
                                        : Bind<&DebugLog::OnMessage>(&log));
    f.Show();
    ShownForm::PaintNow(panel);
    ASSERT_NE(panel->FRC, nullptr) << panel->LastError();
    EXPECT_EQ(painter.seenWhenCallReturned, c.messages);
    if (!c.messages) {
      EXPECT_TRUE(log.messages.empty());
      continue;
    }
    const DebugLog::Message& m = log.messages.back();
    EXPECT_EQ(m.sender, panel);
    EXPECT_EQ(m.source, static_cast<GLenum>(GL_DEBUG_SOURCE_API));
    EXPECT_EQ(m.type, static_cast<GLenum>(GL_DEBUG_TYPE_ERROR));
    EXPECT_EQ(m.severity, static_cast<GLenum>(GL_DEBUG_SEVERITY_HIGH));
    EXPECT_NE(m.text.find("GL_INVALID_ENUM"), std::string::npos) << m.text;
  }
}
