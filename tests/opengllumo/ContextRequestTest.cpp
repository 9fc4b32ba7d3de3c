// The context request and debug output, on real contexts where Wine has them
// and through the seam where it cannot fail.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <climits>
#include <string>

#include "WatchedPanel.h"
#include "PanelsForm.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"

using platform::Replace;
using platform::sys;

namespace {

// Fills a context request field by field; Debug and ForwardCompatible default to false, so most
// cases need only the version and profile.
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
  // Queries whichever context is current, so the panel's context has to be made current before
  // calling this; the four fields start at zero.
  static Obtained Now() {
    Obtained o;
    glGetIntegerv(GL_MAJOR_VERSION, &o.major);
    glGetIntegerv(GL_MINOR_VERSION, &o.minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &o.profileMask);
    glGetIntegerv(GL_CONTEXT_FLAGS, &o.flags);
    return o;
  }
};

// Named arrays rather than literals, because only an object with linkage can be a template
// argument; each array gives Hide its own instantiation with its own below.
const char kCreateAttribs[] = "wglCreateContextAttribsARB";
const char kDebugCallback[] = "glDebugMessageCallback";

// Hides one extension function from the panel, beneath whatever the table
// held (a ledger's wrapper included).
template <const char* Hidden>
struct Hide {
  // The lookup that was in the table before Hide's own, so every name other than the hidden one
  // still passes through it, a ledger's counting wrapper included.
  static inline PROC (*below)(LPCSTR) = nullptr;
  static PROC Lookup(LPCSTR Name) { return std::string(Name) == Hidden ? nullptr : below(Name); }
  static WindowLife LiveOnce(void (*Prepare)(WindowOnlyPanel*)) {
    // below has to be read before Replace swaps in Lookup; read afterwards it would point at
    // Lookup itself and every other name would recurse.
    below = sys.wglGetProcAddress;
    Replace hide(sys.wglGetProcAddress, &Lookup);
    // hide is restored only when LiveOnce returns, so the name stays hidden through the window's
    // creation and its teardown.
    return ::LiveOnce(Prepare);
  }
};

// A driver that gives less than was asked without refusing: an older
// version, or no debug flag.
const GLubyte* OlderVersion(GLenum name) {
  // Only GL_VERSION is altered: it reads 4.1, below the 4.5 the case asks for, while the text
  // still carries Core Profile, so the expected report names 4.1 core.
  if (name == GL_VERSION) return reinterpret_cast<const GLubyte*>("4.1 (Core Profile) Mesa");
  return platform::real.glGetString(name);
}
void NoFlags(GLenum name, GLint* values) {
  platform::real.glGetIntegerv(name, values);
  // The real query runs first so every other name answers as the driver does; only the flags come
  // back as zero, dropping the debug bit while version and profile stay real.
  if (name == GL_CONTEXT_FLAGS) *values = 0;
}

// Keeps the debug messages a panel delivers.
struct DebugLog {
  struct Message {
    TObject* sender;
    GLenum source, type;
    GLuint id;
    GLenum severity;
    AnsiString text;
  };
  // Messages in arrival order; the debug test reads the last one.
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
  // Versions are a lower bound and profile and flags are exact. The 0.0 request asks for no
  // version but a debug flag, so its expected 1.0 passes for any version the driver gives.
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
    // Folding a version into major*10+minor turns 4.6 into 46 against an asked 45; the comparison
    // holds only while minor versions stay below 10.
    EXPECT_GE(o.major * 10 + o.minor, c.major * 10 + c.minor);
    EXPECT_EQ(o.profileMask, c.profileMask);
    // Only the debug and forward-compatible bits are compared; any other context flag the driver
    // sets is masked away.
    EXPECT_EQ(o.flags & (GL_CONTEXT_FLAG_DEBUG_BIT | GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT), c.flags);
    EXPECT_EQ(wglGetCurrentContext(), w.p->FRC);
    EXPECT_EQ(w.p->LastError(), "");
    EXPECT_EQ(w.DestroyWindowAndAudit(), "");
    // Two contexts per request: the helper made current to look up wglCreateContextAttribsARB,
    // then the panel's own; the empty audit shows both were released.
    EXPECT_EQ(w.ledger.contexts.obtained, 2);  // the helper and the panel's own
  }
}

// A panel that asks for nothing calls the platform as it always did.
TEST(ContextRequest, NothingAskedKeepsTheLegacyCallAlone) {
  // Static so that the captureless lambdas below, which have to convert to function pointers, can
  // reach the counters; they are reset on every run.
  static int lookups, shares, enables;
  lookups = shares = enables = 0;
  // The comma operator counts first and then forwards to the real call, so the panel still gets a
  // working platform.
  Replace lookup(sys.wglGetProcAddress, [](LPCSTR n) { return ++lookups, platform::real.wglGetProcAddress(n); });
  Replace share(sys.wglShareLists, [](HGLRC a, HGLRC b) { return ++shares, platform::real.wglShareLists(a, b); });
  Replace enable(sys.glEnable, [](GLenum cap) { ++enables, platform::real.glEnable(cap); });
  WatchedPanel w;
  EXPECT_FALSE(w.p->ContextRequest().Asked());
  ASSERT_TRUE(w.p->CreateRenderingContext());
  // A single extension lookup, list share or glEnable on the legacy path would make this sum
  // nonzero.
  EXPECT_EQ(lookups + shares + enables, 0);
  EXPECT_EQ(w.DestroyWindowAndAudit(), "");
  // One context only: with nothing asked no helper context is made.
  EXPECT_EQ(w.ledger.contexts.obtained, 1);
}

// Every failure names what was asked, reports once, and leaves nothing held.
TEST(ContextRequest, FailuresNameTheRequestAndLeakNothing) {
  struct Case {
    const char* name;
    void (*prepare)(WindowOnlyPanel*);
    const char* lastError;
    // Replaces what fails before the panel's ledger is made (so that the
    // ledger still counts beneath it), then lives once.
    WindowLife (*live)(void (*Prepare)(WindowOnlyPanel*)) = &LiveOnce;
  };
  // Static, and every lambda is captureless, so each converts to the function pointers Case holds.
  // Requests the panel can judge alone are refused before anything is made, with the text Context
  // request; the others name the call that failed.
  static const Case cases[] = {
      {"the driver refuses 4.6, and gives no error code",
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(4, 6, glpCore)); },
       "wglCreateContextAttribsARB: OpenGL 4.6 core refused, the driver gave no reason"},
      {"a core profile below 3.2 would be ignored by the driver",
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(2, 1, glpCore)); },
       "Context request OpenGL 2.1 core: a core profile needs version 3.2 or later"},
      {"a negative version",
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(-1, 0, glpCompatibility)); },
       "Context request OpenGL -1.0 compatibility: no such version"},
      {"a minor version without a major one",
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(0, 3, glpCompatibility, true)); },
       "Context request OpenGL 0.3 compatibility, debug: no such version"},
      {"a minor version alone, nothing else asked",
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(0, 3, glpCompatibility)); },
       "Context request OpenGL 0.3 compatibility: no such version"},
      {"a core profile would leave the panel without its font lists",
       [](WindowOnlyPanel* p) {
         // Font2D_Enabled is set before the request, so the core request is checked against fonts
         // that are already wanted.
         p->SetFont2D_Enabled(true);
         p->SetContextRequest(Request(4, 5, glpCore));
       },
       "Context request OpenGL 4.5 core: font display lists (Font2D_Enabled) need a compatibility "
       "profile"},
      {"both fonts",
       [](WindowOnlyPanel* p) {
         p->SetFont3D_Enabled(true);
         p->SetFont2D_Enabled(true);
         p->SetContextRequest(Request(3, 3, glpCore, true));
       },
       "Context request OpenGL 3.3 core, debug: font display lists (Font3D_Enabled and "
       "Font2D_Enabled) need a compatibility profile"},
      {"the driver gives core for compatibility with forward-compatible",
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(4, 5, glpCompatibility, false, true)); },
       "Context request OpenGL 4.5 compatibility, forward-compatible: the driver gave OpenGL 4.5 "
       "core, forward-compatible"},
      {"the driver gives an older version",
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(4, 5, glpCore)); },
       "Context request OpenGL 4.5 core: the driver gave OpenGL 4.1 core",
       [](void (*Prepare)(WindowOnlyPanel*)) {
         // older is restored when LiveOnce returns, after the window's whole life.
         Replace older(sys.glGetString, &OlderVersion);
         return LiveOnce(Prepare);
       }},
      {"the driver gives no debug flag",
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(4, 5, glpCore, true)); },
       "Context request OpenGL 4.5 core, debug: the driver gave OpenGL 4.5 core",
       [](void (*Prepare)(WindowOnlyPanel*)) {
         Replace noFlags(sys.glGetIntegerv, &NoFlags);
         return LiveOnce(Prepare);
       }},
      {"the driver lacks the ARB call",
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(4, 5, glpCore)); },
       "wglCreateContextAttribsARB: not offered by the driver, needed for OpenGL 4.5 core",
       &Hide<kCreateAttribs>::LiveOnce},
      {"the driver refuses with a reason",
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(4, 5, glpCore)); },
       "wglCreateContextAttribsARB: OpenGL 4.5 core refused: Invalid handle.\r\n",
       [](void (*Prepare)(WindowOnlyPanel*)) {
         // Every name looked up, wglCreateContextAttribsARB among them, yields one function that
         // sets ERROR_INVALID_HANDLE and returns null, so the refusal carries the system text for
         // that error.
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
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(4, 5, glpCore)); },
       "wglRenderingContext:Invalid handle.\r\n",
       [](void (*Prepare)(WindowOnlyPanel*)) {
         Replace fail(sys.wglCreateContext, [](HDC) -> HGLRC {
           SetLastError(ERROR_INVALID_HANDLE);
           return nullptr;
         });
         return LiveOnce(Prepare);
       }},
      {"the helper context cannot be made current",
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(4, 5, glpCore)); },
       "wglMakeCurrent:Invalid handle.\r\n",
       [](void (*Prepare)(WindowOnlyPanel*)) {
         Replace fail(sys.wglMakeCurrent, [](HDC dc, HGLRC rc) -> BOOL {
           // Unbinding with a null context still reaches the real call, so teardown can clear the
           // current context; only binding a context fails.
           if (!rc) return platform::real.wglMakeCurrent(dc, rc);
           SetLastError(ERROR_INVALID_HANDLE);
           return FALSE;
         });
         return LiveOnce(Prepare);
       }},
      {"a debug context without a way to deliver its messages",
       [](WindowOnlyPanel* p) { p->SetContextRequest(Request(4, 5, glpCore, true)); },
       "glDebugMessageCallback: not offered by the driver, needed for OpenGL 4.5 core, debug",
       &Hide<kDebugCallback>::LiveOnce},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // live installs the case's fault, if any, around one whole window life and returns what was
    // observed.
    WindowLife life = c.live(c.prepare);
    EXPECT_FALSE(life.created);
    EXPECT_EQ(life.lastError, c.lastError);
    // Exactly one report, equal to LastError: the failure is reported once and not again by later
    // steps.
    EXPECT_EQ(life.reports, std::vector<AnsiString>{c.lastError});
    EXPECT_FALSE(life.dcHeld);
    EXPECT_FALSE(life.contextHeld);
    EXPECT_EQ(life.unbalanced, "");
    // Nothing made current on the way, not even the helper, stays current after a failure.
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
  }
}

// A core-profile debug panel, a compatibility panel and a panel whose request
// the driver refuses, on one form: the first two draw, the third lives on
// without a context after the usual two reports.
TEST(ContextRequest, CoreDebugAndCompatibilityPanelsLiveOnOneForm) {
  PanelsForm f;
  PanelProbe* core = f.AddPanel(0);
  PanelProbe* legacy = f.AddPanel(70);
  PanelProbe* refused = f.AddPanel(140);
  core->SetContextRequest(Request(4, 5, glpCore, true));
  refused->SetContextRequest(Request(4, 6, glpCore));
  // One recording painter per panel; the colour set on it below decides which pixel its panel is
  // expected to paint.
  RecordingPainter coreEvents, legacyEvents, refusedEvents;
  coreEvents.Attach(core);
  legacyEvents.Attach(legacy);
  refusedEvents.Attach(refused);
  ErrorLog errors;
  refused->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  coreEvents.green = 1;
  legacyEvents.blue = 1;
  f.Show();
  PaintNow(core);
  PaintNow(legacy);

  ASSERT_FALSE(coreEvents.pixels.empty());
  ASSERT_FALSE(legacyEvents.pixels.empty());
  EXPECT_EQ(coreEvents.pixels.back(), RGB(0, 255, 0));
  EXPECT_EQ(legacyEvents.pixels.back(), RGB(0, 0, 255));
  // Made current first, because Obtained::Now reads whichever context is current.
  ASSERT_TRUE(core->MakeCurrent());
  EXPECT_EQ(Obtained::Now().profileMask, GL_CONTEXT_CORE_PROFILE_BIT);
  ASSERT_TRUE(legacy->MakeCurrent());
  // Only not core is required of the legacy panel, so a compatibility mask and a zero mask both
  // pass.
  EXPECT_NE(Obtained::Now().profileMask, GL_CONTEXT_CORE_PROFILE_BIT);

  // Two reports for the refused panel: the named refusal first, then the generic creation failure.
  EXPECT_EQ(errors.seen, (std::vector<AnsiString>{"wglCreateContextAttribsARB: OpenGL 4.6 core refused, the driver gave no reason",
                                                  "Open GL Context Create Failed"}));
  // The refused panel never got a context, so its Init never fired, yet its window still exists.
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
    // The count between before and after the failing glEnable is nonzero only if the handler ran
    // inside that call rather than later.
    void Paint(TObject*) {
      thrown = 0;
      const size_t before = log->messages.size();
      glEnable(0xFFFF);  // no such capability: GL_INVALID_ENUM
      // Throws are added in because the throwing handler appends nothing to the log.
      seenWhenCallReturned = log->messages.size() - before + thrown;
      // A GL call after the error shows the paint goes on past a handler that threw.
      glClear(GL_COLOR_BUFFER_BIT);
      paintEnded = true;
    }
    int thrown = 0;
    bool paintEnded = false;
    void Throw(TObject*, GLenum, GLenum, GLuint, GLenum, const AnsiString&) {
      ++thrown;
      throw 1;
    }
  };
  struct Case {
    bool debug, throwing;
    size_t messages;
  };
  // A throwing handler is still called inside the GL call, once; the
  // exception ends there, and the paint goes on to its end.
  for (const Case& c : {Case{true, false, 1}, Case{false, false, 0}, Case{true, true, 1}}) {
    SCOPED_TRACE(std::string(c.debug ? "debug" : "no debug") + (c.throwing ? ", throwing" : ""));
    PanelsForm f;
    PanelProbe* panel = f.AddPanel();
    panel->SetContextRequest(Request(4, 5, glpCore, c.debug));
    DebugLog log;
    Painter painter{&log};
    panel->SetOnPaint(Bind<&Painter::Paint>(&painter));
    panel->SetOnDebugMessage(c.throwing ? Bind<&Painter::Throw>(&painter)
                                        : Bind<&DebugLog::OnMessage>(&log));
    f.Show();
    PaintNow(panel);
    ASSERT_NE(panel->FRC, nullptr) << panel->LastError();
    EXPECT_EQ(painter.seenWhenCallReturned, c.messages);
    EXPECT_TRUE(painter.paintEnded);
    EXPECT_EQ(painter.thrown, c.throwing ? 1 : 0);
    // There is nothing to inspect when no message was expected, or when Throw handled it, since
    // Throw never appends.
    if (!c.messages || c.throwing) {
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

// Requests no driver could meet are refused before anything is made, by
// the name of what is wrong, and the window lives on.
TEST(ContextRequest, RequestsNoDriverCouldMeetAreRefusedByNameAndTheWindowLives) {
  // Each format is, in order, two flags, bits per colour channel and stencil bits; each context
  // request gives only major and minor. Every case has exactly one field out of range.
  const struct { const char* name; TOpenGLFormatRequest format; TOpenGLContextRequest context; } cases[] = {
      {"bits per colour channel", {false, false, -8, 0}, {}},
      {"bits per colour channel", {false, false, 1000, 0}, {}},
      {"stencil bits", {false, false, 0, -1}, {}},
      {"stencil bits", {false, false, 0, INT_MAX}, {}},
      {"no such version", {}, {-1, 0}},
      {"no such version", {}, {3, -2}},
      {"no such version", {}, {0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorLog log;
    PanelsForm f;
    PanelProbe* p = f.AddPanel();
    p->SetOnError(Bind<&ErrorLog::OnError>(&log));
    p->SetFormatRequest(c.format);
    p->SetContextRequest(c.context);
    f.Show();
    EXPECT_EQ(p->FRC, nullptr);
    // The refused panel keeps its window handle even though no context was made.
    EXPECT_TRUE(p->HandleAllocated());
    ASSERT_GE(log.seen.size(), 1u);
    // Only the first report is checked, for the name of the field that is out of range.
    EXPECT_NE(log.seen.front().find(c.name), std::string::npos) << log.seen.front();
  }
}
