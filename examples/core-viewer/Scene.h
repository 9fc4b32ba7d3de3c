// What the viewer draws: a cube with a checker texture, lit by one
// directional light, placed by GLM's matrices. The drawing and the check
// both read it from here.
#pragma once

#include <vector>

#include <glm/glm.hpp>

namespace scene {

// A face of the cube of half size 1: its outward normal and the directions
// of its texture's s and t axes.
struct Face {
  glm::vec3 normal, s, t;
};
extern const Face kFaces[6];
// The point of a face at texture coordinates st (0 to 1 each).
glm::vec3 PointOn(const Face& face, glm::vec2 st);
// Position, normal and texture coordinates, 8 floats a vertex, two
// triangles a face, counter-clockwise seen from outside.
std::vector<float> CubeVertices();

// The texture: kCells by kCells squares of two colours, kTexels texels a
// side, RGBA rows from t = 0.
const int kTexels = 64, kCells = 4;
glm::vec3 TextureColour(glm::vec2 st);  // 0 to 255 a channel
std::vector<unsigned char> CheckerTexture();

// Towards the light in world space, and the ambient and diffuse shares.
struct Light {
  glm::vec3 direction;
  float ambient, diffuse;
};
extern const Light kLight;
// The colour the fragment shader gives a texture colour on a surface whose
// world normal is given.
glm::vec3 Lit(glm::vec3 colour, glm::vec3 worldNormal);

// The cube turned by its pose and a further turn about the vertical (degrees).
glm::mat4 Model(float turn);
glm::mat4 ViewProjection(int width, int height);

}  // namespace scene
