// Components written to form files and read back: form classes that publish
// their fields and handlers, the loading state, and where form files come from.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "vcl/FormStreaming.h"
#include "vcl/Forms.h"

namespace {

// A component that remembers what reading did to it.
class TProbe : public TComponent {
  LUMO_DECLARE_CLASS(TProbe, TComponent)
 public:
  explicit TProbe(TComponent* AOwner) : TComponent(AOwner) {}

  int Value() const { return FValue; }
  void SetValue(int v) {
    FValue = v;
    LoadingWhenSet = ComponentState().Contains(csLoading);
  }
  LUMO_FIELD_PROPERTY(TProbe*, Buddy)
  LUMO_FIELD_PROPERTY(TNotifyEvent, OnChange)

  void Loaded() override {
    inherited::Loaded();
    LoadedCalls++;
  }

  bool LoadingWhenSet = false;
  int LoadedCalls = 0;

 private:
  int FValue = 0;
  TProbe* FBuddy = nullptr;
  TNotifyEvent FOnChange;
};
LUMO_IMPLEMENT_COMPONENT(TProbe, TComponent)
const TTypeInfo TypeInfo_TProbe = {.Kind = tkClass, .Name = "TProbe", .ClassType = &TProbe::StaticClass};
const bool ProbePublished = RegisterPublishedProperties(
    TProbe::StaticClass(), {LUMO_PUBLISHED(TProbe, Value, TypeInfo_int, 0),
                            LUMO_PUBLISHED(TProbe, Buddy, TypeInfo_TProbe),
                            LUMO_PUBLISHED(TProbe, OnChange, TypeInfo_TNotifyEvent)});

// A form class as an application writes one.
class TProbeForm : public TForm {
  LUMO_DECLARE_CLASS(TProbeForm, TForm)
 public:
  explicit TProbeForm(TComponent* AOwner) : TForm(AOwner) {}
  TProbe* Probe1 = nullptr;
  TProbe* Probe2 = nullptr;
  void ProbeChange(TObject*) { ++Changes; }
  int Changes = 0;
};
LUMO_IMPLEMENT_COMPONENT(TProbeForm, TForm)
const bool ProbeFormPublished = RegisterFormClass(
    TProbeForm::StaticClass(), {LUMO_FORM_FIELD(TProbeForm, Probe1), LUMO_FORM_FIELD(TProbeForm, Probe2)},
    {LUMO_FORM_METHOD(TProbeForm, ProbeChange)});

const char ProbeFormText[] =
    "object ProbeForm: TProbeForm\r\n"
    "  Left = 10\r\n"
    "  Top = 20\r\n"
    "  Width = 300\r\n"
    "  Height = 200\r\n"
    "  Caption = 'Probes'\r\n"
    "  Font.Charset = DEFAULT_CHARSET\r\n"
    "  Font.Color = clWindowText\r\n"
    "  Font.Height = -11\r\n"
    "  Font.Name = 'Tahoma'\r\n"
    "  Font.Style = []\r\n"
    "  TextHeight = 14\r\n"
    "  object Probe1: TProbe\r\n"
    "    Value = 7\r\n"
    "    Buddy = Probe2\r\n"
    "    OnChange = ProbeChange\r\n"
    "  end\r\n"
    "  object Probe2: TProbe\r\n"
    "  end\r\n"
    "end\r\n";

// A windowed control that tells when its window was made and what it held.
class TWinProbe : public TWinControl {
  LUMO_DECLARE_CLASS(TWinProbe, TWinControl)
 public:
  explicit TWinProbe(TComponent* AOwner) : TWinControl(AOwner) {}
  int Value() const { return FValue; }
  void SetValue(int v) {
    FValue = v;
    WindowWhenSet = HandleAllocated();
  }
  bool WindowWhenSet = false;
  static inline std::vector<std::string> made;  // "Name Value", in the order of creation

 protected:
  void CreateWnd() override {
    made.push_back(Name() + " " + std::to_string(FValue));
    inherited::CreateWnd();
  }

 private:
  int FValue = 0;
};
LUMO_IMPLEMENT_COMPONENT(TWinProbe, TWinControl)
const bool WinProbePublished = RegisterPublishedProperties(
    TWinProbe::StaticClass(), {LUMO_PUBLISHED(TWinProbe, Value, TypeInfo_int, 0),
                               LUMO_PUBLISHED(TWinProbe, Visible, TypeInfo_bool, 1)});

const char WinProbeFormText[] =
    "object WinForm: TForm\r\n"
    "  object A: TWinProbe\r\n"
    "    Value = 1\r\n"
    "    object B: TWinProbe\r\n"
    "      Value = 2\r\n"
    "    end\r\n"
    "  end\r\n"
    "  object Hidden: TWinProbe\r\n"
    "    Value = 3\r\n"
    "    Visible = False\r\n"
    "  end\r\n"
    "  object C: TWinProbe\r\n"
    "    Value = 4\r\n"
    "  end\r\n"
    "end\r\n";

struct RegisterProbe {
  RegisterProbe() { RegisterClass(TProbe::StaticClass());
    RegisterClass(TWinProbe::StaticClass());
  }
} registerProbe;

}  // namespace

TEST(FormStreaming, ReadingBindsFieldsEventsAndReferencesThenCallsLoaded) {
  TProbeForm form(nullptr);
  ReadComponentData(ProbeFormText, &form);
  ASSERT_NE(form.Probe1, nullptr);
  ASSERT_NE(form.Probe2, nullptr);
  EXPECT_EQ(form.Probe1->Owner(), &form);
  EXPECT_EQ(form.Probe1->Value(), 7);
  EXPECT_EQ(form.Probe1->Buddy(), form.Probe2);  // named before it was read
  EXPECT_TRUE(form.Probe1->LoadingWhenSet);
  for (TProbe* p : {form.Probe1, form.Probe2}) {
    EXPECT_EQ(p->LoadedCalls, 1);
    EXPECT_FALSE(p->ComponentState().Contains(csLoading));
  }
  EXPECT_FALSE(form.ComponentState().Contains(csLoading));
  form.Probe1->OnChange()(form.Probe1);
  EXPECT_EQ(form.Changes, 1);
  EXPECT_EQ(form.Caption(), "Probes");
  EXPECT_EQ(form.Left(), 10);
  EXPECT_EQ(form.Font()->Name(), "Tahoma");
  EXPECT_EQ(form.TextHeight(), 14);
}

// Read into a shown form or shown after the read, the controls get their
// windows the same way: none while they are read, then parents first in the
// file's order, hidden ones none.
TEST(FormStreaming, WindowsAreMadeOnceTheFileIsReadAsAShownFormMakesThem) {
  const std::vector<std::string> expected = {"A 1", "B 2", "C 4"};
  for (bool shownFirst : {false, true}) {
    SCOPED_TRACE(shownFirst ? "read into the shown form" : "read, then shown");
    TForm form(nullptr);
    if (shownFirst) form.Show();
    TWinProbe::made.clear();
    ReadComponentData(WinProbeFormText, &form);
    if (!shownFirst) form.Show();
    EXPECT_EQ(TWinProbe::made, expected);
    for (int i = 0; i < form.ComponentCount(); ++i) {
      auto* probe = static_cast<TWinProbe*>(form.Components(i));
      EXPECT_FALSE(probe->WindowWhenSet) << probe->Name();
      EXPECT_EQ(probe->HandleAllocated(), probe->Name() != "Hidden") << probe->Name();
    }
  }
}

TEST(FormStreaming, WritingGivesBackTheFormFileInBothForms) {
  TProbeForm form(nullptr);
  ReadComponentData(ProbeFormText, &form);
  form.SetName("ProbeForm");
  EXPECT_EQ(WriteComponentText(&form), ProbeFormText);
  EXPECT_EQ(WriteComponentBinary(&form), ObjectTextToBinary(ProbeFormText));
}

TEST(FormStreaming, ReadingCreatesTheRootByClassName) {
  TComponent* root = ReadComponent(ObjectTextToBinary(ProbeFormText), nullptr);
  TProbeForm* form = dynamic_cast<TProbeForm*>(root);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Name(), "ProbeForm");
  EXPECT_EQ(form->Probe1->Value(), 7);
  delete root;
}

TEST(FormStreaming, FailedReadFreesWhatItMadeAndClearsTheFields) {
  TProbeForm form(nullptr);
  std::string text = ProbeFormText;
  text.replace(text.find("  object Probe2: TProbe\r\n  end\r\n"), 0,
               "  object Probe3: TProbe\r\n    Value = 'x'\r\n  end\r\n");
  try {
    ReadComponentData(text, &form);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Error reading Probe3.Value: Invalid property value on line 19: "
                           "Value takes an integer from -2147483648 to 2147483647");
  }
  EXPECT_EQ(form.ComponentCount(), 0);
  EXPECT_EQ(form.Probe1, nullptr);
  EXPECT_FALSE(form.ComponentState().Contains(csLoading));

  // A component the file renamed after its field was set (found by fuzzing):
  // the field must not keep pointing at the freed component.
  text = ProbeFormText;
  text.replace(text.find("    Value = 7"), 0, "    Name = 'Renamed'\r\n");
  text.replace(text.find("  object Probe2"), 0, "  object Probe3: TProbe\r\n    Value = 'x'\r\n  end\r\n");
  EXPECT_THROW(ReadComponentData(text, &form), EReadError);
  EXPECT_EQ(form.ComponentCount(), 0);
  EXPECT_EQ(form.Probe1, nullptr);
  EXPECT_EQ(form.Probe2, nullptr);

  // A name that is not an identifier would be written bare and never read
  // back (found by fuzzing): it is a read error, and nothing is kept.
  text = ProbeFormText;
  text.replace(text.find("    Value = 7"), 0, "    Name = 'A  end'\r\n");
  try {
    ReadComponentData(text, &form);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Error reading Probe1.Name: 'A  end' is not a valid component name on line 14");
  }
  EXPECT_EQ(form.ComponentCount(), 0);
  EXPECT_EQ(form.Probe1, nullptr);
}

// Its constructor reads the form file stored in the program under its class name.
class TResForm : public TForm {
  LUMO_DECLARE_CLASS(TResForm, TForm)
 public:
  explicit TResForm(TComponent* AOwner) : TForm(AOwner) { Found = InitInheritedComponent(this); }
  TProbe* Probe1 = nullptr;
  bool Found = false;
  void ProbeChange(TObject*) {}
};
LUMO_IMPLEMENT_COMPONENT(TResForm, TForm)
const bool ResFormPublished = RegisterFormClass(TResForm::StaticClass(), {LUMO_FORM_FIELD(TResForm, Probe1)},
                                                {LUMO_FORM_METHOD(TResForm, ProbeChange)});

TEST(FormStreaming, FormClassReadsItsResourceAndFilesOnDisk) {
  TResForm fromResource(nullptr);
  ASSERT_TRUE(fromResource.Found);
  EXPECT_EQ(fromResource.Caption(), "From a resource");
  ASSERT_NE(fromResource.Probe1, nullptr);
  EXPECT_EQ(fromResource.Probe1->Value(), -300);
  EXPECT_TRUE(fromResource.Probe1->OnChange().Assigned());

  // The same form from disk, in the text form.
  const char* name = "probe-form.dfm";
  std::string text = WriteComponentText(&fromResource);
  std::ofstream(name, std::ios::binary) << text;
  TProbeForm fromFile(nullptr);
  ReadComponentResFile(name, &fromFile);
  std::remove(name);
  EXPECT_EQ(fromFile.Caption(), "From a resource");
  EXPECT_EQ(fromFile.Probe1->Value(), -300);

  // A form class whose form file the program lacks is refused at once.
  TProbeForm none(nullptr);
  try {
    InitInheritedComponent(&none);
    ADD_FAILURE() << "no error";
  } catch (const EResNotFound& e) {
    EXPECT_STREQ(e.what(), "Resource TProbeForm not found");
  }
  EXPECT_THROW(ReadComponentResFile("no-such.dfm", &none), EReadError);
}

// A program's resource read as it is (the binary form file starts "TPF0"),
// and a missing one named, by name or by number; a number the system cannot
// hold is not found, rather than cut down to another resource's (#9 exists).
TEST(FormStreaming, ResourceStreamGivesAResourcesBytesAndNamesAMissingOne) {
  const TResourceStream form(nullptr, "TRESFORM", RT_RCDATA);
  EXPECT_GT(form.Size(), 4u);
  EXPECT_EQ(form.DataString().size(), form.Size());
  EXPECT_EQ(form.DataString().rfind("TPF0", 0), 0u);
  auto error = [](auto name) -> std::string {
    try {
      TResourceStream(nullptr, name, RT_RCDATA);
    } catch (const EResNotFound& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(error("NO_SUCH"), "Resource NO_SUCH not found");
  EXPECT_EQ(error(7), "Resource #7 not found");
  EXPECT_GT(TResourceStream(nullptr, 9, RT_RCDATA).Size(), 0u);
  for (int id : {0, -1, 65536 + 9, -65536 + 9})
    EXPECT_EQ(error(id), "Resource #" + std::to_string(id) + " not found: resource numbers are 1 to 65535");
}
