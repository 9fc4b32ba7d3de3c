// A form with one OpenGL panel, read from MinimalForm.dfm.
#pragma once

#include "opengllumo/Topengllumopanel.h"
#include "vcl/Forms.h"
#include <glad/gl.h>

class TMinimalForm : public TForm {
  LUMO_DECLARE_CLASS(TMinimalForm, TForm)
 public:
  explicit TMinimalForm(TComponent* AOwner);

  TOpenGLLumoPanel* View = nullptr;
  int GLVersion = 0;        // what gladLoadGL found, 0 when it failed
  GLint Viewport[4] = {};   // the viewport and the middle pixel of the last paint
  GLubyte Middle[4] = {};

  void ViewInit(TObject* Sender);
  void ViewResize(TObject* Sender);
  void ViewPaint(TObject* Sender);
};
