// A form with two OpenGL panels, each drawing its own picture.
#pragma once

#include <string>
#include <vector>

#include "opengllumo/Topengllumopanel.h"
#include "vcl/Forms.h"

class TMainForm : public TForm {
  LUMO_DECLARE_CLASS(TMainForm, TForm)
 public:
  explicit TMainForm(TComponent* AOwner);

  TOpenGLLumoPanel* LeftView;
  TOpenGLLumoPanel* RightView;

  void ViewInit(TObject* Sender);
  void ViewResize(TObject* Sender);
  void ViewPaint(TObject* Sender);

  // With checking on, every paint reads its picture back before the swap
  // and keeps what it found wrong.
  void SetChecking(bool Value) { FChecking = Value; }
  std::vector<std::string> TakeFaults();
  // Keeps a fault when the panels do not tile the form's client area.
  void CheckLayout();

 private:
  void CheckPicture(TOpenGLLumoPanel* View);

  bool FChecking = false;
  std::vector<std::string> FFaults;
};
