/*
 * Draws the demo scene with an OpenGL 3.3 core profile. SetUp has to run first, with the context
 * current: it loads entry points through glad and builds a lit and a textured program. It also
 * builds a torus array and a unit-quad array, and renders the name text through GDI into a
 * coverage texture. SetUpView records the size and projection, which Draw and the overlay rely on.
 * Each Draw clears, renders the lit torus, then draws the name and the overlay as textured quads.
 * GDI text is rendered into a top-down DIB, whose green channel becomes an 8-bit red texture that
 * the fragment shader uses as alpha.
 */
#include "CoreScene.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "opengllumo/Topengllumopanel.h"
#include "vcl/Graphics.h"
#include <glad/gl.h>

namespace {

const float kPi = 3.14159265f;

const glm::vec3 kXAxis(1, 0, 0), kYAxis(0, 1, 0);

glm::mat4 Translate(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }
glm::mat4 Scale(float x, float y, float z) { return glm::scale(glm::mat4(1.0f), glm::vec3(x, y, z)); }
glm::mat4 Rotate(float degrees, glm::vec3 axis) { return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), axis); }

const char kLitVertex[] = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
uniform mat4 projection;
uniform mat4 modelView;
out vec3 eyeNormal;
void main() {
  eyeNormal = mat3(modelView) * normal;
  gl_Position = projection * modelView * vec4(position, 1.0);
})";

// One directional light as the legacy scene sets it: global ambient 0.2, the
// colour as ambient and diffuse, white-ish specular with shininess 40.
const char kLitFragment[] = R"(#version 330 core
in vec3 eyeNormal;
uniform vec3 colour;
out vec4 fragment;
void main() {
  vec3 n = normalize(eyeNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 l = normalize(vec3(3.0, 4.0, 5.0));
  vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
  float diffuse = max(dot(n, l), 0.0);
  float specular = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), 40.0) : 0.0;
  fragment = vec4(colour * (0.2 + diffuse) + vec3(0.81) * specular, 1.0);
})";

// The image is stored top row first, so y is flipped: quad corner y 1 (the top) samples texture
// row 0.
const char kTexturedVertex[] = R"(#version 330 core
layout(location = 0) in vec2 corner;
uniform mat4 transform;
out vec2 coordinate;
void main() {
  coordinate = vec2(corner.x, 1.0 - corner.y);
  gl_Position = transform * vec4(corner, 0.0, 1.0);
})";

// The texture holds the text's coverage; the colour is the uniform's.
const char kTexturedFragment[] = R"(#version 330 core
in vec2 coordinate;
uniform sampler2D coverage;
uniform vec3 colour;
out vec4 fragment;
void main() {
  fragment = vec4(colour, texture(coverage, coordinate).r);
})";

// Text drawn white on black with a GDI font into a top-down 8-bit image.
class TextImage {
 public:
  TextImage(int w, int h) : w_(w), h_(h) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row 0 of bits_ is the image's top row.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    SetTextColor(dc_, RGB(255, 255, 255));
    // A transparent background means TextOutA writes only glyph pixels, in white.
    SetBkMode(dc_, TRANSPARENT);
  }
  ~TextImage() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  TextImage(const TextImage&) = delete;
  TextImage& operator=(const TextImage&) = delete;

  SIZE Write(HFONT font, int x, int y, const std::string& text) {
    HGDIOBJ before = SelectObject(dc_, font);
    TextOutA(dc_, x, y, text.data(), static_cast<int>(text.size()));
    SIZE size = {};
    GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc_, before);
    return size;
  }
  std::vector<unsigned char> Coverage() {
    // GdiFlush makes batched GDI drawing reach the DIB bits before they are read.
    GdiFlush();
    std::vector<unsigned char> out(static_cast<size_t>(w_) * h_);
    // Takes byte 1 (green) of each 4-byte pixel; white text has equal channels, so any one channel
    // is the coverage.
    for (size_t i = 0; i < out.size(); ++i) out[i] = bits_[i * 4 + 1];
    return out;
  }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  unsigned char* bits_ = nullptr;
};

GLuint NewCoverageTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // A linear min filter without mipmaps keeps the texture complete even though no mipmap levels
  // are ever uploaded.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

void UploadCoverage(GLuint texture, int w, int h, const std::vector<unsigned char>& pixels) {
  glBindTexture(GL_TEXTURE_2D, texture);
  // Rows are one byte per pixel at arbitrary widths, so GL's default 4-byte row alignment would
  // skew them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
}

}  // namespace

bool CoreScene::SetUp(TFont* nameFont, TFont* overlayFont) {
  // The core context is current: glad's loader answers for it.
  if (gladLoadGL(OpenGLLumoGetProc) < GLAD_MAKE_VERSION(3, 3)) {
    error_ = "gladLoadGL: no OpenGL 3.3";
    return false;
  }
  lit_ = Build(kLitVertex, kLitFragment);
  textured_ = Build(kTexturedVertex, kTexturedFragment);
  if (!lit_ || !textured_) return false;
  MakeTorus();
  // Two triangles, (0,0)(1,0)(1,1) and (0,0)(1,1)(0,1), cover the unit square that every text quad
  // scales.
  const float corners[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
  GLuint buffer = 0;
  glGenVertexArrays(1, &quadArray_);
  glBindVertexArray(quadArray_);
  // The buffer's name is not kept: attribute 0 of quadArray_ refers to it.
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  MakeName(nameFont);
  // Only the handle is stored. The overlay font object has to stay alive while Draw runs.
  overlayFont_ = overlayFont->Handle();
  overlayTexture_ = NewCoverageTexture();
  glClearColor(0.08f, 0.10f, 0.16f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_MULTISAMPLE);
  // The blend function is set once here; DrawTextQuad switches blending on only around each text
  // quad.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  return true;
}

GLuint CoreScene::Build(const char* vertex, const char* fragment) {
  GLuint program = glCreateProgram();
  // Each stage is compiled in turn. The first one that fails writes its log to error_ and makes
  // the result 0.
  for (auto [kind, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[512] = {};
      glGetShaderInfoLog(shader, sizeof log, nullptr, log);
      error_ = std::string("shader: ") + log;
      return 0;
    }
    glAttachShader(program, shader);
    // Deleting after attaching only flags the shader; GL frees it together with the program.
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok) return program;
  char log[512] = {};
  glGetProgramInfoLog(program, sizeof log, nullptr, log);
  error_ = std::string("program: ") + log;
  return 0;
}

// The same torus as the legacy scene: 48 rings of 24 sides, position and
// normal per vertex, as triangles.
void CoreScene::MakeTorus() {
  const int rings = 48, sides = 24;
  const float major = 1.0f, minor = 0.38f;
  std::vector<float> data;
  auto vertex = [&](int i, int j) {
    float u = i * 2 * kPi / rings, v = j * 2 * kPi / sides;
    float nx = std::cos(v) * std::cos(u), ny = std::cos(v) * std::sin(u), nz = std::sin(v);
    data.insert(data.end(), {(major + minor * std::cos(v)) * std::cos(u),
                             (major + minor * std::cos(v)) * std::sin(u), minor * nz, nx, ny, nz});
  };
  // Each of the 48*24 cells adds two triangles, 6912 vertices in all. Ring 48 gives u = 2π, which
  // closes the seam onto ring 0.
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1);
      vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1);
    }
  torusVertices_ = static_cast<GLsizei>(data.size() / 6);
  GLuint buffer = 0;
  glGenVertexArrays(1, &torusArray_);
  glBindVertexArray(torusArray_);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, data.size() * sizeof(float), data.data(), GL_STATIC_DRAW);
  // Stride is 6 floats, 24 bytes: the position comes first and the normal starts 12 bytes in.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                           reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
}

// The name is drawn flat from a texture: outline-font lists do not exist in
// a core profile. Its size in scene units follows the font's em, as the
// outline glyphs' does.
void CoreScene::MakeName(TFont* font) {
  const int em = 64, w = 512, h = 96;
  LOGFONTA description = {};
  GetObjectA(font->Handle(), sizeof description, &description);
  // Keeps the family and weight but forces a 64-pixel character height, so one em is 64 pixels of
  // the image.
  description.lfHeight = -em;
  HFONT large = CreateFontIndirectA(&description);
  TextImage image(w, h);
  SIZE size = image.Write(large, 0, 0, "OpenGLLumo");
  DeleteObject(large);
  nameTexture_ = NewCoverageTexture();
  UploadCoverage(nameTexture_, w, h, image.Coverage());
  // One em maps to 0.8 scene units. The 512 by 96 image becomes 6.4 by 1.2 units; for text 320
  // pixels wide the offset is 0.8*320/64/2 = 2.0, centring it.
  nameWidth_ = 0.8f * w / em;
  nameHeight_ = 0.8f * h / em;
  nameOffset_ = 0.8f * size.cx / em / 2;
}

void CoreScene::SetUpView(int w, int h) {
  // A zero or negative size, such as a minimised window, keeps the previous view.
  if (w <= 0 || h <= 0) return;
  w_ = w, h_ = h;
  glViewport(0, 0, w, h);
  const float aspect = static_cast<float>(w) / h, halfHeight = 0.45f;
  // Half height 0.45 at the near plane at 1. An 800 by 600 view gives an aspect of 1.333 and half
  // width 0.6.
  projection_ = glm::frustum(-halfHeight * aspect, halfHeight * aspect, -halfHeight, halfHeight, 1.0f, 50.0f);
}

void CoreScene::Draw(float yaw, float pitch, const std::string lines[], int count) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const glm::mat4 view = Translate(0.0f, 0.3f, -6.0f);
  // Read right to left: the torus is tilted 60 degrees about X, then yawed, then pitched, then
  // moved into view.
  const glm::mat4 torus = view * Rotate(pitch, kXAxis) * Rotate(yaw, kYAxis) * Rotate(60, kXAxis);
  glUseProgram(lit_);
  glUniformMatrix4fv(glGetUniformLocation(lit_, "projection"), 1, GL_FALSE, glm::value_ptr(projection_));
  glUniformMatrix4fv(glGetUniformLocation(lit_, "modelView"), 1, GL_FALSE, glm::value_ptr(torus));
  glUniform3f(glGetUniformLocation(lit_, "colour"), 0.95f, 0.55f, 0.15f);
  glBindVertexArray(torusArray_);
  glDrawArrays(GL_TRIANGLES, 0, torusVertices_);

  // The image's top row is the font's ascent, about 0.9 em, above the baseline.
  const glm::mat4 name = projection_ * view * Translate(0.0f, -1.75f, 0.6f) * Rotate(-12, kXAxis) *
                         Translate(-nameOffset_, 0.8f * 0.9f - nameHeight_, 0.0f) *
                         Scale(nameWidth_, nameHeight_, 1.0f);
  // With height 1.2, the quad spans y from -0.48 to 0.72, so the text's baseline sits at the
  // name's origin.
  DrawTextQuad(nameTexture_, name, 0.35f, 0.75f, 1.0f);
  DrawOverlay(lines, count);
}

// The overlay lines, drawn anew each frame at the top left, in pixels.
void CoreScene::DrawOverlay(const std::string lines[], int count) {
  // w_ stays 0 until SetUpView has run, so no overlay is drawn before a size is known.
  if (w_ <= 0) return;
  // 20 pixels per line plus 12; three lines give 72 rows, with text at y 6, 26 and 46.
  const int h = 20 * count + 12;
  TextImage image(w_, h);
  for (int i = 0; i < count; ++i) image.Write(overlayFont_, 10, 6 + 20 * i, lines[i]);
  UploadCoverage(overlayTexture_, w_, h, image.Coverage());
  // Pixels to clip space: the image covers the top h rows.
  const glm::mat4 pixels = Translate(-1.0f, 1.0f - 2.0f * h / h_, 0.0f) * Scale(2.0f, 2.0f * h / h_, 1.0f);
  DrawTextQuad(overlayTexture_, pixels, 1.0f, 1.0f, 0.6f);
}

void CoreScene::DrawTextQuad(GLuint texture, const glm::mat4& transform, float r, float g, float b) {
  glEnable(GL_BLEND);
  // With depth testing off, text is drawn over the torus; it is switched back on, and blending
  // off, before the next frame's torus.
  glDisable(GL_DEPTH_TEST);
  glUseProgram(textured_);
  glUniformMatrix4fv(glGetUniformLocation(textured_, "transform"), 1, GL_FALSE, glm::value_ptr(transform));
  glUniform3f(glGetUniformLocation(textured_, "colour"), r, g, b);
  // The sampler reads unit 0, where the bind below puts the texture, since no other unit is made
  // active.
  glUniform1i(glGetUniformLocation(textured_, "coverage"), 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindVertexArray(quadArray_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}
