/*
 * Builds everything about the cube that both the drawing and the check need: vertex data, a
 * checker texture, the lighting formula and the matrices. CubeVertices walks each face of kFaces
 * through PointOn, and CheckerTexture samples TextureColour at texel centres. Lit repeats the
 * fragment shader's lighting from kLight.
 */
#include "Scene.h"

#include <glm/gtc/matrix_transform.hpp>

namespace scene {

const Face kFaces[6] = {
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
};

const Light kLight = {glm::normalize(glm::vec3(-0.2f, 0.7f, 1.0f)), 0.25f, 0.75f};

glm::vec3 PointOn(const Face& face, glm::vec2 st) {
  // Maps st from 0..1 to -1..1 along s and t around the face centre; st (0,0) on the +z face gives
  // (0,0,1) - (1,0,0) - (0,1,0) = (-1,-1,1).
  return face.normal + (2 * st.x - 1) * face.s + (2 * st.y - 1) * face.t;
}

std::vector<float> CubeVertices() {
  // Two triangles sharing the (0,0)-(1,1) diagonal; 6 faces × 6 corners × 8 floats gives 288
  // floats.
  const glm::vec2 corners[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  std::vector<float> data;
  for (const Face& face : kFaces)
    for (glm::vec2 st : corners) {
      const glm::vec3 p = PointOn(face, st);
      data.insert(data.end(), {p.x, p.y, p.z, face.normal.x, face.normal.y, face.normal.z, st.x, st.y});
    }
  return data;
}

glm::vec3 TextureColour(glm::vec2 st) {
  // With kCells 4, st (0.3, 0.6) gives i 1 and j 2; their odd sum picks the second colour.
  const int i = static_cast<int>(st.x * kCells), j = static_cast<int>(st.y * kCells);
  return (i + j) % 2 == 0 ? glm::vec3(235, 140, 40) : glm::vec3(50, 110, 210);
}

std::vector<unsigned char> CheckerTexture() {
  std::vector<unsigned char> texels;
  for (int row = 0; row < kTexels; ++row)
    for (int column = 0; column < kTexels; ++column) {
      // Texel centres, so column 0 samples 0.5/64 and st never reaches 1.
      const glm::vec3 c = TextureColour({(column + 0.5f) / kTexels, (row + 0.5f) / kTexels});
      texels.insert(texels.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                   static_cast<unsigned char>(c.b), 255});
    }
  return texels;
}

glm::vec3 Lit(glm::vec3 colour, glm::vec3 worldNormal) {
  // Clamped at zero so faces turned from the light keep only the ambient share, 0.25.
  const float facing = glm::max(glm::dot(glm::normalize(worldNormal), kLight.direction), 0.0f);
  return colour * (kLight.ambient + kLight.diffuse * facing);
}

// Tipped towards the viewer and turned left, so that three faces show,
// each at its own angle to the light.
glm::mat4 Model(float turn) {
  const glm::mat4 tipped = glm::rotate(glm::mat4(1.0f), glm::radians(25.0f), glm::vec3(1, 0, 0));
  return glm::rotate(tipped, glm::radians(turn - 35.0f), glm::vec3(0, 1, 0));
}

glm::mat4 ViewProjection(int width, int height) {
  // A zero height would divide by zero, so the aspect falls back to 1.
  const float aspect = height > 0 ? static_cast<float>(width) / height : 1.0f;
  const glm::mat4 projection = glm::perspective(glm::radians(45.0f), aspect, 0.1f, 100.0f);
  return projection * glm::lookAt(glm::vec3(0, 0, 4.5f), glm::vec3(0), glm::vec3(0, 1, 0));
}

}  // namespace scene
