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
  if (gladLoadGL(OpenGLLumoGetProc) < GLAD_MAKE_VERSION(4, 5)) {
    FSetUpError = "gladLoadGL: no OpenGL 4.5";
    return;
  }
  if (!SetUpScene()) return;
  glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1,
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

// The shader's text is carried as a resource after the build checked it.
GLuint TViewerForm::CompileShader(GLenum Kind, const char* Resource) {
  const std::string text = TResourceStream(nullptr, Resource, RT_RCDATA).DataString();
  const char* source = text.c_str();
  GLuint shader = glCreateShader(Kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  if (Succeeded(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, Resource)) return shader;
  glDeleteShader(shader);
  return 0;
}

// Deleting the name 0 does nothing, so a shader that failed needs no case.
GLuint TViewerForm::BuildProgram() {
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, "MESH_VERT");
  const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, "MESH_FRAG");
  GLuint program = 0;
  if (vertex && fragment) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
  }
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  if (!program || Succeeded(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, "link"))
    return program;
  glDeleteProgram(program);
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
  glGenVertexArrays(1, &FCubeArray);
  glBindVertexArray(FCubeArray);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, data.size() * sizeof(float), data.data(), GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
  for (GLuint attribute = 0; attribute < 3; ++attribute) glEnableVertexAttribArray(attribute);
}

// Nearest texels: each square keeps its exact colour, which the check reads.
void TViewerForm::MakeTexture() {
  const std::vector<unsigned char> texels = scene::CheckerTexture();
  glActiveTexture(GL_TEXTURE0);
  glGenTextures(1, &FTexture);
  glBindTexture(GL_TEXTURE_2D, FTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, scene::kTexels, scene::kTexels, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, texels.data());
}

// OnResize runs with the new context before OnInit has loaded anything
// (the new window is laid out and its styles applied), and without a
// context after a creation that failed.
void TViewerForm::ViewResize(TObject*) {
  if (!View->HasContext() || !FProgram) return;
  glViewport(0, 0, View->DrawableWidth(), View->DrawableHeight());
}

// OnPaint runs without a context too, after a creation that failed.
void TViewerForm::ViewPaint(TObject*) {
  if (!View->HasContext() || !FProgram) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!FHeld) FTurn = (GetTickCount() - FStart) * 0.03f;
  const glm::mat4 model = scene::Model(FTurn);
  const glm::mat4 viewProjection = scene::ViewProjection(View->DrawableWidth(), View->DrawableHeight());
  const glm::vec2 shares(scene::kLight.ambient, scene::kLight.diffuse);
  glUseProgram(FProgram);
  glUniformMatrix4fv(0, 1, GL_FALSE, glm::value_ptr(model));
  glUniformMatrix4fv(1, 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniform3fv(2, 1, glm::value_ptr(scene::kLight.direction));
  glUniform2fv(3, 1, glm::value_ptr(shares));
  glBindTexture(GL_TEXTURE_2D, FTexture);
  glBindVertexArray(FCubeArray);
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
