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

}  // namespace release_across_panels
