// A form with one OpenGL panel, read from MinimalForm.dfm.
#pragma once

#include "opengllumo/Topengllumopanel.h"
#include "vcl/Forms.h"

class TMinimalForm : public TForm {
  LUMO_DECLARE_CLASS(TMinimalForm, TForm)
 public:
  explicit TMinimalForm(TComponent* AOwner);

  TOpenGLLumoPanel* View = nullptr;
  GLubyte Middle[4] = {};  // the middle pixel of the last paint

  void ViewResize(TObject* Sender);
  void ViewPaint(TObject* Sender);
};
