// Benchmarks: the panel against a raw Win32/WGL program doing the same work,
// side by side in one run, reported as ratios. They report; they never fail.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "Clock.h"
#include "FrameClockBench.h"
#include "Growth.h"
#include "RawGL.h"
#include "RawLife.h"
#include "Report.h"
#include "Scene.h"
#include "Stats.h"
#include "opengllumo/Topengllumopanel.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"
#include "vcl/FormStreaming.h"
#include "vcl/Forms.h"

// Every allocation through operator new is counted, so that the paint path
// can be shown to allocate nothing.
static long long g_allocations = 0;
// A zero-byte request is turned into one byte, so that success never depends on malloc(0)
// returning null.
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both deletes free with std::free, matching the malloc in operator new; the sized form ignores
// the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Options {
  int rounds = 6;        // A B pairs for each ratio
  int frames = 300;      // paints per throughput run
  int paints = 2000;     // paints timed one by one
  int creations = 20;    // window creations per side and round
  int lives = 1000;      // soak: window lives of four panels
  std::string json;
  std::string writeForm;  // write the form-file benchmark's form here and stop
  std::string convert;    // "RATIO DETAIL" from the native converter comparison
  std::string machine = "unknown";
  std::string only;        // comma-separated sections to run; all when empty
  std::string loop;        // run one side of the application loop and stop
  int loopFrames = 3000;   // frames a loop process times
  int loopRounds = 10;     // loop processes per side
  // The list and the name are both wrapped in commas, so "paint" does not match "paints". Example:
  // only "paint,soak" becomes ",paint,soak,", which contains ",soak,".
  bool Runs(const std::string& section) const {
    return only.empty() || ("," + only + ",").find("," + section + ",") != std::string::npos;
  }
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A flag given last, with no value, yields "", and atoi turns that into 0.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    // Flags apply in order, so a later flag overrides values set by an earlier --quick, and vice
    // versa.
    if (a == "--json") o.json = next();
    else if (a == "--machine") o.machine = next();
    else if (a == "--lives") o.lives = std::atoi(next().c_str());
    else if (a == "--rounds") o.rounds = std::atoi(next().c_str());
    else if (a == "--frames") o.frames = std::atoi(next().c_str());
    else if (a == "--write-form") o.writeForm = next();
    else if (a == "--convert") o.convert = next();
    else if (a == "--only") o.only = next();
    else if (a == "--loop") o.loop = next();
    else if (a == "--loop-frames") o.loopFrames = std::atoi(next().c_str());
    else if (a == "--quick") o.rounds = 2, o.frames = 60, o.paints = 200, o.creations = 4, o.lives = 20,
                             o.loopFrames = 200, o.loopRounds = 2;
  }
  return o;
}

// The panel a benchmark drives, with its own time split from what it calls.
class TBenchPanel : public TOpenGLLumoPanel {
 public:
  explicit TBenchPanel(TComponent* AOwner) : TOpenGLLumoPanel(AOwner) {
    SetOnPaint(Bind<&TBenchPanel::DrawFrame>(this));
  }
  std::vector<double>* ownCost = nullptr;  // filled when set
  // This is static because TimedSwap is a free function and cannot reach the panel that is
  // painting.
  static double swapSeconds;

 protected:
  void Paint() override {
    if (!ownCost) {
      TOpenGLLumoPanel::Paint();
      return;
    }
    // Reset before each paint, so a paint that does not swap charges no stale swap time.
    swapSeconds = 0;
    double start = Now();
    TOpenGLLumoPanel::Paint();
    double total = Now() - start;
    // The panel's own cost is the whole paint minus the time spent in the draw handler and in
    // SwapBuffers.
    ownCost->push_back(total - drawSeconds_ - swapSeconds);
  }

 private:
  void DrawFrame(TObject*) {
    double start = Now();
    DrawScene(frame_++);
    drawSeconds_ = Now() - start;
  }
  int frame_ = 0;
  double drawSeconds_ = 0;
};
// Defines the static swap time that TimedSwap writes and Paint reads.
double TBenchPanel::swapSeconds = 0;

BOOL TimedSwap(HDC dc) {
  double start = Now();
  BOOL ok = platform::real.SwapBuffers(dc);
  TBenchPanel::swapSeconds = Now() - start;
  return ok;
}

double FramesPerSecond(HWND wnd, int frames) {
  double start = Now();
  for (int i = 0; i < frames; ++i) {
    InvalidateRect(wnd, nullptr, FALSE);
    UpdateWindow(wnd);
  }
  // Returns frames per elapsed second; each iteration forces one synchronous WM_PAINT.
  return frames / (Now() - start);
}

void PaintThroughput(const Options& o, TForm& form, Report& report) {
  auto* panel = new TBenchPanel(&form);
  panel->SetBounds(8, 8, 256, 256);
  panel->SetParent(&form);
  RawGLWindow raw(form.Handle(), 272, 8, 256, 256);
  std::vector<double> ratios, panelFps, rawFps;
  // Warm-up runs of a quarter of the frames each, left out of the ratios.
  FramesPerSecond(panel->Handle(), o.frames / 4);  // warm-up
  FramesPerSecond(raw.Handle(), o.frames / 4);
  for (int r = 0; r < o.rounds; ++r) {
    // Whichever side runs first after the other pays for the switch of
    // context, so the order alternates: A B, B A, ...
    double a, b;
    if (r % 2 == 0) {
      a = FramesPerSecond(panel->Handle(), o.frames);
      b = FramesPerSecond(raw.Handle(), o.frames);
    } else {
      b = FramesPerSecond(raw.Handle(), o.frames);
      a = FramesPerSecond(panel->Handle(), o.frames);
    }
    panelFps.push_back(a);
    rawFps.push_back(b);
    // The ratio is taken within a round, so drift between rounds cancels. Values above 1 mean the
    // panel painted faster.
    ratios.push_back(a / b);
  }
  double ratio = Median(ratios);
  report.Add("paint throughput, panel/raw", ratio, "ratio", ">= 0.97", ratio >= 0.97,
             Spread(ratios));
  report.Info("paint throughput, panel", Median(panelFps), "fps", Spread(panelFps, 0));
  report.Info("paint throughput, raw", Median(rawFps), "fps", Spread(rawFps, 0));

  std::vector<double> own;
  // Reserved up front so push_back never allocates inside the counted paints.
  own.reserve(o.paints);
  panel->ownCost = &own;
  long long before;
  {
    // The braces limit this Replace object's life to the timed paints, during which TimedSwap
    // stands in for the platform's SwapBuffers.
    platform::Replace swap(platform::sys.SwapBuffers, &TimedSwap);
    before = g_allocations;
    for (int i = 0; i < o.paints; ++i) {
      InvalidateRect(panel->Handle(), nullptr, FALSE);
      UpdateWindow(panel->Handle());
    }
  }
  // Counts every operator new call made between the counter snapshot and the end of the paints.
  long long allocations = g_allocations - before;
  panel->ownCost = nullptr;
  // Converts seconds to microseconds for the figures and the "<= 2" limit.
  for (double& s : own) s *= 1e6;
  // With 2000 paints, p99 takes index 0.99*1999+0.5 = 1979.51, rounded down to 1979.
  double p50 = Median(own), p99 = Percentile(own, 0.99);
  char detail[64];
  std::snprintf(detail, sizeof detail, "p99 %.2f us, n %zu", p99, own.size());
  report.Add("panel's own cost per paint, median", p50, "us", "<= 2", p50 <= 2.0, detail);
  report.Add("heap allocations in paints", static_cast<double>(allocations), "count", "== 0",
             allocations == 0, std::to_string(o.paints) + " paints");
  delete panel;
}

double TimeOnce(const std::function<void()>& make) {
  double start = Now();
  make();
  return Now() - start;
}

// Creates a panel's window configured by `configure`, returns the seconds
// the creation took; the panel goes afterwards, outside the timing.
double CreatePanelWindow(TForm& form, const std::function<void(TOpenGLLumoPanel&)>& configure) {
  // Bounds and configuration are set before SetParent, so only the parenting step, which creates
  // the window, is timed.
  auto* panel = new TOpenGLLumoPanel(&form);
  panel->SetBounds(8, 8, 256, 256);
  configure(*panel);
  double seconds = TimeOnce([&] { panel->SetParent(&form); });
  delete panel;
  return seconds;
}

double CreateRawWindow(TForm& form) {
  RawGLWindow* raw = nullptr;
  // Only the constructor is timed; the destructor runs outside the measurement.
  double seconds = TimeOnce([&] { raw = new RawGLWindow(form.Handle(), 8, 8, 256, 256); });
  delete raw;
  return seconds;
}

void WindowCreation(const Options& o, TForm& form, Report& report) {
  auto defaults = [](TOpenGLLumoPanel&) {};
  std::vector<double> ratios, panelMs, rawMs;
  for (int r = 0; r < o.rounds; ++r) {
    std::vector<double> a, b;
    for (int i = 0; i < o.creations; ++i) {
      // Panel and raw creations are interleaved, so both sides meet the same system state.
      a.push_back(CreatePanelWindow(form, defaults));
      b.push_back(CreateRawWindow(form));
    }
    // A ratio of medians per round, then a median over the rounds, damps single slow creations.
    ratios.push_back(Median(a) / Median(b));
    panelMs.push_back(Median(a) * 1e3);
    rawMs.push_back(Median(b) * 1e3);
  }
  double ratio = Median(ratios);
  report.Add("window creation, panel/raw", ratio, "ratio", "<= 1.10", ratio <= 1.10, Spread(ratios));
  report.Info("window creation, panel", Median(panelMs), "ms", Spread(panelMs));
  report.Info("window creation, raw", Median(rawMs), "ms", Spread(rawMs));

  struct Option {
    const char* name;
    std::function<void(TOpenGLLumoPanel&)> configure;
  };
  const Option options[] = {
      {"added by multisampling, a first query",
       [](TOpenGLLumoPanel& p) {
         // Cached formats are forgotten before each creation, so every "with" sample pays for a
         // first query.
         TOpenGLLumoPanel::ForgetMultiSampleFormats();
         p.SetMultiSample(true);
       }},
      {"added by the outline font", [](TOpenGLLumoPanel& p) { p.SetFont3D_Enabled(true); }},
      {"added by the bitmap font", [](TOpenGLLumoPanel& p) { p.SetFont2D_Enabled(true); }},
  };
  for (const Option& opt : options) {
    std::vector<double> with, without;
    for (int i = 0; i < o.creations; ++i) {
      with.push_back(CreatePanelWindow(form, opt.configure));
      without.push_back(CreatePanelWindow(form, defaults));
    }
    // The extra milliseconds an option adds, as the difference of medians between creations with
    // and without it.
    report.Info(opt.name, (Median(with) - Median(without)) * 1e3, "ms");
  }
}

// NOTE: Wine leaves PrivateUsage at 0; its PagefileUsage is the private
// (committed) memory of the process.
// A form holding 500 panels, every published property away from its default.
TForm* NewFormOf500Panels() {
  // The class is registered first, presumably so that reading a form file back can construct
  // panels by class name.
  RegisterClass(TOpenGLLumoPanel::StaticClass());
  auto* form = new TForm(nullptr);
  form->SetName("BenchForm");
  TFont font;
  font.SetName("Courier New");
  font.SetHeight(-13);
  for (int i = 0; i < 500; ++i) {
    auto* p = new TOpenGLLumoPanel(form);
    p->SetName("OpenGLLumoPanel" + std::to_string(i + 1));
    // Positions and sizes vary per panel. Example: panel 41 gets position (1, 1) and size 106 by
    // 81.
    p->SetBounds(i % 40, i / 40, 100 + i % 7, 80 + i % 5);
    p->SetParent(form);
    p->SetPixelType(f_PFD_TYPE_COLORINDEX);
    p->SetPFDFlags({f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL, f_PFD_SUPPORT_GDI, f_PFD_STEREO});
    // Colour bits run from 8 to 31 as i cycles through 24 values.
    p->SetcColorBits(static_cast<unsigned char>(8 + i % 24));
    p->SetcDepthBits(24);
    p->SetcAccBits(16);
    p->SetMultiSample(true);
    p->SetGLSwapBuffers(Manual);
    p->SetPixelsPerInch(120);
    p->SetPrintScale(pglPrintToFit);
    p->SetFont3D_Enabled(true);
    p->SetFont3D_Type(&font);
    p->SetFont3D_FirstGylph(33);
    p->SetFont3D_NumGylph(90);
    p->SetFont3D_MaxDeviation(0.5f);
    p->SetFont3D_Extrustion(0.25f);
    p->SetFont3D_Format(f_WGL_FONT_LINES);
    p->SetFont2D_Enabled(true);
    p->SetFont2D_Type(&font);
    p->SetFont2D_FirstGylph(40);
    p->SetFont2D_NumGylph(60);
    p->SetFps_Enabled(true);
    p->SetBorder(true);
    p->SetToolWindow(true);
    p->SetAllowResize(true);
    p->SetAllowMoving(true);
    p->SetCaption("Panel " + std::to_string(i));
  }
  return form;
}

// Megabytes per second of `work` over `bytes`, repeated for about a second.
std::vector<double> Throughput(size_t bytes, const std::function<void()>& work, int rounds) {
  std::vector<double> rates;
  for (int r = 0; r < rounds; ++r) {
    double seconds = TimeOnce(work);
    // Bytes are converted to mebibytes and divided by the seconds taken; exactly `rounds` timings
    // are made.
    rates.push_back(bytes / 1048576.0 / seconds);
  }
  return rates;
}

void FormFiles(const Options& o, Report& report) {
  std::unique_ptr<TForm> form(NewFormOf500Panels());
  struct Kind {
    const char* name;
    std::string (*write)(TComponent*);
  };
  for (const Kind& k : {Kind{"text", &WriteComponentText}, Kind{"binary", &WriteComponentBinary}}) {
    // Written once beforehand to learn the size that the read and write rates divide by.
    const std::string data = k.write(form.get());
    std::vector<double> writes = Throughput(data.size(), [&] { k.write(form.get()); }, o.rounds);
    std::vector<double> reads;
    for (int r = 0; r < o.rounds; ++r) {
      // Each read goes into a fresh form, so no round reads into components left by the previous
      // one.
      std::unique_ptr<TForm> read(new TForm(nullptr));
      double seconds = TimeOnce([&] { ReadComponentData(data, read.get()); });
      reads.push_back(data.size() / 1048576.0 / seconds);
    }
    std::string size = std::to_string(data.size() / 1024) + " KiB, ";
    report.Info(std::string("form file, 500 panels, ") + k.name + ", read", Median(reads), "MB/s",
                size + Spread(reads, 1));
    report.Info(std::string("form file, 500 panels, ") + k.name + ", write", Median(writes), "MB/s",
                size + Spread(writes, 1));
  }
  if (o.convert.empty()) return;
  double ratio = std::atof(o.convert.c_str());
  // The detail is the text after the first space. With no space, find gives npos, npos+1 wraps to
  // 0 and the whole string is kept.
  std::string detail = o.convert.substr(std::min(o.convert.find(' ') + 1, o.convert.size()));
  report.Add("text-to-binary, ours/Free Pascal (native)", ratio, "ratio", "<= 1.00", ratio <= 1.0,
             detail);
}

size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                       sizeof counters);
  // PrivateUsage is preferred when nonzero; otherwise PagefileUsage is returned.
  return counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
}

// One window life of four panels with multisampling and both fonts: create,
// paint a few frames, destroy.
void PanelLife(TForm& form) {
  TBenchPanel* panels[4];
  for (int i = 0; i < 4; ++i) {
    panels[i] = new TBenchPanel(&form);
    panels[i]->SetBounds(8 + 132 * i, 8, 128, 128);
    panels[i]->SetMultiSample(true);
    panels[i]->SetFont3D_Enabled(true);
    panels[i]->SetFont2D_Enabled(true);
    // Multisampling and both fonts are set before SetParent, so the window is created with them.
    panels[i]->SetParent(&form);
  }
  for (int frame = 0; frame < 3; ++frame)
    for (TBenchPanel* p : panels) {
      InvalidateRect(p->Handle(), nullptr, FALSE);
      UpdateWindow(p->Handle());
    }
  for (TBenchPanel* p : panels) delete p;
}

// Private memory growth per life of the panel and of its raw twin, after a
// warm-up. The lives alternate (A B, B A, ...) so that both sides meet the
// same heap, and each side is charged only what its own lives added.
struct Growth {
  double panel = 0, raw = 0;
  size_t warm = 0, end = 0;
};

// Returns the average bytes each side added per counted life, plus the private total after warm-up
// and at the end.
Growth GrowthPerLife(int lives, const std::function<void()>& panel, const std::function<void()>& raw) {
  // Example: 1000 lives give 50 warm-up lives and 950 counted; 20 lives give 10 and 10.
  const int warmup = std::min(50, lives / 2);
  Growth g;
  double panelBytes = 0, rawBytes = 0;
  for (int i = 0; i < lives; ++i) {
    // Snapshot taken at the start of the first counted life.
    if (i == warmup) g.warm = PrivateBytes();
    for (int side = 0; side < 2; ++side) {
      // The panel goes first on even lives and the raw twin goes first on odd lives.
      const bool panelNow = (side == 0) == (i % 2 == 0);
      size_t before = PrivateBytes();
      (panelNow ? panel : raw)();
      double added = static_cast<double>(PrivateBytes()) - static_cast<double>(before);
      // Each side is charged only the change across its own call; warm-up lives are measured but
      // not counted.
      if (i >= warmup) (panelNow ? panelBytes : rawBytes) += added;
    }
  }
  g.end = PrivateBytes();
  g.panel = panelBytes / (lives - warmup);
  g.raw = rawBytes / (lives - warmup);
  return g;
}

void Soak(const Options& o, TForm& form, Report& report) {
  // The ledger is created before any life, so it covers handles obtained by both sides.
  HandleLedger ledger;
  double start = Now();
  Growth g = GrowthPerLife(o.lives, [&] { PanelLife(form); }, [&] { RawLife(form.Handle()); });
  double seconds = Now() - start;
  std::string unbalanced = ledger.Unbalanced();
  char detail[256];
  std::snprintf(detail, sizeof detail, "%d lives in %.0f s; %d DCs, %d contexts, %d lists, %d fonts",
                o.lives, seconds, ledger.dcs.obtained, ledger.contexts.obtained,
                ledger.lists.obtained, ledger.fonts.obtained);
  // Pass or fail is a 0 or 1 count; on failure the detail is the first 120 characters of the
  // ledger's list.
  report.Add("soak: handles not released once", unbalanced.empty() ? 0 : 1, "count", "== 0",
             unbalanced.empty(), unbalanced.empty() ? detail : unbalanced.substr(0, 120));
  std::snprintf(detail, sizeof detail, "private %.1f MB after warm-up, %.1f MB at the end (both sides)",
                g.warm / 1048576.0, g.end / 1048576.0);
  report.Add("soak: private memory growth per life", g.panel, "bytes", "<= 0", g.panel <= 0, detail);
  std::snprintf(detail, sizeof detail, "raw twin %.0f bytes per life, lives alternating", g.raw);
  report.Add("soak: private memory growth per life, panel minus raw", g.panel - g.raw, "bytes",
             "<= 1024", g.panel - g.raw <= 1024, detail);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseOptions(argc, argv);
  // Loop mode runs one side of the application loop in this process and exits before any window is
  // made.
  if (!o.loop.empty()) return RunLoopSide(o.loop, o.loopFrames);
  if (!o.writeForm.empty()) {
    std::unique_ptr<TForm> form(NewFormOf500Panels());
    FILE* f = std::fopen(o.writeForm.c_str(), "wb");
    std::string text = WriteComponentText(form.get());
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even after a failed write, and a failed close also counts as failure.
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "bench: cannot write %s\n", o.writeForm.c_str());
    return ok ? 0 : 1;
  }
  TApplication app(nullptr);
  TForm* form = new TForm(&app);
  form->SetClientSize(540, 272);
  form->Show();
  // The form is shown and pending messages handled, so its window exists before any section
  // parents windows to it.
  app.ProcessMessages();

  Report report;
  if (o.Runs("paint")) PaintThroughput(o, *form, report);
  // A single round's ratio still swings widely under Wine and the X server,
  // so many short rounds, not a few long.
  if (o.Runs("panels")) ManyPanelsPaint(5 * o.rounds, o.frames, report);
  if (o.Runs("application")) WholeApplication(o.loopRounds, o.loopFrames, report);
  if (o.Runs("creation")) WindowCreation(o, *form, report);
  // One section name can run several figures: "creation" here and "lifetime" below each run two.
  if (o.Runs("creation")) WindowCreationParts(o.rounds, o.creations, *form, report);
  if (o.Runs("multisample")) MultiSampledCreation(5 * o.rounds, *form, report);
  if (o.Runs("offscreen")) OffscreenCapture(5 * o.rounds, *form, report);
  if (o.Runs("formfiles")) FormFiles(o, report);
  if (o.Runs("lifetime")) ReParentKeptAgainstRecreated(5 * o.rounds, o.creations, report);
  if (o.Runs("lifetime")) ResetCheckCost(5 * o.rounds, *form, report);
  if (o.Runs("soak")) Soak(o, *form, report);
  if (o.Runs("clock")) FrameClockFigures(report);
  report.Print();
  if (!o.json.empty() && !report.WriteJson(o.json, o.machine))
    std::fprintf(stderr, "bench: cannot write %s\n", o.json.c_str());
  return 0;
}
