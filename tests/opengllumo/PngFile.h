// Saved frames read back with the same header-only library the panel
// encodes them with (Debian's libstb-dev).
#pragma once

#include <string>

#include "opengllumo/Topengllumopanel.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

// The file's pixels as RGBA and its own channel count; an empty frame when
// it does not decode (stbi_failure_reason says why).
inline OpenGLLumoFrame ReadPng(const std::string& Path, int& Channels) {
  OpenGLLumoFrame decoded;
  Channels = 0;
  unsigned char* pixels = stbi_load(Path.c_str(), &decoded.Width, &decoded.Height, &Channels, 4);
  if (!pixels) return OpenGLLumoFrame();
  decoded.Pixels.assign(pixels, pixels + decoded.Width * decoded.Height * 4);
  stbi_image_free(pixels);
  return decoded;
}
