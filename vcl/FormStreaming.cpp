/*
 * Turns a component tree into a TFormObject and back through published properties.
 * RegisterFormClass keeps each form class's published methods, which the writer uses to name an
 * event handler by its code and the reader uses to bind a name to a handler. ComponentWriter walks
 * the root, the components it owns that have no parent control, and the child controls the root
 * owns, writing stored properties that differ from their defaults. ComponentReader puts each
 * component into the loading state, creates children by registered class name and sets their
 * properties. It resolves component references only after every component exists, then calls
 * Loaded on each, and it frees what it created if any step fails. The public functions wrap this
 * for strings, files and resources.
 */
#include "FormStreaming.h"

#include <fstream>
#include <map>
#include <sstream>

#include "Controls.h"

namespace {

struct TFormClassInfo {
  std::vector<TPublishedMethod> Methods;
};

// A function-local static is built on first use, so RegisterFormClass may run from the static
// initializers of other files without depending on their order.
std::map<const TMetaClass*, TFormClassInfo>& FormClasses() {
  static std::map<const TMetaClass*, TFormClassInfo> classes;
  return classes;
}

// The first entry of a class's list, or of its ancestors', that Match accepts.
template <typename T, typename Match>
const T* FindPublished(const TMetaClass& Class, std::vector<T> TFormClassInfo::*List, Match match) {
  // The class's own list is searched before its ancestors' lists, so a derived class's entry hides
  // an ancestor's entry that matches the same way; classes that were never registered are skipped.
  for (const TMetaClass* c = &Class; c; c = c->Parent) {
    auto it = FormClasses().find(c);
    if (it == FormClasses().end()) continue;
    for (const T& entry : it->second.*List)
      if (match(entry)) return &entry;
  }
  return nullptr;
}

bool InheritsFromComponent(const TTypeInfo& type) {
  // ClassType is tested before it is called, so a type without a class function gives false.
  return type.ClassType && type.ClassType().InheritsFrom(TComponent::StaticClass());
}

std::u16string ToUnits(const AnsiString& s) {
  std::u16string out;
  // Each byte is widened as unsigned, so 0xE9 becomes U+00E9 and not a negative unit; the reader
  // accepts back only units up to 0xFF.
  for (char c : s) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

}  // namespace

bool RegisterFormClass(const TMetaClass& Class, std::vector<TPublishedField> Fields,
                       std::vector<TPublishedMethod> Methods) {
  // As the form's own class, the classes of its component fields can be
  // created by name when its form file is read.
  for (const TPublishedField& f : Fields) RegisterClass(f.FieldClass());
  PublishFields(Class, std::move(Fields));
  // Registering a class again replaces its method list; the true result lets a namespace-scope
  // bool run the registration, as in the header's example.
  FormClasses()[&Class] = {std::move(Methods)};
  RegisterClass(Class);
  return true;
}

const TPublishedMethod* FindPublishedMethod(const TMetaClass& Class, const AnsiString& Name) {
  // Names are compared without regard to case.
  return FindPublished(Class, &TFormClassInfo::Methods,
                       [&](const TPublishedMethod& m) { return _stricmp(m.Name, Name.c_str()) == 0; });
}

const TPublishedMethod* FindPublishedMethodByCode(const TMetaClass& Class, void* Code) {
  return FindPublished(Class, &TFormClassInfo::Methods,
                       [&](const TPublishedMethod& m) { return m.Code == Code; });
}

// Writing.

namespace {

class ComponentWriter {
 public:
  explicit ComponentWriter(TComponent* root) : root_(root) {}

  // Only the root walks its owned components. Among them, a control with a parent is skipped here
  // and written under its parent by the second loop, so each control the root owns is written
  // once.
  TFormObject Object(TComponent* c) {
    TFormObject o;
    o.ClassName = c->ClassName();
    o.Name = c->Name();
    Properties(c, "", o.Properties);
    if (c == root_)
      for (int i = 0; i < c->ComponentCount(); ++i) {
        TControl* control = dynamic_cast<TControl*>(c->Components(i));
        // A component that is not a control, or a control without a parent, becomes a direct child
        // of the root's object.
        if (!control || !control->Parent()) o.Children.push_back(Object(c->Components(i)));
      }
    if (TWinControl* w = dynamic_cast<TWinControl*>(c))
      for (int i = 0; i < w->ControlCount(); ++i)
        if (w->Controls(i)->Owner() == root_) o.Children.push_back(Object(w->Controls(i)));
    return o;
  }

 private:
  // Non-component object properties are flattened with a dotted prefix: a Font property writes
  // "Font.Color" and so on, and a null object writes nothing.
  void Properties(TObject* instance, const std::string& prefix, std::vector<TFormProperty>& out) {
    for (const TPropInfo* p : GetPropList(instance->ClassType())) {
      if (!p->Stored) continue;
      TPropValue v;
      p->Get(instance, v);
      // A property that holds a component is not flattened: Value writes it as a reference by
      // name.
      if (p->PropType->Kind == tkClass && !InheritsFromComponent(*p->PropType)) {
        if (v.Object) Properties(v.Object, prefix + p->Name + ".", out);
        continue;
      }
      TFormProperty prop;
      prop.Name = prefix + p->Name;
      if (Value(*p, v, prop.Value)) out.push_back(std::move(prop));
    }
  }

  // False when the value is not written: it equals the declared default,
  // it is empty, or it cannot be named.
  bool Value(const TPropInfo& p, const TPropValue& v, TFormValue& out) {
    const TTypeInfo& type = *p.PropType;
    bool ordinal = type.Kind == tkInteger || type.Kind == tkChar || type.Kind == tkEnumeration ||
                   type.Kind == tkSet;
    // Only ordinal kinds compare against Default. A left-out value is not written, so reading
    // keeps whatever the constructor set.
    if (ordinal && p.Default && v.Ord == *p.Default) return false;
    switch (type.Kind) {
      case tkChar:
        out.Type = vaString;
        // A character is written as a one-unit string, the only shape the reader accepts for it.
        out.Str = std::u16string(1, static_cast<char16_t>(v.Ord));
        return true;
      case tkEnumeration:
        if (&type == &TypeInfo_bool) {
          out.Type = v.Ord ? vaTrue : vaFalse;
          return true;
        }
        [[fallthrough]];
      case tkInteger:  // by name where the value has one
        // An integer whose value has a name in its type is written as that name; any other value
        // is written as a number.
        if (const char* name = GetEnumName(type, v.Ord)) return Ident(name, out);
        out.Type = vaInt64;
        out.Int = v.Ord;
        return true;
      case tkSet:
        out.Type = vaSet;
        // Bit i stands for the member whose value is i: Ord 5 (binary 101) with a component range
        // starting at 0 writes the names of members 0 and 2.
        for (std::int64_t i = type.CompType->MinValue; i <= type.CompType->MaxValue; ++i)
          if (v.Ord & (std::int64_t(1) << i)) out.Members.push_back(GetEnumName(*type.CompType, i));
        return true;
      case tkFloat:
        // A float declares no default, so every value is stored: a 0 left
        // out would read back as the constructor's value.
        out.Type = vaExtended;
        out.Float = v.Float;
        return true;
      case tkString:
        if (v.Str.empty()) return false;
        out.Type = vaString;
        out.Str = ToUnits(v.Str);
        return true;
      case tkClass: {
        TComponent* c = dynamic_cast<TComponent*>(v.Object);
        if (!c || c->Name().empty()) return false;
        std::string name = c->Name();
        // A component owned by something other than the root is written as Owner.Name, e.g.
        // "Frame1.Button1".
        if (c->Owner() && c->Owner() != root_) name = c->Owner()->Name() + "." + name;
        return Ident(name, out);
      }
      case tkMethod: {
        // Only handlers whose object is the root are written, and only when its class publishes
        // their code; any other handler leaves the event unwritten.
        if (!v.Method.Code || v.Method.Data != root_) return false;
        const TPublishedMethod* m = FindPublishedMethodByCode(root_->ClassType(), v.Method.Code);
        return m && Ident(m->Name, out);
      }
    }
    return false;
  }

  static bool Ident(const std::string& name, TFormValue& out) {
    out.Type = vaIdent;
    out.Ident = name;
    return true;
  }

  TComponent* root_;
};

}  // namespace

TFormObject WriteComponentData(TComponent* Root) { return ComponentWriter(Root).Object(Root); }
std::string WriteComponentText(TComponent* Root) { return WriteTextForm(WriteComponentData(Root)); }
std::string WriteComponentBinary(TComponent* Root) {
  return WriteBinaryForm(WriteComponentData(Root));
}

// Reading.

namespace {

// A property value that is wrong for its property.
struct InvalidValue {};

std::string Joined(const TTypeInfo& type) {
  std::string out;
  // Lists every name from MinValue to MaxValue, separated by ", ".
  for (std::int64_t i = type.MinValue; i <= type.MaxValue; ++i)
    out += (out.empty() ? "" : ", ") + std::string(GetEnumName(type, i));
  return out;
}

// What a property takes, for the reader of a file that gave it something
// else: "cDepthBits takes one character, such as #24". A character's example
// is the number given, when it fits, or the property's current value.
std::string Takes(const std::string& name, const TPropInfo& info, TObject* target,
                  const TFormValue& given, const TComponent* root) {
  const TTypeInfo& type = *info.PropType;
  std::string takes = name + " takes ";
  switch (type.Kind) {
    case tkChar: {
      std::int64_t example = given.Int;
      // A number that was given and fits the type's range serves as the example; otherwise the
      // property's current value does.
      if (given.Type != vaInt64 || example < type.MinValue || example > type.MaxValue) {
        TPropValue current;
        info.Get(target, current);
        example = current.Ord;
      }
      return takes + "one character, such as #" + std::to_string(example);
    }
    case tkInteger:
      if (type.IdentCount > 0) return takes + "an integer or a name such as " + type.Idents[0].Name;
      return takes + "an integer from " + std::to_string(type.MinValue) + " to " +
             std::to_string(type.MaxValue);
    case tkEnumeration:
      if (&type == &TypeInfo_bool) return takes + "True or False";
      return takes + "one of " + Joined(type);
    case tkSet:
      return takes + "a set in brackets of " + Joined(*type.CompType);
    case tkFloat:
      return takes + (type.FloatType == ftSingle ? "a number from -3.4E38 to 3.4E38" : "a number");
    case tkString:
      return takes + "a string of 8-bit characters";
    case tkClass:
      if (InheritsFromComponent(type)) return takes + "the name of a " + type.Name + " component";
      // A class property that is not a component is a nested object: the message points at its
      // first property as a dotted path.
      if (GetPropList(type.ClassType()).empty()) return takes + "no value";
      return takes + "no value of its own; set its properties, such as " + name + "." +
             GetPropList(type.ClassType())[0]->Name;
    case tkMethod:
      return takes + "the name of a " + type.Name + " method of " + root->ClassName();
  }
  return takes + "another value";
}

class ComponentReader {
 public:
  explicit ComponentReader(TComponent* root) : root_(root) {}

  void Read(const TFormObject& o) {
    try {
      Begin(root_);
      // The root is named before its properties are set, so error contexts and references that
      // name the root see its final name.
      if (!o.Name.empty()) root_->SetName(RootName(CheckedName(o)));
      Properties(root_, o);
      for (const TFormObject& child : o.Children) Child(child, root_);
      // References are resolved only after every child exists, so a reference may name a component
      // that comes later in the file.
      ResolveFixups();
      // Windows are made here, once everything is read; what fails in them
      // undoes the read like any other error.
      for (TComponent* c : loading_) c->Loaded();
    } catch (...) {
      Undo();
      throw;
    }
  }

 private:
  // A component reference that waits until every component exists; Context and Pos keep the
  // error's place.
  struct Fixup {
    TObject* Instance;
    const TPropInfo* Prop;
    std::string Target;
    std::string Context;  // "Panel1.PopupMenu"
    TFormPos Pos;
  };

  [[noreturn]] static void Fail(const std::string& what, const TFormPos& pos) {
    throw EReadError(what + pos.Text());
  }
  [[noreturn]] static void PropertyError(const std::string& context, const std::string& what,
                                         const TFormPos& pos) {
    Fail("Error reading " + context + ": " + what, pos);
  }
  [[noreturn]] static void InvalidValueError(const std::string& context, const TFormPos& pos,
                                             const std::string& takes) {
    throw EReadError("Error reading " + context + ": Invalid property value" + pos.Text() + ": " +
                     takes);
  }

  // A component name is written bare, so only an identifier reads back.
  static const std::string& CheckedName(const TFormObject& o) {
    if (!IsValidIdent(o.Name)) Fail("Invalid component name " + o.Name, o.Pos);
    return o.Name;
  }

  // A second form of one class under one owner is named Name_1, Name_2, ...
  std::string RootName(const std::string& name) const {
    TComponent* owner = root_->Owner();
    std::string unique = name;
    // While the owner holds another component with the name, the suffix grows: if the owner
    // already holds Form1 and Form1_1, the root becomes Form1_2. The root keeping its own name is
    // not a clash.
    for (int i = 1; owner && owner->FindComponent(unique) && owner->FindComponent(unique) != root_; ++i)
      unique = name + "_" + std::to_string(i);
    return unique;
  }

  void Begin(TComponent* c) {
    c->SetLoading(true);
    // Loaded runs in the order the components were begun: the root first, then each created
    // component in creation order. Components found as inherited or inline are not added here.
    loading_.push_back(c);
  }

  void Child(const TFormObject& o, TComponent* parent) {
    // An inherited or inline child may already exist under the root, so only its properties are
    // applied. A missing inherited one is an error, while a missing inline one is created.
    TComponent* c = o.Flags & (ffInherited | ffInline) ? root_->FindComponent(o.Name) : nullptr;
    if (!c && (o.Flags & ffInherited)) Fail("Ancestor for '" + o.Name + "' not found", o.Pos);
    if (!c) c = Create(o, parent);
    Properties(c, o);
    for (const TFormObject& child : o.Children) Child(child, c);
  }

  TComponent* Create(const TFormObject& o, TComponent* parent) {
    const TMetaClass* cls = GetClass(o.ClassName);
    if (!cls || !cls->Create) Fail("Class " + o.ClassName + " not found", o.Pos);
    // The duplicate name is checked before anything is created, so the failure leaves nothing to
    // undo for this child.
    if (!o.Name.empty() && root_->FindComponent(o.Name))
      Fail("A component named " + o.Name + " already exists", o.Pos);
    const std::string& name = o.Name.empty() ? o.Name : CheckedName(o);
    // Every created component is owned by the root whatever its parent, and is recorded at once so
    // Undo frees it even if naming or parenting throws.
    TComponent* c = cls->Create(root_);
    created_.push_back(c);
    Begin(c);
    // Named, it sets the root's published field of that name.
    c->SetName(name);
    TControl* control = dynamic_cast<TControl*>(c);
    TWinControl* parentControl = dynamic_cast<TWinControl*>(parent);
    // A parent is set only when the child is a control and the parent is a windowed control;
    // otherwise the component stays unparented.
    if (control && parentControl) control->SetParent(parentControl);
    return c;
  }

  void Properties(TComponent* c, const TFormObject& o) {
    for (const TFormProperty& p : o.Properties) {
      std::string context = c->Name() + "." + p.Name;
      try {
        // An EReadError passes unchanged; any other std::exception from a setter is rewrapped with
        // the property's context and position.
        Property(c, p, context);
      } catch (const EReadError&) {
        throw;
      } catch (const std::exception& e) {
        // A setter's own failure, told with where it happened.
        PropertyError(context, e.what(), p.Pos);
      }
    }
  }

  void Property(TComponent* c, const TFormProperty& p, const std::string& context) {
    TObject* target = c;
    const TPropInfo* info = nullptr;
    std::size_t start = 0;
    for (;;) {
      std::size_t dot = p.Name.find('.', start);
      // Each dotted step names a property on the current object. A path such as "Font.Color" finds
      // Font on the component, reads its object, then finds Color on it.
      info = GetPropInfo(target->ClassType(), p.Name.substr(start, dot - start));
      if (!info) PropertyError(context, "Property " + p.Name + " does not exist", p.Pos);
      if (dot == std::string::npos) break;
      TPropValue sub;
      if (info->PropType->Kind == tkClass) info->Get(target, sub);
      // A step must be a non-null object that is not a component, so a path never reaches into
      // another component's properties.
      if (!sub.Object || InheritsFromComponent(*info->PropType))
        PropertyError(context, "Invalid property path", p.Pos);
      target = sub.Object;
      start = dot + 1;
    }
    try {
      SetValue(target, *info, p, context);
    } catch (const InvalidValue&) {
      InvalidValueError(context, p.Pos, Takes(p.Name, *info, target, p.Value, root_));
    }
  }

  void SetValue(TObject* target, const TPropInfo& info, const TFormProperty& p,
                const std::string& context) {
    const TTypeInfo& type = *info.PropType;
    const TFormValue& v = p.Value;
    TPropValue value;
    switch (type.Kind) {
      case tkInteger:
        // An integer may be a number or a name of its type, and either one must lie within
        // MinValue..MaxValue.
        value.Ord = v.Type == vaIdent ? Named(type, v.Ident) : Integer(v);
        InRange(type, value.Ord);
        break;
      case tkChar:
        if (v.Type != vaString || v.Str.size() != 1) throw InvalidValue();
        value.Ord = v.Str[0];
        InRange(type, value.Ord);
        break;
      case tkEnumeration:
        // A bool accepts True or False; any enumeration, bool included, also accepts one of its
        // names.
        if (&type == &TypeInfo_bool && (v.Type == vaTrue || v.Type == vaFalse))
          value.Ord = v.Type == vaTrue;
        else if (v.Type == vaIdent)
          value.Ord = Named(type, v.Ident);
        else
          throw InvalidValue();
        break;
      case tkSet:
        if (v.Type != vaSet) throw InvalidValue();
        // Each member sets its own bit; an unknown name makes the whole value invalid.
        for (const std::string& m : v.Members) value.Ord |= std::int64_t(1) << Named(*type.CompType, m);
        break;
      case tkFloat:
        value.Float = Float(v);
        // A single-precision property rejects any number that NearestSingle cannot convert.
        if (type.FloatType == ftSingle && !NearestSingle(value.Float, value.Float))
          throw InvalidValue();
        break;
      case tkString:
        if (v.Type != vaString && v.Type != vaUTF8String) throw InvalidValue();
        for (char16_t u : v.Str) {
          // Only units that fit one byte pass: U+00E9 becomes byte 0xE9, while U+20AC makes the
          // value invalid.
          if (u > 0xFF) throw InvalidValue();
          value.Str += static_cast<char>(u);
        }
        break;
      case tkClass:
        if (!InheritsFromComponent(type)) throw InvalidValue();
        if (v.Type == vaIdent) {
          // A component reference is only recorded here; ResolveFixups sets it once every
          // component exists.
          fixups_.push_back({target, &info, v.Ident, context, p.Pos});
          return;
        }
        if (v.Type != vaNil) throw InvalidValue();
        break;
      case tkMethod:
        if (v.Type == vaIdent) value.Method = Method(type, v.Ident);
        else if (v.Type != vaNil) throw InvalidValue();
        break;
    }
    info.Set(target, value);
  }

  static std::int64_t Integer(const TFormValue& v) {
    if (v.Type != vaInt64) throw InvalidValue();
    return v.Int;
  }
  static double Float(const TFormValue& v) {
    switch (v.Type) {
      case vaExtended: case vaSingle: case vaDouble: case vaDate:
        return v.Float;
      case vaInt64:
        // A whole number is also accepted for a float property.
        return static_cast<double>(v.Int);
      default:
        throw InvalidValue();
    }
  }
  static std::int64_t Named(const TTypeInfo& type, const std::string& name) {
    std::optional<std::int64_t> v = GetEnumValue(type, name);
    if (!v) throw InvalidValue();
    return *v;
  }
  static void InRange(const TTypeInfo& type, std::int64_t v) {
    if (v < type.MinValue || v > type.MaxValue) throw InvalidValue();
  }

  TMethod Method(const TTypeInfo& type, const std::string& name) {
    const TPublishedMethod* m = FindPublishedMethod(root_->ClassType(), name);
    // The method must be published by the root's class or its ancestors with exactly the
    // property's event type; it is bound to the root.
    if (!m || *m->EventType != *type.MethodType) throw InvalidValue();
    return {m->Code, root_};
  }

  // Component references resolve once every component exists, so that a
  // reference may name a component read later.
  void ResolveFixups() {
    for (const Fixup& f : fixups_) {
      // A reference naming the root resolves to the root itself, ignoring case; any other name is
      // looked up with the root's FindComponent.
      TComponent* target = _stricmp(f.Target.c_str(), root_->Name().c_str()) == 0
                               ? root_
                               : root_->FindComponent(f.Target);
      // The target must inherit the property's class; the error message is built without a given
      // value.
      if (!target || !target->InheritsFrom(f.Prop->PropType->ClassType()))
        InvalidValueError(f.Context, f.Pos, Takes(f.Prop->Name, *f.Prop, f.Instance, {}, root_));
      TPropValue value;
      value.Object = target;
      f.Prop->Set(f.Instance, value);
      // Freed, the target clears the reference wherever it lives.
      if (auto* instance = dynamic_cast<TComponent*>(f.Instance)) instance->FreeNotification(target);
    }
  }

  // Frees what this read created, newest first; each clears the root's
  // field of its current name as it goes. The root leaves the loading state.
  void Undo() {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) delete *it;
    root_->SetLoading(false);
  }

  TComponent* root_;
  std::vector<TComponent*> created_;
  std::vector<TComponent*> loading_;
  std::vector<Fixup> fixups_;
};

}  // namespace

void ReadComponentTree(const TFormObject& Object, TComponent* Instance) {
  ComponentReader(Instance).Read(Object);
}

void ReadComponentData(const std::string& Data, TComponent* Instance) {
  ReadComponentTree(ReadForm(Data), Instance);
}

TComponent* ReadComponent(const std::string& Data, TComponent* Owner) {
  TFormObject o = ReadForm(Data);
  const TMetaClass* cls = GetClass(o.ClassName);
  if (!cls || !cls->Create) throw EReadError("Class " + o.ClassName + " not found" + o.Pos.Text());
  TComponent* root = cls->Create(Owner);
  try {
    ReadComponentTree(o, root);
  } catch (...) {
    // The read has already freed what it created; the root made here is freed as well before the
    // error goes on.
    delete root;
    throw;
  }
  return root;
}

void ReadComponentResFile(const AnsiString& FileName, TComponent* Instance) {
  // The file is opened in binary mode so that a binary form's bytes reach ReadComponentData
  // unchanged; the whole file is read into one string.
  std::ifstream file(FileName, std::ios::binary);
  if (!file) throw EReadError("Cannot open file \"" + FileName + "\"");
  std::ostringstream data;
  data << file.rdbuf();
  ReadComponentData(data.str(), Instance);
}

namespace {
bool FindFormResource(const AnsiString& ResName, std::string& Data) {
  try {
    // Only EResNotFound turns into false; any other failure to load the resource propagates.
    Data = TResourceStream(nullptr, ResName, RT_RCDATA).DataString();
    return true;
  } catch (const EResNotFound&) {
    return false;
  }
}
}  // namespace

void ReadComponentRes(const AnsiString& ResName, TComponent* Instance) {
  std::string data;
  if (!FindFormResource(ResName, data)) throw EReadError("Resource " + ResName + " not found");
  ReadComponentData(data, Instance);
}

bool InitInheritedComponent(TComponent* Instance) {
  std::string data;
  // A missing resource is raised as EResNotFound, naming the class the resource was expected for.
  if (!FindFormResource(Instance->ClassName(), data))
    throw EResNotFound("Resource " + Instance->ClassName() + " not found");
  ReadComponentData(data, Instance);
  return true;
}
