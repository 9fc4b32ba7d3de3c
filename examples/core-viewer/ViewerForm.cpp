#include "ViewerForm.h"

#include <cstdio>

#include <glm/gtc/type_ptr.hpp>

#include "Scene.h"
#include "vcl/FormStreaming.h"

LUMO_IMPLEMENT_COMPONENT(TViewerForm, TForm)

namespace {

const bool published = RegisterFormClass(
    TViewerForm::StaticClass(), {LUMO_FORM_FIELD(TViewerForm, View)},
    {LUMO_FORM_METHOD(TViewerForm, ViewInit), LUMO_FORM_METHOD(TViewerForm, ViewResize),
     LUMO_FORM_METHOD(TViewerForm, ViewPaint)});

// A shader's text, carried as a resource after the build checked it.
std::string ShaderText(const char* Resource) {
  HRSRC found = FindResourceA(nullptr, Resource, MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  if (!loaded) return std::string();
  return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found));
}

}  // namespace

// The context request and the debug handler are run-time members, set
// before Show makes the panel's window.
TViewerForm::TViewerForm(TComponent* AOwner) : TForm(AOwner), View(nullptr) {
  if (!published || !InitInheritedComponent(this))
    throw EResNotFound("Resource TViewerForm not found");
  TOpenGLContextRequest request;
  request.MajorVersion = 4;
  request.MinorVersion = 5;
  request.Profile = glpCore;
  request.Debug = true;
  View->SetContextRequest(request);
  View->SetOnDebugMessage(Bind<&TViewerForm::ViewDebug>(this));
  FStart = GetTickCount();
}

// The panel's context is current in OnInit, so the loader answers for it.
void TViewerForm::ViewInit(TObject*) {
  if (const char* missing = gl.Load(OpenGLLumoGetProcAddress)) {
    FSetUpError = std::string("missing ") + missing;
    return;
  }
  if (!SetUpScene()) return;
  gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1,
                        GL_DEBUG_SEVERITY_NOTIFICATION, -1, "core viewer: scene set up");
}

bool TViewerForm::SetUpScene() {
  FProgram = BuildProgram();
  if (!FProgram) return false;
  MakeCube();
  MakeTexture();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
  return true;
}

GLuint TViewerForm::CompileShader(GLenum Kind, const char* Resource) {
  const std::string text = ShaderText(Resource);
  const char* source = text.c_str();
  GLuint shader = gl.CreateShader(Kind);
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  if (Succeeded(shader, GL_COMPILE_STATUS, gl.GetShaderiv, gl.GetShaderInfoLog, Resource)) return shader;
  gl.DeleteShader(shader);
  return 0;
}

// Deleting the name 0 does nothing, so a shader that failed needs no case.
GLuint TViewerForm::BuildProgram() {
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, "MESH_VERT");
  const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, "MESH_FRAG");
  GLuint program = 0;
  if (vertex && fragment) {
    program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
  }
  gl.DeleteShader(vertex);
  gl.DeleteShader(fragment);
  if (!program || Succeeded(program, GL_LINK_STATUS, gl.GetProgramiv, gl.GetProgramInfoLog, "link"))
    return program;
  gl.DeleteProgram(program);
  return 0;
}

// A shader's or a program's status; when it failed, its log, after What,
// becomes the set-up error.
bool TViewerForm::Succeeded(GLuint Object, GLenum Status, PFNGLGETSHADERIVPROC GetStatus,
                            PFNGLGETSHADERINFOLOGPROC GetLog, const char* What) {
  GLint ok = 0;
  GetStatus(Object, Status, &ok);
  if (ok) return true;
  char log[512] = {};
  GetLog(Object, sizeof log, nullptr, log);
  FSetUpError = std::string(What) + ": " + log;
  return false;
}

void TViewerForm::MakeCube() {
  const std::vector<float> data = scene::CubeVertices();
  const GLsizei stride = 8 * sizeof(float);
  FCubeVertices = static_cast<GLsizei>(data.size() / 8);
  GLuint buffer = 0;
  gl.GenVertexArrays(1, &FCubeArray);
  gl.BindVertexArray(FCubeArray);
  gl.GenBuffers(1, &buffer);
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  gl.BufferData(GL_ARRAY_BUFFER, data.size() * sizeof(float), data.data(), GL_STATIC_DRAW);
  gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
  for (GLuint attribute = 0; attribute < 3; ++attribute) gl.EnableVertexAttribArray(attribute);
}

// Nearest texels: each square keeps its exact colour, which the check reads.
void TViewerForm::MakeTexture() {
  const std::vector<unsigned char> texels = scene::CheckerTexture();
  gl.ActiveTexture(GL_TEXTURE0);
  glGenTextures(1, &FTexture);
  glBindTexture(GL_TEXTURE_2D, FTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, scene::kTexels, scene::kTexels, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, texels.data());
}

void TViewerForm::ViewResize(TObject*) {
  glViewport(0, 0, View->ClientWidth(), View->ClientHeight());
}

void TViewerForm::ViewPaint(TObject*) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!FProgram) return;
  if (!FHeld) FTurn = (GetTickCount() - FStart) * 0.03f;
  const glm::mat4 model = scene::Model(FTurn);
  const glm::mat4 viewProjection = scene::ViewProjection(View->ClientWidth(), View->ClientHeight());
  const glm::vec2 shares(scene::kLight.ambient, scene::kLight.diffuse);
  gl.UseProgram(FProgram);
  gl.UniformMatrix4fv(0, 1, GL_FALSE, glm::value_ptr(model));
  gl.UniformMatrix4fv(1, 1, GL_FALSE, glm::value_ptr(viewProjection));
  gl.Uniform3fv(2, 1, glm::value_ptr(scene::kLight.direction));
  gl.Uniform2fv(3, 1, glm::value_ptr(shares));
  glBindTexture(GL_TEXTURE_2D, FTexture);
  gl.BindVertexArray(FCubeArray);
  glDrawArrays(GL_TRIANGLES, 0, FCubeVertices);
}

// Called inside the GL call that raised the message.
void TViewerForm::ViewDebug(TObject*, GLenum, GLenum Type, GLuint Id, GLenum Severity,
                            const AnsiString& Text) {
  FDebugMessages.push_back({Type, Severity, Id, Text});
  std::printf("debug: %s\n", Text.c_str());
}

void TViewerForm::HoldTurn(float Degrees) {
  FTurn = Degrees;
  FHeld = true;
}

void TViewerForm::ApplicationIdle(TObject*, bool& Done) {
  View->Invalidate();
  Done = false;
}
