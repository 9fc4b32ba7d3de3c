// The multisample query's result, reused: each query costs a hidden probe
// window and context, more than the panel's own window, so a form of several
// multisampled panels would open late. A format found for one request serves
// every later panel that makes the same request.
#include <cstring>
#include <vector>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

namespace {

struct FoundFormat {
  PIXELFORMATDESCRIPTOR Request;  // the probe's ordinary format comes from it
  int Format;
};

// Panels live on the GUI thread, so no lock is needed.
std::vector<FoundFormat>& FoundFormats() {
  static std::vector<FoundFormat> found;
  return found;
}

// A result comes from, and goes to, the system's own operations only: one
// found through a replaced operation says nothing about the system, and a
// replaced operation is there to be called.
bool CallsTheSystem() {
  return std::memcmp(&platform::sys, &platform::real, sizeof platform::sys) == 0;
}

bool SameRequest(const PIXELFORMATDESCRIPTOR& a, const PIXELFORMATDESCRIPTOR& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

void TOpenGLLumoPanel::ForgetMultiSampleFormats() { FoundFormats().clear(); }

// Failures are not kept: a refused class or probe window may not be refused
// next time, and every failure stays reported as the query reports it.
int TOpenGLLumoPanel::ChooseMultiSampleFormat() {
  const PIXELFORMATDESCRIPTOR request = PixelFormatRequest();
  const bool reusable = CallsTheSystem();
  if (reusable)
    for (const FoundFormat& f : FoundFormats())
      if (SameRequest(f.Request, request)) return f.Format;
  const int format = QueryMultiSampleFormat();
  if (!reusable || format == -1) return format;
  try {
    FoundFormats().push_back({request, format});
  } catch (...) {
    // Without memory the next panel asks the driver again.
  }
  return format;
}
