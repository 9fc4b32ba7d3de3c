/*
 * Keeps a registry of the properties each class publishes itself, and from it builds and caches
 * each class's full published list, ancestors first. Lookups by property name, and between
 * enumeration or constant names and values, run on these lists and on type information records.
 * The file also defines type information for the framework's ordinal, enumeration, set, class and
 * event types. At static initialization it publishes the properties of the framework classes and
 * installs the hook that clears published references to a freed component. Registering any table
 * empties the list cache, so lists are rebuilt on the next lookup.
 */
#include "TypInfo.h"

#include <climits>
#include <map>

#include "Forms.h"

namespace {

// The properties a class publishes itself, in registration order; the cached lists point into this
// vector.
struct TClassProps {
  std::vector<TPropInfo> Own;
};

// A function-local static is constructed on its first call, so a registration made from any static
// initializer finds the map ready.
std::map<const TMetaClass*, TClassProps>& Published() {
  static std::map<const TMetaClass*, TClassProps> classes;
  return classes;
}

// Declared ahead because RegisterPublishedProperties empties this cache; it is defined further
// down.
std::map<const TMetaClass*, std::vector<const TPropInfo*>>& PropLists();

// The number of entries of a constant table, taken at compile time for IdentCount.
template <std::size_t N>
constexpr int Count(const TIdentMapEntry (&)[N]) {
  return static_cast<int>(N);
}

}  // namespace

// A second call for the same class replaces its table rather than adding to it. Every cached list
// is dropped because descendants' lists also point into the old vector. Returning true lets each
// call initialize an element of FrameworkPublished.
bool RegisterPublishedProperties(const TMetaClass& Class, std::vector<TPropInfo> Own) {
  Published()[&Class].Own = std::move(Own);
  PropLists().clear();
  return true;
}

namespace {

// The full list of a class, ancestors' properties first, a re-published one
// in its ancestor's place.
std::vector<const TPropInfo*> BuildPropList(const TMetaClass& Class) {
  std::vector<const TPropInfo*> list;
  // Starts from a copy of the parent's full list, which is built recursively through the cache.
  // For example, TComponent gives [Name], and TControl then appends Left, Top, Width and Height
  // after it.
  if (Class.Parent) list = GetPropList(*Class.Parent);
  auto it = Published().find(&Class);
  // A class without a table of its own gets its parent's list unchanged.
  if (it == Published().end()) return list;
  for (const TPropInfo& p : it->second.Own) {
    bool replaced = false;
    // Names are compared without case, and every match is pointed at the class's own entry, so a
    // re-published "name" stays in slot 0 instead of moving to the end.
    for (const TPropInfo*& q : list)
      if (_stricmp(q->Name, p.Name) == 0) {
        q = &p;
        replaced = true;
      }
    if (!replaced) list.push_back(&p);
  }
  return list;
}

// Reading a form looks a property up for every value, so each class's list
// is built once; registering a table starts the cache afresh.
std::map<const TMetaClass*, std::vector<const TPropInfo*>>& PropLists() {
  static std::map<const TMetaClass*, std::vector<const TPropInfo*>> lists;
  return lists;
}

}  // namespace

// Since C++17 the right side of the assignment is evaluated first, so the list, including the
// parents' cache entries it fills, is built before this class's entry is inserted; std::map
// insertion leaves other entries in place.
const std::vector<const TPropInfo*>& GetPropList(const TMetaClass& Class) {
  auto it = PropLists().find(&Class);
  if (it != PropLists().end()) return it->second;
  return PropLists()[&Class] = BuildPropList(Class);
}

// A linear scan in list order; the first case-insensitive match wins, and null means no class in
// the chain publishes the name.
const TPropInfo* GetPropInfo(const TMetaClass& Class, const AnsiString& Name) {
  for (const TPropInfo* p : GetPropList(Class))
    if (_stricmp(p->Name, Name.c_str()) == 0) return p;
  return nullptr;
}

// Names is indexed directly when the value is in range: for TypeInfo_bool, 1 gives Names[1 - 0],
// "true". Otherwise Idents is scanned, so for TColor 0xC0C0C0 gives "clSilver". Null means neither
// table knows the value.
const char* GetEnumName(const TTypeInfo& Type, std::int64_t Value) {
  if (Type.Names && Value >= Type.MinValue && Value <= Type.MaxValue)
    return Type.Names[Value - Type.MinValue];
  for (int i = 0; i < Type.IdentCount; ++i)
    if (Type.Idents[i].Value == Value) return Type.Idents[i].Name;
  return nullptr;
}

// Walks Names from MinValue, then Idents, without case; "CLSILVER" on TypeInfo_TColor yields
// 0xC0C0C0.
std::optional<std::int64_t> GetEnumValue(const TTypeInfo& Type, const AnsiString& Name) {
  if (Type.Names)
    for (std::int64_t v = Type.MinValue; v <= Type.MaxValue; ++v)
      if (_stricmp(Type.Names[v - Type.MinValue], Name.c_str()) == 0) return v;
  for (int i = 0; i < Type.IdentCount; ++i)
    if (_stricmp(Type.Idents[i].Name, Name.c_str()) == 0) return Type.Idents[i].Value;
  return std::nullopt;
}

// Ordinal types.
const TTypeInfo TypeInfo_int = {.Kind = tkInteger, .Name = "int", .MinValue = INT_MIN, .MaxValue = INT_MAX};
const TTypeInfo TypeInfo_short = {.Kind = tkInteger, .Name = "short", .MinValue = SHRT_MIN, .MaxValue = SHRT_MAX};
const TTypeInfo TypeInfo_unsigned_char = {.Kind = tkChar, .Name = "unsigned char", .MinValue = 0, .MaxValue = 255};
static const char* const BoolNames[] = {"false", "true"};
const TTypeInfo TypeInfo_bool = {.Kind = tkEnumeration, .Name = "bool", .MinValue = 0, .MaxValue = 1, .Names = BoolNames};
const TTypeInfo TypeInfo_float = {.Kind = tkFloat, .Name = "float", .FloatType = ftSingle};
const TTypeInfo TypeInfo_AnsiString = {.Kind = tkString, .Name = "AnsiString"};

// Named integer constants.
static const TIdentMapEntry Colors[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {0x008080, "clOlive"},
    {clNavy, "clNavy"}, {0x800080, "clPurple"}, {0x808000, "clTeal"}, {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {0x00FFFF, "clYellow"},
    {clBlue, "clBlue"}, {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"}, {clWhite, "clWhite"},
    {0x1FFFFFFF, "clNone"}, {0x20000000, "clDefault"},
    {INT32_MIN | 0, "clScrollBar"}, {INT32_MIN | 1, "clBackground"},
    {INT32_MIN | 2, "clActiveCaption"}, {INT32_MIN | 3, "clInactiveCaption"},
    {INT32_MIN | 4, "clMenu"}, {INT32_MIN | 5, "clWindow"}, {INT32_MIN | 6, "clWindowFrame"},
    {INT32_MIN | 7, "clMenuText"}, {INT32_MIN | 8, "clWindowText"},
    {INT32_MIN | 9, "clCaptionText"}, {INT32_MIN | 10, "clActiveBorder"},
    {INT32_MIN | 11, "clInactiveBorder"}, {INT32_MIN | 12, "clAppWorkSpace"},
    {INT32_MIN | 13, "clHighlight"}, {INT32_MIN | 14, "clHighlightText"},
    {INT32_MIN | 15, "clBtnFace"}, {INT32_MIN | 16, "clBtnShadow"},
    {INT32_MIN | 17, "clGrayText"}, {INT32_MIN | 18, "clBtnText"},
    {INT32_MIN | 19, "clInactiveCaptionText"}, {INT32_MIN | 20, "clBtnHighlight"},
    {INT32_MIN | 21, "cl3DDkShadow"}, {INT32_MIN | 22, "cl3DLight"},
    {INT32_MIN | 23, "clInfoText"}, {INT32_MIN | 24, "clInfoBk"}};
// The full int range keeps every value valid; only the listed ones are written by name. The system
// colours set the sign bit and carry their index in the low bits.
const TTypeInfo TypeInfo_TColor = {.Kind = tkInteger, .Name = "TColor", .MinValue = INT_MIN,
                                   .MaxValue = INT_MAX, .Idents = Colors, .IdentCount = Count(Colors)};

static const TIdentMapEntry Cursors[] = {
    {0, "crDefault"}, {-1, "crNone"}, {-2, "crArrow"}, {-3, "crCross"}, {-4, "crIBeam"},
    {-6, "crSizeNESW"}, {-7, "crSizeNS"}, {-8, "crSizeNWSE"}, {-9, "crSizeWE"},
    {-10, "crUpArrow"}, {-11, "crHourGlass"}, {-12, "crDrag"}, {-13, "crNoDrop"},
    {-14, "crHSplit"}, {-15, "crVSplit"}, {-16, "crMultiDrag"}, {-17, "crSQLWait"},
    {-18, "crNo"}, {-19, "crAppStart"}, {-20, "crHelp"}, {-21, "crHandPoint"}, {-22, "crSizeAll"}};
// Cursor values span the short range, and the named ones are negative or zero.
const TTypeInfo TypeInfo_TCursor = {.Kind = tkInteger, .Name = "TCursor", .MinValue = SHRT_MIN,
                                    .MaxValue = SHRT_MAX, .Idents = Cursors, .IdentCount = Count(Cursors)};

static const TIdentMapEntry Charsets[] = {
    {0, "ANSI_CHARSET"}, {1, "DEFAULT_CHARSET"}, {2, "SYMBOL_CHARSET"}, {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"}, {130, "JOHAB_CHARSET"},
    {134, "GB2312_CHARSET"}, {136, "CHINESEBIG5_CHARSET"}, {161, "GREEK_CHARSET"},
    {162, "TURKISH_CHARSET"}, {163, "VIETNAMESE_CHARSET"}, {177, "HEBREW_CHARSET"},
    {178, "ARABIC_CHARSET"}, {186, "BALTIC_CHARSET"}, {204, "RUSSIAN_CHARSET"},
    {222, "THAI_CHARSET"}, {238, "EASTEUROPE_CHARSET"}, {255, "OEM_CHARSET"}};
// Any byte is a valid charset; Idents names only the listed values.
const TTypeInfo TypeInfo_TFontCharset = {.Kind = tkInteger, .Name = "TFontCharset", .MinValue = 0,
                                         .MaxValue = 255, .Idents = Charsets, .IdentCount = Count(Charsets)};

// Enumerations and sets.
LUMO_ENUM_TYPEINFO(TAlign, "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient")
LUMO_ENUM_TYPEINFO(TAlignment, "taLeftJustify", "taRightJustify", "taCenter")
LUMO_ENUM_TYPEINFO(TDragMode, "dmManual", "dmAutomatic")
LUMO_ENUM_TYPEINFO(TFontPitch, "fpDefault", "fpVariable", "fpFixed")
LUMO_ENUM_TYPEINFO(TFontStyle, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut")
const TTypeInfo TypeInfo_TFontStyles = {.Kind = tkSet, .Name = "TFontStyles", .CompType = &TypeInfo_TFontStyle};

// Classes and events.
const TTypeInfo TypeInfo_TFont = {.Kind = tkClass, .Name = "TFont", .ClassType = &TFont::StaticClass};
// Class types hold a function that returns the class reference, so the record can be built before
// that class's own static data.
const TTypeInfo TypeInfo_TPopupMenu = {.Kind = tkClass, .Name = "TPopupMenu",
                                       .ClassType = &TPopupMenu::StaticClass};
// An event type is identified by its C++ type_info, which is kept in MethodType.
#define LUMO_EVENT_TYPE(Type) \
  const TTypeInfo TypeInfo_##Type = {.Kind = tkMethod, .Name = #Type, .MethodType = &typeid(Type)};
LUMO_EVENT_TYPE(TNotifyEvent)
LUMO_EVENT_TYPE(TMouseEvent)
LUMO_EVENT_TYPE(TMouseMoveEvent)
LUMO_EVENT_TYPE(TMouseWheelEvent)
LUMO_EVENT_TYPE(TMouseWheelUpDownEvent)
LUMO_EVENT_TYPE(TMouseActivateEvent)
LUMO_EVENT_TYPE(TDragDropEvent)
LUMO_EVENT_TYPE(TDragOverEvent)
LUMO_EVENT_TYPE(TStartDragEvent)
LUMO_EVENT_TYPE(TEndDragEvent)
LUMO_EVENT_TYPE(TCloseEvent)
LUMO_EVENT_TYPE(TCloseQueryEvent)

namespace {

// A form's client size follows from its size and the frame of its window
// style, so that it reads without a window.
SIZE FormFrame() {
  RECT r = {0, 0, 0, 0};
  // Enlarging an empty rectangle by the frame of WS_OVERLAPPEDWINDOW, with no menu and no extended
  // style, leaves its width and height equal to the total frame. It is computed on each call, so
  // it follows the current system metrics.
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  return {r.right - r.left, r.bottom - r.top};
}

// Unary plus turns each capture-free lambda into a plain function pointer, so both branches of ?:
// have the same type. With a frame 16 wide, a Width of 400 reads as a ClientWidth of 384, and
// writing 384 sets Width back to 400.
TPropInfo ClientSizeProperty(const char* Name, bool Width) {
  auto get = Width ? +[](TObject* o, TPropValue& v) { v.Ord = static_cast<TForm*>(o)->Width() - FormFrame().cx; }
                   : +[](TObject* o, TPropValue& v) { v.Ord = static_cast<TForm*>(o)->Height() - FormFrame().cy; };
  auto set = Width ? +[](TObject* o, const TPropValue& v) {
                       static_cast<TForm*>(o)->SetWidth(static_cast<int>(v.Ord) + FormFrame().cx);
                     }
                   : +[](TObject* o, const TPropValue& v) {
                       static_cast<TForm*>(o)->SetHeight(static_cast<int>(v.Ord) + FormFrame().cy);
                     };
  // Width and Height are what is written; the client size is read.
  return TPropInfo{Name, &TypeInfo_int, get, set, std::nullopt, false};
}

// Whatever a class's own Notification left, a published reference to a
// freed component never outlives it.
void ClearReferencesTo(TComponent* Instance, TComponent* Freed) {
  // Only class-typed properties whose class descends from TComponent can hold a component
  // reference; all other kinds are skipped.
  for (const TPropInfo* p : GetPropList(Instance->ClassType())) {
    const TTypeInfo& type = *p->PropType;
    if (type.Kind != tkClass || !type.ClassType ||
        !type.ClassType().InheritsFrom(TComponent::StaticClass()))
      continue;
    TPropValue value;
    p->Get(Instance, value);
    // A default TPropValue has a null Object, so the setter receives null and the reference is
    // cleared.
    if (value.Object == Freed) p->Set(Instance, TPropValue());
  }
}

// The array exists only so that its initializers run at static initialization, in list order. The
// comma expression installs the hook and yields true. Defaults such as clBtnFace or 96 let form
// files leave those values out, and entries marked false are published but never written.
const bool FrameworkPublished[] = {
    (ClearPublishedReferences = &ClearReferencesTo, true),
    RegisterPublishedProperties(TComponent::StaticClass(),
                                {LUMO_PUBLISHED(TComponent, Name, TypeInfo_AnsiString, std::nullopt, false)}),
    RegisterPublishedProperties(TControl::StaticClass(),
                                {LUMO_PUBLISHED(TControl, Left, TypeInfo_int),
                                 LUMO_PUBLISHED(TControl, Top, TypeInfo_int),
                                 LUMO_PUBLISHED(TControl, Width, TypeInfo_int),
                                 LUMO_PUBLISHED(TControl, Height, TypeInfo_int)}),
    RegisterPublishedProperties(TFont::StaticClass(),
                                {LUMO_PUBLISHED(TFont, Charset, TypeInfo_TFontCharset),
                                 LUMO_PUBLISHED(TFont, Color, TypeInfo_TColor),
                                 LUMO_PUBLISHED(TFont, Height, TypeInfo_int),
                                 LUMO_PUBLISHED(TFont, Name, TypeInfo_AnsiString),
                                 LUMO_PUBLISHED(TFont, Pitch, TypeInfo_TFontPitch, fpDefault),
                                 LUMO_PUBLISHED(TFont, Size, TypeInfo_int, std::nullopt, false),
                                 LUMO_PUBLISHED(TFont, Style, TypeInfo_TFontStyles)}),
    RegisterPublishedProperties(TForm::StaticClass(),
                                {LUMO_PUBLISHED(TForm, Caption, TypeInfo_AnsiString),
                                 ClientSizeProperty("ClientHeight", false),
                                 ClientSizeProperty("ClientWidth", true),
                                 LUMO_PUBLISHED(TForm, Color, TypeInfo_TColor, clBtnFace),
                                 LUMO_PUBLISHED(TForm, Font, TypeInfo_TFont),
                                 LUMO_PUBLISHED(TForm, OldCreateOrder, TypeInfo_bool, false),
                                 LUMO_PUBLISHED(TForm, PixelsPerInch, TypeInfo_int, 96),
                                 LUMO_PUBLISHED(TForm, TextHeight, TypeInfo_int, 13),
                                 LUMO_PUBLISHED(TForm, OnClose, TypeInfo_TCloseEvent),
                                 LUMO_PUBLISHED(TForm, OnCloseQuery, TypeInfo_TCloseQueryEvent),
                                 LUMO_PUBLISHED(TForm, OnDestroy, TypeInfo_TNotifyEvent)}),
};

}  // namespace
