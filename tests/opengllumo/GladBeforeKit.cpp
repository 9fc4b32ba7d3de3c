// glad's header before the kit's: either order compiles.
#include <glad/gl.h>
#include "opengllumo/Topengllumopanel.h"

bool LoadGladBeforeKit() {
  if (gladLoadGL(OpenGLLumoGetProc) < GLAD_MAKE_VERSION(3, 3)) return false;
  const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
  glDeleteShader(shader);
  return shader != 0;
}
