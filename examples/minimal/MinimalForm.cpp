#include "MinimalForm.h"

#include "vcl/FormStreaming.h"

LUMO_IMPLEMENT_COMPONENT(TMinimalForm, TForm)

// The form reader finds the panel and the handlers by these names.
[[maybe_unused]] const bool published =
    RegisterFormClass(TMinimalForm::StaticClass(), {LUMO_FORM_FIELD(TMinimalForm, View)},
                      {LUMO_FORM_METHOD(TMinimalForm, ViewResize), LUMO_FORM_METHOD(TMinimalForm, ViewPaint)});

// Reads the resource TMINIMALFORM; a program without it raises EResNotFound.
TMinimalForm::TMinimalForm(TComponent* AOwner) : TForm(AOwner) { InitInheritedComponent(this); }

// The panel's own context is current here and in ViewPaint.
void TMinimalForm::ViewResize(TObject*) {
  glViewport(0, 0, View->DrawableWidth(), View->DrawableHeight());
}

void TMinimalForm::ViewPaint(TObject*) {
  glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Read before the swap: under Wine a child window's drawing never reaches the screen.
  glReadPixels(View->DrawableWidth() / 2, View->DrawableHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Middle);
}
