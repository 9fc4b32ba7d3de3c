// A release handler that works in another panel's context: what the panel
// frees after it is still its own.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>

#include "PanelsForm.h"

namespace release_across_panels {

struct Releaser {
  TOpenGLLumoPanel* other = nullptr;
  int releases = 0;
  void Release(TObject*) {
    ++releases;
    // The one member documented to change the current context.
    other->MakeCurrent();
  }
};

TEST(ReleaseAcrossPanels, AnotherPanelsFontListsSurviveAReleaseThatMadeItCurrent) {
  PanelsForm f;
  PanelProbe* a = f.AddPanel();
  PanelProbe* b = f.AddPanel(100);
  a->SetFont2D_Enabled(true);
  b->SetFont2D_Enabled(true);
  Releaser releaser{b};
  a->SetOnContextRelease(Bind<&Releaser::Release>(&releaser));
  f.Show();
  ASSERT_TRUE(a->HasContext()) << a->LastError();
  ASSERT_TRUE(b->HasContext()) << b->LastError();
  ASSERT_NE(b->Font2D(), nullptr);
  const GLuint base = b->Font2D()->ListBase;
  const int count = b->Font2D()->NumGlyphs;
  ASSERT_GT(count, 0);
  ASSERT_TRUE(b->MakeCurrent());
  ASSERT_TRUE(glIsList(base));
  wglMakeCurrent(nullptr, nullptr);

  delete a;
  EXPECT_EQ(releaser.releases, 1);
  ASSERT_TRUE(b->MakeCurrent());
  int lost = 0;
  for (int i = 0; i < count; ++i) lost += !glIsList(base + i);
  EXPECT_EQ(lost, 0) << "of the other panel's " << count << " font lists were deleted";
  wglMakeCurrent(nullptr, nullptr);
}

// A DPI change of another panel's window handled inside this panel's
// OnPaint: this panel goes on drawing into its own window.
struct DpiInPaint {
  TOpenGLLumoPanel* self = nullptr;
  TOpenGLLumoPanel* other = nullptr;
  HGLRC before = nullptr, after = nullptr;
  bool done = false;
  void Paint(TObject*) {
    if (done) return;
    done = true;
    before = wglGetCurrentContext();
    RECT r = {0, 0, 200, 200};
    SendMessageA(other->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&r));
    after = wglGetCurrentContext();
  }
};

TEST(ReleaseAcrossPanels, AnotherPanelsDpiChangeInsideOnPaintLeavesThePaintersContext) {
  PanelsForm f;
  PanelProbe* a = f.AddPanel();
  PanelProbe* b = f.AddPanel(100);
  b->SetFont2D_Enabled(true);
  DpiInPaint painter{a, b};
  a->SetOnPaint(Bind<&DpiInPaint::Paint>(&painter));
  f.Show();
  ASSERT_TRUE(a->HasContext() && b->HasContext());
  painter.done = false;
  PaintNow(a);
  ASSERT_TRUE(painter.done);
  EXPECT_EQ(painter.before, a->FRC);
  EXPECT_EQ(painter.after, a->FRC) << "the other panel's context was left current inside OnPaint";
}

}  // namespace release_across_panels
