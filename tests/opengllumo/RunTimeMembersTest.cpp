// The run-time members as an application uses them, on a shown form with
// two panels: a debug core-profile context shared with an overlay, then the
// swap interval, what was obtained and a captured frame.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <string>
#include <vector>

#include "opengllumo/Topengllumopanel.h"
#include "support/Pump.h"
#include "support/TempFile.h"
#include "vcl/Forms.h"

namespace {

class TMainForm : public TForm {
  LUMO_DECLARE_CLASS(TMainForm, TForm)
 public:
  explicit TMainForm(TComponent* AOwner)
      : TForm(AOwner), View(new TOpenGLLumoPanel(this)), Overlay(new TOpenGLLumoPanel(this)) {
    View->SetBounds(0, 0, 64, 48);
    View->SetParent(this);
    View->SetOnPaint(Bind<&TMainForm::ViewPaint>(this));
    Overlay->SetBounds(70, 0, 64, 48);
    Overlay->SetParent(this);
    Overlay->SetOnPaint(Bind<&TMainForm::OverlayPaint>(this));
  }
  void AskForADebugCoreContextSharedWithTheOverlay();
  void ViewDebug(TObject*, GLenum, GLenum, GLuint, GLenum, const AnsiString& Text) {
    debugTexts.push_back(Text);
  }
  // The view makes a texture once; the overlay looks for it in its own context.
  void ViewPaint(TObject*) {
    if (!texture) glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(0xFFFF);  // no such capability: a debug message
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void OverlayPaint(TObject*) {
    overlaySeesTexture = texture && glIsTexture(texture);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  TOpenGLLumoPanel* View;
  TOpenGLLumoPanel* Overlay;
  std::vector<AnsiString> debugTexts;
  GLuint texture = 0;
  bool overlaySeesTexture = false;
};
LUMO_IMPLEMENT_COMPONENT(TMainForm, TForm)

void TMainForm::AskForADebugCoreContextSharedWithTheOverlay() {
  TOpenGLContextRequest request;        // MajorVersion, MinorVersion, Profile, Debug, ForwardCompatible
  request.MajorVersion = 4;
  request.MinorVersion = 5;
  request.Profile = glpCore;            // or glpCompatibility, the default
  request.Debug = true;
  View->SetContextRequest(request);
  View->SetOnDebugMessage(Bind<&TMainForm::ViewDebug>(this));
  // void TMainForm::ViewDebug(TObject* Sender, GLenum Source, GLenum Type, GLuint Id,
  //                           GLenum Severity, const AnsiString& Text);
  Overlay->SetShareWith(View);          // textures, buffers and display lists of one group
}

}  // namespace

TEST(RunTimeMembers, DebugCoreContextSharesItsObjectsWithTheOverlay) {
  TMainForm form(nullptr);
  form.AskForADebugCoreContextSharedWithTheOverlay();
  form.Show();
  PaintNow(form.View);
  PaintNow(form.Overlay);

  const OpenGLLumoObtained& got = form.View->Obtained();
  EXPECT_GE(got.MajorVersion * 10 + got.MinorVersion, 45) << form.View->LastError();
  EXPECT_EQ(got.ProfileMask, GL_CONTEXT_CORE_PROFILE_BIT);
  EXPECT_TRUE(got.ContextFlags & GL_CONTEXT_FLAG_DEBUG_BIT);
  ASSERT_FALSE(form.debugTexts.empty());
  EXPECT_NE(form.debugTexts.back().find("GL_INVALID_ENUM"), std::string::npos);
  EXPECT_TRUE(form.overlaySeesTexture);
  EXPECT_EQ(form.Overlay->LastError(), "");
}

// The PNG file starts with its signature.
std::string Start(const std::string& path, size_t n) {
  std::string bytes(n, '\0');
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "";
  bytes.resize(std::fread(&bytes[0], 1, n, file));
  std::fclose(file);
  return bytes;
}

TEST(RunTimeMembers, SwapIntervalObtainedFormatAndCapturedFrame) {
  TMainForm form(nullptr);
  form.Show();
  PumpMessages();
  TempFile file("frame.png");
  const std::string& png = file.Path();
  TOpenGLLumoPanel* View = form.View;
  View->SetSwapInterval(0);                         // before or after the window exists
  int interval = View->SwapInterval();              // the driver's value for the live context
  const OpenGLLumoObtained& got = View->Obtained();  // format, bits, samples, sRGB, version, profile...
  OpenGLLumoFrame frame;                            // Width, Height, Pixels: RGBA rows, top row first
  bool captured = View->CaptureFrame(frame);        // false, with LastError, when it cannot
  bool saved = View->SaveFrameToPng(png);           // the whole file, or the one before left alone

  EXPECT_TRUE(captured) << View->LastError();
  EXPECT_TRUE(saved) << View->LastError();
  EXPECT_EQ(interval, 0);
  EXPECT_GT(got.PixelFormat, 0);
  EXPECT_TRUE(got.DoubleBuffer);
  ASSERT_EQ(frame.Width, View->ClientWidth());
  ASSERT_EQ(frame.Height, View->ClientHeight());
  EXPECT_EQ(frame.Pixels[1], 255);  // the view clears to green
  EXPECT_EQ(Start(png, 8), "\x89PNG\r\n\x1a\n");
}
