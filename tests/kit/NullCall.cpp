// A program built from the kit like examples/minimal, which calls through a
// null pointer once its form is shown: it must end at once, saying so.
#include "opengllumo/Topengllumopanel.h"
#include "vcl/Forms.h"

void (*volatile nothing)() = nullptr;

int main() {
  TApplication application(nullptr);
  TForm* form = nullptr;
  Application->CreateForm(form);
  (new TOpenGLLumoPanel(form))->SetParent(form);
  form->Show();
  Application->ProcessMessages();
  nothing();
  return 0;
}
