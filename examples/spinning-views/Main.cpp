// Four spinning views on one frame clock: three on the main form, one on a
// second form. Started with no arguments it runs until the main form is
// closed; with --check it opens a modal form and a message box for a second
// each, minimises the second form and restores it, and checks that every
// view kept painting where it should and stopped where it should.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "opengllumo/Topengllumopanel_frameclock.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace {

const char* const kBoxTitle = "Spinning views";

// A view turns at its own speed, in degrees a second, from the clock's time.
struct View {
  TOpenGLLumoPanel* panel;
  float red, green, blue;
  double speed;
  double angle = 0;
  int paints = 0;

  void Resize(TObject*) { glViewport(0, 0, panel->DrawableWidth(), panel->DrawableHeight()); }
  void Paint(TObject*) {
    ++paints;
    glClearColor(0.1f, 0.1f, 0.15f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(angle, 0, 0, 1);
    glColor3f(red, green, blue);
    glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
  }
};

class Views {
 public:
  Views() {
    main->SetCaption("Spinning views");
    main->SetClientSize(3 * 136 + 8, 144);
    second->SetCaption("Spinning views: the fourth");
    second->SetClientSize(144, 144);
    second->SetLeft(560);
    // Multiples of 0.2: whole steps of 51 in 8 bits, so the pixel read back is exact.
    const float colours[4][3] = {{1, 0.2f, 0.2f}, {0.2f, 1, 0.4f}, {0.2f, 0.4f, 1}, {1, 0.8f, 0.2f}};
    for (int i = 0; i < 4; ++i) {
      TForm* form = i < 3 ? main : second;
      auto* panel = new TOpenGLLumoPanel(form);
      panel->SetBounds(i < 3 ? 8 + 136 * i : 8, 8, 128, 128);
      panel->SetParent(form);
      views.push_back({panel, colours[i][0], colours[i][1], colours[i][2], 60.0 * (i + 1)});
    }
    for (View& v : views) {
      v.panel->SetOnResize(Bind<&View::Resize>(&v));
      v.panel->SetOnPaint(Bind<&View::Paint>(&v));
      clock->Add(v.panel);
    }
    clock->SetOnFrame(Bind<&Views::Frame>(this));
    Application->SetMainForm(main);
  }
  ~Views() { delete second; }

  void Show() {
    main->Show();
    second->Show();
    clock->Start();
  }
  int Check();

  TForm* main = new TForm(Application);
  TForm* second = new TForm(nullptr);
  TOpenGLLumoFrameClock* clock = new TOpenGLLumoFrameClock(main);
  std::vector<View> views;

 private:
  void Frame(TObject*, double Time, double) {
    for (View& v : views) v.angle = std::fmod(v.speed * Time, 360.0);
  }
  std::vector<int> Paints() const {
    std::vector<int> n;
    for (const View& v : views) n.push_back(v.paints);
    return n;
  }
  bool Step(const char* What, const std::function<void()>& Run, const std::vector<bool>& Painting);
};

// Handles messages for Ms milliseconds, waiting for them.
void RunFor(DWORD Ms) {
  const DWORD start = GetTickCount();
  for (DWORD now = start; now - start < Ms; now = GetTickCount()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, Ms - (now - start), QS_ALLINPUT);
    Application->ProcessMessages();
  }
}

// One step: the views that should paint painted at least a third of the
// ticks due while it ran, the others not at all.
bool Views::Step(const char* What, const std::function<void()>& Run, const std::vector<bool>& Painting) {
  const std::vector<int> before = Paints();
  const DWORD start = GetTickCount();
  Run();
  const double due = (GetTickCount() - start) / (clock->Period() * 1000);
  const std::vector<int> after = Paints();
  bool ok = true;
  std::printf("%s (%.0f ticks due):", What, due);
  for (std::size_t i = 0; i < views.size(); ++i) {
    const int painted = after[i] - before[i];
    const bool fine = Painting[i] ? painted >= due / 3 : painted <= 1;
    std::printf(" view %zu %d%s", i + 1, painted, fine ? "" : " (WRONG)");
    ok = ok && fine;
  }
  std::printf("\n");
  return ok;
}

int Views::Check() {
  bool ok = true;
  const std::vector<bool> all(4, true), firstThree = {true, true, true, false};
  ok &= Step("running", [] { RunFor(500); }, all);
  ok &= Step("a modal form", [&] {
    TForm modal(nullptr);
    modal.SetCaption("A modal form");
    TOneShotTimer end(1000, [&] { modal.SetModalResult(mrOk); });
    modal.ShowModal();
  }, all);
  ok &= Step("a message box", [&] {
    TOneShotTimer end(1000, [] { PostMessageA(FindWindowA(nullptr, kBoxTitle), WM_COMMAND, IDOK, 0); });
    MessageBoxA(main->Handle(), "The views keep turning.", kBoxTitle, MB_OK);
  }, all);
  ok &= Step("the second form minimised", [&] {
    ShowWindow(second->Handle(), SW_MINIMIZE);
    RunFor(600);
  }, firstThree);
  // The restore lands when the system has shown the window again, which on a
  // busy machine takes a while: the paints are counted from its first frame.
  ShowWindow(second->Handle(), SW_RESTORE);
  const int hidden = Paints()[3];
  for (int i = 0; i < 40 && Paints()[3] == hidden; ++i) RunFor(50);
  ok &= Step("the second form restored", [] { RunFor(500); }, all);
  // What each view shows now: its square, in its colour, at the centre.
  for (std::size_t i = 0; i < views.size(); ++i) {
    OpenGLLumoFrame frame;
    const bool captured = views[i].panel->CaptureFrame(frame);
    const COLORREF want = RGB(std::lround(views[i].red * 255), std::lround(views[i].green * 255),
                              std::lround(views[i].blue * 255));
    const COLORREF got = captured ? frame.Pixel(frame.Width / 2, frame.Height / 2) : CLR_INVALID;
    const bool fine = captured && got == want;
    std::printf("view %zu centre %06lx: %s\n", i + 1, static_cast<unsigned long>(got), fine ? "ok" : "WRONG");
    ok = ok && fine;
    if (!views[i].panel->LastError().empty()) {
      std::printf("view %zu: %s\n", i + 1, views[i].panel->LastError().c_str());
      ok = false;
    }
  }
  std::printf("skipped ticks: %lu of %lu\n", clock->SkippedTicks(), clock->Ticks() + clock->SkippedTicks());
  if (ok) std::printf("frame clock check: ok\n");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Views views;
  views.Show();
  if (argc > 1 && !std::strcmp(argv[1], "--check")) {
    const int status = views.Check();
    std::fflush(stdout);
    return status;
  }
  Application->Run();
  return 0;
}
