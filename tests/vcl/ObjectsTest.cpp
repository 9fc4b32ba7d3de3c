/*
 * Tests for the object layer: errors from TPersistent::Assign, owners freeing what they own, free
 * notifications, the designing and loading flags, the class registry making components by name,
 * the bit layout of Set, and TNotifyEvent. TCounted keeps a static count of its live instances, so
 * a test can see which ones were freed. TWatcher records the names of components it is told are
 * being removed. The counting checks assume that no other TCounted is alive when they run.
 */
#include <vector>

#include <gtest/gtest.h>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace {

// Counts how many of its kind are alive.
class TCounted : public TComponent {
  LUMO_DECLARE_CLASS(TCounted, TComponent)
 public:
  explicit TCounted(TComponent* AOwner) : TComponent(AOwner) { ++Alive; }
  ~TCounted() override { --Alive; }
  // Shared by all instances and all tests; it returns to its start value only when every TCounted
  // has been destroyed.
  static int Alive;
};
int TCounted::Alive = 0;
LUMO_IMPLEMENT_COMPONENT(TCounted, TComponent)

// Keeps what it was told of components going away.
class TWatcher : public TComponent {
 public:
  using TComponent::TComponent;
  // Names in the order their opRemove notifications arrived.
  std::vector<AnsiString> removed;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    // The name is read during the notification, so a component still has its name when it reports
    // going away.
    if (Operation == opRemove) removed.push_back(AComponent->Name());
  }
};

}  // namespace

TEST(Persistent, AssignRaisesConversionErrorNamingBothClasses) {
  struct Case {
    TPersistent* source;
    const char* message;
  };
  TComponent foreign(nullptr);
  TFont font;
  // A null source and an unrelated class both raise EConvertError; a null source is named "a nil".
  for (const Case& c : {Case{nullptr, "Cannot assign a nil to a TFont"},
                        Case{&foreign, "Cannot assign a TComponent to a TFont"}}) {
    try {
      font.Assign(c.source);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Component, OwnerFreesWhatItOwnsAndOwnedMayGoFirst) {
  auto* owner = new TComponent(nullptr);
  auto* a = new TCounted(owner);
  // This unnamed one is held only by the owner, so Alive goes from 2 to 1 when a is deleted, then
  // to 0 when the owner frees it.
  new TCounted(owner);
  a->SetName("A");
  EXPECT_EQ(owner->ComponentCount(), 2);
  // The lookup ignores case: "a" finds the component named "A".
  EXPECT_EQ(owner->FindComponent("a"), a);
  delete a;  // leaves its owner's list
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(TCounted::Alive, 1);
  delete owner;
  EXPECT_EQ(TCounted::Alive, 0);
}

// Whichever of two linked components goes first tells the other, once, and
// an unlinked one tells nobody.
TEST(Component, FreeNotificationTellsTheOtherWhicheverGoesFirst) {
  TWatcher watcher(nullptr);
  auto* first = new TWatcher(nullptr);
  auto* second = new TWatcher(nullptr);
  auto* unlinked = new TWatcher(nullptr);
  first->SetName("first");
  second->SetName("second");
  unlinked->SetName("unlinked");
  first->FreeNotification(&watcher);
  first->FreeNotification(&watcher);  // linked once
  // The link runs both ways, so deleting second tells watcher, even though watcher made the call.
  watcher.FreeNotification(second);
  watcher.FreeNotification(unlinked);
  // After the link is removed, deleting unlinked adds nothing to watcher.removed.
  watcher.RemoveFreeNotification(unlinked);
  delete unlinked;
  delete first;
  EXPECT_EQ(watcher.removed, std::vector<AnsiString>{"first"});
  second->FreeNotification(second);  // no link with itself
  delete second;
  EXPECT_EQ(watcher.removed, (std::vector<AnsiString>{"first", "second"}));

  // The watcher going first tells a component still linked to it.
  auto* survivor = new TWatcher(nullptr);
  {
    TWatcher goes(nullptr);
    goes.SetName("goes");
    survivor->FreeNotification(&goes);
  }
  EXPECT_EQ(survivor->removed, std::vector<AnsiString>{"goes"});
  delete survivor;
}

TEST(Component, DesigningAndLoadingStates) {
  TComponent owner(nullptr);
  auto* child = new TComponent(&owner);
  // The flag set on the owner shows up on a child it already owns.
  owner.SetDesigning(true);
  EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
  child->SetLoading(true);
  EXPECT_TRUE(child->ComponentState().Contains(csLoading));
  child->Loaded();
  EXPECT_FALSE(child->ComponentState().Contains(csLoading));
}

TEST(ClassRegistry, CreatesComponentsByNameThroughTheirClass) {
  RegisterClass(TCounted::StaticClass());
  TComponent owner(nullptr);
  // The class name is matched regardless of case, and the new component gets the owner that was
  // passed in.
  TComponent* made = CreateComponent(FindClass("tcounted"), &owner);
  EXPECT_EQ(made->ClassName(), "TCounted");
  EXPECT_TRUE(made->InheritsFrom(TComponent::StaticClass()));
  EXPECT_EQ(made->Owner(), &owner);
  try {
    FindClass("TFoo");
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class TFoo not found");
  }
  UnRegisterClass(TCounted::StaticClass());
  // After unregistering, GetClass returns nullptr, where FindClass would throw.
  EXPECT_EQ(GetClass("TCounted"), nullptr);
}

enum TSmall { s0, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10 };

TEST(SetType, BitNForOrdinalNInTwoBytesWithUnusedBitsZero) {
  typedef Set<TSmall, s0, s10> TSmallSet;
  static_assert(sizeof(TSmallSet) == 2);
  TSmallSet s{s0, s8, s10};
  std::uint16_t raw;
  std::memcpy(&raw, &s, 2);
  // Bit n is ordinal n: s0 gives 0x0001, s8 gives 0x0100 and s10 gives 0x0400, which add up to
  // 0x0501.
  EXPECT_EQ(raw, 0x0501);
  s >> s8;
  EXPECT_FALSE(s.Contains(s8));
  EXPECT_EQ(s.Bits(), 0x0401u);
  // Eleven ordinals keep only bits 0 to 10, which is 0x07FF.
  EXPECT_EQ(TSmallSet::FromBits(0xFFFF).Bits(), 0x07FFu);  // out-of-range bits dropped
  EXPECT_TRUE(TSmallSet().Empty());
}

namespace {
struct Receiver {
  TObject* sender = nullptr;
  int calls = 0;
  void Handle(TObject* Sender) {
    sender = Sender;
    ++calls;
  }
};
}  // namespace

TEST(NotifyEvent, CalledOnlyWhenAssignedWithItsObject) {
  Receiver r;
  TNotifyEvent e;
  EXPECT_FALSE(e.Assigned());
  e = Bind<&Receiver::Handle>(&r);
  ASSERT_TRUE(e.Assigned());
  TComponent sender(nullptr);
  e(&sender);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.sender, &sender);
  // The event is rebuilt from its bound method, and equality holds for the copy.
  TNotifyEvent copy = TNotifyEvent::FromMethod(e.Method());
  EXPECT_TRUE(copy == e);
}
