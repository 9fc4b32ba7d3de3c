// A panel printed into device contexts and captured at any size. Started
// with no arguments it runs until its window is closed; with --check it
// prints the panel at each PrintScale into a 600-dpi metafile and into a
// bitmap, checks where the pattern's corners landed, and captures a frame of
// 4096 by 2160 of the hidden form.
#include <cstdio>
#include <cstring>

#include "Preview.h"

const COLORREF kQuadrants[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0), RGB(255, 0, 255)};

namespace {

void Use(COLORREF c) { glClearColor(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 1); }

}  // namespace

Preview::Preview() : Form(new TForm(nullptr)), View(new TOpenGLLumoPanel(Form.get())) {
  Form->SetCaption("Print preview");
  Form->SetClientSize(160, 120);
  View->SetAlign(alClient);
  View->SetOnResize(Bind<&Preview::ViewResize>(this));
  View->SetOnPaint(Bind<&Preview::ViewPaint>(this));
  View->SetParent(Form.get());
}

void Preview::ViewResize(TObject*) {
  glViewport(0, 0, View->DrawableWidth(), View->DrawableHeight());
}

// Each quadrant cleared in its colour, in pixels of the drawable.
void Preview::ViewPaint(TObject*) {
  const int w = View->DrawableWidth(), h = View->DrawableHeight();
  const int x[2] = {0, w / 2}, y[2] = {h / 2, 0};  // OpenGL's rows run from the bottom up
  glEnable(GL_SCISSOR_TEST);
  for (int i = 0; i < 4; ++i) {
    glScissor(x[i % 2], y[i / 2], i % 2 ? w - w / 2 : w / 2, i / 2 ? h / 2 : h - h / 2);
    Use(kQuadrants[i]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
}

int main(int argc, char** argv) {
  Preview preview;
  preview.Form->Show();
  Application->ProcessMessages();
  if (argc > 1 && !std::strcmp(argv[1], "--check")) {
    const int status = Check(preview);
    std::fflush(stdout);
    return status;
  }
  Application->SetMainForm(preview.Form.get());
  Application->Run();
  return 0;
}
