// The smallest program: a form with one OpenGL panel, read from its form
// file. Started with no arguments it runs until its window is closed; with
// --check it paints once and says whether the panel drew through the
// functions glad loaded.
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
  // The viewport OnResize set through the loaded glViewport, and the colour drawn.
  const GLint* v = form->Viewport;
  const GLubyte* m = form->Middle;
  const bool drew = v[2] == form->View->DrawableWidth() && v[3] == form->View->DrawableHeight() &&
                    m[0] == 0 && m[1] >= 127 && m[1] <= 128 && m[2] == 255;
  std::printf("minimal check: %s (OpenGL %d.%d core, viewport %dx%d, middle pixel %d %d %d)\n",
              drew ? "ok" : "FAILED", GLAD_VERSION_MAJOR(form->GLVersion), GLAD_VERSION_MINOR(form->GLVersion),
              v[2], v[3], m[0], m[1], m[2]);
  return drew ? 0 : 1;
}
