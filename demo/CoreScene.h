// The demo's scene drawn with shaders, for a core-profile context: the lit
// torus, the name below it and the overlay lines, with no fixed-function
// call. Text comes from the panel's GDI fonts, drawn into textures.
#pragma once

#include <windows.h>
#include <GL/gl.h>

#include <string>
#include <vector>

#include <glm/glm.hpp>

class TFont;

class CoreScene {
 public:
  // Needs the core context current; false, with Error set, when a function
  // is missing or a shader does not build.
  bool SetUp(TFont* nameFont, TFont* overlayFont);
  // Set up, so that its functions are loaded.
  bool Ready() const { return lit_ != 0; }
  void SetUpView(int w, int h);
  void Draw(float yaw, float pitch, const std::string lines[], int count);
  const std::string& Error() const { return error_; }

 private:
  GLuint Build(const char* vertex, const char* fragment);
  void MakeTorus();
  void MakeName(TFont* font);
  void DrawOverlay(const std::string lines[], int count);
  void DrawTextQuad(GLuint texture, const glm::mat4& transform, float r, float g, float b);

  std::string error_;
  GLuint lit_ = 0, textured_ = 0;
  GLuint torusArray_ = 0, quadArray_ = 0;
  GLsizei torusVertices_ = 0;
  GLuint nameTexture_ = 0, overlayTexture_ = 0;
  float nameWidth_ = 0, nameHeight_ = 0, nameOffset_ = 0;  // in scene units
  HFONT overlayFont_ = nullptr;
  int w_ = 0, h_ = 0;
  glm::mat4 projection_ = glm::mat4(1.0f);
};
