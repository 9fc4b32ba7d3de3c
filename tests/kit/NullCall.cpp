// A program built from the kit like examples/minimal, on the Application
// made at load, which calls through a null pointer once its form is shown:
// it must end at once, saying so, and what it printed before is not lost.
#include <cstdio>

#include "opengllumo/Topengllumopanel.h"
#include "vcl/Forms.h"

void (*volatile nothing)() = nullptr;

int main() {
  TForm* form = nullptr;
  Application->CreateForm(form);
  (new TOpenGLLumoPanel(form))->SetParent(form);
  form->Show();
  Application->ProcessMessages();
  // Left in the C library's buffer: only the crash report can hand it on.
  std::printf("null call: the form is shown\n");
  nothing();
  return 0;
}
