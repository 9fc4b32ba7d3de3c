// Loading and unloading packages, and the errors of modules that are not
// good packages.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "vcl/Packages.h"

namespace {

// GetModuleHandleA finds a module only while it is mapped into the process and adds no reference,
// so asking never changes a package's load count.
bool Loaded(const char* file) { return GetModuleHandleA(file) != nullptr; }

// A handle with no library record, such as one already unloaded, reads as 0 rather than failing.
int LoadCount(HMODULE module) {
  const TLibModule* m = FindLibModule(module);
  return m ? m->LoadCount : 0;
}

// A second load returns the same handle and raises the count to 2; each unload lowers it by one,
// and the module leaves only when it reaches zero.
TEST(PackageLoad, LoadTwiceUnloadAndLoadAgain) {
  // Asserted first, since a module left loaded by an earlier test would throw every count below
  // off by one.
  ASSERT_FALSE(Loaded("OpenGLLumo.bpl"));
  HMODULE first = LoadPackage("OpenGLLumo.bpl");
  HMODULE second = LoadPackage("OpenGLLumo.bpl");
  EXPECT_EQ(first, second);
  EXPECT_EQ(LoadCount(first), 2);

  UnloadPackage(second);
  EXPECT_TRUE(Loaded("OpenGLLumo.bpl"));
  EXPECT_EQ(LoadCount(first), 1);
  UnloadPackage(first);
  EXPECT_FALSE(Loaded("OpenGLLumo.bpl"));

  HMODULE again = LoadPackage("OpenGLLumo.bpl");
  EXPECT_EQ(LoadCount(again), 1);
  UnloadPackage(again);
  EXPECT_FALSE(Loaded("OpenGLLumo.bpl"));
  // Once the count has reached zero the handle names no loaded package, so a further unload
  // throws.
  EXPECT_THROW(UnloadPackage(again), EPackageError);
}

TEST(PackageLoad, RequiredPackageIsBroughtInAndTakenOutWithIt) {
  ASSERT_FALSE(Loaded("lumo_base.bpl"));
  HMODULE module = LoadPackage("lumo_needs_base.bpl");
  EXPECT_TRUE(Loaded("lumo_base.bpl"));
  // The package that needs it adds exactly one reference to the required package.
  EXPECT_EQ(LoadCount(GetModuleHandleA("lumo_base.bpl")), 1);
  UnloadPackage(module);
  EXPECT_FALSE(Loaded("lumo_needs_base.bpl"));
  EXPECT_FALSE(Loaded("lumo_base.bpl"));
}

TEST(PackageLoad, ARequiredPackageStaysWhileAnyPackageThatNeedsItIsLoaded) {
  // Both unload orders are run, and each pass leaves everything unloaded, so the second starts as
  // the first did; the required package must go only with its last dependent, whichever that is.
  for (bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst ? "first loaded, first unloaded" : "last loaded, first unloaded");
    HMODULE first = LoadPackage("lumo_needs_base.bpl");
    HMODULE second = LoadPackage("lumo_needs_base_too.bpl");
    HMODULE base = GetModuleHandleA("lumo_base.bpl");
    // One reference from each of the two dependents.
    EXPECT_EQ(LoadCount(base), 2);
    UnloadPackage(firstGoesFirst ? first : second);
    EXPECT_TRUE(Loaded("lumo_base.bpl"));
    EXPECT_EQ(LoadCount(base), 1);
    UnloadPackage(firstGoesFirst ? second : first);
    EXPECT_FALSE(Loaded("lumo_base.bpl"));
  }
}

// Unloading the code of a live object would leave it calling freed code.
TEST(PackageLoad, UnloadingWhileInstancesOfItsClassesLiveIsRefused) {
  HMODULE module = LoadPackage("OpenGLLumo.bpl");
  RegisterPackageComponents(module);
  const TMetaClass& panelClass = FindClass("TOpenGLLumoPanel");
  TComponent owner(nullptr);
  // This instance is kept only by the owner, so two are alive when the unload is tried.
  CreateComponent(panelClass, &owner);
  TComponent* second = CreateComponent(panelClass, &owner);
  try {
    UnloadPackage(module);
    ADD_FAILURE() << "unloaded";
  } catch (const EPackageError& e) {
    EXPECT_STREQ(e.what(), "Cannot unload package OpenGLLumo.bpl: 2 instances of TOpenGLLumoPanel are alive");
  }
  // A refused unload keeps its reference, so the count stays at 1.
  EXPECT_EQ(LoadCount(module), 1);
  delete second;
  // One instance still lives after the delete, so the unload is still refused.
  EXPECT_THROW(UnloadPackage(module), EPackageError);
  owner.DestroyComponents();
  // DestroyComponents freed the last instance, so this unload succeeds and takes the count to
  // zero.
  UnloadPackage(module);
  EXPECT_FALSE(Loaded("OpenGLLumo.bpl"));
}

TEST(PackageLoad, BadModulesAreRefusedAndLeaveNothingLoaded) {
  struct Case {
    const char* file;
    const char* error;
  } cases[] = {
      {"lumo_not_package.bpl", "lumo_not_package.bpl is not a package: it has no PACKAGEINFO resource"},
      {"lumo_malformed.bpl",
       "lumo_malformed.bpl: malformed PACKAGEINFO at offset 8: the contained-unit count 2 does not fit "
       "the resource"},
      {"lumo_missing_require.bpl",
       "lumo_missing_require.bpl requires the package lumo_absent.bpl, which cannot be loaded: "
       "Cannot load package lumo_absent.bpl: "},
      {"lumo_no_initialize.bpl", "lumo_no_initialize.bpl is not a package: it exports no Initialize"},
      {"lumo_nowhere.bpl", "Cannot load package lumo_nowhere.bpl: "},
  };
  // Each case checks that a failed load leaves neither the module nor the package it requires
  // mapped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      LoadPackage(c.file);
      ADD_FAILURE() << "loaded";
    } catch (const EPackageError& e) {
      // Only the expected text is compared, as a prefix, so system wording after it, as after
      // "lumo_absent.bpl: ", may vary.
      EXPECT_EQ(e.Message().substr(0, std::string(c.error).size()), c.error) << e.Message();
    }
    EXPECT_FALSE(Loaded(c.file));
    EXPECT_FALSE(Loaded("lumo_absent.bpl"));
  }
}

TEST(PackageLoad, ExceptionFromInitializeReachesTheHostAndFreesTheModule) {
  // Thrown in the fixture module, caught in rtl100.bpl, passed on to here.
  try {
    LoadPackage("lumo_raises.bpl");
    ADD_FAILURE() << "loaded";
  } catch (const EPackageError& e) {
    // Unlike the cases above, the whole message is compared, so the text of the fixture's
    // exception must reach the host unchanged.
    EXPECT_EQ(e.Message(),
              "lumo_raises.bpl: Initialize failed: the fixture's units refuse to initialize");
  }
  EXPECT_FALSE(Loaded("lumo_raises.bpl"));
}

TEST(PackageLoad, ExceptionFromTheFrameworkModuleIsCaughtByType) {
  // FindClass raises inside rtl100.bpl; the handler here matches its class.
  EXPECT_THROW(FindClass("TNoSuchClass"), EClassNotFound);
}

// Each byte string is parsed on its own, with no module, and must be refused with the stated
// offset and fault.
TEST(PackageInfo, MalformedResourcesNameOffsetAndFault) {
  const std::string flags = std::string("\x01\x00\x00\x48", 4);
  const std::string none = std::string(4, '\0');
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {"", "at offset 0: the resource ends inside the flags"},
      {std::string("\x01\x00\x00\x00", 4) + none + none + "\0X\0",
       "at offset 0: the flags 0x00000001 do not mark a package module"},
      {flags + "\x02\x00", "at offset 4: the resource ends inside the required-package count"},
      {flags + std::string("\xff\xff\xff\xff", 4), "at offset 4: the required-package count -1 does not fit"},
      {flags + std::string("\x00\x01\x00\x00", 4) + none, "at offset 4: the required-package count 256 does not fit"},
      {flags + std::string("\x01\x00\x00\x00", 4) + std::string("\0rtl", 4),
       "at offset 9: the required package name has no terminating zero"},
      {flags + std::string("\x01\x00\x00\x00", 4) + std::string("\0\0", 2) + none + "\0X\0",
       "at offset 9: the required package name is empty"},
      {flags + none + none, "at offset 12: the resource ends inside the package name"},
      {flags + none + none + std::string("\0P\0\0\x07", 5), "at offset 16: a byte after the package name is not zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      // The name passed here must open the message, which find expects as "x.bpl: malformed
      // PACKAGEINFO " followed by the case's text anywhere in it.
      ParsePackageInfo(c.bytes.data(), c.bytes.size(), "x.bpl");
      ADD_FAILURE() << "accepted";
    } catch (const EPackageError& e) {
      EXPECT_NE(e.Message().find(std::string("x.bpl: malformed PACKAGEINFO ") + c.error),
                std::string::npos)
          << e.Message();
    }
  }
}

}  // namespace
