/*
 * Implements the object model behind forms: assignment between persistent objects, components that
 * own, name and link one another, a case-insensitive registry of classes creatable by name, and
 * loading of module resources. A component joins a process-wide live set when built and its
 * owner's list through InsertComponent, and naming it points the owner's published field of that
 * name at it. Destruction first marks the whole owned tree with Destroying, then tells linked
 * components, frees owned ones last first, and finally leaves the owner. Notification passes news
 * from an owner to each component it owns, and Notify lets the type-information hook clear
 * leftover published pointers after each removal.
 */
#include "Classes.h"

#include <algorithm>
#include <map>
#include <unordered_set>

LUMO_IMPLEMENT_CLASS(TPersistent, TObject)

void TPersistent::Assign(TPersistent* Source) {
  // Assign hands the work to Source's AssignTo, so a class that knows how to copy itself into
  // others can do so; a null Source raises with "nil" as the source's name.
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

// The default means neither side knows the other: the error names this object as the source and
// Dest as the target, as in "Cannot assign a TFoo to a TBar".
void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  AnsiString from = Source ? Source->ClassName() : AnsiString("nil");
  throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}

LUMO_IMPLEMENT_COMPONENT(TComponent, TPersistent)

namespace {

// Function-local statics exist before first use, also for components built during static
// initialisation.
std::unordered_set<TComponent*>& Live() {
  static std::unordered_set<TComponent*> live;
  return live;
}

struct TPublishedFields {
  // Keyed by the class's metaclass address; fields of ancestors are found by walking Parent, not
  // copied here.
  std::map<const TMetaClass*, std::vector<TPublishedField>> Classes;
};
TPublishedFields& Fields() {
  static TPublishedFields fields;
  return fields;
}

// Component and field names compare without case, so "Button1" and "button1" clash as names.
bool SameName(const AnsiString& a, const AnsiString& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

void (*ClearPublishedReferences)(TComponent* Instance, TComponent* Freed) = nullptr;

// A copy of the set, so creating or freeing components while the caller walks the result does not
// disturb the walk.
std::vector<TComponent*> LiveComponents() { return {Live().begin(), Live().end()}; }

bool IsValidIdent(const AnsiString& Ident) {
  // Only ASCII letters and the underscore count as letters: "_1" is valid, while "1a" and "" are
  // not.
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (Ident.empty() || !letter(Ident[0])) return false;
  for (char c : Ident)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

void PublishFields(const TMetaClass& Class, std::vector<TPublishedField> Fields_) {
  // Publishing a class again replaces its whole list.
  Fields().Classes[&Class] = std::move(Fields_);
}

const TPublishedField* FindPublishedField(const TMetaClass& Class, const AnsiString& Name) {
  // From the class up through its ancestors; the nearest class publishing a matching name wins, so
  // a derived field hides an ancestor's field of the same name.
  for (const TMetaClass* c = &Class; c; c = c->Parent) {
    auto it = Fields().Classes.find(c);
    if (it == Fields().Classes.end()) continue;
    for (const TPublishedField& f : it->second)
      if (SameName(f.Name, Name)) return &f;
  }
  return nullptr;
}

TComponent::TComponent(TComponent* AOwner) {
  // A new component has no name yet, so the owner's duplicate-name check in InsertComponent cannot
  // fail here.
  Live().insert(this);
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Marks this component and all it owns before anyone is told, so handlers see csDestroying and
  // SetReference leaves the owned components' fields alone.
  Destroying();
  // Each partner is unlinked before it is told, so its Notification, which also unlinks, finds
  // nothing left and the loop always shrinks.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    RemoveFreeNotification(other);
    Notify(other, this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
  Live().erase(this);
}

// BeforeDestruction runs while the overrides of derived classes still exist; the destructor's own
// later calls then find the work done.
void TComponent::Free() {
  BeforeDestruction();
  delete this;
}

void TComponent::BeforeDestruction() {
  Destroying();
  DestroyComponents();
}

void TComponent::Destroying() {
  // The guard stops repeated and recursive marking; nothing in this file clears csDestroying
  // again.
  if (FComponentState.Contains(csDestroying)) return;
  SetState(csDestroying, true);
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::SetName(const AnsiString& Value) {
  // An identical name changes nothing, not even the owner's field.
  if (Value == FName) return;
  if (!Value.empty() && !IsValidIdent(Value))
    throw EComponentError("'" + Value + "' is not a valid component name");
  // A rename that changes only case, such as "Button1" to "BUTTON1", skips the duplicate check,
  // since the only clash would be the component itself.
  if (FOwner && !SameName(Value, FName) && !Value.empty() && FOwner->FindComponent(Value))
    throw EComponentError("A component named " + Value + " already exists");
  // The old name's field is cleared before the new name's field is set, so a component is never
  // published under two names.
  SetReference(false);
  FName = Value;
  SetReference(true);
}

void TComponent::SetReference(bool Enable) {
  // Nothing happens while the owner is destroying, because the owner's fields are going with it.
  if (!FOwner || FName.empty() || FOwner->FComponentState.Contains(csDestroying)) return;
  const TPublishedField* f = FindPublishedField(FOwner->ClassType(), FName);
  if (!f) return;
  // A component being destroyed no longer knows its class; only a
  // component of the field's class was ever set there, so clearing needs no check.
  if (!Enable) return f->Set(FOwner, nullptr);
  // Set only when this component is of the field's class, so a field for one class is never
  // pointed at a component of an unrelated class with a matching name.
  if (InheritsFrom(f->FieldClass())) f->Set(FOwner, this);
}

TComponent* TComponent::FindComponent(const AnsiString& Name) const {
  // An empty name never matches, so any number of unnamed components may share an owner.
  if (Name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameName(c->FName, Name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* Component) {
  // Inserting into the current owner does nothing; the duplicate check comes before the old owner
  // is left, so a failure leaves the component where it was.
  if (Component->FOwner == this) return;
  if (FindComponent(Component->FName))
    throw EComponentError("A component named " + Component->FName + " already exists");
  if (Component->FOwner) Component->FOwner->RemoveComponent(Component);
  FComponents.push_back(Component);
  Component->FOwner = this;
  Component->SetReference(true);
  Notification(Component, opInsert);
}

// An owner being destroyed frees what it owns without telling the rest,
// which goes too; links made with FreeNotification still tell.
void TComponent::RemoveComponent(TComponent* Component) {
  auto it = std::find(FComponents.begin(), FComponents.end(), Component);
  if (it == FComponents.end()) return;
  if (!FComponentState.Contains(csDestroying)) {
    Notify(this, Component, opRemove);
    Component->SetReference(false);
  }
  // Looked up again because the notifications above may have removed the component or reordered
  // the list.
  it = std::find(FComponents.begin(), FComponents.end(), Component);
  if (it != FComponents.end()) FComponents.erase(it);
  Component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  // Every owned component is marked before the first is freed, so each freed one finds its
  // siblings already destroying.
  for (TComponent* c : FComponents) c->Destroying();
  // Last created goes first, as owners free what they own.
  while (!FComponents.empty()) FComponents.back()->Free();
}

void TComponent::SetDesigning(bool Value) {
  // Applies to the whole owned tree, depth first.
  SetState(csDesigning, Value);
  for (TComponent* c : FComponents) c->SetDesigning(Value);
}

// Clears only this component's csLoading; owned components are not walked.
void TComponent::Loaded() { SetState(csLoading, false); }

void TComponent::FreeNotification(TComponent* AComponent) {
  // A null pointer or the component itself is ignored.
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) != FFreeNotifies.end())
    return;
  // The link is kept on both sides, so whichever destructor runs first finds the other.
  FFreeNotifies.push_back(AComponent);
  AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  auto& mine = FFreeNotifies;
  auto& theirs = AComponent->FFreeNotifies;
  // Every occurrence is removed on both sides; unlinking components that were never linked changes
  // nothing.
  mine.erase(std::remove(mine.begin(), mine.end(), AComponent), mine.end());
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // A removal also drops any link with AComponent, so the freed component is never told anything
  // again.
  if (Operation == opRemove) RemoveFreeNotification(AComponent);
  // A component freed by the news leaves the list; the rest still hear it.
  for (std::size_t i = FComponents.size(); i-- > 0;) {
    // The index walks down from the end; when a handler shrinks the list, positions past its new
    // end are skipped instead of read.
    if (i >= FComponents.size()) continue;
    TComponent* c = FComponents[i];
    if (c != AComponent) Notify(c, AComponent, Operation);
  }
}

void TComponent::Notify(TComponent* Target, TComponent* AComponent, TOperation Operation) {
  Target->Notification(AComponent, Operation);
  // The hook runs after Target's own Notification, so an override sees the news before its
  // published pointers are cleared.
  if (Operation == opRemove && ClearPublishedReferences) ClearPublishedReferences(Target, AComponent);
}

void TComponent::SetState(TComponentStateMember Member, bool Value) {
  if (Value)
    FComponentState << Member;
  else
    FComponentState >> Member;
}

namespace {
// A case-blind ordering, so "TButton" and "tbutton" are the same key.
struct NoCase {
  bool operator()(const AnsiString& a, const AnsiString& b) const {
    return _stricmp(a.c_str(), b.c_str()) < 0;
  }
};
std::map<AnsiString, const TMetaClass*, NoCase>& Registry() {
  static std::map<AnsiString, const TMetaClass*, NoCase> classes;
  return classes;
}
}  // namespace

// Registering another class under a name that differs only in case replaces the earlier one.
void RegisterClass(const TMetaClass& Class) { Registry()[Class.Name] = &Class; }

void UnRegisterClass(const TMetaClass& Class) {
  auto it = Registry().find(Class.Name);
  // Removed only when the entry is this very class, so unregistering a class already replaced by a
  // namesake keeps the namesake.
  if (it != Registry().end() && it->second == &Class) Registry().erase(it);
}

const TMetaClass* GetClass(const AnsiString& Name) {
  auto it = Registry().find(Name);
  return it == Registry().end() ? nullptr : it->second;
}

const TMetaClass& FindClass(const AnsiString& Name) {
  const TMetaClass* c = GetClass(Name);
  if (!c) throw EClassNotFound("Class " + Name + " not found");
  return *c;
}

TComponent* CreateComponent(const TMetaClass& Class, TComponent* Owner) {
  // A class registered without a Create function cannot be instantiated by name and raises.
  if (!Class.Create) throw EConvertError(AnsiString(Class.Name) + " is not a component class");
  return Class.Create(Owner);
}

TResourceStream::TResourceStream(HINSTANCE Instance, const AnsiString& ResName, LPCSTR ResType) {
  Load(Instance, ResName.c_str(), ResType, ResName);
}

TResourceStream::TResourceStream(HINSTANCE Instance, int ResID, LPCSTR ResType) {
  // The number as shown in error messages: resource 7 appears as "#7".
  const AnsiString shown = "#" + std::to_string(ResID);
  // The system keeps 16 bits of a number: a larger one would find another resource.
  if (ResID < 1 || ResID > 0xFFFF)
    throw EResNotFound("Resource " + shown + " not found: resource numbers are 1 to 65535");
  Load(Instance, MAKEINTRESOURCEA(ResID), ResType, shown);
}

void TResourceStream::Load(HINSTANCE Instance, LPCSTR ResName, LPCSTR ResType, const AnsiString& Shown) {
  // A null Instance means the program's own module.
  HMODULE module = Instance ? Instance : GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, ResName, ResType);
  // Each step runs only when the last one succeeded, so any failure ends in a null FMemory and the
  // single EResNotFound below.
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  FMemory = loaded ? LockResource(loaded) : nullptr;
  if (!FMemory) throw EResNotFound("Resource " + Shown + " not found");
  // The memory belongs to the module's loaded image, and the stream never frees it.
  FSize = SizeofResource(module, found);
}
