/*
 * Answers the Windows calls for modules, resources and version data with the dynamic linker's own
 * functions. Names go through a list of candidate host files, then dlopen loads the match and
 * dladdr yields the base that serves as the handle. Calls that take a handle look up its record
 * under g_mutex, and the record leads to the module's file and its lazily read resource set.
 * Resource handles point into that set, so a set has to outlive the unloading of its module.
 * Version queries read the file without loading it, then walk a tree of nodes inside the caller's
 * own buffer.
 */
#include "platform/loader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/host.h"
#include "resources.h"
#include "wide_text.h"

// Modules are keyed by their base address (the HMODULE). A record keeps what the loader knows
// of a module: its file, its Windows name, the dlopen handle of LoadLibrary calls and their
// count, and its resources once read. Records of modules the loader did not load itself (the
// program, libraries linked at build time) stay for the life of the process, so resource
// pointers handed out for them stay valid.
namespace {

namespace fs = std::filesystem;
using kq::loader::detail::ResourceSet;

struct ModuleRecord {
  fs::path file;
  void* dl = nullptr;  // handle of the LoadLibrary calls, when there are any
  // LoadLibraryW calls not yet matched by FreeLibrary. When it falls to 0, dl is cleared as well;
  // a record made just to answer a file name or resource query has 0 here.
  int loads = 0;
  std::shared_ptr<const ResourceSet> resources;  // read on first use
};

// Re-entrant: a module's static constructors and destructors run inside dlopen and dlclose under
// this lock, and may call the loader again (their module's file name, handle or resources), as a
// DLL's initialisation may on Windows.
std::recursive_mutex g_mutex;
std::map<std::uintptr_t, ModuleRecord> g_modules;  // guarded by g_mutex
// Resource sets of unloaded modules, kept so that pointers into them never dangle.
std::vector<std::shared_ptr<const ResourceSet>> g_retired;  // guarded by g_mutex

// Folds ASCII letters and leaves other characters as they are, so comparisons don't depend on the
// process locale.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool EndsWith(std::u16string_view s, std::u16string_view tail) {
  return s.size() >= tail.size() && SameText(s.substr(s.size() - tail.size()), tail);
}

std::uintptr_t BaseOfAddress(const void* address) {
  Dl_info info;
  if (!address || !dladdr(address, &info) || !info.dli_fbase) return 0;
  return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

// Goes through the address of the module's dynamic section, which lies inside the module, and lets
// dladdr turn it into the base. The link map's l_addr would not do: it is the load offset, which
// is 0 for a program linked at a fixed address, and would not match what CheckModule gets from
// dladdr.
std::uintptr_t BaseOfHandle(void* dl) {
  link_map* map = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) return 0;
  return BaseOfAddress(map->l_ld);
}

fs::path ProgramFile() {
  std::error_code ec;
  // The error_code form returns an empty path on failure instead of throwing.
  return fs::read_symlink("/proc/self/exe", ec);
}

std::uintptr_t ProgramBase() {
  // Worked out once, at the first call; the program's base can't change while it runs. The dlclose
  // gives back the reference that dlopen(nullptr) took.
  static const std::uintptr_t base = [] {
    void* self = dlopen(nullptr, RTLD_NOW);
    std::uintptr_t b = self ? BaseOfHandle(self) : 0;
    if (self) dlclose(self);
    return b;
  }();
  return base;
}

// The address of a function defined here identifies the module that holds this code, wherever it
// was linked.
std::uintptr_t PlatformBase() { return BaseOfAddress(reinterpret_cast<const void*>(&LoadLibraryW)); }

fs::path FileOfBase(std::uintptr_t base) {
  // The program is handled first because dladdr may report for it just the name it was started
  // with, which need not be a usable path.
  if (base == ProgramBase()) return ProgramFile();
  Dl_info info;
  if (dladdr(reinterpret_cast<const void*>(base), &info) && info.dli_fname && *info.dli_fname) {
    std::error_code ec;
    auto p = fs::canonical(info.dli_fname, ec);
    return ec ? fs::path(info.dli_fname) : p;
  }
  return {};
}

fs::path PlatformDir() { return FileOfBase(PlatformBase()).parent_path(); }

// Names answered by the module that holds this code, with no file search. LoadLibraryW and
// GetModuleHandleW return PlatformBase for them, so GetProcAddress then looks for the symbol among
// this module's own exports.
bool IsBuiltinName(std::u16string_view base) {
  static constexpr std::u16string_view kBuiltins[] = {u"ntdll.dll",     u"kernel32.dll", u"user32.dll",
                                                      u"advapi32.dll",  u"version.dll",  u"kqplatform.dll",
                                                      u"kqplatform.so", u"printui.dll",  u"newdev.dll"};
  for (auto b : kBuiltins)
    if (SameText(base, b)) return true;
  return false;
}

std::u16string BaseName(std::u16string_view name) {
  auto cut = name.find_last_of(u"\\/");
  return std::u16string(cut == std::u16string_view::npos ? name : name.substr(cut + 1));
}

// The host file names that a Windows module name may stand for, most likely first.
std::vector<std::string> HostNames(const std::u16string& base) {
  // Examples: "foo.dll" gives foo.so then foo.dll, "app.exe" gives app then app.exe, "foo" gives
  // foo.so then foo, and "data.bin" stays as it is. The extension test ignores case, but the rest
  // of the name keeps its case, which matters on a case-sensitive file system.
  std::vector<std::u16string> names;
  if (EndsWith(base, u".dll")) {
    names = {base.substr(0, base.size() - 4) + u".so", base};
  } else if (EndsWith(base, u".exe")) {
    names = {base.substr(0, base.size() - 4), base};
  } else if (base.find(u'.') == std::u16string::npos) {
    names = {base + u".so", base};  // a name without extension means a .dll
  } else {
    names = {base};
  }
  std::vector<std::string> out;
  out.reserve(names.size());
  for (auto& n : names) out.push_back(kq::host::WideToUtf8(n));
  return out;
}

// Windows name of a host file: below the root its own path, elsewhere in the program folder.
std::u16string WindowsNameOf(const fs::path& file) {
  // The reverse of HostNames: foo.so is reported as foo.dll, and a file without extension, such as
  // app, as app.exe.
  std::u16string base = kq::host::Utf8ToWide(file.filename().string());
  if (EndsWith(base, u".so"))
    base = base.substr(0, base.size() - 3) + u".dll";
  else if (file.extension().empty())
    base += u".exe";
  std::error_code ec;
  // Both paths are made canonical before they are compared; otherwise a symbolic link in either
  // one would make a file below the root look as if it were outside.
  fs::path root = fs::weakly_canonical(kq::host::Root(), ec);
  fs::path dir = fs::weakly_canonical(file.parent_path(), ec);
  fs::path rel = dir.lexically_relative(root);
  // A relative path that starts with ".." leads out of the root. A file directly in the root gives
  // ".", which counts as inside.
  if (!rel.empty() && *rel.begin() != "..") {
    std::u16string w = kq::host::WindowsPathOf(kq::host::Root() / rel);
    if (w.empty() || w.back() != u'\\') w += u'\\';
    return w + base;
  }
  return kq::loader::ProgramFolder() + u"\\" + base;
}

// Finds the record of a base or creates it. The caller must hold g_mutex. The returned reference
// survives insertions of other modules, since std::map doesn't move its elements, but not the
// erase in FreeLibrary. While the file is still empty, the lookup is tried again on the next call.
ModuleRecord& RecordLocked(std::uintptr_t base) {
  auto& r = g_modules[base];
  if (r.file.empty()) r.file = FileOfBase(base);
  return r;
}

// Needs g_mutex held. A failed read is stored as an empty set, so the file isn't read again and
// callers see a module without resources rather than a null pointer.
std::shared_ptr<const ResourceSet> ResourcesLocked(ModuleRecord& r) {
  if (!r.resources) {
    auto set = kq::loader::detail::ReadModuleResources(r.file);
    r.resources = set ? *set : std::make_shared<ResourceSet>();
  }
  return r.resources;
}

// The base of a module handle given by a caller (null: the program); 0 when it names no module.
std::uintptr_t CheckModule(HMODULE module) {
  if (!module) return ProgramBase();
  auto base = reinterpret_cast<std::uintptr_t>(module);
  // A handle must be the exact base. An address further inside a loaded module makes dladdr return
  // a different base and is refused, as is an address in no module.
  if (BaseOfAddress(module) != base) return 0;
  return base;
}

// Finds a loaded object by base file name, for GetModuleHandle.
std::uintptr_t FindLoaded(const std::u16string& name) {
  // The folder part is dropped, so a full path matches a loaded object by its file name alone.
  auto names = HostNames(BaseName(name));
  struct Search {
    const std::vector<std::string>* names;
    std::string program;
    std::uintptr_t found;
  } search{&names, ProgramFile().filename().string(), 0};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        // The main program is listed with an empty name, so its real file name stands in for it.
        std::string file =
            info->dlpi_name && *info->dlpi_name ? fs::path(info->dlpi_name).filename().string() : s->program;
        std::u16string wfile = kq::host::Utf8ToWide(file);
        for (const auto& n : *s->names) {
          if (!SameText(wfile, kq::host::Utf8ToWide(n))) continue;
          for (int k = 0; k < info->dlpi_phnum; ++k) {
            if (info->dlpi_phdr[k].p_type != PT_LOAD) continue;
            // The start of a loadable segment is an address inside the object; dladdr turns it
            // into the same base that LoadLibraryW hands out. Returning 1 ends the iteration, so
            // the first matching object in the linker's order wins, not the first candidate name.
            s->found = BaseOfAddress(reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[k].p_vaddr));
            return 1;
          }
        }
        return 0;
      },
      &search);
  return search.found;
}

// Size counts characters including the terminator. A name of 5 characters fits in 6 and returns 5;
// with a size of 5, four characters and a zero are written and 5 is returned. A result equal to
// size therefore means the name was cut.
DWORD CopyName(std::u16string_view name, LPWSTR out, DWORD size) {
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (name.size() + 1 > size) {
    std::memcpy(out, name.data(), (size - 1) * sizeof(WCHAR));
    out[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(out, name.data(), name.size() * sizeof(WCHAR));
  out[name.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(name.size());
}

using kq::host::detail::Wide;

}  // namespace

namespace kq::loader {

// The folder that Windows callers see for the program. ResolveModuleFile maps it back to the real
// folders of the program and of this module, so the two functions must keep using the same text.
std::u16string ProgramFolder() { return u"C:\\Program Files\\Veltrin"; }

fs::path ResolveModuleFile(std::u16string_view windowsName) {
  std::u16string name(windowsName);
  if (name.empty()) return {};
  auto cut = name.find_last_of(u"\\/");
  std::u16string base = BaseName(name);
  std::vector<fs::path> dirs;
  auto programDirs = [&] {
    dirs.push_back(ProgramFile().parent_path());
    dirs.push_back(PlatformDir());
  };
  // A bare name is searched in the program's folder, this module's folder, then the two mapped
  // Windows folders. A name with a folder is looked up there and nowhere else.
  if (cut == std::u16string::npos) {
    programDirs();
    dirs.push_back(kq::host::MapPath(u"C:\\Windows\\System32"));
    dirs.push_back(kq::host::MapPath(u"C:\\Windows"));
  } else if (SameText(name.substr(0, cut), ProgramFolder())) {
    programDirs();
  } else {
    dirs.push_back(kq::host::MapPath(std::u16string_view(name).substr(0, cut)));
  }
  // Folders take precedence over name variants: foo.dll in the first folder is chosen before
  // foo.so in the second.
  for (const auto& dir : dirs) {
    for (const auto& n : HostNames(base)) {
      std::error_code ec;
      fs::path p = dir / n;
      if (fs::is_regular_file(p, ec)) return p;
    }
  }
  return {};
}

}  // namespace kq::loader

HMODULE LoadLibraryW(LPCWSTR fileName) {
  std::u16string name = Wide(fileName);
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Built-in names return before a record is touched, so these loads aren't counted; FreeLibrary
  // answers TRUE for that handle to match.
  if (IsBuiltinName(BaseName(name))) return reinterpret_cast<HMODULE>(PlatformBase());
  fs::path file = kq::loader::ResolveModuleFile(name);
  if (file.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The lock covers both dlopen and the count, so another thread's FreeLibrary can't run between
  // the load and its entry in the record.
  std::lock_guard lock(g_mutex);
  void* dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  std::uintptr_t base = BaseOfHandle(dl);
  if (!base) {
    dlclose(dl);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  // The record may exist already, from an earlier load or because one of the module's constructors
  // asked the loader about itself. Loading the same file twice leaves loads at 2, with one dlopen
  // reference behind each, and each FreeLibrary gives back one.
  auto& r = RecordLocked(base);
  r.dl = dl;
  ++r.loads;
  return reinterpret_cast<HMODULE>(base);
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string w = kq::host::Utf8ToWide(fileName);
  return LoadLibraryW(w.c_str());
}

BOOL FreeLibrary(HMODULE module) {
  auto base = reinterpret_cast<std::uintptr_t>(module);
  if (base && base == PlatformBase()) return TRUE;
  std::lock_guard lock(g_mutex);
  auto it = g_modules.find(base);
  // A module known just from queries has a record but no loads, and can't be freed through this
  // call. A null handle fails here too, as it isn't taken to mean the program.
  if (it == g_modules.end() || it->second.loads == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto& r = it->second;
  void* dl = r.dl;
  // The record is brought up to date before dlclose, because destructors run inside it may call
  // the loader again and must find a consistent count.
  if (--r.loads == 0) r.dl = nullptr;
  dlclose(dl);
  if (r.loads == 0) {
    // RTLD_NOLOAD returns a handle only when the module is still in memory. That probe takes a
    // reference of its own, hence the dlclose below.
    void* still = dlopen(r.file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still) {
      dlclose(still);  // linked elsewhere too: the module stays, and so does its record
    } else {
      // Callers may still hold resource pointers, so the set is moved to the retired list before
      // the record goes. The record itself must go because a later module can be mapped at the
      // same address and would inherit the wrong file and resources.
      if (r.resources) g_retired.push_back(r.resources);
      g_modules.erase(it);
    }
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  std::uintptr_t base = CheckModule(module);
  if (!base) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Lookup is by name; a small integer in place of the pointer is an ordinal and is refused before
  // it could be read as text.
  if (!procName || IS_INTRESOURCE(procName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  fs::path file;
  {
    std::lock_guard lock(g_mutex);
    // The path is copied under the lock, so the code below doesn't depend on a record that another
    // thread may erase.
    file = RecordLocked(base).file;
  }
  // RTLD_NOLOAD keeps this query from loading a module that has gone in the meantime. The handle
  // is a temporary reference, given back once the symbol has been looked up.
  void* dl = base == ProgramBase() ? dlopen(nullptr, RTLD_NOW) : dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* sym = dlsym(dl, procName);
  // The symbol must lie in this module, not in one it depends on.
  if (sym && BaseOfAddress(sym) != base) sym = nullptr;
  dlclose(dl);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (!moduleName) return reinterpret_cast<HMODULE>(ProgramBase());
  std::u16string name = Wide(moduleName);
  if (IsBuiltinName(BaseName(name))) return reinterpret_cast<HMODULE>(PlatformBase());
  std::uintptr_t base = FindLoaded(name);
  if (!base) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(base);
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  if (!moduleName) return GetModuleHandleW(nullptr);
  std::u16string w = kq::host::Utf8ToWide(moduleName);
  return GetModuleHandleW(w.c_str());
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  HMODULE found;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    // With this flag the name parameter is an address, not text, and any address inside the module
    // will do. A null address fails here, whereas without the flag a null name means the program.
    found = reinterpret_cast<HMODULE>(BaseOfAddress(moduleName));
  } else {
    found = GetModuleHandleW(moduleName);
  }
  if (!found) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // References taken here are not counted: the loader never unloads a module that another
  // part of the process still has linked or loaded.
  *module = found;
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::uintptr_t base = CheckModule(module);
  if (!base) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  fs::path file;
  {
    std::lock_guard lock(g_mutex);
    file = RecordLocked(base).file;
  }
  return CopyName(WindowsNameOf(file), fileName, size);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  // The wide call does the work in a large scratch buffer. The caller's size counts bytes of
  // UTF-8, so whether the name fits can be judged only after conversion.
  std::u16string w(std::size_t{MAX_PATH} * 4, u'\0');
  DWORD n = GetModuleFileNameW(module, w.data(), static_cast<DWORD>(w.size()));
  if (!n) return 0;
  std::string utf8 = kq::host::WideToUtf8(std::u16string_view(w.data(), n));
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (utf8.size() + 1 > size) {
    std::memcpy(fileName, utf8.data(), size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, utf8.c_str(), utf8.size() + 1);
  return static_cast<DWORD>(utf8.size());
}

// ---- Resources --------------------------------------------------------------------------------

namespace {

// The resources of a module, kept alive by the module table.
std::shared_ptr<const ResourceSet> ModuleResources(HMODULE module) {
  std::uintptr_t base = CheckModule(module);
  if (!base) return nullptr;
  std::lock_guard lock(g_mutex);
  // The caller gets its own shared reference, so it can read the set after the lock is released
  // even if another thread frees the module meanwhile.
  return ResourcesLocked(RecordLocked(base));
}

// A resource handle is the address of an entry in the module's set. The range check turns away
// null and handles that came from a different module's set before they are dereferenced.
const kq::loader::detail::ResourceEntry* EntryOf(const ResourceSet& set, HRSRC resource) {
  auto* p = reinterpret_cast<const kq::loader::detail::ResourceEntry*>(resource);
  if (set.entries.empty() || p < set.entries.data() || p >= set.entries.data() + set.entries.size()) return nullptr;
  return p;
}

}  // namespace

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  auto set = ModuleResources(module);
  // A null set means a bad module handle. A module without resources has an empty set instead, and
  // the search below reports what is missing.
  if (!set) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const kq::loader::detail::ResourceEntry* found = nullptr;
  using kq::loader::detail::FindResult;
  switch (kq::loader::detail::Find(*set, kq::loader::detail::KeyOf(type), kq::loader::detail::KeyOf(name), language,
                                   &found)) {
    // The handle stays valid after the local reference ends, because the module's record, or the
    // retired list after unloading, still holds the set.
    case FindResult::Found: return reinterpret_cast<HRSRC>(const_cast<kq::loader::detail::ResourceEntry*>(found));
    case FindResult::NoType: SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND); break;
    case FindResult::NoName: SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND); break;
    case FindResult::NoLanguage: SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND); break;
  }
  return nullptr;
}

// Lists a type's resources in the order of the set, with one item for each language, so the same
// name can occur more than once. A bad handle or null type gives an empty list. Names are copied,
// so the result doesn't depend on the module staying loaded.
std::vector<kq::loader::ResourceId> kq::loader::ResourcesOf(HMODULE module, LPCWSTR type) {
  std::vector<ResourceId> out;
  auto set = ModuleResources(module);
  if (!set || !type) return out;
  const auto key = kq::loader::detail::KeyOf(type);
  for (const auto& e : set->entries)
    if (e.typeId == key.id && e.typeName == key.name)
      out.push_back(ResourceId{e.nameId, std::u16string(e.name), e.lang});
  return out;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  // The arguments change places: this call takes the name before the type, FindResourceExW the
  // type before the name.
  return FindResourceExW(module, type, name, LANG_NEUTRAL);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  auto set = ModuleResources(module);
  const auto* e = set ? EntryOf(*set, resource) : nullptr;
  if (!e) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // A resource of size 0 still has an address, as on Windows.
  return const_cast<unsigned char*>(set->bytes.data() + e->offset);
}

// LoadResource already returns the address of the bytes, so there is nothing left to lock.
LPVOID LockResource(HGLOBAL data) { return data; }

// An empty resource also gives 0; the last error is set only in the failing case.
DWORD SizeofResource(HMODULE module, HRSRC resource) {
  auto set = ModuleResources(module);
  const auto* e = set ? EntryOf(*set, resource) : nullptr;
  if (!e) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return e->size;
}

// The bytes belong to the module's resource set, so there is nothing to release. Zero is this
// call's success value in the Windows API.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
  if (!buffer) return 0;
  // Strings are stored in blocks of 16, numbered from 1. Id 100 lies in block (100 >> 4) + 1 = 7,
  // at position 100 & 15 = 4.
  HRSRC res = FindResourceExW(instance, RT_STRING, MAKEINTRESOURCEW((id >> 4) + 1), LANG_NEUTRAL);
  if (!res) return 0;
  auto* data = static_cast<const unsigned char*>(LoadResource(instance, res));
  DWORD bytes = SizeofResource(instance, res);
  if (!data) return 0;
  std::size_t at = 0;
  // A block has no index: each string is a 16-bit length followed by that many characters, without
  // a terminator. Reaching position 4 means stepping over the four before it. Both the length word
  // and the text it announces are checked against the resource size before use.
  for (UINT k = 0; k < 16; ++k) {
    if (at + 2 > bytes) return 0;
    std::uint16_t count = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
    at += 2;
    if (at + std::size_t{count} * 2 > bytes) return 0;
    if (k == (id & 15)) {
      // A size of 0 asks for the string in place: the buffer receives a pointer into the resource
      // instead of text. That string isn't terminated, so the caller needs the returned length.
      if (size == 0) {
        auto* text = reinterpret_cast<const WCHAR*>(data + at);
        std::memcpy(buffer, &text, sizeof(text));
        return count;
      }
      int n = count < size ? count : size - 1;
      if (n > 0) std::memcpy(buffer, data + at, static_cast<std::size_t>(n) * 2);
      buffer[n] = 0;
      return n;
    }
    at += std::size_t{count} * 2;
  }
  return 0;
}

// ---- Version information ------------------------------------------------------------------------

namespace {

// Reads a little-endian word byte by byte, so p needs no alignment.
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The version resource of a module file: its bytes, or the error of the failure.
bool ReadVersionResource(LPCWSTR fileName, std::vector<unsigned char>& out) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  fs::path file = kq::loader::ResolveModuleFile(Wide(fileName));
  // The fallback hands the whole name to MapPath, with no search folders and no variants of the
  // file name.
  if (file.empty()) {
    std::error_code ec;
    fs::path direct = kq::host::MapPath(Wide(fileName));
    if (fs::is_regular_file(direct, ec)) file = direct;
  }
  if (file.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // Reads the file directly and not through the module table, so the module need not be loaded and
  // nothing is cached between calls.
  auto set = kq::loader::detail::ReadModuleResources(file);
  if (!set) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const kq::loader::detail::ResourceEntry* found = nullptr;
  kq::loader::detail::ResourceKey type{16, {}};
  for (const auto& e : (*set)->entries) {
    // Type 16 is RT_VERSION. The first such entry is taken, whatever its name or language.
    if (e.typeId == 16 && e.typeName.empty()) {
      found = &e;
      break;
    }
  }
  (void)type;
  // A node header is three 16-bit words, so fewer than 6 bytes can't hold one.
  if (!found || found->size < 6) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  out.assign((*set)->bytes.begin() + found->offset, (*set)->bytes.begin() + found->offset + found->size);
  // Queries trust the root node's length as the block's size (the caller's buffer has no other),
  // so a block that claims more than the resource holds is refused here.
  if (U16(out.data()) > out.size()) {
    out.clear();
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

struct VersionNodeView {
  std::size_t start = 0, end = 0;  // the node's bytes within the block
  std::uint16_t valueLength = 0, type = 0;
  std::u16string key;
  std::size_t valueAt = 0, childrenAt = 0;
};

// Rounds up to a multiple of 4: 10 becomes 12, and 12 stays 12. It is applied to offsets from the
// start of the block, so the layout doesn't depend on where the caller's buffer lies in memory.
std::size_t Align4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

// Reads the node at offset 'at' that must end by 'limit'; false when it does not fit.
bool ReadNode(const unsigned char* block, std::size_t at, std::size_t limit, VersionNodeView& n) {
  if (at + 6 > limit) return false;
  std::uint16_t length = U16(block + at);
  // The minimum of 6 also guarantees progress: a loop over siblings moves on by at least one
  // header, so a zero length can't make it spin.
  if (length < 6 || at + length > limit) return false;
  n.start = at;
  n.end = at + length;
  n.valueLength = U16(block + at + 2);
  n.type = U16(block + at + 4);
  n.key.clear();
  std::size_t p = at + 6;
  while (true) {
    // The key must end inside the node; a missing terminator fails here instead of reading into
    // the next node.
    if (p + 2 > n.end) return false;
    char16_t c = static_cast<char16_t>(U16(block + p));
    p += 2;
    if (!c) break;
    n.key += c;
  }
  n.valueAt = Align4(p);
  // For type 1, text, the length counts characters and is doubled; otherwise it counts bytes.
  std::size_t valueBytes = n.type == 1 ? std::size_t{n.valueLength} * 2 : n.valueLength;
  if (n.valueAt + valueBytes > n.end) {
    if (n.valueLength) return false;
    // A node without a value may stop right after its key, before the padding. With a one-letter
    // key it ends at 10 while the aligned offset is 12, so the value is placed at the end, and
    // childrenAt becomes 12, past the end, which means no children.
    n.valueAt = n.end;
  }
  n.childrenAt = Align4(n.valueAt + valueBytes);
  return true;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle) {
  if (handle) *handle = 0;
  std::vector<unsigned char> res;
  if (!ReadVersionResource(fileName, res)) return 0;
  return static_cast<DWORD>(res.size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data) {
  if (!data || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<unsigned char> res;
  if (!ReadVersionResource(fileName, res)) return FALSE;
  std::size_t n = res.size() < size ? res.size() : size;
  std::memcpy(data, res.data(), n);
  if (n < res.size() && n >= 2) {
    // A cut block says so in its own length, so that queries never read past the buffer.
    auto* b = static_cast<unsigned char*>(data);
    // Stored low byte first, as U16 reads it: a block cut to 600 bytes gets 0x58, 0x02. Nodes that
    // reach past the cut then fail the checks in ReadNode.
    b[0] = static_cast<unsigned char>(n);
    b[1] = static_cast<unsigned char>(n >> 8);
  }
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  if (!block || !subBlock || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* b = static_cast<const unsigned char*>(block);
  VersionNodeView node;
  // The block arrives without a size, so the root's own length word serves as the limit for the
  // walk below.
  if (!ReadNode(b, 0, U16(b), node)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  std::u16string path = Wide(subBlock);
  std::size_t i = 0;
  // Descends one level for each part of the path, matching keys without regard to case. Repeated
  // backslashes count as one, and a path of just a backslash stays at the root.
  while (i < path.size()) {
    while (i < path.size() && path[i] == u'\\') ++i;
    if (i >= path.size()) break;
    std::size_t j = path.find(u'\\', i);
    if (j == std::u16string::npos) j = path.size();
    std::u16string_view part = std::u16string_view(path).substr(i, j - i);
    i = j;
    bool found = false;
    VersionNodeView child;
    for (std::size_t at = node.childrenAt; at + 6 <= node.end;) {
      // A malformed child ends the search of this level, since the start of the next sibling is
      // derived from its length.
      if (!ReadNode(b, at, node.end, child)) break;
      if (SameText(child.key, part)) {
        found = true;
        break;
      }
      at = Align4(child.end);
    }
    if (!found) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    node = child;
  }
  // A binary node with no value has nothing to return. An empty text value succeeds with length 0.
  if (node.valueLength == 0 && node.type == 0) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  *buffer = const_cast<unsigned char*>(b + node.valueAt);
  // In characters for text and in bytes for binary data, as stored in the node. The returned
  // pointer refers into the caller's block and lasts as long as that block does.
  if (length) *length = node.valueLength;
  return TRUE;
}
