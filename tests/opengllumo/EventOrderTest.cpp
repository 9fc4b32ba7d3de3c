// The order of the panel's events through a form's life, and which of them
// run without a context: docs/event-order.md shows this table as it is.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "opengllumo/Topengllumopanel.h"
#include "platform/PlatformOps.h"
#include "vcl/Forms.h"

namespace {

using platform::Replace;
using platform::sys;

// A form with one panel filling it, noting each event of the panel with
// whether it had a context; a run of one event is noted once.
struct Life {
  TForm* form = new TForm(nullptr);
  TOpenGLLumoPanel* panel = new TOpenGLLumoPanel(form);
  std::vector<std::string> seen;

  Life() {
    panel->SetOnPreInit(Bind<&Life::PreInit>(this));
    panel->SetOnInit(Bind<&Life::Init>(this));
    panel->SetOnResize(Bind<&Life::Resize>(this));
    panel->SetOnPaint(Bind<&Life::Paint>(this));
    panel->SetOnContextRelease(Bind<&Life::Release>(this));
  }
  void Note(const char* event) {
    const std::string entry = std::string(event) + (panel->HasContext() ? "" : " (no context)");
    if (seen.empty() || seen.back() != entry) seen.push_back(entry);
  }
  void PreInit(TObject*) { Note("OnPreInit"); }
  void Init(TObject*) { Note("OnInit"); }
  void Resize(TObject*) { Note("OnResize"); }
  void Paint(TObject*) { Note("OnPaint"); }
  void Release(TObject*) { Note("OnContextRelease"); }
  // What the last step fired, one entry after another.
  std::string Take() {
    std::string all;
    for (const std::string& entry : seen) all += (all.empty() ? "" : ", ") + entry;
    seen.clear();
    return all;
  }
};

// The context's creation refused, as a driver that lacks the format does.
HGLRC RefuseContext(HDC) {
  SetLastError(ERROR_INVALID_PIXEL_FORMAT);
  return nullptr;
}

struct Step {
  const char* what;
  std::function<void(Life&)> act;
  const char* events;
};

// A step's messages are handled before its events are read.
const Step kFormsLife[] = {
    {"panel put on the form", [](Life& l) { l.panel->SetAlign(alClient); l.panel->SetParent(l.form); },
     ""},
    {"form->Show()", [](Life& l) { l.form->Show(); },
     "OnPreInit (no context), OnResize, OnInit, OnResize, OnPaint"},
    {"form->SetClientSize(300, 200)", [](Life& l) { l.form->SetClientSize(300, 200); },
     "OnResize, OnPaint"},
    {"panel->RecreateWnd()", [](Life& l) { l.panel->RecreateWnd(); },
     "OnContextRelease, OnPreInit (no context), OnResize, OnInit, OnResize, OnPaint"},
    {"panel->RecreateWnd() with the context refused",
     [](Life& l) {
       Replace refuse(sys.wglCreateContext, &RefuseContext);
       l.panel->RecreateWnd();
     },
     "OnContextRelease, OnPreInit (no context), OnResize (no context), OnPaint (no context)"},
    {"panel->RecreateWnd()", [](Life& l) { l.panel->RecreateWnd(); },
     "OnPreInit (no context), OnResize, OnInit, OnResize, OnPaint"},
    {"form->Close()", [](Life& l) { l.form->Close(); }, ""},
    {"delete form (the application does it at program end)", [](Life& l) { delete l.form; },
     "OnContextRelease"},
};

TEST(EventOrder, ThroughAFormsLifeAsThePageShowsIt) {
  Life life;
  for (const Step& step : kFormsLife) {
    SCOPED_TRACE(step.what);
    step.act(life);
    Application->ProcessMessages();
    EXPECT_EQ(life.Take(), step.events);
  }
}

}  // namespace
