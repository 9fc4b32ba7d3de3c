// The viewer's check of its own picture, read by the panel's capture: each
// face that shows has its texture's two colours where they belong, each lit
// as the light falls on that face; the debug output works and reported no
// error.
#include <cstdio>
#include <cstdlib>

#include "Scene.h"
#include "ViewerForm.h"

namespace {

std::string Colour(glm::ivec3 c) {
  char text[40];
  std::snprintf(text, sizeof text, "%d,%d,%d", c.r, c.g, c.b);
  return text;
}

bool Near(glm::ivec3 a, glm::ivec3 b) {
  return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

// A pixel of the frame, x and y from the bottom left as OpenGL counts them.
glm::ivec3 PixelAt(const OpenGLLumoFrame& Frame, int X, int Y) {
  const COLORREF c = Frame.Pixel(X, Frame.Height - 1 - Y);
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

const glm::vec3 kEye(0, 0, 4.5f);

}  // namespace

std::vector<std::string> TViewerForm::Check() {
  std::vector<std::string> faults;
  if (!FSetUpError.empty()) faults.push_back("set-up: " + FSetUpError);
  const OpenGLLumoObtained& got = View->Obtained();
  if (got.MajorVersion * 10 + got.MinorVersion < 45 || !(got.ProfileMask & GL_CONTEXT_CORE_PROFILE_BIT) ||
      !(got.ContextFlags & GL_CONTEXT_FLAG_DEBUG_BIT))
    faults.push_back("context: not 4.5 core debug but " + got.Version);
  OpenGLLumoFrame frame;
  if (View->CaptureFrame(frame))
    CheckPixels(frame, faults);
  else
    faults.push_back("capture: " + View->LastError());
  CheckDebugOutput(faults);
  return faults;
}

// The middle of two neighbouring squares of each face turned well towards
// the viewer, and the background in a corner.
void TViewerForm::CheckPixels(const OpenGLLumoFrame& Frame, std::vector<std::string>& Faults) {
  const glm::mat4 model = scene::Model(FTurn);
  const glm::mat4 viewProjection = scene::ViewProjection(Frame.Width, Frame.Height);
  const glm::vec2 squares[] = {{0.375f, 0.375f}, {0.625f, 0.375f}};
  int facesSeen = 0;
  for (const scene::Face& face : scene::kFaces) {
    const glm::vec3 normal = glm::mat3(model) * face.normal;
    const glm::vec3 centre = glm::vec3(model * glm::vec4(face.normal, 1));
    if (glm::dot(normal, glm::normalize(kEye - centre)) < 0.15f) continue;
    ++facesSeen;
    for (glm::vec2 st : squares) {
      const glm::vec4 clip = viewProjection * model * glm::vec4(scene::PointOn(face, st), 1);
      const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * Frame.Width);
      const int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * Frame.Height);
      const glm::ivec3 expected = glm::round(scene::Lit(scene::TextureColour(st), normal));
      const glm::ivec3 found = PixelAt(Frame, x, y);
      if (!Near(found, expected))
        Faults.push_back("face " + Colour(glm::ivec3(face.normal)) + " at " + std::to_string(x) + "," +
                         std::to_string(y) + ": " + Colour(found) + ", expected " + Colour(expected));
    }
  }
  if (facesSeen != 3) Faults.push_back(std::to_string(facesSeen) + " faces turned to the viewer, expected 3");
  const glm::ivec3 background = PixelAt(Frame, 2, Frame.Height - 3);
  if (!Near(background, glm::ivec3(26, 26, 31)))
    Faults.push_back("background at 2," + std::to_string(Frame.Height - 3) + ": " + Colour(background));
}

// The marker set-up inserts must have arrived; no error may have.
void TViewerForm::CheckDebugOutput(std::vector<std::string>& Faults) {
  bool marker = false;
  for (const DebugMessage& m : FDebugMessages) {
    marker = marker || (m.type == GL_DEBUG_TYPE_MARKER && m.id == 1);
    if (m.type == GL_DEBUG_TYPE_ERROR || m.severity == GL_DEBUG_SEVERITY_HIGH)
      Faults.push_back("debug message: " + m.text);
  }
  if (!marker) Faults.push_back("debug output: the set-up marker never reached OnDebugMessage");
}
