#include "DockingForm.h"

#include <cstdio>

TDockingForm::TDockingForm(TComponent* AOwner, bool Robust) : TForm(AOwner) {
  SetCaption("Docking");
  SetClientSize(240, 160);
  View = new TOpenGLLumoPanel(this);
  View->SetName("View");
  View->SetAlign(alClient);
  // The context, the texture and the font lists survive a move to another
  // form or a new window; OnInit runs once for them.
  View->SetKeepContext(true);
  TOpenGLContextRequest request;
  request.Robust = Robust;
  View->SetContextRequest(request);
  View->SetOnInit(Bind<&TDockingForm::ViewInit>(this));
  View->SetOnContextRelease(Bind<&TDockingForm::ViewRelease>(this));
  View->SetOnResize(Bind<&TDockingForm::ViewResize>(this));
  View->SetOnPaint(Bind<&TDockingForm::ViewPaint>(this));
  View->SetOnContextLost(Bind<&TDockingForm::ViewLost>(this));
  View->SetOnContextNotKept(Bind<&TDockingForm::ViewNotKept>(this));
  View->SetParent(this);
}

void TDockingForm::ViewInit(TObject*) {
  ++Inits;
  const GLubyte texel[4] = {GetRValue(kTextureColour), GetGValue(kTextureColour),
                            GetBValue(kTextureColour), 255};
  glGenTextures(1, &FTexture);
  glBindTexture(GL_TEXTURE_2D, FTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  ++TexturesHeld;
}

// The panel's context is current: the texture is freed where it was made.
void TDockingForm::ViewRelease(TObject*) {
  ++Releases;
  FreedLiveTextures = FreedLiveTextures && glIsTexture(FTexture);
  glDeleteTextures(1, &FTexture);
  FTexture = 0;
  --TexturesHeld;
}

void TDockingForm::ViewResize(TObject*) {
  glViewport(0, 0, View->DrawableWidth(), View->DrawableHeight());
}

// The texture over the whole view; the middle pixel is read back before the
// swap (under Wine a child window's drawing never reaches the screen).
void TDockingForm::ViewPaint(TObject*) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, FTexture);
  glRectf(-1, -1, 1, 1);
  glDisable(GL_TEXTURE_2D);
  GLubyte rgba[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(View->DrawableWidth() / 2, View->DrawableHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba);
  LastPixel = RGB(rgba[0], rgba[1], rgba[2]);
}

void TDockingForm::ViewLost(TObject*, GLenum Status) {
  ++Losses;
  std::printf("context lost (reset status 0x%04x), rebuilding\n", Status);
}

void TDockingForm::ViewNotKept(TObject*, const AnsiString& Reason) {
  std::printf("context not kept: %s\n", Reason.c_str());
}
