// A real form for panels, and a painter that records a panel's events.
#pragma once

#include <windows.h>
#include <GL/gl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PanelProbe.h"
#include "support/Pump.h"
#include "vcl/Forms.h"

// A panel whose window is made without any of the panel's creation (no
// context, fonts, styles or OnInit): the test makes the context itself. Its
// window's end still tears down whatever context the test made.
struct WindowOnlyPanel : PanelProbe {
  using PanelProbe::PanelProbe;

  void Dispatch(void* Message) override {
    switch (static_cast<TMessage*>(Message)->Msg) {
      case WM_CREATE:
        TCustomPanel::Dispatch(Message);
        break;
      case WM_DESTROY:
        DestroyRenderingContext();
        TCustomPanel::Dispatch(Message);
        break;
      default:
        PanelProbe::Dispatch(Message);
    }
  }
};

// A form holding panels. Panels added before Show get their windows when it
// is shown, as those of a form read from a file do.
class PanelsForm {
 public:
  enum Start { hidden, shown };
  explicit PanelsForm(Start State = hidden) {
    if (State == shown) Show();
  }
  // The windows go while the panels are still whole.
  ~PanelsForm() {
    if (form) form->DestroyHandle();
  }
  PanelsForm(const PanelsForm&) = delete;
  PanelsForm& operator=(const PanelsForm&) = delete;

  // A panel of 64 by 48, placed on the form; its window comes with Show, or
  // with SetParent once the form is shown.
  PanelProbe* AddPanel(int Left = 0) {
    auto* panel = new PanelProbe(form.get());
    panel->SetBounds(Left, 0, 64, 48);
    return panel;
  }
  // A panel of 64 by 64 on the shown form, whose window exists now and has
  // no context yet.
  WindowOnlyPanel* AddWindowOnlyPanel(int Left = 0) {
    auto* panel = new WindowOnlyPanel(form.get());
    panel->SetBounds(Left, 0, 64, 64);
    panel->SetParent(form.get());
    panel->Handle();
    PumpMessages();
    return panel;
  }
  // Shows the form with every panel placed on it, and lets the display's
  // messages settle, so that a count of paints starts from here.
  void Show() {
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* p = dynamic_cast<TControl*>(form->Components(i))) p->SetParent(form.get());
    form->Show();
    SettleMessages();
  }

  std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
};

// Records the panel's events in order; its OnPaint clears the panel to the
// colour set and reads a pixel of the back buffer back.
struct RecordingPainter {
  std::vector<std::string> order;
  int resizesBeforeInit = 0;
  bool contextCurrentInInit = false;
  float red = 0, green = 0, blue = 0;
  std::vector<COLORREF> pixels;
  std::vector<HGLRC> contextsInPaint;
  TOpenGLLumoPanel* panel = nullptr;

  void PreInit(TObject*) { order.push_back("PreInit"); }
  void Init(TObject*) {
    order.push_back("Init");
    contextCurrentInInit = wglGetCurrentContext() != nullptr;
  }
  void Resize(TObject*) {
    if (std::find(order.begin(), order.end(), "Init") == order.end()) ++resizesBeforeInit;
    order.push_back("Resize");
  }
  void Paint(TObject*) {
    order.push_back("Paint");
    contextsInPaint.push_back(wglGetCurrentContext());
    glClearColor(red, green, blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadBuffer(GL_BACK);
    unsigned char rgba[4] = {};
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    pixels.push_back(RGB(rgba[0], rgba[1], rgba[2]));
  }
  int Count(const std::string& name) const {
    return static_cast<int>(std::count(order.begin(), order.end(), name));
  }

  // Binds every recorder to the panel's events.
  void Attach(TOpenGLLumoPanel* p) {
    panel = p;
    p->SetOnPreInit(Bind<&RecordingPainter::PreInit>(this));
    p->SetOnInit(Bind<&RecordingPainter::Init>(this));
    p->SetOnResize(Bind<&RecordingPainter::Resize>(this));
    p->SetOnPaint(Bind<&RecordingPainter::Paint>(this));
  }
};

// One panel with its events recorded, on a form not yet shown.
struct RecordedPanelTest : ::testing::Test {
  PanelsForm f;
  PanelProbe* panel = f.AddPanel();
  RecordingPainter events;
  ErrorLog errors;
  void SetUp() override {
    events.Attach(panel);
    panel->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  }
};
