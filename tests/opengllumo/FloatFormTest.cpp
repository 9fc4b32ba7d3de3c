// The panel's two floats declare no default, so a form file stores every
// value, 0 and -0 included, and reads each back exactly.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "opengllumo/Topengllumopanel.h"
#include "vcl/FormStreaming.h"
#include "vcl/Forms.h"

namespace {

struct Floats {
  float deviation, extrusion;
};

// Writes a form holding one panel with the two floats, reads it back into a
// new form and gives what the read panel holds.
Floats RoundTrip(Floats in, std::string (*write)(TComponent*)) {
  RegisterClass(TOpenGLLumoPanel::StaticClass());
  TForm form(nullptr);
  form.SetName("FloatForm");
  auto* p = new TOpenGLLumoPanel(&form);
  p->SetName("View");
  p->SetFont3D_MaxDeviation(in.deviation);
  p->SetFont3D_Extrustion(in.extrusion);
  const std::string file = write(&form);
  TForm read(nullptr);
  ReadComponentData(file, &read);
  auto* q = dynamic_cast<TOpenGLLumoPanel*>(read.FindComponent("View"));
  if (!q) throw std::runtime_error("no panel read");
  return {q->Font3D_MaxDeviation(), q->Font3D_Extrustion()};
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PanelFloats, EveryValueIsStoredAndReadBackExactlyInTextAndBinary) {
  const float values[] = {0.0f, -0.0f, FLT_TRUE_MIN, -FLT_TRUE_MIN, FLT_MIN, FLT_MAX, -FLT_MAX,
                          1.0f, 0.1f};
  struct Form {
    const char* name;
    std::string (*write)(TComponent*);
  };
  for (const Form& f : {Form{"text", &WriteComponentText}, Form{"binary", &WriteComponentBinary}})
    for (float v : values) {
      // Each value in both places, with the other float away from its default.
      Floats got = RoundTrip({v, 2.5f}, f.write);
      EXPECT_TRUE(SameBits(got.deviation, v)) << f.name << " " << v << " read " << got.deviation;
      got = RoundTrip({2.5f, v}, f.write);
      EXPECT_TRUE(SameBits(got.extrusion, v)) << f.name << " " << v << " read " << got.extrusion;
    }
}

TEST(PanelFloats, ZeroIsWrittenInTheTextForm) {
  RegisterClass(TOpenGLLumoPanel::StaticClass());
  TForm form(nullptr);
  auto* p = new TOpenGLLumoPanel(&form);
  p->SetName("View");
  p->SetFont3D_Extrustion(0.0f);
  p->SetFont3D_MaxDeviation(-0.0f);
  const std::string text = WriteComponentText(&form);
  for (const char* line : {"Font3D_MaxDeviation = -0.000000000000000000\r\n",
                           "Font3D_Extrustion = 0.000000000000000000\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

}  // namespace
