// A panel deleted by its own OnPaint during an off-screen frame or a print:
// the member returns without touching the freed panel.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>

#include <string>

#include "PanelsForm.h"

namespace self_delete_in_frame {

struct Doomed : PanelProbe {
  using PanelProbe::PanelProbe;
  static inline bool gone = false;
  ~Doomed() override { gone = true; }
};

// Counts what the panel still does once its destructor has begun.
struct Handlers {
  Doomed* panel = nullptr;
  int afterDeath = 0;
  void Paint(TObject*) {
    if (!Doomed::gone) delete panel;
  }
  void Error(TObject*) { afterDeath += Doomed::gone; }
  void Resize(TObject*) { afterDeath += Doomed::gone; }
};

struct Member {
  const char* name;
  bool (*call)(TOpenGLLumoPanel*);
};

const Member kMembers[] = {
    {"CaptureFrame at a size",
     [](TOpenGLLumoPanel* p) {
       OpenGLLumoFrame frame;
       return p->CaptureFrame(frame, 50, 40);
     }},
    {"DrawFrameTo",
     [](TOpenGLLumoPanel* p) {
       HDC dc = CreateCompatibleDC(nullptr);
       HBITMAP bitmap = CreateCompatibleBitmap(GetDC(nullptr), 100, 100);
       HGDIOBJ old = SelectObject(dc, bitmap);
       const RECT r = {0, 0, 100, 100};
       const bool got = p->DrawFrameTo(dc, r);
       SelectObject(dc, old);
       DeleteObject(bitmap);
       DeleteDC(dc);
       return got;
     }},
};

TEST(SelfDeleteInFrame, NothingOfTheFreedPanelRunsAfterItsOnPaintDeletedIt) {
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    PanelsForm f;
    Doomed::gone = false;
    auto* panel = new Doomed(f.form.get());
    panel->SetBounds(0, 0, 64, 48);
    Handlers h{panel};
    panel->SetOnPaint(Bind<&Handlers::Paint>(&h));
    panel->SetOnError(Bind<&Handlers::Error>(&h));
    panel->SetOnResize(Bind<&Handlers::Resize>(&h));
    f.Show();
    ASSERT_TRUE(panel->HasContext()) << panel->LastError();
    const bool got = m.call(panel);
    EXPECT_TRUE(Doomed::gone);
    EXPECT_FALSE(got);
    EXPECT_EQ(h.afterDeath, 0) << "the freed panel went on reporting or resizing";
  }
}

}  // namespace self_delete_in_frame
