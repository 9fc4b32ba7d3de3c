// The system's OpenGL header as the kit's headers include it, so that the
// header of a glad loader may come before or after any of them.
#pragma once

#include <windows.h>
// After glad's OpenGL ES header, gl.h would declare the functions whose names
// glad's macros take; the types the kit's headers use are glad's then.
#ifndef GLAD_GLES2_H_
#include <GL/gl.h>
#endif
// glad's OpenGL header refuses to follow gl.h by this guard alone; what it
// declares again is the same, and gl.h stays guarded by its other one.
#ifndef GLAD_GL_H_
#undef __gl_h_
#endif
