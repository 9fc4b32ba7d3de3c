// A panel that draws the benchmark's scene in OnPaint and counts its frames.
#pragma once

#include "Scene.h"
#include "opengllumo/Topengllumopanel.h"

class TScenePanel : public TOpenGLLumoPanel {
 public:
  explicit TScenePanel(TComponent* AOwner) : TOpenGLLumoPanel(AOwner) {
    SetOnPaint(Bind<&TScenePanel::Draw>(this));
  }
  int Frames() const { return frames_; }

 private:
  void Draw(TObject*) { DrawScene(frames_++); }
  int frames_ = 0;
};
