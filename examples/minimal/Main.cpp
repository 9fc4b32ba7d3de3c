// The smallest program: a form with one OpenGL panel, made in code. Started
// with no arguments it runs until its window is closed; with --check it
// paints once and says whether the panel drew.
#include <cstdio>
#include <cstring>

#include "opengllumo/Topengllumopanel.h"
#include "vcl/Forms.h"

class TMinimalForm : public TForm {
 public:
  explicit TMinimalForm(TComponent* AOwner) : TForm(AOwner), Panel(new TOpenGLLumoPanel(this)) {
    SetClientSize(320, 240);
    Panel->SetParent(this);
    Panel->SetAlign(alClient);
    Panel->SetOnPaint(Bind<&TMinimalForm::PanelPaint>(this));
  }

  TOpenGLLumoPanel* Panel;
  GLubyte Middle[4] = {};

  void PanelPaint(TObject*) {
    glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Read before the swap: under Wine a child window's drawing does not
    // reach the screen.
    glReadPixels(Panel->ClientWidth() / 2, Panel->ClientHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Middle);
  }
};

int main(int argc, char** argv) {
  TApplication application(nullptr);
  TMinimalForm* form = nullptr;
  Application->CreateForm(form);
  if (argc < 2 || std::strcmp(argv[1], "--check")) {
    Application->Run();
    return 0;
  }
  form->Show();
  form->Panel->Repaint();
  const GLubyte* m = form->Middle;
  const bool drew = m[0] == 0 && m[1] >= 127 && m[1] <= 128 && m[2] == 255;
  std::printf("minimal check: %s (middle pixel %d %d %d)\n", drew ? "ok" : "FAILED", m[0], m[1], m[2]);
  return drew ? 0 : 1;
}
