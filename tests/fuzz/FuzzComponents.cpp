// Any form file read into a form with panels through their type information:
// either it reads, or EReadError rises with every component the read made
// freed and the form's fields to them cleared. What was read writes out and
// reads back into a new form that writes the very same text.
#include <cstdlib>
#include <cstdio>
#include <string>

#include "opengllumo/Topengllumopanel.h"
#include "vcl/ExtCtrls.h"
#include "vcl/FormStreaming.h"
#include "vcl/Forms.h"

namespace {

class TFuzzForm : public TForm {
  LUMO_DECLARE_CLASS(TFuzzForm, TForm)
 public:
  explicit TFuzzForm(TComponent* AOwner) : TForm(AOwner) {}
  TOpenGLLumoPanel* Panel1 = nullptr;
  TOpenGLLumoPanel* Panel2 = nullptr;
  TCustomPanel* Frame1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  void PanelPaint(TObject*) {}
  void PanelInit(TObject*) {}
  void FormClick(TObject*) {}
  void FormClose(TObject*, TCloseAction&) {}
  void FormCloseQuery(TObject*, bool&) {}
};
LUMO_IMPLEMENT_COMPONENT(TFuzzForm, TForm)

const bool published = [] {
  RegisterClass(TOpenGLLumoPanel::StaticClass());
  return RegisterFormClass(TFuzzForm::StaticClass(),
                           {LUMO_FORM_FIELD(TFuzzForm, Panel1), LUMO_FORM_FIELD(TFuzzForm, Panel2),
                            LUMO_FORM_FIELD(TFuzzForm, Frame1), LUMO_FORM_FIELD(TFuzzForm, PopupMenu1)},
                           {LUMO_FORM_METHOD(TFuzzForm, PanelPaint),
                            LUMO_FORM_METHOD(TFuzzForm, PanelInit),
                            LUMO_FORM_METHOD(TFuzzForm, FormClick),
                            LUMO_FORM_METHOD(TFuzzForm, FormClose),
                            LUMO_FORM_METHOD(TFuzzForm, FormCloseQuery)});
}();

[[noreturn]] void Finding(const char* What, const std::string& Detail) {
  std::fprintf(stderr, "finding: %s\n%s\n", What, Detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string text;
  {
    TFuzzForm form(nullptr);
    try {
      ReadComponentData(std::string(reinterpret_cast<const char*>(data), size), &form);
    } catch (const EReadError& e) {
      if (std::getenv("FUZZ_SHOW")) std::fprintf(stderr, "%s\n", e.what());
      if (form.ComponentCount() != 0 || form.Panel1 || form.Panel2 || form.Frame1 || form.PopupMenu1)
        Finding("a failed read left components behind", "");
      return 0;
    }
    text = WriteComponentText(&form);
  }
  // FUZZ_SHOW=1 shows what an input read as.
  if (std::getenv("FUZZ_SHOW")) std::fputs(text.c_str(), stderr);
  TFuzzForm again(nullptr);
  try {
    ReadComponentData(text, &again);
  } catch (const EReadError& e) {
    Finding("what was written does not read back", std::string(e.what()) + "\n" + text);
  }
  if (WriteComponentText(&again) != text)
    Finding("written again differs", text + "\n---\n" + WriteComponentText(&again));
  return 0;
}
