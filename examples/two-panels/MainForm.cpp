#include "MainForm.h"

#include <cstring>

#include "vcl/FormStreaming.h"

LUMO_IMPLEMENT_COMPONENT(TMainForm, TForm)

namespace {

// The form reader finds the panels and the handlers by these names.
const bool published = RegisterFormClass(
    TMainForm::StaticClass(),
    {LUMO_FORM_FIELD(TMainForm, LeftView), LUMO_FORM_FIELD(TMainForm, RightView)},
    {LUMO_FORM_METHOD(TMainForm, ViewInit), LUMO_FORM_METHOD(TMainForm, ViewResize),
     LUMO_FORM_METHOD(TMainForm, ViewPaint)});

struct Colour {
  GLubyte r, g, b;
};

// Each panel's picture: a background, a square over the upper right quarter
// of its viewport, bitmap text upper left and outline text lower left.
struct Look {
  const char* name;
  Colour background, square, text2D, text3D;
};
const Look kLeft = {"Left", {0, 0, 0}, {255, 0, 0}, {255, 255, 0}, {0, 255, 255}};
const Look kRight = {"Right", {0, 0, 255}, {0, 255, 0}, {255, 255, 255}, {255, 0, 255}};

void Use(Colour c) { glColor3ub(c.r, c.g, c.b); }

}  // namespace

// The form is read from MainForm.dfm, which the program carries as a resource.
TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner), LeftView(nullptr), RightView(nullptr) {
  if (!published || !InitInheritedComponent(this))
    throw EResNotFound("Resource TMainForm not found");
}

void TMainForm::ViewInit(TObject*) {
  glDisable(GL_DITHER);
}

void TMainForm::ViewResize(TObject* Sender) {
  // The panel's own context is current. The drawable is the client area
  // (which leaves out a border), or the size of a frame drawn off screen.
  auto* view = static_cast<TOpenGLLumoPanel*>(Sender);
  glViewport(0, 0, view->DrawableWidth(), view->DrawableHeight());
}

void TMainForm::ViewPaint(TObject* Sender) {
  auto* view = static_cast<TOpenGLLumoPanel*>(Sender);
  const Look& look = view == LeftView ? kLeft : kRight;
  glClearColor(look.background.r / 255.0f, look.background.g / 255.0f,
               look.background.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  Use(look.square);
  glRectf(0.0f, 0.0f, 1.0f, 1.0f);

  // Bitmap text: one display list per character from FirstGlyph on.
  const OpenGLLumoFont2D* font2D = view->Font2D();
  Use(look.text2D);
  glRasterPos2f(-0.9f, 0.5f);
  glListBase(font2D->ListBase - font2D->FirstGlyph);
  glCallLists(std::strlen(look.name), GL_UNSIGNED_BYTE, look.name);

  // Outline text, in units of the font's height.
  const OpenGLLumoFont3D* font3D = view->Font3D();
  Use(look.text3D);
  glPushMatrix();
  glTranslatef(-0.9f, -0.6f, 0.0f);
  glScalef(0.25f, 0.25f, 0.25f);
  glListBase(font3D->ListBase - font3D->FirstGlyph);
  glCallLists(std::strlen(look.name), GL_UNSIGNED_BYTE, look.name);
  glPopMatrix();

  if (FChecking) CheckPicture(view);
}

std::vector<std::string> TMainForm::TakeFaults() {
  std::vector<std::string> faults;
  faults.swap(FFaults);
  return faults;
}
