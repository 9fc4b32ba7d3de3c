// A form class as an application writes one: it publishes its panel and
// handler by name and reads its form file, carried as a resource, in its
// constructor; written back, the form is its file again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "opengllumo/Topengllumopanel.h"
#include "support/Pump.h"
#include "vcl/FormStreaming.h"
#include "vcl/Forms.h"

namespace {

class TForm1 : public TForm {
  LUMO_DECLARE_CLASS(TForm1, TForm)
 public:
  explicit TForm1(TComponent* AOwner);
  TOpenGLLumoPanel* OpenGLLumoPanel1 = nullptr;
  void PanelPaint(TObject*) { ++paints; }
  int paints = 0;
};
LUMO_IMPLEMENT_COMPONENT(TForm1, TForm)

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) { InitInheritedComponent(this); }

const bool published = RegisterFormClass(TForm1::StaticClass(),
    {LUMO_FORM_FIELD(TForm1, OpenGLLumoPanel1)}, {LUMO_FORM_METHOD(TForm1, PanelPaint)});

std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

std::string ResourceText(const char* Name) {
  HRSRC found = FindResourceA(nullptr, Name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!found) return "";
  const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
  return std::string(data, SizeofResource(nullptr, found));
}

}  // namespace

TEST(FormResource, FormClassReadsItsFileAndWritesItBackUnchanged) {
  ASSERT_TRUE(published);
  TForm1 form(nullptr);
  TOpenGLLumoPanel* panel = form.OpenGLLumoPanel1;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Parent(), &form);
  EXPECT_EQ(panel->cDepthBits(), 24);
  EXPECT_EQ(WithoutCarriageReturns(WriteComponentText(&form)),
            WithoutCarriageReturns(ResourceText("TFORM1")));

  // The handler named in the file is the one that paints.
  form.Show();
  panel->Repaint();
  PumpMessages();
  EXPECT_GT(form.paints, 0);
  EXPECT_EQ(panel->LastError(), "");
}
