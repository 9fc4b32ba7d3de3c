// Persistent objects, components with owners and state, and the registry of
// classes through which components are created by name.
#pragma once

#include <windows.h>

#include <vector>

#include "System.h"

// The framework's RegisterClass is not the system's window-class call.
#undef RegisterClass

class TPersistent : public TObject {
  LUMO_DECLARE_CLASS(TPersistent, TObject)
 public:
  // Copies Source's attributes into this object. A class that knows Source
  // overrides it; the last resort raises EConvertError naming both classes.
  virtual void Assign(TPersistent* Source);

 protected:
  virtual void AssignTo(TPersistent* Dest);
  [[noreturn]] void AssignError(TPersistent* Source);
};

enum TComponentStateMember { csLoading, csReading, csWriting, csDestroying, csDesigning };
enum TOperation { opInsert, opRemove };
typedef Set<TComponentStateMember, csLoading, csDesigning> TComponentState;

class TComponent : public TPersistent {
  LUMO_DECLARE_CLASS(TComponent, TPersistent)
 public:
  // Every component class has this constructor, so that it can be created
  // through its class reference.
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  // Frees the component the way the framework's own freeing does (an owner
  // freeing what it owns, a released form, the application's forms at the
  // end): BeforeDestruction first, while the whole object still lives, then
  // the destructor. A plain delete runs the destructors alone, so a derived
  // class is gone before what it owns is freed.
  void Free();

  TComponent* Owner() const { return FOwner; }
  const AnsiString& Name() const { return FName; }
  // An identifier unique among the owner's components, or empty; raises
  // EComponentError otherwise. The owner's published field of the old name
  // is cleared and the one of the new name set to this component.
  virtual void SetName(const AnsiString& Value);
  const TComponentState& ComponentState() const { return FComponentState; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(Index); }
  TComponent* FindComponent(const AnsiString& Name) const;

  // Both tell the owner and, through it, the owner's other components.
  void InsertComponent(TComponent* Component);
  void RemoveComponent(TComponent* Component);
  void DestroyComponents();
  // Marks this component and everything it owns as being destroyed; a
  // destructor calls it before anything is told of the destruction.
  void Destroying();

  // Design time and form reading mark the component and everything it owns.
  virtual void SetDesigning(bool Value);
  void SetLoading(bool Value) { SetState(csLoading, Value); }
  // Called once reading has set every property; clears csLoading.
  virtual void Loaded();

  // Links this component and AComponent: whichever is destroyed first calls
  // the other's Notification with opRemove, so neither keeps a dangling
  // pointer. Linking twice links once.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

 protected:
  // Marks the component as being destroyed and frees what it owns, each
  // told while this component is still whole.
  virtual void BeforeDestruction();
  void SetState(TComponentStateMember Member, bool Value);
  // The default passes the news on to every component this one owns.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 private:
  // Tells Target, then lets the framework clear what Target still publishes of it.
  static void Notify(TComponent* Target, TComponent* AComponent, TOperation Operation);
  // Points the owner's published field named like this component at it, or clears it.
  void SetReference(bool Enable);

  TComponent* FOwner = nullptr;
  AnsiString FName;
  TComponentState FComponentState;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
};

typedef const TMetaClass* TComponentClass;

// A published field of a form class: the field named like a component of the
// form points at that component (see RegisterFormClass).
struct TPublishedField {
  const char* Name;
  const TMetaClass& (*FieldClass)();
  void (*Set)(TComponent* Form, TComponent* Value);
};
void PublishFields(const TMetaClass& Class, std::vector<TPublishedField> Fields);
// The published field of a class or its ancestors; null when unknown.
const TPublishedField* FindPublishedField(const TMetaClass& Class, const AnsiString& Name);

// Set by the framework's type information: clears every published property
// of Instance that still refers to Freed, once Instance was told.
extern void (*ClearPublishedReferences)(TComponent* Instance, TComponent* Freed);

// Every component alive in the process, in no particular order.
std::vector<TComponent*> LiveComponents();

// Letters, digits and underscores, not starting with a digit.
bool IsValidIdent(const AnsiString& Ident);

// The registry of classes that can be created by name.
void RegisterClass(const TMetaClass& Class);
void UnRegisterClass(const TMetaClass& Class);
const TMetaClass* GetClass(const AnsiString& Name);
// Like GetClass, but raises EClassNotFound ("Class TFoo not found").
const TMetaClass& FindClass(const AnsiString& Name);
// Creates a component through its class reference.
TComponent* CreateComponent(const TMetaClass& Class, TComponent* Owner);

class EClassNotFound : public Exception {
  using Exception::Exception;
};
class EResNotFound : public Exception {
  using Exception::Exception;
};

// A resource of a module (nullptr: the program) as the block of memory the
// system keeps it in: a shader's text, a form file, an image. A missing one
// raises EResNotFound naming it.
class TResourceStream {
 public:
  TResourceStream(HINSTANCE Instance, const AnsiString& ResName, LPCSTR ResType);
  // A resource by number, such as the manifest (1, RT_MANIFEST).
  TResourceStream(HINSTANCE Instance, int ResID, LPCSTR ResType);
  const void* Memory() const { return FMemory; }
  std::size_t Size() const { return FSize; }
  // The bytes as they are, for text.
  std::string DataString() const { return std::string(static_cast<const char*>(FMemory), FSize); }

 private:
  const void* FMemory = nullptr;
  std::size_t FSize = 0;

  void Load(HINSTANCE Instance, LPCSTR ResName, LPCSTR ResType, const AnsiString& Shown);
};

class EComponentError : public Exception {
  using Exception::Exception;
};
