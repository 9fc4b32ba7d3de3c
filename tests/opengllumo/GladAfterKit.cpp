// glad's header after the kit's, as docs/core-profile.md shows it; the
// loader is the one the kit's CMake function generates for the suite.
#include "opengllumo/Topengllumopanel.h"
#include <glad/gl.h>

// For the context current on the calling thread: whether glad found 3.3,
// and a shader made and deleted through what it loaded.
bool LoadGladAfterKit() {
  if (gladLoadGL(OpenGLLumoGetProc) < GLAD_MAKE_VERSION(3, 3)) return false;
  const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
  glDeleteShader(shader);
  return shader != 0;
}
