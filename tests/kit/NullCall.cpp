// A program built from the kit like examples/minimal, on the Application
// made at load, which calls through a null pointer once its form is shown:
// it must end at once, saying so, and what it printed before is not lost.
#include <cstdio>

#include "opengllumo/Topengllumopanel.h"
#include "vcl/Forms.h"

void (*volatile nothing)() = nullptr;

int main() {
  // Fully buffered, and written with fputs, which leaves it in the buffer.
  static char buffer[4096];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  TForm* form = nullptr;
  Application->CreateForm(form);
  (new TOpenGLLumoPanel(form))->SetParent(form);
  form->Show();
  Application->ProcessMessages();
  // Left in the C library's buffer: only the crash report can hand it on.
  std::fputs("null call: the form is shown\n", stdout);
  nothing();
  return 0;
}
