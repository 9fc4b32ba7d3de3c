// The whole application: the framework's TApplication::Run with an OnIdle
// animation against a raw PeekMessage loop, each in a process of its own.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Alternate.h"
#include "Clock.h"
#include "Growth.h"
#include "RawGL.h"
#include "ScenePanel.h"
#include "Stats.h"

namespace {

const int kWarmUp = 30;  // frames before the timing starts, on both sides
const int kChunk = 100;  // frames timed together

// Times `frames` frames after the warm-up in chunks, given the count painted
// so far; true once they are done. The rate is the median chunk's, so that a
// moment of load elsewhere on the machine does not decide the figure.
struct FrameClock {
  explicit FrameClock(int Frames) : frames(Frames) {}
  int frames;
  std::vector<double> marks;  // the time at each chunk's start
  bool Done(int painted) {
    int timed = painted - kWarmUp;
    if (timed >= 0 && timed % kChunk == 0 && static_cast<int>(marks.size()) == timed / kChunk)
      marks.push_back(Now());
    return timed >= frames;
  }
  double Rate() const {
    std::vector<double> rates;
    for (size_t i = 1; i < marks.size(); ++i) rates.push_back(kChunk / (marks[i] - marks[i - 1]));
    return Median(rates);
  }
};

// What a user writes: the panel on the main form, repainted whenever idle.
struct TAnimation {
  TScenePanel* panel;
  FrameClock clock;
  void Idle(TObject*, bool& Done) {
    Done = false;
    if (clock.Done(panel->Frames())) return Application->Terminate();
    panel->Invalidate();
  }
};

double PanelLoop(int frames) {
  TApplication app(nullptr);
  TForm* form;
  app.CreateForm(form);
  form->SetClientSize(272, 272);
  TAnimation animation{new TScenePanel(form), FrameClock(frames)};
  animation.panel->SetBounds(8, 8, 256, 256);
  animation.panel->SetParent(form);
  app.OnIdle = Bind<&TAnimation::Idle>(&animation);
  app.Run();
  return animation.clock.Rate();
}

// What a user writes without the framework.
double RawLoop(int frames) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = "RawLoopFrame";
  RegisterClassA(&wc);
  RECT r = {0, 0, 272, 272};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND frame = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                               100, 100, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                               nullptr, nullptr);
  FrameClock clock(frames);
  {
    RawGLWindow raw(frame, 8, 8, 256, 256);
    ShowWindow(frame, SW_SHOWNORMAL);
    UpdateWindow(frame);
    MSG msg;
    for (;;) {
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        continue;
      }
      if (clock.Done(raw.Frames())) break;
      InvalidateRect(raw.Handle(), nullptr, FALSE);
    }
  }
  DestroyWindow(frame);
  return clock.Rate();
}

// Runs this program again as one side; its frames per second, 0 on failure.
double LoopInProcess(const char* side, int frames) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string command = std::string("\"") + exe + "\" --loop " + side + " --loop-frames " +
                        std::to_string(frames);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return 0;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = writeEnd;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &start, &process);
  CloseHandle(writeEnd);
  std::string out;
  char buf[64];
  DWORD got;
  while (started && ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
  CloseHandle(readEnd);
  if (!started) return 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return std::atof(out.c_str());
}

}  // namespace

int RunLoopSide(const std::string& side, int frames) {
  double rate = side == "panel" ? PanelLoop(frames) : side == "raw" ? RawLoop(frames) : 0;
  std::printf("%.3f\n", rate);
  return rate > 0 ? 0 : 1;
}

void WholeApplication(int rounds, int frames, Report& report) {
  Alternated run = Alternate(
      rounds, [&] { return LoopInProcess("panel", frames); },
      [&] { return LoopInProcess("raw", frames); });
  double ratio = Median(run.ratios);
  char detail[256];
  std::snprintf(detail, sizeof detail, "%s; %.0f vs %.0f frames/s, %d frames a process",
                Spread(run.ratios).c_str(), Median(run.a), Median(run.b), frames);
  report.Add("whole application, panel/raw", ratio, "ratio", ">= 0.97", ratio >= 0.97, detail);
}
