// A buffer made through glad's pointers in one core panel, shared with a
// second, across the first panel's new window.
#include <glad/gl.h>

#include <gtest/gtest.h>

#include "PanelsForm.h"

namespace {

struct Loaded {
  PanelProbe* panel = nullptr;
  int version = 0;
  GLuint buffer = 0;  // made in the first OnInit only
  bool makeBuffer = false;
  void Init(TObject*) {
    version = gladLoadGL(OpenGLLumoGetProc);
    if (!makeBuffer || !version) return;
    makeBuffer = false;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const float data[4] = {1, 2, 3, 4};
    glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
};

TOpenGLContextRequest Core() {
  TOpenGLContextRequest core;
  core.MajorVersion = 3;
  core.MinorVersion = 3;
  core.Profile = glpCore;
  return core;
}

}  // namespace

// B keeps the share group alive while A's window is made again; A's new
// context must join it again, so the buffer made in A's first context is
// still one in A's new one.
TEST(GladSharing, ABufferSurvivesTheSharingPanelsNewWindow) {
  PanelsForm f;
  Loaded a, b;
  a.panel = f.AddPanel(0);
  b.panel = f.AddPanel(70);
  a.makeBuffer = true;
  for (Loaded* l : {&a, &b}) {
    l->panel->SetContextRequest(Core());
    l->panel->SetOnInit(Bind<&Loaded::Init>(l));
  }
  b.panel->SetShareWith(a.panel);
  f.Show();
  ASSERT_TRUE(a.panel->HasContext() && b.panel->HasContext()) << a.panel->LastError() << b.panel->LastError();
  ASSERT_NE(a.buffer, 0u);
  ASSERT_TRUE(b.panel->MakeCurrent());
  EXPECT_TRUE(glIsBuffer(a.buffer));
  a.panel->RecreateWnd();
  SettleMessages();
  ASSERT_TRUE(a.panel->HasContext()) << a.panel->LastError();
  EXPECT_GE(a.version, GLAD_MAKE_VERSION(3, 3));
  ASSERT_TRUE(a.panel->MakeCurrent());
  EXPECT_TRUE(glIsBuffer(a.buffer)) << "A's new context does not share with B";
  GLint size = 0;
  glBindBuffer(GL_ARRAY_BUFFER, a.buffer);
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  EXPECT_EQ(size, 16);
  ASSERT_TRUE(b.panel->MakeCurrent());
  glDeleteBuffers(1, &a.buffer);
  wglMakeCurrent(nullptr, nullptr);
}
