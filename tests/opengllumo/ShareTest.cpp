// Sharing objects between panels: a texture made in one panel's context
// draws in the other's, whichever window came first, and after the first
// panel is gone.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>

#include <string>

#include "WatchedPanel.h"
#include "PanelsForm.h"
#include "platform/PlatformOps.h"
#include "support/HandleLedger.h"

using platform::Replace;
using platform::sys;

namespace {

// A 1 by 1 texture of one colour, made in the current context.
GLuint MakeTexture(const unsigned char (&Rgba)[4]) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, Rgba);
  glFinish();
  return name;
}

// Draws the texture over the whole of the panel's back buffer and reads the
// middle pixel back.
COLORREF DrawTexture(WindowOnlyPanel* Panel, GLuint Texture) {
  if (!Panel->MakeCurrent()) return CLR_INVALID;
  glViewport(0, 0, Panel->Width(), Panel->Height());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, Texture);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2f(-1, -1);
  glTexCoord2f(1, 0); glVertex2f(1, -1);
  glTexCoord2f(1, 1); glVertex2f(1, 1);
  glTexCoord2f(0, 1); glVertex2f(-1, 1);
  glEnd();
  glFinish();
  glReadBuffer(GL_BACK);
  unsigned char rgba[4] = {};
  glReadPixels(Panel->Width() / 2, Panel->Height() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return RGB(rgba[0], rgba[1], rgba[2]);
}

}  // namespace

// The first panel made holds the texture; the second finds it through the
// link in either direction, with a legacy context or a requested one, and
// keeps drawing it once the first panel is destroyed.
TEST(Share, ATextureFromOnePanelDrawsInTheOtherAndOutlivesIt) {
  struct Case {
    bool secondNamesFirst;
    bool secondAsks;
  };
  const unsigned char orange[4] = {255, 128, 0, 255};
  for (const Case& c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
    SCOPED_TRACE(std::string(c.secondNamesFirst ? "second names first" : "first names second") +
                 (c.secondAsks ? ", second asks for 4.5 compatibility" : ""));
    HandleLedger ledger;
    PanelsForm form{PanelsForm::shown};
    WindowOnlyPanel* first = form.AddWindowOnlyPanel(0);
    WindowOnlyPanel* second = form.AddWindowOnlyPanel(70);
    first->SetName("First");
    if (c.secondNamesFirst)
      second->SetShareWith(first);
    else
      first->SetShareWith(second);
    if (c.secondAsks) {
      TOpenGLContextRequest request;
      request.MajorVersion = 4;
      request.MinorVersion = 5;
      second->SetContextRequest(request);
    }
    ASSERT_TRUE(first->CreateRenderingContext());
    GLuint texture = MakeTexture(orange);
    ASSERT_TRUE(second->CreateRenderingContext()) << second->LastError();
    EXPECT_EQ(DrawTexture(second, texture), RGB(255, 128, 0));

    delete first;
    EXPECT_EQ(c.secondNamesFirst ? second->ShareWith() : nullptr, nullptr);
    EXPECT_EQ(DrawTexture(second, texture), RGB(255, 128, 0));
    second->DestroyHandle();
    EXPECT_EQ(ledger.Unbalanced(), "");
  }
}

// Sharing is transitive: two panels that both name a third, which never gets
// a window, share with each other.
TEST(Share, PanelsLinkedThroughAThirdShareWithEachOther) {
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* a = form.AddWindowOnlyPanel(0);
  WindowOnlyPanel* c = form.AddWindowOnlyPanel(70);
  auto* hub = new TOpenGLLumoPanel(form.form.get());
  a->SetShareWith(hub);
  c->SetShareWith(hub);
  ASSERT_TRUE(a->CreateRenderingContext());
  const unsigned char teal[4] = {0, 128, 128, 255};
  GLuint texture = MakeTexture(teal);
  ASSERT_TRUE(c->CreateRenderingContext());
  EXPECT_EQ(DrawTexture(c, texture), RGB(0, 128, 128));
}

// A share the driver refuses ends the creation: the report names the panel
// shared with, and the context made for it goes again.
TEST(Share, ARefusedShareReportsAndLeaksNothing) {
  Replace refused(sys.wglShareLists, [](HGLRC, HGLRC) -> BOOL {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  });
  WatchedPanel w;
  WindowOnlyPanel* partner = w.form.AddWindowOnlyPanel(70);
  partner->SetName("Partner");
  ASSERT_TRUE(partner->CreateRenderingContext());
  w.p->SetShareWith(partner);
  EXPECT_FALSE(w.p->CreateRenderingContext());
  const char* expected = "wglShareLists: OpenGL compatibility, sharing with 'Partner' refused: Invalid handle.\r\n";
  EXPECT_EQ(w.log.seen, std::vector<AnsiString>{expected});
  EXPECT_EQ(w.p->FRC, nullptr);
  EXPECT_EQ(w.p->FDC, nullptr);
  partner->DestroyHandle();
  EXPECT_EQ(w.DestroyWindowAndAudit(), "");
}

// Either end of a link may be destroyed first; the other forgets it, and a
// panel whose partner is gone makes its context alone.
TEST(Share, EitherPanelMayGoFirst) {
  static int shares;
  shares = 0;
  platform::Replace count(sys.wglShareLists, [](HGLRC a, HGLRC b) {
    return ++shares, platform::real.wglShareLists(a, b);
  });
  PanelsForm form{PanelsForm::shown};
  WindowOnlyPanel* named = form.AddWindowOnlyPanel(0);
  WindowOnlyPanel* naming = form.AddWindowOnlyPanel(70);
  naming->SetShareWith(named);
  delete named;
  EXPECT_EQ(naming->ShareWith(), nullptr);
  ASSERT_TRUE(naming->CreateRenderingContext());
  EXPECT_EQ(shares, 0);

  WindowOnlyPanel* other = form.AddWindowOnlyPanel(140);
  other->SetShareWith(naming);
  naming->SetShareWith(other);  // each names the other
  other->SetShareWith(nullptr);
  delete other;  // the link kept by naming's own name goes with it
  EXPECT_EQ(naming->ShareWith(), nullptr);
  naming->DestroyHandle();
  naming->Handle();
  EXPECT_TRUE(naming->CreateRenderingContext());
  EXPECT_EQ(shares, 0);
}

// Through the whole window creation: the share is made before the font lists
// are built (wglShareLists needs a context without objects), so both panels
// build theirs, and each panel's lists are names in the other's context.
TEST(Share, FontListsOfSharingPanelsAreSeenByBoth) {
  HandleLedger ledger;
  {
    PanelsForm f;
    PanelProbe* first = f.AddPanel(0);
    PanelProbe* second = f.AddPanel(70);
    ErrorLog errors;
    for (PanelProbe* p : {first, second}) {
      p->SetFont2D_Enabled(true);
      p->SetOnError(Bind<&ErrorLog::OnError>(&errors));
    }
    second->SetShareWith(first);
    f.Show();
    EXPECT_TRUE(errors.seen.empty()) << errors.seen.front();
    ASSERT_NE(first->Font2D(), nullptr);
    ASSERT_NE(second->Font2D(), nullptr);
    EXPECT_NE(first->Font2D()->ListBase, second->Font2D()->ListBase);
    for (PanelProbe* p : {first, second}) {
      ASSERT_TRUE(p->MakeCurrent());
      EXPECT_TRUE(glIsList(first->Font2D()->ListBase));
      EXPECT_TRUE(glIsList(second->Font2D()->ListBase));
    }
  }
  EXPECT_EQ(ledger.Unbalanced(), "");
}

// Partners stay partners whichever of them gets a new context, kept or not:
// a texture made in B's context is a texture in A's.
TEST(Share, PartnersStillShareAfterEitherGetsANewContext) {
  for (bool keep : {false, true})
    for (bool remakeSharer : {false, true}) {
      SCOPED_TRACE(std::string(keep ? "kept, " : "") + (remakeSharer ? "sharer remade" : "partner remade"));
      PanelsForm f;
      PanelProbe* A = f.AddPanel(0);
      PanelProbe* B = f.AddPanel(70);
      A->SetShareWith(B);
      A->SetKeepContext(keep);
      B->SetKeepContext(keep);
      f.Show();
      ASSERT_NE(A->FRC, nullptr);
      (remakeSharer ? A : B)->RecreateWnd();
      PumpMessages();
      ASSERT_TRUE(B->MakeCurrent());
      GLuint texture = 0;
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      ASSERT_TRUE(A->MakeCurrent());
      EXPECT_TRUE(glIsTexture(texture)) << "A and B no longer share";
      wglMakeCurrent(nullptr, nullptr);
    }
}

// Sharing in a circle, or with itself, still makes every panel a context.
TEST(Share, PanelsSharingInACircleOrWithThemselvesGetContexts) {
  PanelsForm f;
  PanelProbe* A = f.AddPanel(0);
  PanelProbe* B = f.AddPanel(70);
  PanelProbe* C = f.AddPanel(140);
  A->SetShareWith(B);
  B->SetShareWith(A);
  C->SetShareWith(C);
  f.Show();
  EXPECT_NE(A->FRC, nullptr) << A->LastError();
  EXPECT_NE(B->FRC, nullptr) << B->LastError();
  EXPECT_NE(C->FRC, nullptr) << C->LastError();
}
