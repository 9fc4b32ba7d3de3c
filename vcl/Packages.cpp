/*
 * Loads and unloads packages, which are DLLs marked by a PACKAGEINFO raw-data resource, and keeps
 * the component palette and the list of library modules in step with them. ParsePackageInfo reads
 * the resource's flags, required packages, contained units and name. LoadPackage reads that
 * information, loads each required package through itself, calls the module's Initialize and
 * records the load with what it brought in. UnloadPackage checks the whole chain with
 * CheckUnloadable before changing anything, then calls Finalize and frees the module before its
 * requirements. PackageLoad and PackageUnload run unit initializers and finalizers and count loads
 * of a TLibModule.
 */
#include "Packages.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

AnsiString Hex32(std::uint32_t Value) {
  char text[16];
  // Eight hex digits with leading zeros, for example 0x00000010.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(Value));
  return text;
}

// The system's text for an error code, without the line break.
AnsiString SystemText(DWORD Code) {
  char text[260] = {};
  // A failed lookup leaves the buffer zeroed, so the fallback below names the code instead.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Code, 0,
                 text, sizeof text, nullptr);
  AnsiString s = text;
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s.empty() ? "system error " + std::to_string(Code) : s;
}

// Reads the fields of a package information resource in order; every read
// checks that the bytes are there.
class InfoReader {
 public:
  InfoReader(const void* Data, std::size_t Size, const AnsiString& Where)
      : FData(static_cast<const std::uint8_t*>(Data)), FSize(Data ? Size : 0), FWhere(Where) {}

  std::uint8_t Byte(const char* What) {
    Need(1, What);
    return FData[FPos++];
  }

  std::uint32_t UInt32(const char* What) {
    Need(4, What);
    std::uint32_t v = 0;
    // Little-endian: the bytes 10 00 00 00 read as 16.
    for (int i = 3; i >= 0; --i) v = (v << 8) | FData[FPos + i];
    FPos += 4;
    return v;
  }

  // A count of entries that each take at least EntryBytes.
  int Count(const char* What, std::size_t EntryBytes) {
    const std::size_t at = FPos;
    auto n = static_cast<std::int32_t>(UInt32(What));
    // Rejects a count with the high bit set and any count whose entries cannot all fit in the
    // bytes left: with 10 bytes left and EntryBytes 2, at most 5. The error names the count's own
    // offset.
    if (n < 0 || static_cast<std::size_t>(n) > (FSize - FPos) / EntryBytes)
      Fail(at, AnsiString("the ") + What + " " + std::to_string(n) + " does not fit the resource");
    return n;
  }

  AnsiString String(const char* What) {
    const std::size_t at = FPos;
    auto end = std::find(FData + FPos, FData + FSize, 0);
    // The text runs to the first zero byte; with no zero before the end, the string is cut off.
    if (end == FData + FSize) Fail(at, AnsiString("the ") + What + " has no terminating zero");
    AnsiString s(reinterpret_cast<const char*>(FData + FPos), end - (FData + FPos));
    if (s.empty()) Fail(at, AnsiString("the ") + What + " is empty");
    // Moves past the text and its terminating zero.
    FPos += s.size() + 1;
    return s;
  }

  void ZeroFill() {
    for (std::size_t i = FPos; i < FSize; ++i)
      if (FData[i] != 0) Fail(i, "a byte after the package name is not zero");
  }

  [[noreturn]] void Fail(std::size_t At, const AnsiString& What) const {
    throw EPackageError(FWhere + ": malformed PACKAGEINFO at offset " + std::to_string(At) + ": " +
                        What);
  }

 private:
  void Need(std::size_t Bytes, const char* What) const {
    // FPos never passes FSize, so this subtraction cannot wrap.
    if (FSize - FPos < Bytes) Fail(FPos, AnsiString("the resource ends inside the ") + What);
  }

  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
  AnsiString FWhere;
};

// A module loaded for reading or running, freed unless released.
class ModuleGuard {
 public:
  explicit ModuleGuard(HMODULE Module) : FModule(Module) {}
  ~ModuleGuard() {
    if (FModule) FreeLibrary(FModule);
  }
  ModuleGuard(const ModuleGuard&) = delete;
  ModuleGuard& operator=(const ModuleGuard&) = delete;
  HMODULE Release() { return std::exchange(FModule, nullptr); }

 private:
  HMODULE FModule;
};

// The bytes of a raw-data resource, or false when the module has none.
bool FindRawData(HMODULE Module, const char* Name, const void*& Data, std::size_t& Size) {
  // Resource type 10 is RT_RCDATA, the raw-data type.
  HRSRC info = FindResourceA(Module, Name, MAKEINTRESOURCEA(10));
  HGLOBAL handle = info ? LoadResource(Module, info) : nullptr;
  if (!handle) return false;
  Data = LockResource(handle);
  Size = SizeofResource(Module, info);
  // The data stays mapped only while the module is loaded.
  return Data != nullptr;
}

TPackageInfo ReadModuleInfo(HMODULE Module, const AnsiString& FileName) {
  const void* data = nullptr;
  std::size_t size = 0;
  if (!FindRawData(Module, "PACKAGEINFO", data, size))
    throw EPackageError(FileName + " is not a package: it has no PACKAGEINFO resource");
  return ParsePackageInfo(data, size, FileName);
}

HMODULE OpenAsData(const AnsiString& FileName) {
  // As a data file the module is mapped without running any of its code, so reading its
  // information starts nothing.
  HMODULE m = LoadLibraryExA(FileName.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) throw EPackageError("Cannot open package " + FileName + ": " + SystemText(GetLastError()));
  return m;
}

AnsiString ModuleFileName(HMODULE Module) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(Module, path, sizeof path);
  return path;
}

typedef void (*PackageProc)();

PackageProc PackageExport(HMODULE Module, const AnsiString& Name) {
  // Cast through void* to turn the FARPROC into the package procedure type; nullptr when the
  // module has no such export.
  return reinterpret_cast<PackageProc>(
      reinterpret_cast<void*>(GetProcAddress(Module, Name.c_str())));
}

// One load of a package, with the required packages it brought in.
struct PackageLoadRecord {
  HMODULE Module;
  std::vector<HMODULE> Brought;
};
std::vector<PackageLoadRecord>& Loads() {
  static std::vector<PackageLoadRecord> loads;
  return loads;
}

// Unloads, last first, the packages one load brought in; used on success and
// when the load fails part way.
void UnloadAll(const std::vector<HMODULE>& Modules) {
  for (auto it = Modules.rbegin(); it != Modules.rend(); ++it) UnloadPackage(*it);
}

class BroughtGuard {
 public:
  // Unloads whatever it still holds, last first, unless Release has taken it.
  ~BroughtGuard() { UnloadAll(Modules); }
  std::vector<HMODULE> Release() { return std::exchange(Modules, {}); }
  std::vector<HMODULE> Modules;
};

bool LoadedAsPackage(HMODULE Module) {
  return std::any_of(Loads().begin(), Loads().end(),
                     [Module](const PackageLoadRecord& r) { return r.Module == Module; });
}

// Every package that requires another counts one load of it, so the
// required package stays while any of them is loaded. A module in the
// process that was never loaded as a package (a linked one) counts as loaded.
std::vector<HMODULE> LoadRequired(const TPackageInfo& Info, const AnsiString& FileName) {
  BroughtGuard brought;
  for (const TPackageRequire& r : Info.Requires) {
    HMODULE present = GetModuleHandleA(r.Name.c_str());
    if (present && !LoadedAsPackage(present)) continue;
    try {
      // If a later requirement fails, the guard unloads those already loaded here, last first,
      // before the error leaves.
      brought.Modules.push_back(LoadPackage(r.Name));
    } catch (const EPackageError& e) {
      // Rewraps the error so the message names both the package and its requirement.
      throw EPackageError(FileName + " requires the package " + r.Name +
                          ", which cannot be loaded: " + e.Message());
    }
  }
  return brought.Release();
}

std::vector<TPalettePage>& Pages() {
  static std::vector<TPalettePage> pages;
  return pages;
}

bool InModule(const void* Address, HMODULE Module) {
  HMODULE owner = nullptr;
  return GetModuleHandleExA(
             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
             static_cast<const char*>(Address), &owner) &&
         owner == Module;
}

// Classes whose class reference lives in a module that goes away must not
// stay reachable by name or on the palette.
void UnRegisterModuleClasses(HMODULE Module) {
  for (TPalettePage& page : Pages()) {
    std::erase_if(page.Classes, [Module](TComponentClass c) {
      // The address of the class reference decides which module holds it.
      if (!InModule(c, Module)) return false;
      UnRegisterClass(*c);
      return true;
    });
  }
  // Pages left with no classes are dropped as well.
  std::erase_if(Pages(), [](const TPalettePage& page) { return page.Classes.empty(); });
}

void CheckComponentClass(const AnsiString& Page, const TComponentClass* Classes, int Index) {
  TComponentClass c = Classes[Index];
  if (!c)
    throw EComponentError("RegisterComponents: class " + std::to_string(Index) + " for page " +
                          Page + " is null");
  // Refuses a class that has no Create or does not descend from TComponent.
  if (!c->Create || !c->InheritsFrom(TComponent::StaticClass()))
    throw EComponentError("RegisterComponents: " + AnsiString(c->Name) + " for page " + Page +
                          " is not a component class");
}

TPalettePage& PageNamed(const AnsiString& Name) {
  for (TPalettePage& page : Pages())
    if (page.Name == Name) return page;
  // An unknown name adds a new page at the end of the palette.
  Pages().push_back({Name, {}});
  return Pages().back();
}

TLibModule*& LibModules() {
  static TLibModule* first = nullptr;
  return first;
}

// The live components whose class, or an ancestor of it, the module holds.
void RefuseLiveInstances(HMODULE Module) {
  std::map<AnsiString, int> alive;
  for (TComponent* c : LiveComponents())
    for (const TMetaClass* k = &c->ClassType(); k; k = k->Parent)
      if (InModule(k, Module)) {
        ++alive[c->ClassName()];
        break;
      }
  if (alive.empty()) return;
  // std::map orders by name, so only the alphabetically first class is reported, for example "3
  // instances of TFoo are alive".
  const auto& [name, count] = *alive.begin();
  AnsiString file = ModuleFileName(Module);
  // Keeps only the file name; with no separator, npos + 1 is 0 and the whole path stays.
  file = file.substr(file.find_last_of("\\/") + 1);
  throw EPackageError("Cannot unload package " + file + ": " +
                      std::to_string(count) + (count == 1 ? " instance of " : " instances of ") +
                      name + (count == 1 ? " is" : " are") + " alive");
}

// Checked before anything is unloaded: the module, when this is its last
// load, and what the load being undone brought in.
void CheckUnloadable(HMODULE Module, std::vector<HMODULE>& Leaving) {
  // counted is how many loads of Module this same unload already undoes through earlier steps of
  // the chain.
  const auto counted = static_cast<std::size_t>(std::count(Leaving.begin(), Leaving.end(), Module));
  Leaving.push_back(Module);
  std::vector<const PackageLoadRecord*> records;
  for (const PackageLoadRecord& r : Loads())
    if (r.Module == Module) records.push_back(&r);
  // Every load of the module is already being undone, so there is nothing more to check.
  if (records.size() <= counted) return;
  // Only the load that leaves no other behind frees the module, so only then must no instance of
  // its classes be alive.
  if (records.size() - counted == 1) RefuseLiveInstances(Module);
  // Follows the latest load not yet accounted for, matching UnloadPackage, which undoes loads from
  // the end. For example, a module loaded twice with counted 0 has two records: it is not the last
  // load, so only the second record's requirements are checked.
  for (HMODULE brought : records[records.size() - 1 - counted]->Brought) CheckUnloadable(brought, Leaving);
}

void FinalizeUnits(const TPackageUnitTable& Table, int Count) {
  // Finalizers run in the reverse of initialization, from unit Count - 1 down to 0.
  for (int i = Count - 1; i >= 0; --i)
    if (Table.Units[i].FInit) Table.Units[i].FInit();
}

}  // namespace

TPackageInfo ParsePackageInfo(const void* Data, std::size_t Size, const AnsiString& Where) {
  InfoReader in(Data, Size, Where);
  TPackageInfo info;
  info.Flags = in.UInt32("flags");
  // The flags must carry the package module type under pfModuleTypeMask; a failure is reported at
  // offset 0, where the flags start.
  if ((info.Flags & pfModuleTypeMask) != pfPackageModule)
    in.Fail(0, "the flags " + Hex32(info.Flags) + " do not mark a package module");
  // Each entry is a hash byte followed by a zero-terminated name; 2 bytes per entry is the lower
  // bound used to check the count.
  int required = in.Count("required-package count", 2);
  for (int i = 0; i < required; ++i) {
    TPackageRequire r;
    r.Hash = in.Byte("required package");
    r.Name = in.String("required package name");
    info.Requires.push_back(r);
  }
  // Each unit is a flags byte, a hash byte and a zero-terminated name, so 3 bytes per unit bound
  // the count.
  int units = in.Count("contained-unit count", 3);
  for (int i = 0; i < units; ++i) {
    TPackageUnit u;
    u.Flags = in.Byte("contained unit");
    u.Hash = in.Byte("contained unit");
    u.Name = in.String("unit name");
    info.Contains.push_back(u);
  }
  info.NameHash = in.Byte("package name");
  info.Name = in.String("package name");
  in.ZeroFill();
  return info;
}

TPackageInfo GetPackageInfo(const AnsiString& FileName) {
  HMODULE m = OpenAsData(FileName);
  ModuleGuard guard(m);
  return ReadModuleInfo(m, FileName);
}

AnsiString GetPackageDescription(const AnsiString& FileName) {
  HMODULE m = OpenAsData(FileName);
  ModuleGuard guard(m);
  const void* data = nullptr;
  std::size_t size = 0;
  // A package without a description gives an empty string rather than an error.
  if (!FindRawData(m, "DESCRIPTION", data, size)) return "";
  const auto* text = static_cast<const wchar_t*>(data);
  // The resource holds UTF-16 text, and its length stops at the first zero.
  std::size_t chars = size / sizeof(wchar_t);
  std::size_t length = std::find(text, text + chars, L'\0') - text;
  if (length == chars)
    throw EPackageError(FileName + ": the DESCRIPTION resource has no terminating zero");
  // The first call measures the converted length in the ANSI code page, and the second fills a
  // string of exactly that size; an empty text measures 0 and gives an empty string.
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr,
                                  nullptr);
  AnsiString s(bytes, '\0');
  WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), s.data(), bytes, nullptr, nullptr);
  return s;
}

HMODULE LoadPackage(const AnsiString& FileName) {
  HMODULE m = LoadLibraryA(FileName.c_str());
  if (!m) throw EPackageError("Cannot load package " + FileName + ": " + SystemText(GetLastError()));
  // Declared in this order, a failure frees the module before what it required.
  BroughtGuard brought;
  ModuleGuard module(m);
  // The information is read before any requirement loads, so a module that is not a package is
  // refused before anything else is loaded.
  TPackageInfo info = ReadModuleInfo(m, FileName);
  // Requirements are loaded before Initialize runs, so they are in place when it does.
  brought.Modules = LoadRequired(info, FileName);
  PackageProc initialize = PackageExport(m, "Initialize");
  if (!initialize) throw EPackageError(FileName + " is not a package: it exports no Initialize");
  // Both exports are checked before Initialize, so UnloadPackage can call Finalize later without
  // testing for it.
  if (!PackageExport(m, "Finalize"))
    throw EPackageError(FileName + " is not a package: it exports no Finalize");
  // NOTE: an exception made in the module carries the module's vtable; it
  // must be gone before the module is freed, or its handler reads freed code.
  try {
    initialize();
  } catch (const std::exception& e) {
    throw EPackageError(FileName + ": Initialize failed: " + e.what());
  }
  // The guards let go only after success; the record keeps the module and what it brought in.
  Loads().push_back({module.Release(), brought.Release()});
  return m;
}

void UnloadPackage(HMODULE Module) {
  auto& loads = Loads();
  // Searches from the end, so the latest load of the module is the one undone.
  auto it = std::find_if(loads.rbegin(), loads.rend(),
                         [Module](const PackageLoadRecord& r) { return r.Module == Module; });
  if (it == loads.rend()) throw EPackageError("UnloadPackage: the module is not a loaded package");
  std::vector<HMODULE> leaving;
  // Every check runs before anything changes, so a refusal leaves the loads, the palette and the
  // modules as they were.
  CheckUnloadable(Module, leaving);
  // Declared in this order, the module is freed before what it required,
  // even when Finalize raises.
  BroughtGuard brought;
  // The brought list is moved out before its record is erased.
  brought.Modules = std::move(it->Brought);
  // std::next(it).base() is the forward iterator to the element that it names.
  loads.erase(std::next(it).base());
  ModuleGuard module(Module);
  bool last = std::none_of(loads.begin(), loads.end(),
                           [Module](const PackageLoadRecord& r) { return r.Module == Module; });
  // Classes come off the palette only on the last load, while the module's code is still loaded.
  if (last) UnRegisterModuleClasses(Module);
  // LoadPackage refused any module without Finalize, so the export is present here; it runs before
  // the module guard frees the module.
  PackageExport(Module, "Finalize")();
}

void RegisterPackageComponents(HMODULE Module) {
  TPackageInfo info = ReadModuleInfo(Module, ModuleFileName(Module));
  for (const TPackageUnit& unit : info.Contains)
    if (PackageProc reg = PackageExport(Module, "@" + unit.Name + "@Register$qqrv")) reg();
}

void PackageLoad(const TPackageUnitTable& Table, TLibModule& Module) {
  int done = 0;
  // done counts the units whose initializer has run, so a failure finalizes only those, in
  // reverse, and then rethrows.
  try {
    for (; done < Table.UnitCount; ++done)
      if (Table.Units[done].Init) Table.Units[done].Init();
  } catch (...) {
    FinalizeUnits(Table, done);
    throw;
  }
  // Only the first load links the module into the list; later loads only raise the count.
  if (Module.LoadCount++ > 0) return;
  Module.Next = LibModules();
  LibModules() = &Module;
}

void PackageUnload(const TPackageUnitTable& Table, TLibModule& Module) {
  FinalizeUnits(Table, Table.UnitCount);
  // Finalizers run on every call; a count already at 0 is not lowered, and the module is unlinked
  // only when the count falls to 0.
  if (Module.LoadCount == 0 || --Module.LoadCount > 0) return;
  // Walking the links by address removes the head and any later module in the same way.
  for (TLibModule** link = &LibModules(); *link; link = &(*link)->Next) {
    if (*link != &Module) continue;
    *link = Module.Next;
    return;
  }
}

const TLibModule* FindLibModule(HINSTANCE Instance) {
  // nullptr when no linked module has that instance.
  for (const TLibModule* m = LibModules(); m; m = m->Next)
    if (m->Instance == Instance) return m;
  return nullptr;
}

const std::vector<TPalettePage>& Palette() { return Pages(); }

void RegisterComponents(const AnsiString& Page, const TComponentClass* Classes, int LastIndex) {
  if (Page.empty()) throw EComponentError("RegisterComponents: the page name is empty");
  // LastIndex is inclusive, so 2 means three classes; any LastIndex of 0 or more needs an array.
  if (LastIndex >= 0 && !Classes)
    throw EComponentError("RegisterComponents: no class array for page " + Page);
  // Every class is checked before any is registered, so one bad entry registers none.
  for (int i = 0; i <= LastIndex; ++i) CheckComponentClass(Page, Classes, i);
  // A negative LastIndex registers nothing and makes no page.
  if (LastIndex < 0) return;
  TPalettePage& page = PageNamed(Page);
  for (int i = 0; i <= LastIndex; ++i) {
    RegisterClass(*Classes[i]);
    // A class given again is registered again but listed only once on its page.
    if (std::find(page.Classes.begin(), page.Classes.end(), Classes[i]) == page.Classes.end())
      page.Classes.push_back(Classes[i]);
  }
}
