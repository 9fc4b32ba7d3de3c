#include "DemoForm.h"

#include <cstdio>

#include <GL/glext.h>

#include "vcl/FormStreaming.h"
#include "Scene.h"

LUMO_IMPLEMENT_COMPONENT(TDemoForm, TForm)

namespace {
// The reader finds the form's components and handlers by these names.
const bool published = RegisterFormClass(
    TDemoForm::StaticClass(), {LUMO_FORM_FIELD(TDemoForm, Panel)},
    {LUMO_FORM_METHOD(TDemoForm, PanelInit), LUMO_FORM_METHOD(TDemoForm, PanelResize),
     LUMO_FORM_METHOD(TDemoForm, PanelPaint), LUMO_FORM_METHOD(TDemoForm, PanelMouseDown),
     LUMO_FORM_METHOD(TDemoForm, PanelMouseMove)});
}  // namespace

// The form is read from DemoForm.dfm, which the program carries as a resource.
TDemoForm::TDemoForm(TComponent* AOwner) : TForm(AOwner), Panel(nullptr) {
  if (!published || !InitInheritedComponent(this))
    throw EResNotFound("Resource TDemoForm not found");
  QueryPerformanceFrequency(&FFrequency);
  Panel->SetOnDpiChanged(Bind<&TDemoForm::PanelDpiChanged>(this));
}

// The panel has built its bitmap font again at the new DPI; the overlay's
// spacing follows it.
void TDemoForm::PanelDpiChanged(TObject*, int, int) { MeasureSpace(); }

// Display lists do not exist in a core profile, so that panel builds no font
// lists; the core scene draws text from the same fonts through textures.
void TDemoForm::SetLimit(const RunLimit& Limit) {
  FLimit = Limit;
  if (Limit.srgb) {
    TOpenGLFormatRequest format;
    format.SRGB = true;
    Panel->SetFormatRequest(format);
  }
  if (!Limit.core) return;
  TOpenGLContextRequest request;
  request.MajorVersion = 3;
  request.MinorVersion = 3;
  request.Profile = glpCore;
  Panel->SetContextRequest(request);
  Panel->SetFont3D_Enabled(false);
  Panel->SetFont2D_Enabled(false);
  FCore = std::make_unique<CoreScene>();
}

void TDemoForm::PanelInit(TObject*) {
  if (FCore && !FCore->SetUp(Panel->Font3D_Type(), Panel->Font2D_Type())) {
    FReport.context = "core scene not set up: " + FCore->Error();
    FCore.reset();
    Application->Terminate();
    return;
  }
  if (!FCore) scene::SetUpState();
  // Lighting is computed in linear terms; the sRGB buffer stores it encoded.
  if (FLimit.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
  MeasurePixelFormat();
  MeasureSpace();
  MeasureContext();
}

void TDemoForm::MeasureContext() {
  GLint major = 0, minor = 0, profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  FReport.context = std::to_string(major) + "." + std::to_string(minor) +
                    (profile & GL_CONTEXT_CORE_PROFILE_BIT ? " core" : " compatibility") +
                    ", " + (renderer ? renderer : "unknown renderer");
}

// The font object is sized at its own pixels per inch, the lists at the
// window's DPI.
void TDemoForm::MeasureSpace() {
  HDC dc = wglGetCurrentDC();
  TFont* font = Panel->Font2D_Type();
  HGDIOBJ old = SelectObject(dc, font->Handle());
  INT width = 0;
  if (GetCharWidth32A(dc, ' ', ' ', &width)) FSpaceWidth = MulDiv(width, Panel->Dpi(), font->PixelsPerInch());
  SelectObject(dc, old);
  FLineHeight = MulDiv(20, Panel->Dpi(), 96);
}

void TDemoForm::MeasurePixelFormat() {
  HDC dc = wglGetCurrentDC();
  PIXELFORMATDESCRIPTOR pfd = {};
  FReport.pixelFormat = GetPixelFormat(dc);
  DescribePixelFormat(dc, FReport.pixelFormat, sizeof pfd, &pfd);
  FReport.colourBits = pfd.cColorBits;
  FReport.depthBits = pfd.cDepthBits;
  GLint buffers = 0, samples = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
  if (buffers) glGetIntegerv(GL_SAMPLES, &samples);
  FReport.samples = samples;
}

// The panel's own context is current, as in every handler of the panel; the
// drawable is the client area, or an off-screen picture's size. OnResize also
// runs with the new context before OnInit sets the core scene up, and without
// a context after a creation that failed.
void TDemoForm::PanelResize(TObject*) {
  if (!Panel->HasContext()) return;
  if (FCore && !FCore->Ready()) return;
  if (FCore)
    FCore->SetUpView(Panel->DrawableWidth(), Panel->DrawableHeight());
  else
    scene::SetUpView(Panel->DrawableWidth(), Panel->DrawableHeight());
}

void TDemoForm::PanelPaint(TObject*) {
  // After the run, the picture's paint draws the last frame again, uncounted.
  if (FFinished) return DrawScene(FReport.seconds);
  if (FReport.frames == 0) QueryPerformanceCounter(&FFirstFrame);
  const double seconds = SecondsSinceFirstFrame();
  DrawScene(seconds);
  ++FReport.frames;
  FReport.seconds = seconds;
  FReport.lastFps = Panel->Fps();
  if (FLimit.Limited() && LimitReached()) FinishRun();
}

// OnPaint runs without a context after a creation that failed.
void TDemoForm::DrawScene(double seconds) {
  if (!Panel->HasContext()) return;
  const float yaw = FYaw + (FLimit.still ? 0.0f : static_cast<float>(seconds * 50.0));
  const std::string lines[] = {
      "Fps " + std::to_string(Panel->Fps()) + "  frame " + std::to_string(FReport.frames),
      Panel->LastError().empty() ? std::string("no error") : "error: " + Panel->LastError()};
  if (FCore) return FCore->Draw(yaw, FPitch, lines, 2);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glTranslatef(0.0f, 0.3f, -6.0f);
  scene::DrawSolid(yaw, FPitch);
  if (Panel->Font3D()) scene::DrawText3D(*Panel->Font3D(), "OpenGLLumo");
  if (Panel->Font2D())
    scene::DrawOverlay(*Panel->Font2D(), FSpaceWidth, FLineHeight, Panel->DrawableWidth(),
                       Panel->DrawableHeight(),
                       lines, 2);
}

double TDemoForm::SecondsSinceFirstFrame() const {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart - FFirstFrame.QuadPart) / FFrequency.QuadPart;
}

bool TDemoForm::LimitReached() const {
  if (FLimit.frames > 0 && FReport.frames >= FLimit.frames) return true;
  return FLimit.seconds > 0 && FReport.seconds >= FLimit.seconds;
}

void TDemoForm::FinishRun() {
  FFinished = true;
  Application->Terminate();
}

// The panel paints the run's last frame once more and keeps what it read:
// from the back buffer before the swap, or off screen at the size asked.
void TDemoForm::KeepPicture() {
  if (FLimit.picture.empty() || !FFinished) return;
  FReport.pictureTaken = true;
  const bool sized = FLimit.pictureWidth > 0;
  FReport.pictureWidth = sized ? FLimit.pictureWidth : Panel->ClientWidth();
  FReport.pictureHeight = sized ? FLimit.pictureHeight : Panel->ClientHeight();
  const bool saved = sized ? Panel->SaveFrameToPng(FLimit.picture, FLimit.pictureWidth, FLimit.pictureHeight)
                           : Panel->SaveFrameToPng(FLimit.picture);
  if (!saved) FReport.pictureError = Panel->LastError();
}

void TDemoForm::PanelMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
  FMouseX = X;
  FMouseY = Y;
}

void TDemoForm::PanelMouseMove(TObject*, TShiftState Shift, int X, int Y) {
  if (!Shift.Contains(ssLeft)) return;
  FYaw += (X - FMouseX) * 0.5f;
  FPitch += (Y - FMouseY) * 0.5f;
  FMouseX = X;
  FMouseY = Y;
}

// The scene's time comes from the counter in OnPaint, so the clock's frame
// event has nothing to add.
void TDemoForm::Animate() {
  FClock = new TOpenGLLumoFrameClock(this);
  FClock->Add(Panel);
  if (!FClock->Start()) std::fprintf(stderr, "demo: %s\n", FClock->LastError().c_str());
}
