/*
 * Answers questions about the machine: its OS version, code page, UI language, processor and
 * memory. Each setter replaces one key of the stored document, and each query falls back to
 * built-in defaults, the environment or the real hardware where the document has no answer. The
 * Windows entry points at the end check the caller's structure size and then fill the structure
 * from the same answers.
 */
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "machine_store.h"
#include "platform/host.h"
#include "rootstate.h"

// The machine's settings live in <root>/machine.json, read at every query and changed under a
// file lock, so that every process of a test sees one machine.
namespace kq::host {
namespace detail {

using json = nlohmann::json;

using kq::rootstate::Kind;

// Returns the first complaint in list order, or an empty string when the shape is right. The
// nested sections are optional and are checked only when present.
std::string CheckMachine(const nlohmann::json& doc) {
  for (const std::string& reason : {
           kq::rootstate::CheckFields(doc,
                                      {{"os", Kind::kObject},
                                       {"ansi_code_page", Kind::kUnsigned},
                                       {"ui_language", Kind::kUnsigned},
                                       {"cpu", Kind::kObject},
                                       {"memory", Kind::kObject},
                                       {"removable_drives", Kind::kString}},
                                      "the machine's"),
           doc.contains("os") ? kq::rootstate::CheckFields(doc["os"],
                                                           {{"major", Kind::kUnsigned},
                                                            {"minor", Kind::kUnsigned},
                                                            {"build", Kind::kUnsigned},
                                                            {"product_type", Kind::kUnsigned}},
                                                           "the OS version's")
                              : std::string(),
           doc.contains("cpu")
               ? kq::rootstate::CheckFields(doc["cpu"], {{"vendor", Kind::kString}, {"brand", Kind::kString}},
                                            "the processor's")
               : std::string(),
           doc.contains("memory") ? kq::rootstate::CheckFields(doc["memory"],
                                                               {{"total_phys", Kind::kUnsigned},
                                                                {"avail_phys", Kind::kUnsigned},
                                                                {"total_virtual", Kind::kUnsigned},
                                                                {"avail_virtual", Kind::kUnsigned}},
                                                               "the memory's")
                                  : std::string(),
       })
    if (!reason.empty()) return reason;
  return {};
}

namespace {
// Built anew for each call, so the path follows the current Root().
kq::rootstate::Store TheStore() { return {Root() / "machine.json", &CheckMachine}; }
}  // namespace

// A store that cannot be read gives an empty object, so callers need no error path and simply find
// their keys absent.
nlohmann::json ReadMachine() {
  const auto view = TheStore().Read();
  return view.ok() ? *view.doc : json::object();
}

// The callback edits the document inside one update, so a setter that touches its own key keeps
// what the others stored.
void ChangeMachine(const std::function<void(nlohmann::json&)>& change) {
  (void)TheStore().Update([&](json& doc) {
    change(doc);
    return true;
  });
}

}  // namespace detail

namespace {

using json = nlohmann::json;
using detail::ChangeMachine;
using detail::ReadMachine;

// A missing, negative or non-integer value gives the fallback. The contains test has to come
// first, because indexing a const document with an absent key is undefined.
std::uint64_t Get(const json& o, const char* key, std::uint64_t fallback) {
  return o.is_object() && o.contains(key) && o[key].is_number_unsigned() ? o[key].get<std::uint64_t>() : fallback;
}

}  // namespace

OsVersion GetOsVersion() {
  json doc = ReadMachine();
  // Starts from the structure's own defaults, and each field missing from the document keeps its
  // default.
  OsVersion v;
  if (doc.contains("os") && doc["os"].is_object()) {
    const json& os = doc["os"];
    v.major = static_cast<DWORD>(Get(os, "major", v.major));
    v.minor = static_cast<DWORD>(Get(os, "minor", v.minor));
    v.build = static_cast<DWORD>(Get(os, "build", v.build));
    v.productType = static_cast<BYTE>(Get(os, "product_type", v.productType));
  }
  return v;
}

void SetOsVersion(const OsVersion& v) {
  ChangeMachine([&](json& doc) {
    doc["os"] = {{"major", v.major}, {"minor", v.minor}, {"build", v.build}, {"product_type", v.productType}};
  });
}

void SetAnsiCodePage(UINT codePage) {
  ChangeMachine([&](json& doc) { doc["ansi_code_page"] = codePage; });
}

// A stored language wins over the locale's, and 1033 is the last resort. A stored 0 or a value
// above 0xFFFF does not fit a language id and also gives 1033, not the locale's language.
LANGID GetUserDefaultUILanguage() {
  const json doc = ReadMachine();
  const LANGID fallback = LocaleUiLanguage();
  const std::uint64_t language = Get(doc, "ui_language", fallback ? fallback : 1033);
  return language > 0 && language <= 0xFFFF ? static_cast<LANGID>(language) : 1033;
}

// The first variable that is set and not empty decides, in the POSIX order of precedence.
// "de_AT.UTF-8" is cut to "de" and gives 1031; a locale outside the table, such as "C", gives 0,
// which callers must treat as no answer.
LANGID LocaleUiLanguage() {
  const char* locale = "";
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  // The language is the locale's part before its territory, code set or modifier.
  const std::string language(locale, std::strcspn(locale, "_.@"));
  static constexpr std::pair<const char*, LANGID> kLanguages[] = {
      {"de", 1031}, {"en", 1033}, {"es", 3082}, {"fr", 1036}, {"it", 1040},
      {"ja", 1041}, {"ko", 1042}, {"ru", 1049}, {"tr", 1055}, {"zh", 2052}};
  for (const auto& [code, id] : kLanguages)
    if (language == code) return id;
  return 0;
}

void SetUserDefaultUILanguage(LANGID language) {
  ChangeMachine([&](json& doc) { doc["ui_language"] = language; });
}

void SetCpu(const std::string& vendor, const std::string* brand) {
  ChangeMachine([&](json& doc) {
    // Replaces the whole object, so a call without a brand also removes one stored earlier.
    doc["cpu"] = {{"vendor", vendor}};
    if (brand) doc["cpu"]["brand"] = *brand;
  });
}

void SetMemory(const MemoryFigures& f) {
  ChangeMachine([&](json& doc) {
    doc["memory"] = {{"total_phys", f.totalPhys},
                     {"avail_phys", f.availPhys},
                     {"total_virtual", f.totalVirtual},
                     {"avail_virtual", f.availVirtual}};
  });
}

// A stored processor answers every leaf by itself, and the real instruction is used only when none
// is stored. On other architectures the registers then stay zero.
void Cpuid(std::uint32_t leaf, std::uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  json doc = ReadMachine();
  if (doc.contains("cpu") && doc["cpu"].is_object()) {
    const json& cpu = doc["cpu"];
    std::string vendor = cpu.contains("vendor") && cpu["vendor"].is_string() ? cpu["vendor"].get<std::string>() : "";
    bool hasBrand = cpu.contains("brand") && cpu["brand"].is_string();
    std::string brand = hasBrand ? cpu["brand"].get<std::string>() : "";
    // Padding or cutting to 12 and 48 bytes keeps every read by word inside the strings.
    vendor.resize(12, '\0');
    brand.resize(48, '\0');
    // Packs four characters with the first in the lowest byte, as the registers hold them: "ABCD"
    // becomes 0x44434241.
    auto word = [](const std::string& s, std::size_t at) {
      std::uint32_t v = 0;
      for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(s[at + k]);
      return v;
    };
    if (leaf == 0) {
      regs[0] = 1;
      // The vendor text runs through EBX, EDX and ECX in that order, so its middle four bytes go
      // to regs[3] and its last four to regs[2].
      regs[1] = word(vendor, 0);
      regs[3] = word(vendor, 4);
      regs[2] = word(vendor, 8);
    } else if (leaf == 0x80000000u) {
      // The highest extended leaf covers the brand leaves only when a brand is stored, so a caller
      // that checks it first does not ask for an empty name.
      regs[0] = hasBrand ? 0x80000004u : 0x80000001u;
    } else if (hasBrand && leaf >= 0x80000002u && leaf <= 0x80000004u) {
      // Each of the three brand leaves carries 16 bytes: 0x80000003 starts at offset 16 and fills
      // the registers from 16, 20, 24 and 28.
      std::size_t at = std::size_t{leaf - 0x80000002u} * 16;
      for (std::size_t r = 0; r < 4; ++r) regs[r] = word(brand, at + 4 * r);
    }
    // Leaves not handled above return zeros, so values of the real processor do not mix with the
    // stored ones.
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(leaf, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
#endif
}

// Counts the processors the calling thread may run on, which can be fewer than the machine has. A
// failed query counts as 1, so the result is at least 1 and can be used as a divisor or thread
// count.
unsigned UsableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int count = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace kq::host

namespace {

// Leaves dwOSVersionInfoSize alone, because GetVersionExW still reads it afterwards to tell which
// structure it was given.
void FillVersion(OSVERSIONINFOW* info) {
  auto v = kq::host::GetOsVersion();
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
}

}  // namespace

// The size field must be set by the caller to one of the two structure sizes; with another value
// nothing is written.
BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (!info ||
      (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) && info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FillVersion(info);
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
    // The extended structure begins with the same fields as the plain one, and the size test above
    // shows that the caller's memory reaches this far.
    auto* ex = reinterpret_cast<OSVERSIONINFOEXW*>(info);
    ex->wServicePackMajor = ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = kq::host::GetOsVersion().productType;
    ex->wReserved = 0;
  }
  return TRUE;
}

// Reports bad arguments through its status value. Testing them here first means GetVersionExW does
// not fail below and the last error stays untouched.
extern "C" LONG RtlGetVersion(OSVERSIONINFOEXW* info) {
  constexpr LONG kInvalidParameter = static_cast<LONG>(0xC000000Du);
  if (!info ||
      (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) && info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)))
    return kInvalidParameter;
  DWORD size = info->dwOSVersionInfoSize;
  GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(info));
  info->dwOSVersionInfoSize = size;
  return 0;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  kq::host::MemoryFigures f;
  const auto doc = kq::host::detail::ReadMachine();
  // A stored memory object replaces the live figures as a whole: a field missing from it reads as
  // 0 and is not filled from the system.
  if (doc.contains("memory") && doc["memory"].is_object()) {
    const auto& m = doc["memory"];
    auto get = [&](const char* k) {
      return m.contains(k) && m[k].is_number_unsigned() ? m[k].get<std::uint64_t>() : 0;
    };
    f.totalPhys = get("total_phys");
    f.availPhys = get("avail_phys");
    f.totalVirtual = get("total_virtual");
    f.availVirtual = get("avail_virtual");
  } else {
    struct sysinfo si {};
    if (::sysinfo(&si) == 0) {
      // sysinfo counts in blocks of mem_unit bytes, and widening to 64 bits first keeps the
      // product from overflowing where its fields are narrower.
      f.totalPhys = std::uint64_t{si.totalram} * si.mem_unit;
      f.availPhys = (std::uint64_t{si.freeram} + si.bufferram) * si.mem_unit;
    }
    // A 64-bit process's user address space, less what the process has mapped.
    f.totalVirtual = (std::uint64_t{1} << 47) - 0x10000;
    std::uint64_t mapped = 0;
    std::ifstream statm("/proc/self/statm");
    // The first number in statm is the process's total mapped size in pages. If it cannot be read,
    // mapped stays 0 and the whole address space counts as available.
    if (statm >> mapped) mapped *= static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    f.availVirtual = mapped < f.totalVirtual ? f.totalVirtual - mapped : 0;
  }
  // With 4000 of 16000 bytes free the load is 100 - 25 = 75. The free share is rounded down, so
  // the load rounds up: 1 of 3 free gives 67. The test for zero avoids a division by zero.
  status->dwMemoryLoad = f.totalPhys ? static_cast<DWORD>(100 - (f.availPhys * 100) / f.totalPhys) : 0;
  status->ullTotalPhys = f.totalPhys;
  status->ullAvailPhys = f.availPhys;
  // The page file figures repeat the physical ones, so no swap space is added.
  status->ullTotalPageFile = f.totalPhys;
  status->ullAvailPageFile = f.availPhys;
  status->ullTotalVirtual = f.totalVirtual;
  status->ullAvailVirtual = f.availVirtual;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}
