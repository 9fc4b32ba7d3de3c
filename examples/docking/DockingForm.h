// A form with one OpenGL panel that draws a texture made in OnInit and freed
// when its context is released; the panel keeps its context when it moves.
#pragma once

#include <string>

#include "opengllumo/Topengllumopanel.h"
#include "vcl/Forms.h"

class TDockingForm : public TForm {
 public:
  // Robust: the panel asks for reset notification and rebuilds after a reset.
  TDockingForm(TComponent* AOwner, bool Robust);

  TOpenGLLumoPanel* View;

  // What the program saw, for the check.
  int Inits = 0, Releases = 0, Losses = 0;
  int TexturesHeld = 0;       // made in OnInit less freed in OnContextRelease
  bool FreedLiveTextures = true;  // each release found its texture alive
  COLORREF LastPixel = CLR_INVALID;

 private:
  void ViewInit(TObject* Sender);
  void ViewRelease(TObject* Sender);
  void ViewResize(TObject* Sender);
  void ViewPaint(TObject* Sender);
  void ViewLost(TObject* Sender, GLenum Status);
  void ViewNotKept(TObject* Sender, const AnsiString& Reason);

  GLuint FTexture = 0;
};

// The texture's one colour.
const COLORREF kTextureColour = RGB(40, 160, 220);
