// A program built from the kit that ends on the first exception one of its
// handlers raises, here a call through a null pointer in every paint: the
// application reports it once, naming where, and the program ends with
// status 1. docs/kit.md shows this file.
#include "opengllumo/Topengllumopanel.h"
#include "vcl/Forms.h"

void (*volatile nothing)() = nullptr;

// The application's report (what and where), then the end of its loop.
struct EndOnFirstException {
  int Status = 0;
  void Take(TObject*, Exception* E) {
    Application->ShowException(*E);
    Status = 1;
    Application->Terminate();
  }
};

struct Scene {
  void Paint(TObject*) { nothing(); }
};

int main() {
  EndOnFirstException ending;
  Application->OnException = Bind<&EndOnFirstException::Take>(&ending);
  Scene scene;
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* view = new TOpenGLLumoPanel(form);
  view->SetAlign(alClient);
  view->SetOnPaint(Bind<&Scene::Paint>(&scene));
  view->SetParent(form);
  Application->Run();
  return ending.Status;
}
