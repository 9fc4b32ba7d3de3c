// A form with one OpenGL 4.5 core debug panel drawing a lit, textured cube
// with shaders.
#pragma once

#include <string>
#include <vector>

#include <glad/gl.h>
#include "opengllumo/Topengllumopanel.h"
#include "vcl/Forms.h"

class TViewerForm : public TForm {
  LUMO_DECLARE_CLASS(TViewerForm, TForm)
 public:
  explicit TViewerForm(TComponent* AOwner);

  TOpenGLLumoPanel* View;

  void ViewInit(TObject* Sender);
  void ViewResize(TObject* Sender);
  void ViewPaint(TObject* Sender);
  void ViewDebug(TObject* Sender, GLenum Source, GLenum Type, GLuint Id, GLenum Severity,
                 const AnsiString& Text);
  void ApplicationIdle(TObject* Sender, bool& Done);

  // The cube's turn about the vertical, in degrees; it turns while idle
  // unless held.
  void HoldTurn(float Degrees);
  // Checks a frame captured from the panel; what it found wrong, or nothing.
  std::vector<std::string> Check();

 private:
  bool SetUpScene();
  GLuint BuildProgram();
  GLuint CompileShader(GLenum Kind, const char* Resource);
  bool Succeeded(GLuint Object, GLenum Status, PFNGLGETSHADERIVPROC GetStatus,
                 PFNGLGETSHADERINFOLOGPROC GetLog, const char* What);
  void MakeCube();
  void MakeTexture();
  void CheckPixels(const OpenGLLumoFrame& Frame, std::vector<std::string>& Faults);
  void CheckDebugOutput(std::vector<std::string>& Faults);

  GLuint FProgram = 0, FCubeArray = 0, FTexture = 0;
  GLsizei FCubeVertices = 0;
  float FTurn = 0;
  bool FHeld = false;
  DWORD FStart = 0;
  std::string FSetUpError;
  struct DebugMessage {
    GLenum type, severity;
    GLuint id;
    std::string text;
  };
  std::vector<DebugMessage> FDebugMessages;
};
