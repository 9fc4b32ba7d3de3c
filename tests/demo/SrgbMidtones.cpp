// Compares a picture drawn into an sRGB-capable buffer with GL_FRAMEBUFFER_SRGB
// on against the same scene drawn linearly: each midtone of the linear picture
// must appear as the sRGB curve encodes it.
//   srgb_midtones LINEAR.png SRGB.png
#include <cmath>
#include <cstdio>
#include <cstdlib>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include "stb_image.h"

namespace {

double Encode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

struct Picture {
  int w = 0, h = 0;
  unsigned char* rgba = nullptr;
  explicit Picture(const char* path) {
    int channels = 0;
    rgba = stbi_load(path, &w, &h, &channels, 4);
  }
  ~Picture() { stbi_image_free(rgba); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return std::fprintf(stderr, "usage: srgb_midtones LINEAR.png SRGB.png\n"), 2;
  Picture linear(argv[1]), srgb(argv[2]);
  if (!linear.rgba || !srgb.rgba || linear.w != srgb.w || linear.h != srgb.h)
    return std::fprintf(stderr, "srgb_midtones: two pictures of one size needed\n"), 2;
  // Midtones: where the curve lifts most. Edges and the frame-rate digits
  // differ between runs, so nine in ten must follow it, within 3 of 255.
  long samples = 0, onCurve = 0;
  double sumLinear = 0, sumSRGB = 0, sumPredicted = 0;
  for (long i = 0; i < 4L * linear.w * linear.h; ++i) {
    if (i % 4 == 3) continue;
    const int l = linear.rgba[i], s = srgb.rgba[i];
    if (l < 64 || l > 192) continue;
    const double predicted = 255 * Encode(l / 255.0);
    ++samples;
    if (std::fabs(s - predicted) <= 3) ++onCurve;
    sumLinear += l, sumSRGB += s, sumPredicted += predicted;
  }
  const double share = samples ? 100.0 * onCurve / samples : 0;
  std::printf("midtones: %ld samples, %.1f%% on the sRGB curve; mean linear %.1f, sRGB %.1f, predicted %.1f\n",
              samples, share, samples ? sumLinear / samples : 0, samples ? sumSRGB / samples : 0,
              samples ? sumPredicted / samples : 0);
  return samples >= 1000 && share >= 90 ? 0 : 1;
}
