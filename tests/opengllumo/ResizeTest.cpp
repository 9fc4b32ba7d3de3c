// OnResize runs in the panel's own context, whatever another panel or a
// palette message left current, so the viewport it sets is the panel's.
#include <gtest/gtest.h>

#include "PanelsForm.h"
#include "platform/PlatformOps.h"

namespace {

using platform::Replace;
using platform::sys;

// Sets the viewport to the client area in OnResize, as an application does,
// and reads back in OnPaint which viewport the panel's context holds.
struct ViewportRecorder {
  TOpenGLLumoPanel* panel = nullptr;
  std::vector<HGLRC> contextsInResize;
  GLint viewportInPaint[4] = {};

  void Attach(TOpenGLLumoPanel* p) {
    panel = p;
    p->SetOnResize(Bind<&ViewportRecorder::Resize>(this));
    p->SetOnPaint(Bind<&ViewportRecorder::Paint>(this));
  }
  void Resize(TObject*) {
    contextsInResize.push_back(wglGetCurrentContext());
    glViewport(0, 0, panel->ClientWidth(), panel->ClientHeight());
  }
  void Paint(TObject*) { glGetIntegerv(GL_VIEWPORT, viewportInPaint); }
};

void PaletteMessageToForm(TForm* form) {
  SendMessageA(form->Handle(), WM_QUERYNEWPALETTE, 0, 0);
  ASSERT_EQ(wglGetCurrentContext(), nullptr);
}

TEST(PanelResize, EachPanelsOnResizeRunsInItsOwnContextAndItsViewportStaysItsOwn) {
  PanelsForm f;
  PanelProbe* panels[2] = {f.AddPanel(), f.AddPanel(70)};
  ViewportRecorder seen[2];
  for (int i = 0; i < 2; ++i) seen[i].Attach(panels[i]);
  f.Show();
  const int sizes[][2] = {{40, 30}, {50, 20}, {33, 44}, {21, 12}};
  for (int step = 0; step < 4; ++step) {
    const int i = step % 2;
    PaletteMessageToForm(f.form.get());
    seen[i].contextsInResize.clear();
    panels[i]->SetBounds(panels[i]->Left(), 0, sizes[step][0], sizes[step][1]);
    ASSERT_FALSE(seen[i].contextsInResize.empty()) << step;
    for (HGLRC rc : seen[i].contextsInResize) EXPECT_EQ(rc, panels[i]->FRC) << step;
  }
  for (PanelProbe* p : panels) PaintNow(p);
  for (int i = 0; i < 2; ++i) {
    const GLint* v = seen[i].viewportInPaint;
    EXPECT_EQ(v[2], sizes[2 + i][0]) << i;
    EXPECT_EQ(v[3], sizes[2 + i][1]) << i;
  }
}

BOOL RefuseMakeCurrent(HDC, HGLRC) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// Without a context the handler sees none current; when the context cannot be
// made current the failure is reported and the handler is not called, so no
// viewport lands in another panel's context.
TEST(PanelResize, WithoutAContextNoneIsCurrentAndARefusedContextSkipsOnResize) {
  PanelsForm f;
  PanelProbe* good = f.AddPanel();
  ViewportRecorder goodSeen, brokenSeen;
  goodSeen.Attach(good);
  ErrorLog errors;
  good->SetOnError(Bind<&ErrorLog::OnError>(&errors));
  f.Show();
  PanelProbe* broken = f.AddPanel(70);
  brokenSeen.Attach(broken);
  {
    Replace noFormat(sys.ChoosePixelFormat, [](HDC, const PIXELFORMATDESCRIPTOR*) { return 0; });
    broken->SetParent(f.form.get());
  }
  ASSERT_EQ(broken->FRC, nullptr);
  ASSERT_TRUE(good->MakeCurrent());
  brokenSeen.contextsInResize.clear();
  broken->SetWidth(40);
  ASSERT_EQ(brokenSeen.contextsInResize.size(), 1u);
  EXPECT_EQ(brokenSeen.contextsInResize[0], nullptr);

  PaletteMessageToForm(f.form.get());
  goodSeen.contextsInResize.clear();
  Replace refuse(sys.wglMakeCurrent, &RefuseMakeCurrent);
  good->SetWidth(30);
  EXPECT_TRUE(goodSeen.contextsInResize.empty());
  ASSERT_FALSE(errors.seen.empty());
  EXPECT_EQ(errors.seen.back(), "wglMakeCurrent:Invalid handle.\r\n");
}

}  // namespace
