// A small coverage-guided mutation loop for fuzz targets that build only as
// Windows programs, where libFuzzer is not available. It takes the same entry
// point and the options the scripts use:
//   target CORPUS... [-max_total_time=S] [-max_len=N] [-seed=N] [-artifact_prefix=P]
//   target -merge=1 OUT IN...     keeps, smallest first, the inputs that add coverage
//   target FILE...                runs each file once
// Coverage comes from gcc's -fsanitize-coverage=trace-pc on the code under
// test: edges between call sites, hashed into a map of hit-count buckets.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// Defined by the code under test; `Run` calls it once per input, and any crash inside it goes to
// the handlers installed in `main`.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

// A power of two, so masking with `kMapSize - 1` maps any hash to one of the 65536 cells.
const std::size_t kMapSize = 1 << 16;
// Hit counts for the current run only; `Run` zeroes them before each input.
unsigned char hits[kMapSize];
// The shifted hash of the last call site, so a cell stands for a pair of sites rather than one
// site.
std::uintptr_t previous;

}  // namespace

// The instrumented code calls this at each instrumented point, and the return address names the
// site. Shifting `previous` by one makes the pair A then B land in a different cell than B then A.
// Counts stop at 255 so a hot edge never wraps back to zero.
extern "C" void __sanitizer_cov_trace_pc() {
  std::uintptr_t pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  pc = (pc ^ (pc >> 15)) * 0x9E3779B1u;
  std::size_t at = (pc ^ previous) & (kMapSize - 1);
  if (hits[at] != 255) ++hits[at];
  previous = pc >> 1;
}

namespace {

// One bit per bucket: `Bucket` yields 1 to 8, and bucket b sets bit b-1.
unsigned char seen[kMapSize];  // the buckets any input reached
std::string current;           // the input being run, kept for a crash
std::string artifactPrefix = "./";

// Counts 1, 2 and 3 keep buckets of their own, and larger counts share ranges. For example, a
// count of 5 gives bucket 4, bit 0x08, and 200 gives bucket 8, bit 0x80. The code skips zero
// before this is called.
unsigned char Bucket(unsigned char n) {
  if (n <= 3) return n;
  if (n <= 7) return 4;
  if (n <= 15) return 5;
  if (n <= 31) return 6;
  if (n <= 127) return 7;
  return 8;
}

// Runs one input; true when it reached a bucket no input had reached.
bool Run(const std::string& input) {
  // Set before the call so that a crash inside it saves this input.
  current = input;
  std::memset(hits, 0, sizeof hits);
  // Reset so the first edge of this input does not depend on where the last input ended.
  previous = 0;
  LLVMFuzzerTestOneInput(reinterpret_cast<const unsigned char*>(input.data()), input.size());
  bool fresh = false;
  for (std::size_t i = 0; i < kMapSize; ++i) {
    if (!hits[i]) continue;
    unsigned char bit = static_cast<unsigned char>(1u << (Bucket(hits[i]) - 1));
    if (!(seen[i] & bit)) seen[i] |= bit, fresh = true;
  }
  return fresh;
}

// A 64-bit FNV-1a hash printed as 16 hex digits, which fit in `text` with the terminator. An
// identical input gets the same name, so writing it twice replaces one file.
std::string Name(const std::string& input) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : input) h = (h ^ c) * 1099511628211ull;
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

void Write(const fs::path& file, const std::string& data) {
  // A file that cannot be opened is silently not written.
  std::ofstream(file, std::ios::binary).write(data.data(), data.size());
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whatever ends the process keeps the input that did it.
[[noreturn]] void Crashed(const char* how) {
  std::string file = artifactPrefix + "crash-" + Name(current);
  Write(file, current);
  std::fprintf(stderr, "==%s== input kept as %s\n", how, file.c_str());
  std::fflush(stderr);
  // Ends the process at once with status 1, without exit handlers or destructors. The `abort`
  // after it only keeps the function from returning.
  TerminateProcess(GetCurrentProcess(), 1);
  std::abort();
}
LONG WINAPI OnFault(EXCEPTION_POINTERS* e) {
  std::fprintf(stderr, "fault 0x%08lx\n", e->ExceptionRecord->ExceptionCode);
  Crashed("fault");
}
void OnAbort(int) { Crashed("abort"); }

// The `error_code` overload makes a missing directory yield nothing instead of throwing. Only
// regular files are read, and their order is whatever the directory iteration gives.
std::vector<std::string> Load(const std::vector<fs::path>& dirs) {
  std::vector<std::string> inputs;
  for (const fs::path& dir : dirs) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
      if (entry.is_regular_file()) inputs.push_back(Read(entry.path()));
  }
  return inputs;
}

// Tokens of form files, text and binary, that random bytes rarely spell.
const char* const kTokens[] = {
    "object ", "inherited ", "inline ", "end\r\n", " = ", ": ", "'", "''", "#39", "[", "]", "(", ")",
    "<", ">", "{", "}", "item", "True", "False", "nil", "TPF0", "TFuzzForm", "TOpenGLLumoPanel",
    "Panel1", "Panel2", "PanelPaint", "PanelInit", "FormClick", "OnPaint", "OnInit", "PFDFlags",
    "f_PFD_DOUBLEBUFFER", "f_PFD_SUPPORT_GDI", "cColorBits", "Font3D_Type.Name", "Font2D_Type.Style",
    "fsBold", "Font3D_Extrustion", "Font3D_MaxDeviation", "Font3D_Format", "f_WGL_FONT_LINES",
    "PixelType", "f_PFD_TYPE_COLORINDEX", "GLSwapBuffers", "Manual", "Align", "alClient", "Caption",
    "Left", "Width", "Height", "Font.Height", "Font.Charset", "ANSI_CHARSET", "clWindowText", "1E308",
    "-2147483648", "2147483647", "4294967296", "0.1", "1.5E-7", "$FF", "-", "+", ".", "\x0f",
    "\x07", "\x02\x03", "\xff\xff", "\x00\x00", "\x0b\x05", "\x01",
};

// Applies one to five edits. Position `at` runs from 0 to the size, so inserts may append. Case 3
// erases 1 to min(16, size - `at`) bytes, never past the end. Cases 5 and the default read from
// `corpus`, which `main` never leaves empty.
std::string Mutate(std::string s, const std::vector<std::string>& corpus, std::mt19937& rng,
                   std::size_t maxLen) {
  // Returns a value in [0, n), and 0 for n of 0, where the distribution bounds (0, n-1) would be
  // invalid.
  auto pick = [&](std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng) : 0; };
  int steps = 1 + static_cast<int>(pick(5));
  for (int k = 0; k < steps; ++k) {
    std::size_t at = pick(s.size() + 1);
    switch (pick(8)) {
      case 0: if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << pick(8)); break;
      case 1: if (!s.empty()) s[pick(s.size())] = static_cast<char>(pick(256)); break;
      case 2: s.insert(at, 1, static_cast<char>(pick(256))); break;
      case 3: if (at < s.size()) s.erase(at, 1 + pick(std::min<std::size_t>(16, s.size() - at))); break;
      case 4: if (at < s.size()) s.insert(pick(s.size()), s.substr(at, 1 + pick(32))); break;
      case 5: {
        const std::string& other = corpus[pick(corpus.size())];
        std::size_t from = pick(other.size() + 1);
        s.insert(at, other.substr(from, pick(64) + 1));
        break;
      }
      case 6: s.insert(at, kTokens[pick(std::size(kTokens))]); break;
      default: {
        const std::string& other = corpus[pick(corpus.size())];
        // A crossover that keeps the head of `s` up to `at` and takes the other input's tail from
        // the same offset.
        s = s.substr(0, at) + other.substr(std::min(other.size(), at));
      }
    }
  }
  // Only the result is cut to `maxLen`; edits in between may grow past it.
  if (s.size() > maxLen) s.resize(maxLen);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  std::size_t maxLen = 8192;
  unsigned seed = static_cast<unsigned>(GetTickCount());
  bool merge = false;
  std::vector<fs::path> paths;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Each `substr` offset is the length of its option prefix; for example, "-max_total_time=" has
    // 16 characters.
    if (a.rfind("-max_total_time=", 0) == 0) seconds = std::stod(a.substr(16));
    else if (a.rfind("-max_len=", 0) == 0) maxLen = std::stoul(a.substr(9));
    else if (a.rfind("-seed=", 0) == 0) seed = std::stoul(a.substr(6));
    else if (a.rfind("-artifact_prefix=", 0) == 0) artifactPrefix = a.substr(17);
    else if (a == "-merge=1") merge = true;
    else if (a[0] == '-') continue;  // libFuzzer's other options mean nothing here
    else paths.push_back(a);
  }
  // Installed before any input runs, so faults, `abort` and uncaught exceptions all keep the
  // input. `SetErrorMode` stops Windows from opening error dialogs.
  SetUnhandledExceptionFilter(&OnFault);
  std::signal(SIGABRT, &OnAbort);
  std::set_terminate([] { Crashed("uncaught exception"); });
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);

  if (paths.empty()) return std::fprintf(stderr, "usage: see the source\n"), 2;
  // With files instead of a directory, each runs once and its coverage result is ignored.
  if (!fs::is_directory(paths[0])) {
    for (const fs::path& file : paths) Run(Read(file));
    std::fprintf(stderr, "ran %zu input(s)\n", paths.size());
    return 0;
  }
  if (merge) {
    std::vector<std::string> inputs = Load({paths.begin() + 1, paths.end()});
    // Sorted by size, with ties kept in load order, so a smaller input claims coverage first. A
    // larger one is kept only if it reaches buckets beyond those.
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::size_t kept = 0;
    for (const std::string& input : inputs)
      if (Run(input)) Write(paths[0] / Name(input), input), ++kept;
    std::fprintf(stderr, "merge: kept %zu of %zu inputs\n", kept, inputs.size());
    return 0;
  }

  // Every directory feeds the corpus, and the first one also receives new inputs. Running the
  // corpus first fills `seen`, so only coverage beyond it counts as new.
  std::vector<std::string> corpus = Load(paths);
  for (const std::string& input : corpus) Run(input);
  if (corpus.empty()) corpus.push_back("");
  std::mt19937 rng(seed);
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  unsigned long long runs = 0;
  for (; elapsed() < seconds; ++runs) {
    std::string input = Mutate(corpus[rng() % corpus.size()], corpus, rng, maxLen);
    if (Run(input)) {
      corpus.push_back(input);
      Write(paths[0] / Name(input), input);
    }
  }
  std::size_t edges = 0;
  // Counts cells with any bucket reached, not the bucket bits themselves.
  for (unsigned char b : seen) edges += b != 0;
  std::fprintf(stderr, "Done %llu runs in %.0f second(s), corpus %zu inputs, %zu coverage cells, seed %u\n",
               runs, elapsed(), corpus.size(), edges, seed);
  return 0;
}
