// The multisample query's result, reused: each query costs a hidden probe
// window and context, more than the panel's own window, so a form of several
// multisampled panels would open late. A format found for one request serves
// every later panel that makes the same request through the same operations.
#include <cstring>
#include <mutex>
#include <vector>

#include "Topengllumopanel.h"
#include "platform/PlatformOps.h"

namespace {

struct FoundFormat {
  unsigned long Changes;          // the table's changes when it was found
  platform::Ops Through;          // the operations the query went through
  PIXELFORMATDESCRIPTOR Request;  // the probe's ordinary format comes from it
  int Format;
};

// Panels may be made on several threads, each with its own windows; the
// query itself runs unlocked, so two first panels may both ask.
std::mutex& FoundFormatsLock() {
  static std::mutex lock;
  return lock;
}
std::vector<FoundFormat>& FoundFormats() {
  static std::vector<FoundFormat> found;
  return found;
}

// An answer found through replaced operations says nothing about the system,
// and a replaced operation is there to be called: an answer serves only
// while the table is the one it was found through, unchanged since.
bool Matches(const FoundFormat& f, const PIXELFORMATDESCRIPTOR& Request) {
  return f.Changes == platform::sysChanges &&
         std::memcmp(&f.Through, &platform::sys, sizeof f.Through) == 0 &&
         std::memcmp(&f.Request, &Request, sizeof Request) == 0;
}

// -1 when no answer is kept for this request.
int KeptFormat(const PIXELFORMATDESCRIPTOR& Request) {
  std::lock_guard<std::mutex> hold(FoundFormatsLock());
  for (const FoundFormat& f : FoundFormats())
    if (Matches(f, Request)) return f.Format;
  return -1;
}

void Keep(const PIXELFORMATDESCRIPTOR& Request, int Format) {
  std::lock_guard<std::mutex> hold(FoundFormatsLock());
  std::vector<FoundFormat>& found = FoundFormats();
  for (FoundFormat& f : found)
    if (Matches(f, Request)) return void(f.Format = Format);
  found.push_back({platform::sysChanges, platform::sys, Request, Format});
}

void Drop(const PIXELFORMATDESCRIPTOR& Request) {
  std::lock_guard<std::mutex> hold(FoundFormatsLock());
  std::vector<FoundFormat>& found = FoundFormats();
  for (auto it = found.begin(); it != found.end(); ++it)
    if (Matches(*it, Request)) return void(found.erase(it));
}

}  // namespace

void TOpenGLLumoPanel::ForgetMultiSampleFormats() {
  std::lock_guard<std::mutex> hold(FoundFormatsLock());
  FoundFormats().clear();
}

int TOpenGLLumoPanel::ChooseMultiSampleFormat() {
  bool reused;
  return ChooseMultiSampleFormat(reused);
}

// Failures are not kept: a refused class or probe window may not be refused
// next time, and every failure stays reported as the query reports it.
int TOpenGLLumoPanel::ChooseMultiSampleFormat(bool& Reused) {
  const PIXELFORMATDESCRIPTOR request = PixelFormatRequest();
  const int kept = KeptFormat(request);
  Reused = kept != -1;
  if (Reused) return kept;
  const int format = QueryMultiSampleFormat();
  if (format == -1) return format;
  try {
    Keep(request, format);
  } catch (...) {
    // Without memory the next panel asks the driver again.
  }
  return format;
}

// An answer the window refused is not given to the next panel.
void TOpenGLLumoPanel::DropMultiSampleFormat() { Drop(PixelFormatRequest()); }
