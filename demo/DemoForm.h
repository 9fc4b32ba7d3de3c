// The demo's form: one OpenGL panel filling the client area.
#pragma once

#include <memory>
#include <string>

#include "CoreScene.h"

#include "opengllumo/Topengllumopanel.h"
#include "opengllumo/Topengllumopanel_frameclock.h"
#include "vcl/Forms.h"

// How long a run lasts: until the window is closed, or a number of frames or
// seconds, after which the last frame is kept as a picture.
struct RunLimit {
  int frames = 0;
  double seconds = 0;
  std::string picture;
  int pictureWidth = 0, pictureHeight = 0;  // 0: the window's size
  bool core = false;  // the scene with shaders in a core-profile context
  bool srgb = false;  // an sRGB-capable format, written to with GL_FRAMEBUFFER_SRGB on
  bool still = false; // every frame draws the scene as it starts, so runs compare
  bool Limited() const { return frames > 0 || seconds > 0; }
};

// What a run measured.
struct RunReport {
  int frames = 0;
  double seconds = 0;
  int lastFps = 0;
  int pixelFormat = 0, colourBits = 0, depthBits = 0, samples = 0;
  std::string context;  // version, profile and renderer of the panel's context
  std::string pictureError;  // empty when the picture was written
  bool pictureTaken = false;
  int pictureWidth = 0, pictureHeight = 0;
};

class TDemoForm : public TForm {
  LUMO_DECLARE_CLASS(TDemoForm, TForm)
 public:
  explicit TDemoForm(TComponent* AOwner);

  TOpenGLLumoPanel* Panel;

  // Before the form is shown: a core limit asks the panel for a core context.
  void SetLimit(const RunLimit& Limit);
  // After a limited run: writes the picture asked for.
  void KeepPicture();
  const RunReport& Report() const { return FReport; }

  void PanelInit(TObject* Sender);
  void PanelResize(TObject* Sender);
  void PanelPaint(TObject* Sender);
  void PanelMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void PanelMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void PanelDpiChanged(TObject* Sender, int OldDpi, int NewDpi);
  // Repaints the panel on a frame clock at the display's rate, also while a
  // menu, a dialog or the move loop runs.
  void Animate();

 private:
  double SecondsSinceFirstFrame() const;
  bool LimitReached() const;
  void MeasurePixelFormat();
  void MeasureSpace();
  void MeasureContext();
  void DrawScene(double seconds);
  void FinishRun();

  RunLimit FLimit;
  RunReport FReport;
  LARGE_INTEGER FFirstFrame = {};
  LARGE_INTEGER FFrequency = {};
  float FYaw = 0, FPitch = 20;
  int FMouseX = 0, FMouseY = 0;
  int FSpaceWidth = 5;
  int FLineHeight = 20;
  bool FFinished = false;
  std::unique_ptr<CoreScene> FCore;
  TOpenGLLumoFrameClock* FClock = nullptr;
};
