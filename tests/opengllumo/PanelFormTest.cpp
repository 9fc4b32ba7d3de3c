// The panel in form files: its published table, what a form file holds of a
// new panel, round trips, the flag-set rule while reading, and bad input.
#include <gtest/gtest.h>

#include "PanelProbe.h"
#include "support/DesignerForm.h"
#include "support/Pump.h"
#include "vcl/FormStreaming.h"
#include "vcl/Forms.h"

namespace {

// The reader fills this form by name. Child components named OpenGLLumoPanel1 and PopupMenu1 land
// in the matching fields, and event properties resolve to the methods listed in RegisterFormClass
// below. A file that names any other method is rejected.
class TPanelForm : public TForm {
  LUMO_DECLARE_CLASS(TPanelForm, TForm)
 public:
  explicit TPanelForm(TComponent* AOwner) : TForm(AOwner) {}
  // Set by the reader when it creates a child of this name; it stays null when the read fails, as
  // the bad-input test checks.
  TOpenGLLumoPanel* OpenGLLumoPanel1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  void PanelPaint(TObject*) {}
  // Who got OnInit, in order, and the depth each context was made with.
  void PanelInit(TObject* Sender) {
    // Sender is cast to PanelProbe, so only panels may be bound to OnInit here.
    auto* p = static_cast<PanelProbe*>(Sender);
    // The depth comes from FPFD, the descriptor the context was made with, not from the property:
    // "OpenGLLumoPanel1 depth 16" when the file sets cDepthBits = #16, and "Panel2 depth 32" from
    // the constructor's default.
    inits.push_back(p->Name() + " depth " + std::to_string(p->FPFD.cDepthBits));
  }
  std::vector<std::string> inits;
  // The TMouseEvent signature lets OnMouseDown name this method; naming PanelPaint there is
  // rejected because its signature differs.
  void PanelMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
};
LUMO_IMPLEMENT_COMPONENT(TPanelForm, TForm)
const bool PanelFormPublished = RegisterFormClass(
    TPanelForm::StaticClass(),
    {LUMO_FORM_FIELD(TPanelForm, OpenGLLumoPanel1), LUMO_FORM_FIELD(TPanelForm, PopupMenu1)},
    {LUMO_FORM_METHOD(TPanelForm, PanelPaint), LUMO_FORM_METHOD(TPanelForm, PanelInit),
     LUMO_FORM_METHOD(TPanelForm, PanelMouseDown)});

// Runs during static initialisation, so the reader can find both classes by name before any test
// reads a file. A class that is not registered, such as TFoo, gives "Class TFoo not found".
struct RegisterClasses {
  RegisterClasses() {
    RegisterClass(TOpenGLLumoPanel::StaticClass());
    RegisterClass(TPopupMenu::StaticClass());
  }
} registerClasses;

std::string PanelFormText(const std::string& panelProperties) {
  return "object PanelForm: TPanelForm\r\n"
         "  object OpenGLLumoPanel1: TOpenGLLumoPanel\r\n" +
         panelProperties +
         "  end\r\n"
         "end\r\n";
}

// Every published value of a and b agrees; events name the same method of
// their own roots; component references name the same component.
void ExpectSamePublished(TObject* a, TObject* b, TComponent* rootA, TComponent* rootB,
                         const std::string& prefix = "") {
  // Walks a's class table in order. b is read through a's property info, so b must be of the same
  // class.
  for (const TPropInfo* p : GetPropList(a->ClassType())) {
    // Properties whose Stored flag is off are skipped.
    if (!p->Stored) continue;
    SCOPED_TRACE(prefix + p->Name);
    TPropValue va, vb;
    p->Get(a, va);
    p->Get(b, vb);
    switch (p->PropType->Kind) {
      // Components are compared by name, since the two sides are different objects. Other objects,
      // such as fonts, are compared recursively with a dotted prefix, giving traces like
      // "Font3D_Type.Name".
      case tkClass:
        if (auto* ca = dynamic_cast<TComponent*>(va.Object)) {
          auto* cb = dynamic_cast<TComponent*>(vb.Object);
          // A fatal assertion returns only from this call; the caller goes on with the remaining
          // properties.
          ASSERT_NE(cb, nullptr);
          EXPECT_EQ(ca->Name(), cb->Name());
        } else if (va.Object) {
          ExpectSamePublished(va.Object, vb.Object, rootA, rootB, prefix + p->Name + ".");
        }
        break;
      case tkMethod:
        EXPECT_EQ(va.Method.Code, vb.Method.Code);
        // Each side is bound to its own root, so the data pointers differ. What is compared is
        // whether each one is its root: two events bound to their forms give true on both sides.
        EXPECT_EQ(va.Method.Data == rootA, vb.Method.Data == rootB);
        break;
      default:
        // All three slots are compared whatever the kind, so a slot the kind does not use must
        // also match on both sides.
        EXPECT_EQ(va.Ord, vb.Ord);
        EXPECT_EQ(va.Float, vb.Float);
        EXPECT_EQ(va.Str, vb.Str);
    }
  }
}

// The values differ from the defaults so that the writer stores them and the round trip carries
// them back.
void SetEveryPropertyAwayFromItsDefault(TOpenGLLumoPanel* p, TPanelForm* form) {
  p->SetBounds(5, 6, 320, 240);
  p->SetCaption("GL");
  p->SetAlignment(taLeftJustify);
  p->SetAlign(alClient);
  p->SetDragCursor(-21);
  p->SetDragMode(dmAutomatic);
  p->SetEnabled(false);
  p->SetParentFont(false);
  p->SetParentShowHint(false);
  p->SetPopupMenu(form->PopupMenu1);
  p->SetShowHint(true);
  p->SetTabOrder(3);
  p->SetTabStop(true);
  p->SetVisible(false);
  p->SetPixelType(f_PFD_TYPE_COLORINDEX);
  // The current flags hold the double buffer but not GDI. The set written holds GDI without the
  // double buffer, so exactly one of the two is written and the flag rule leaves this set
  // unchanged.
  p->SetPFDFlags({f_PFD_DRAW_TO_BITMAP, f_PFD_SUPPORT_GDI, f_PFD_STEREO, f_PFD_SWAP_LAYER_BUFFERS});
  p->SetcColorBits(24);
  p->SetcDepthBits(16);
  p->SetcAccBits(0);
  p->SetMultiSample(true);
  p->SetGLSwapBuffers(Manual);
  p->SetPixelsPerInch(120);
  p->SetPrintScale(pglNone);
  p->SetFont3D_Enabled(true);
  // The setter copies into the panel's own font, so reusing this local is sound. Font2D gets Times
  // New Roman, 0x123456 and charset 1, and keeps the italic and underline style, height -20 and
  // fixed pitch set for Font3D.
  TFont font;
  font.SetName("Courier New");
  font.SetStyle({fsItalic, fsUnderline});
  font.SetHeight(-20);
  font.SetCharset(204);
  font.SetColor(clRed);
  font.SetPitch(fpFixed);
  p->SetFont3D_Type(&font);
  p->SetFont3D_FirstGylph(0);
  p->SetFont3D_NumGylph(256);
  p->SetFont3D_MaxDeviation(0.25f);
  p->SetFont3D_Extrustion(-2.5f);
  p->SetFont3D_Format(f_WGL_FONT_LINES);
  p->SetFont2D_Enabled(true);
  font.SetName("Times New Roman");
  font.SetColor(0x123456);
  font.SetCharset(1);
  p->SetFont2D_Type(&font);
  p->SetFont2D_FirstGylph(-1);
  p->SetFont2D_NumGylph(1);
  p->SetFps_Enabled(true);
  p->SetBorder(true);
  p->SetToolWindow(true);
  p->SetAllowResize(true);
  p->SetAllowMoving(true);
  // OnError and OnClick take methods of the TNotifyEvent shape, so PanelPaint and PanelInit fit
  // them.
  p->SetOnPaint(Bind<&TPanelForm::PanelPaint>(form));
  p->SetOnInit(Bind<&TPanelForm::PanelInit>(form));
  p->SetOnError(Bind<&TPanelForm::PanelPaint>(form));
  p->SetOnClick(Bind<&TPanelForm::PanelInit>(form));
  p->SetOnMouseDown(Bind<&TPanelForm::PanelMouseDown>(form));
}

// Builds in code the form a read would make. The names let the writer emit the components and
// write the PopupMenu reference by name, and the form is both owner and parent of the panel. The
// caller deletes the returned form.
TPanelForm* NewPanelForm() {
  auto* form = new TPanelForm(nullptr);
  form->SetName("PanelForm");
  form->PopupMenu1 = new TPopupMenu(form);
  form->PopupMenu1->SetName("PopupMenu1");
  form->OpenGLLumoPanel1 = new TOpenGLLumoPanel(form);
  form->OpenGLLumoPanel1->SetName("OpenGLLumoPanel1");
  form->OpenGLLumoPanel1->SetParent(form);
  return form;
}

}  // namespace

// The whole table is compared in order, from Name down to OnPaint, then a few types and defaults
// are checked one by one.
TEST(PanelTypeInfo, PublishesTheTableInOrderWithItsTypes) {
  const char* const expected[] = {
      "Name", "Left", "Top", "Width", "Height",
      "Caption", "Alignment", "Align", "DragCursor", "DragMode", "Enabled", "ParentFont",
      "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder", "TabStop", "Visible", "PixelType",
      "PFDFlags", "cColorBits", "cDepthBits", "cAccBits", "MultiSample", "GLSwapBuffers",
      "PixelsPerInch", "PrintScale", "Font3D_Enabled", "Font3D_Type", "Font3D_FirstGylph",
      "Font3D_NumGylph", "Font3D_MaxDeviation", "Font3D_Extrustion", "Font3D_Format",
      "Font2D_Enabled", "Font2D_Type", "Font2D_FirstGylph", "Font2D_NumGylph", "Fps_Enabled",
      "Border", "ToolWindow", "AllowResize", "AllowMoving", "OnClick", "OnDblClick", "OnDragDrop",
      "OnDragOver", "OnStartDrag", "OnEndDrag", "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove",
      "OnMouseUp", "OnMouseWheel", "OnMouseWheelUp", "OnMouseWheelDown", "OnMouseActivate",
      "OnMouseEnter", "OnMouseLeave", "OnInit", "OnPreInit", "OnError", "OnResize", "OnPaint"};
  std::vector<const TPropInfo*> list = GetPropList(TOpenGLLumoPanel::StaticClass());
  // The sizes are checked fatally first, so the index loop never reads past either list.
  ASSERT_EQ(list.size(), std::size(expected));
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_STREQ(list[i]->Name, expected[i]);

  const TMetaClass& panel = TOpenGLLumoPanel::StaticClass();
  const TTypeInfo& bits = *GetPropInfo(panel, "cColorBits")->PropType;
  // A char kind with range 0 to 255 is why files hold these bit counts as #32, and why a bare
  // integer is rejected below.
  EXPECT_EQ(bits.Kind, tkChar);
  EXPECT_STREQ(bits.Name, "unsigned char");
  EXPECT_EQ(bits.MinValue, 0);
  EXPECT_EQ(bits.MaxValue, 255);
  const TTypeInfo& flag = *GetPropInfo(panel, "Fps_Enabled")->PropType;
  EXPECT_STREQ(flag.Name, "bool");
  // bool carries enum names, so files hold it as True or False.
  EXPECT_STREQ(GetEnumName(flag, 0), "false");
  EXPECT_STREQ(GetEnumName(flag, 1), "true");
  const TTypeInfo& flags = *GetPropInfo(panel, "PFDFlags")->PropType;
  EXPECT_EQ(flags.Kind, tkSet);
  EXPECT_STREQ(flags.Name, "Set");
  // Index 10 is the last of the eleven flags that the PFDFlags error message lists.
  EXPECT_STREQ(GetEnumName(*flags.CompType, 10), "f_PFD_SWAP_LAYER_BUFFERS");
  // The declared default is the empty set, while a new panel's flags are not empty, so a new panel
  // always writes its flags.
  EXPECT_EQ(GetPropInfo(panel, "PFDFlags")->Default, 0);
  EXPECT_EQ(GetPropInfo(panel, "Font3D_Extrustion")->PropType->FloatType, ftSingle);
  // With no default, the float is always stored: both floats appear in a new panel's file in the
  // next test.
  EXPECT_FALSE(GetPropInfo(panel, "Font3D_Extrustion")->Default);
  EXPECT_STREQ(GetPropInfo(panel, "TabOrder")->PropType->Name, "short");
  EXPECT_STREQ(GetPropInfo(panel, "PixelsPerInch")->PropType->Name, "int");
  EXPECT_EQ(GetPropInfo(panel, "Font2D_Type")->PropType->Kind, tkClass);
  EXPECT_EQ(GetPropInfo(panel, "OnResize")->PropType->Kind, tkMethod);
  EXPECT_EQ(GetPropInfo(panel, "PrintScale")->Default, pglProportional);
}

// The writer stores the flags, the font subproperties and the two floats, along with the bounds.
// Everything else matches its declared default and is left out.
TEST(PanelForm, NewPanelStoresOnlyItsFlagsFontsAndFloats) {
  TOpenGLLumoPanel p(nullptr);
  p.SetName("OpenGLLumoPanel1");
  const std::string expected =
      "object OpenGLLumoPanel1: TOpenGLLumoPanel\r\n"
      "  Left = 0\r\n"
      "  Top = 0\r\n"
      "  Width = 185\r\n"
      "  Height = 41\r\n"
      "  PFDFlags = [f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL, f_PFD_DOUBLEBUFFER]\r\n"
      "  Font3D_Type.Charset = ANSI_CHARSET\r\n"
      "  Font3D_Type.Color = clWindowText\r\n"
      "  Font3D_Type.Height = -9\r\n"
      "  Font3D_Type.Name = 'Arial'\r\n"
      "  Font3D_Type.Style = [fsBold]\r\n"
      "  Font3D_MaxDeviation = 1.000000000000000000\r\n"
      "  Font3D_Extrustion = 0.100000001490116100\r\n"
      "  Font2D_Type.Charset = ANSI_CHARSET\r\n"
      "  Font2D_Type.Color = clWindowText\r\n"
      "  Font2D_Type.Height = -9\r\n"
      "  Font2D_Type.Name = 'Arial'\r\n"
      "  Font2D_Type.Style = [fsBold]\r\n"
      "end\r\n";
  // 0.1f widened to double prints as 0.100000001490116100 with eighteen digits, and reading that
  // text gives back exactly 0.1f.
  EXPECT_EQ(WriteComponentText(&p), expected);

  // Read back into a new panel, every value is the same.
  TComponent* read = ReadComponent(expected, nullptr);
  // A panel fresh from the constructor is the reference; with no events set, the method data of
  // both sides is null.
  TOpenGLLumoPanel fresh(nullptr);
  ExpectSamePublished(&fresh, read, nullptr, nullptr);
  EXPECT_EQ(static_cast<TOpenGLLumoPanel*>(read)->Font3D_Extrustion(), 0.1f);
  delete read;
}

TEST(PanelForm, EveryPropertyAwayFromItsDefaultRoundTrips) {
  struct Form {
    const char* name;
    std::string (*write)(TComponent*);
  };
  // Both writers are tried; ReadComponentData is given either form of file the same way.
  for (const Form& f : {Form{"text", &WriteComponentText}, Form{"binary", &WriteComponentBinary}}) {
    SCOPED_TRACE(f.name);
    std::unique_ptr<TPanelForm> original(NewPanelForm());
    TOpenGLLumoPanel* p = original->OpenGLLumoPanel1;
    SetEveryPropertyAwayFromItsDefault(p, original.get());
    std::string file = f.write(original.get());

    std::unique_ptr<TPanelForm> read(new TPanelForm(nullptr));
    ReadComponentData(file, read.get());
    TOpenGLLumoPanel* q = read->OpenGLLumoPanel1;
    ASSERT_NE(q, nullptr);
    // Method data is compared against each side's own root.
    ExpectSamePublished(p, q, original.get(), read.get());
    EXPECT_EQ(q->Parent(), read.get());
    EXPECT_EQ(q->PopupMenu(), read->PopupMenu1);
    EXPECT_EQ(q->OnPaint().Data, read.get());
    EXPECT_EQ(q->Font3D_Type()->Name(), "Courier New");
    EXPECT_EQ(q->Font3D_Type()->Pitch(), fpFixed);
    EXPECT_EQ(q->Font3D_Extrustion(), -2.5f);
    // The reader goes through the setters: COLORINDEX leaves the derived code 1, and lines leave
    // the font format 0.
    EXPECT_EQ(static_cast<PanelProbe*>(q)->FPFDPixelType, 1);  // derived by the setter
    EXPECT_EQ(static_cast<PanelProbe*>(q)->FWglFontFormat, 0);
    // The text of the read form matches the original exactly, so nothing was lost or reordered.
    EXPECT_EQ(WriteComponentText(read.get()), WriteComponentText(original.get()));
  }
}

// Each panel starts from the constructor's flags {win, gl, dbl}. In the first case both are
// written while GDI is not current, so GDI wins. In the second, neither is written and GDI is
// absent, so GDI comes in. Lines are applied in file order.
TEST(PanelForm, FlagsAreWrittenInTheFileOrderUnderTheOneOfTwoRule) {
  const TPFDFlags win = f_PFD_DRAW_TO_WINDOW, gl = f_PFD_SUPPORT_OPENGL, gdi = f_PFD_SUPPORT_GDI,
                  dbl = f_PFD_DOUBLEBUFFER;
  struct Case {
    std::string lines;
    TPFDFlagSet expected;
  };
  const std::string both = "[f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_GDI, f_PFD_SUPPORT_OPENGL, f_PFD_DOUBLEBUFFER]";
  const Case cases[] = {
      {"    PFDFlags = " + both + "\r\n", {win, gdi, gl}},
      {"    PFDFlags = [f_PFD_DRAW_TO_WINDOW, f_PFD_SUPPORT_OPENGL]\r\n", {win, gl, gdi}},
      {"    PFDFlags = []\r\n", {gdi}},
      {"    PFDFlags = [f_PFD_DOUBLEBUFFER]\r\n", {dbl}},
      // The second write sees the first's value: GDI is current, so the double buffer wins.
      {"    PFDFlags = [f_PFD_SUPPORT_GDI]\r\n    PFDFlags = " + both + "\r\n", {win, gl, dbl}},
      // Not stored at all: the constructor's flags stay.
      {"", {win, gl, dbl}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TPanelForm form(nullptr);
    ReadComponentData(PanelFormText(c.lines), &form);
    // Bits() is streamed only on failure, to show the flags the panel actually holds.
    EXPECT_TRUE(form.OpenGLLumoPanel1->PFDFlags() == c.expected) << form.OpenGLLumoPanel1->PFDFlags().Bits();
  }
}

// An empty name leaves the font's current name: Arial for the 3D font, and Courier New from the
// line before it for the 2D font. The text written afterwards then reads back to the same text.
TEST(PanelForm, AnEmptyFontNameReadsAsTheFontItWritesBack) {
  TPanelForm form(nullptr);
  ReadComponentData(PanelFormText("    Font3D_Type.Name = ''\r\n    Font2D_Type.Name = 'Courier New'\r\n"
                                  "    Font2D_Type.Name = ''\r\n"),
                    &form);
  EXPECT_EQ(form.OpenGLLumoPanel1->Font3D_Type()->Name(), "Arial");
  EXPECT_EQ(form.OpenGLLumoPanel1->Font2D_Type()->Name(), "Courier New");
  const std::string written = WriteComponentText(&form);
  TPanelForm again(nullptr);
  ReadComponentData(written, &again);
  EXPECT_EQ(WriteComponentText(&again), written);
}

// Each input must raise EReadError with the exact message. The form must be left with no
// components, a null panel field and no controls, so any partial read is undone.
TEST(PanelForm, BadInputGivesReadErrorAndLeavesNothingBehind) {
  struct Case {
    std::string input;
    const char* message;
  };
  const std::string panel = "  object OpenGLLumoPanel1: TOpenGLLumoPanel\r\n";
  // The char properties reject bare integers, quoted strings and #256. Unknown names are rejected
  // at the top level and under a font, and so is a path through a non-object. Out-of-range
  // integers and floats, wrong method signatures, unknown classes and duplicate names are rejected
  // too. An empty value is reported on the following line, and a binary file reports a byte
  // offset.
  const Case cases[] = {
      {PanelFormText("    cColorBits = 32\r\n"),
       "Error reading OpenGLLumoPanel1.cColorBits: Invalid property value on line 3: "
       "cColorBits takes one character, such as #32"},
      {PanelFormText("    cColorBits = 'AB'\r\n"),
       "Error reading OpenGLLumoPanel1.cColorBits: Invalid property value on line 3: "
       "cColorBits takes one character, such as #32"},
      {PanelFormText("    cAccBits = 300\r\n"),
       "Error reading OpenGLLumoPanel1.cAccBits: Invalid property value on line 3: "
       "cAccBits takes one character, such as #8"},
      {PanelFormText("    cColorBits = #256\r\n"),
       "Error reading OpenGLLumoPanel1.cColorBits: Invalid property value on line 3: "
       "cColorBits takes one character, such as #32"},
      {PanelFormText("    Foo = 1\r\n"),
       "Error reading OpenGLLumoPanel1.Foo: Property Foo does not exist on line 3"},
      {PanelFormText("    Font3D_Type.Foo = 1\r\n"),
       "Error reading OpenGLLumoPanel1.Font3D_Type.Foo: Property Font3D_Type.Foo does not exist on line 3"},
      {PanelFormText("    Width.Foo = 1\r\n"),
       "Error reading OpenGLLumoPanel1.Width.Foo: Invalid property path on line 3"},
      {PanelFormText("    Font3D_FirstGylph = 4294967296\r\n"),
       "Error reading OpenGLLumoPanel1.Font3D_FirstGylph: Invalid property value on line 3: "
       "Font3D_FirstGylph takes an integer from -2147483648 to 2147483647"},
      {PanelFormText("    TabOrder = 40000\r\n"),
       "Error reading OpenGLLumoPanel1.TabOrder: Invalid property value on line 3: "
       "TabOrder takes an integer from -32768 to 32767"},
      {PanelFormText("    Font3D_NumGylph = 'x'\r\n"),
       "Error reading OpenGLLumoPanel1.Font3D_NumGylph: Invalid property value on line 3: "
       "Font3D_NumGylph takes an integer from -2147483648 to 2147483647"},
      {PanelFormText("    Font3D_Extrustion = 1E300\r\n"),
       "Error reading OpenGLLumoPanel1.Font3D_Extrustion: Invalid property value on line 3: "
       "Font3D_Extrustion takes a number from -3.4E38 to 3.4E38"},
      {PanelFormText("    Font3D_Type = 1\r\n"),
       "Error reading OpenGLLumoPanel1.Font3D_Type: Invalid property value on line 3: "
       "Font3D_Type takes no value of its own; set its properties, such as Font3D_Type.Charset"},
      {PanelFormText("    Font3D_Type.Color = 'red'\r\n"),
       "Error reading OpenGLLumoPanel1.Font3D_Type.Color: Invalid property value on line 3: "
       "Font3D_Type.Color takes an integer or a name such as clBlack"},
      {PanelFormText("    MultiSample = 1\r\n"),
       "Error reading OpenGLLumoPanel1.MultiSample: Invalid property value on line 3: "
       "MultiSample takes True or False"},
      {PanelFormText("    PixelType = f_PFD_TYPE_FOO\r\n"),
       "Error reading OpenGLLumoPanel1.PixelType: Invalid property value on line 3: "
       "PixelType takes one of f_PFD_TYPE_RGBA, f_PFD_TYPE_COLORINDEX"},
      {PanelFormText("    PFDFlags = [f_PFD_FOO]\r\n"),
       "Error reading OpenGLLumoPanel1.PFDFlags: Invalid property value on line 3: "
       "PFDFlags takes a set in brackets of f_PFD_DRAW_TO_WINDOW, f_PFD_DRAW_TO_BITMAP, "
       "f_PFD_SUPPORT_GDI, f_PFD_SUPPORT_OPENGL, f_PFD_GENERIC_ACCELERATED, f_PFD_GENERIC_FORMAT, "
       "f_PFD_NEED_PALETTE, f_PFD_NEED_SYSTEM_PALETTE, f_PFD_DOUBLEBUFFER, f_PFD_STEREO, "
       "f_PFD_SWAP_LAYER_BUFFERS"},
      {PanelFormText("    Caption = #1055\r\n"),
       "Error reading OpenGLLumoPanel1.Caption: Invalid property value on line 3: "
       "Caption takes a string of 8-bit characters"},
      {PanelFormText("    OnPaint = NoSuchMethod\r\n"),
       "Error reading OpenGLLumoPanel1.OnPaint: Invalid property value on line 3: "
       "OnPaint takes the name of a TNotifyEvent method of TPanelForm"},
      {PanelFormText("    OnMouseDown = PanelPaint\r\n"),
       "Error reading OpenGLLumoPanel1.OnMouseDown: Invalid property value on line 3: "
       "OnMouseDown takes the name of a TMouseEvent method of TPanelForm"},
      {PanelFormText("    PopupMenu = NoSuchMenu\r\n"),
       "Error reading OpenGLLumoPanel1.PopupMenu: Invalid property value on line 3: "
       "PopupMenu takes the name of a TPopupMenu component"},
      {"object PanelForm: TPanelForm\r\n" + panel + "  end\r\n  object X: TFoo\r\n  end\r\nend\r\n",
       "Class TFoo not found on line 4"},
      {"object PanelForm: TPanelForm\r\n" + panel + "  end\r\n" + panel + "  end\r\nend\r\n",
       "A component named OpenGLLumoPanel1 already exists on line 4"},
      {PanelFormText("    cColorBits = \r\n"), "Value expected on line 4"},
      {ObjectTextToBinary(PanelFormText("    cDepthBits = 24\r\n")),
       "Error reading OpenGLLumoPanel1.cDepthBits: Invalid property value at byte 60: "
       "cDepthBits takes one character, such as #24"},
  };
  // A fresh form for each case, so what one case leaves cannot affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TPanelForm form(nullptr);
    try {
      ReadComponentData(c.input, &form);
      // Reached only when the read succeeds, which counts as a failure.
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_EQ(form.OpenGLLumoPanel1, nullptr);
    EXPECT_EQ(form.ControlCount(), 0);
  }
}

// The designer's file is read as text and again after conversion to binary; both must give the
// same values.
TEST(PanelForm, DesignerFormFileReads) {
  const std::string text = DesignerFormText;
  for (const std::string& file : {text, ObjectTextToBinary(text)}) {
    TPanelForm form(nullptr);
    ReadComponentData(file, &form);
    // The file's client size of 635 by 299 is turned into an outer width for the overlapped style,
    // and the form's Width must equal it.
    RECT frame = {0, 0, 635, 299};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    EXPECT_EQ(form.Width(), frame.right - frame.left);
    EXPECT_EQ(form.Font()->Name(), "Tahoma");
    TOpenGLLumoPanel* p = form.OpenGLLumoPanel1;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->cColorBits(), 24);
    EXPECT_EQ(p->cAccBits(), 0);
    // DragCursor is checked against its number, -21, which shows a named constant in the file
    // reads by its number.
    EXPECT_EQ(p->DragCursor(), -21);  // named constants read by number too
    EXPECT_EQ(p->Font3D_Type()->Charset(), 204);
    EXPECT_EQ(p->Font3D_Type()->Color(), clLime);
    EXPECT_EQ(p->Font3D_MaxDeviation(), 2.0f);
    EXPECT_TRUE(p->OnPaint().Assigned());
  }
}

// A layout read at run time gets the panel a shown form would make from it:
// no window while the file is read, then the windows in the form's order.
TEST(PanelForm, ReadIntoAShownFormGivesTheFilesFormatFontsAndOneOnInitAsBeforeShow) {
  // Panel2 sets no depth, so it keeps 32. Hidden is not visible, so it gets no window and no
  // OnInit, which leaves just two entries in the expected list.
  const std::string panel2 =
      "  object Panel2: TOpenGLLumoPanel\r\n"
      "    Left = 70\r\n"
      "    Width = 64\r\n"
      "    Height = 48\r\n"
      "    OnInit = PanelInit\r\n"
      "  end\r\n"
      "  object Hidden: TOpenGLLumoPanel\r\n"
      "    Visible = False\r\n"
      "    OnInit = PanelInit\r\n"
      "  end\r\n";
  const std::string file =
      "object PanelForm: TPanelForm\r\n"
      "  object OpenGLLumoPanel1: TOpenGLLumoPanel\r\n"
      "    Width = 64\r\n"
      "    Height = 48\r\n"
      "    cDepthBits = #16\r\n"
      "    Font3D_Enabled = True\r\n"
      "    Font3D_NumGylph = 5\r\n"
      "    Font2D_Enabled = True\r\n"
      "    Font2D_Type.Name = 'Courier New'\r\n"
      "    Font2D_FirstGylph = 65\r\n"
      "    Font2D_NumGylph = 3\r\n"
      "    OnInit = PanelInit\r\n"
      "  end\r\n" +
      panel2 + "end\r\n";
  const std::vector<std::string> expected = {"OpenGLLumoPanel1 depth 16", "Panel2 depth 32"};
  // The form is shown before the read in one pass and after it in the other; both must give the
  // same inits in the same order.
  for (bool shownFirst : {false, true}) {
    SCOPED_TRACE(shownFirst ? "read into the shown form" : "read, then shown");
    TPanelForm form(nullptr);
    if (shownFirst) form.Show();
    ReadComponentData(file, &form);
    if (!shownFirst) form.Show();
    // Lets pending messages run before the inits and contexts are checked.
    PumpMessages();
    EXPECT_EQ(form.inits, expected);
    auto* p = static_cast<PanelProbe*>(form.OpenGLLumoPanel1);
    ASSERT_NE(p->FRC, nullptr) << p->LastError();
    EXPECT_EQ(p->FPFD.cDepthBits, 16);
    ASSERT_NE(p->FFont3D, nullptr);
    EXPECT_EQ(p->FFont3D->NumGlyphs, 5);
    ASSERT_NE(p->FFont2D, nullptr);
    EXPECT_EQ(p->FFont2D->FirstGlyph, 65);
    EXPECT_EQ(p->FFont2D->NumGlyphs, 3);
    // Hidden never gets a window.
    EXPECT_FALSE(static_cast<TWinControl*>(form.FindComponent("Hidden"))->HandleAllocated());
    // The windows are destroyed while the panels are whole, before the form goes out of scope.
    form.DestroyHandle();
  }
}

// Every prefix of the binary file, from empty up to one byte short, must raise EReadError and
// leave the form with no components.
TEST(PanelForm, EveryTruncationOfABinaryFormIsAReadError) {
  std::unique_ptr<TPanelForm> original(NewPanelForm());
  SetEveryPropertyAwayFromItsDefault(original->OpenGLLumoPanel1, original.get());
  std::string binary = WriteComponentBinary(original.get());
  for (std::size_t n = 0; n < binary.size(); ++n) {
    TPanelForm form(nullptr);
    EXPECT_THROW(ReadComponentData(binary.substr(0, n), &form), EReadError) << n;
    EXPECT_EQ(form.ComponentCount(), 0);
  }
}
