// A form with one OpenGL panel drawing a known pattern: four quadrants of
// their own colours over the whole drawable, whatever its size.
#pragma once

#include <memory>

#include "opengllumo/Topengllumopanel.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

struct Preview {
  Preview();
  void ViewResize(TObject* Sender);
  void ViewPaint(TObject* Sender);

  std::unique_ptr<TForm> Form;
  TOpenGLLumoPanel* View;
};

// The pattern's colours, as RGB: top left, top right, bottom left, bottom right.
extern const COLORREF kQuadrants[4];

// Runs every check, prints one line and gives the exit status.
int Check(Preview& preview);
