// The smallest program: a form with one OpenGL panel, read from its form
// file. Started with no arguments it runs until its window is closed; with
// --check it paints once and says whether the panel drew.
#include <cstdio>
#include <cstring>

#include "MinimalForm.h"

int main(int argc, char** argv) {
  // Application exists before the program's first line.
  TMinimalForm* form = nullptr;
  Application->CreateForm(form);
  if (argc < 2 || std::strcmp(argv[1], "--check") != 0) {
    Application->Run();
    return 0;
  }
  form->Show();
  form->View->Repaint();
  const GLubyte* m = form->Middle;
  const bool drew = m[0] == 0 && m[1] >= 127 && m[1] <= 128 && m[2] == 255;
  std::printf("minimal check: %s (middle pixel %d %d %d)\n", drew ? "ok" : "FAILED", m[0], m[1], m[2]);
  return drew ? 0 : 1;
}
