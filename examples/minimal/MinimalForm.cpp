#include "MinimalForm.h"

#include "vcl/FormStreaming.h"

LUMO_IMPLEMENT_COMPONENT(TMinimalForm, TForm)

// The form reader finds the panel and the handlers by these names.
[[maybe_unused]] const bool published =
    RegisterFormClass(TMinimalForm::StaticClass(), {LUMO_FORM_FIELD(TMinimalForm, View)},
                      {LUMO_FORM_METHOD(TMinimalForm, ViewInit), LUMO_FORM_METHOD(TMinimalForm, ViewResize),
                       LUMO_FORM_METHOD(TMinimalForm, ViewPaint)});

// Reads the resource TMINIMALFORM; a program without it raises EResNotFound.
// The context request is a run-time member, set before Show makes the window.
TMinimalForm::TMinimalForm(TComponent* AOwner) : TForm(AOwner) {
  InitInheritedComponent(this);
  TOpenGLContextRequest request;
  request.MajorVersion = 3;
  request.MinorVersion = 3;
  request.Profile = glpCore;
  View->SetContextRequest(request);
}

// The context is new and current: the loader answers for it.
void TMinimalForm::ViewInit(TObject*) {
  GLVersion = gladLoadGL(OpenGLLumoGetProc);
}

// OnResize runs with the new context before OnInit has loaded anything
// (the new window is laid out and its styles applied), and without a
// context after a creation that failed.
void TMinimalForm::ViewResize(TObject*) {
  if (!View->HasContext() || !GLVersion) return;
  glViewport(0, 0, View->DrawableWidth(), View->DrawableHeight());
}

// OnPaint runs without a context too, after a creation that failed.
void TMinimalForm::ViewPaint(TObject*) {
  if (!View->HasContext() || !GLVersion) return;
  glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Read before the swap: under Wine a child window's drawing never reaches the screen.
  glGetIntegerv(GL_VIEWPORT, Viewport);
  glReadPixels(View->DrawableWidth() / 2, View->DrawableHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Middle);
}
