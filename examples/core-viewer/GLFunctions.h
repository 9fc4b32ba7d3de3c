// The OpenGL functions beyond 1.1 the viewer calls, as a table filled by any
// loader of the kit's shape while the context is current.
#pragma once

#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#define VIEWER_GL_FUNCTIONS(X)                                                                   \
  X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                  \
  X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)                  \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)          \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLDELETEPROGRAMPROC, DeleteProgram)              \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                                         \
  X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                    \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLUSEPROGRAMPROC, UseProgram)            \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv) X(PFNGLUNIFORM3FVPROC, Uniform3fv)              \
  X(PFNGLUNIFORM2FVPROC, Uniform2fv) X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) X(PFNGLGENBUFFERSPROC, GenBuffers)                \
  X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)                          \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                           \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                   \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLDEBUGMESSAGEINSERTPROC, DebugMessageInsert)

// gl.CreateShader(...) and so on; OpenGL 1.1 is called directly.
struct GLFunctions {
#define VIEWER_GL_FIELD(type, name) type name = nullptr;
  VIEWER_GL_FUNCTIONS(VIEWER_GL_FIELD)
#undef VIEWER_GL_FIELD

  // Fills the table; the name of the first function missing, or nullptr.
  const char* Load(void* (*Loader)(const char*)) {
#define VIEWER_GL_LOAD(type, name) \
  if (!(name = reinterpret_cast<type>(Loader("gl" #name)))) return "gl" #name;
    VIEWER_GL_FUNCTIONS(VIEWER_GL_LOAD)
#undef VIEWER_GL_LOAD
    return nullptr;
  }
};
