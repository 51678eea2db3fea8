// Fuzz target of the host root's state files as each store reads them. The first byte of an input
// picks a store (the spooler's, the USB side's, the host table, the echo script, the registry's
// HKLM, the machine's settings); the rest is its file and, after the first NUL byte, its journal.
// Both are put in place in a private host root (each as a new file, as a writer leaves it), the
// root is checked the way `./run check-root` checks it, the store's own calls read it and one of
// them changes it, and the root is checked again: a store either serves its calls or fails them
// with its error. An exception out of a call, a crash, or a store that read whole before its
// change and is damaged after it (its writer wrote what its reader refuses) is a finding.
//
// The target's own mutation keeps the journal's header and checksums right (the journal lines a
// byte-level mutation makes almost never are), so that the changes in the lines are what the
// store reads; it grows values and nesting, and writes operations of every kind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/host.h"
#include "platform/net.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/usb.h"
#include "testkit/fuzz.h"

namespace fs = std::filesystem;

namespace {

struct StoreFile {
  const char* path;                       // relative to the root
  void (*read)(const std::string& file);  // the store's calls that read it
  void (*change)();                       // one of its calls that changes it
};

// A buffer call's two steps: the size, then the call with a buffer of that size.
template <class Call>
std::vector<std::uint64_t> Sized(Call&& call) {
  DWORD needed = 0;
  call(nullptr, 0, &needed);
  if (needed == 0 || needed > (1u << 24)) return {};
  std::vector<std::uint64_t> buffer(needed / 8 + 1);
  if (!call(reinterpret_cast<BYTE*>(buffer.data()), needed, &needed)) return {};
  return buffer;
}

void ReadSpooler(const std::string&) {
  DWORD count = 0;
  const auto printers = Sized([&](BYTE* b, DWORD n, DWORD* needed) {
    return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, n, needed, &count);
  });
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(printers.data());
  for (DWORD i = 0; i < count && !printers.empty(); ++i) {
    HANDLE printer = nullptr;
    if (!info[i].pPrinterName || !OpenPrinterW(info[i].pPrinterName, &printer, nullptr)) continue;
    (void)Sized([&](BYTE* b, DWORD n, DWORD* needed) { return GetPrinterW(printer, 2, b, n, needed); });
    DWORD jobs = 0;
    (void)Sized([&](BYTE* b, DWORD n, DWORD* needed) { return EnumJobsW(printer, 0, 64, 1, b, n, needed, &jobs); });
    (void)Sized([&](BYTE* b, DWORD n, DWORD* needed) { return GetPrinterDriverW(printer, nullptr, 2, b, n, needed); });
    DWORD type = 0;
    BYTE value[64];
    DWORD needed = 0;
    (void)GetPrinterDataW(printer, u"VlNuvCheck", &type, value, sizeof value, &needed);
    ClosePrinter(printer);
  }
  DWORD ports = 0;
  (void)Sized([&](BYTE* b, DWORD n, DWORD* needed) { return EnumPortsW(nullptr, 2, b, n, needed, &ports); });
  DWORD drivers = 0;
  (void)Sized([&](BYTE* b, DWORD n, DWORD* needed) {
    return EnumPrinterDriversW(nullptr, nullptr, 2, b, n, needed, &drivers);
  });
  (void)kq::spooler::Jobs();
}

void ReadUsb(const std::string&) {
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  if (set != INVALID_HANDLE_VALUE && set != nullptr) {
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; i < 64 && SetupDiEnumDeviceInfo(set, i, &device); ++i) {
      DEVPROPTYPE type = 0;
      BYTE value[512];
      DWORD needed = 0;
      (void)SetupDiGetCustomDevicePropertyW(set, &device, u"PortName", 0, &type, value, sizeof value, &needed);
      (void)SetupDiGetDevicePropertyW(set, &device, &DEVPKEY_Device_Parent, &type, value, sizeof value, &needed, 0);
    }
    SetupDiDestroyDeviceInfoList(set);
  }
  std::string id;
  (void)kq::usb::DeviceIdOfPort(u"USB001", id);
}

// The table's names and a dotted address; a table that hands unknown names to the machine's own
// resolver is asked only what that resolver answers without the network.
void ReadHosts(const std::string& file) {
  const auto doc = nlohmann::json::parse(file, nullptr, false);
  const bool system = doc.is_object() && doc.contains("system_resolver") && doc["system_resolver"] != false;
  std::vector<std::u16string> names = {u"192.168.0.20", u"localhost"};
  if (!system) names.insert(names.end(), {u"printer.local", u"KQV6-0001"});
  for (const std::u16string& name : names) {
    kq::net::ADDRINFOW* result = nullptr;
    if (kq::net::GetAddrInfoW(name.c_str(), nullptr, nullptr, &result) == 0) kq::net::FreeAddrInfoW(result);
  }
}

void ReadEchoScript(const std::string&) { (void)kq::net::ScriptedEchoLog(); }

// Every key and value of HKLM below SOFTWARE, to a bounded depth.
void Walk(HKEY key, int depth) {
  for (DWORD i = 0; i < 64; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    DWORD type = 0;
    BYTE data[512];
    DWORD size = sizeof data;
    if (RegEnumValueW(key, i, name, &length, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
  }
  if (depth == 4) return;
  for (DWORD i = 0; i < 64; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    Walk(child, depth + 1);
    RegCloseKey(child);
  }
}

void ReadRegistry(const std::string&) {
  HKEY software = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &software) != ERROR_SUCCESS) return;
  Walk(software, 0);
  RegCloseKey(software);
}

void ReadMachine(const std::string&) {
  (void)GetACP();
  WCHAR wide[16];
  (void)MultiByteToWideChar(CP_ACP, 0, "\x82\xa0\xe9", 3, wide, 16);
}

// A change of each store through its own calls.
void ChangeSpooler() { (void)kq::spooler::AddPort({.name = u"FUZZ1", .kind = kq::spooler::PortKind::Usb}); }
void ChangeUsb() { kq::usb::AddHub({.name = u"FUZZHUB", .ports = 1}); }
void ChangeHosts() { kq::net::AddHost("fuzz.local", {"10.0.0.9"}); }
void ChangeEchoScript() { kq::net::UseScriptedEcho(); }
void ChangeRegistry() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Fuzz", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  const DWORD one = 1;
  RegSetValueExW(key, u"One", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
  RegCloseKey(key);
}
void ChangeMachine() { kq::host::SetAnsiCodePage(1252); }

const StoreFile kStores[] = {
    {"spooler/spooler.json", ReadSpooler, ChangeSpooler}, {"usb/usb.json", ReadUsb, ChangeUsb},
    {"net/hosts.json", ReadHosts, ChangeHosts},           {"net/icmp.json", ReadEchoScript, ChangeEchoScript},
    {"registry/HKLM.json", ReadRegistry, ChangeRegistry}, {"machine.json", ReadMachine, ChangeMachine},
};
constexpr std::size_t kStoreCount = sizeof kStores / sizeof kStores[0];

// Puts bytes in place as a new file, as the stores' writers do (a new file renamed over the old).
void Place(const fs::path& file, const std::string& bytes) {
  const fs::path temporary = file.string() + ".fuzz";
  if (std::FILE* f = std::fopen(temporary.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::error_code ec;
  fs::rename(temporary, file, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path& root = []() -> const fs::path& {
    const fs::path& r = kq::fuzz::PrivateRoot("hostroot");
    for (const char* folder : {"spooler", "usb", "net", "registry"}) fs::create_directories(r / folder);
    kq::net::WSADATA wsa;
    kq::net::WSAStartup(kq::net::MAKEWORD(2, 0), &wsa);  // for the host table's lookups
    return r;
  }();
  if (size == 0) return 0;
  const StoreFile& store = kStores[data[0] % kStoreCount];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const fs::path file = root / store.path;
  const fs::path journal = file.string() + ".journal";
  Place(file, rest.substr(0, nul));
  std::error_code ec;
  if (nul == std::string::npos)
    fs::remove(journal, ec);
  else
    Place(journal, rest.substr(nul + 1));
  // Whether the check finds the store whole.
  const auto whole = [&] {
    for (const auto& row : kq::host::CheckRoot(root))
      if (row.file.string().rfind(store.path, 0) == 0) return row.reason.empty();
    return true;  // no file: an empty store
  };
  const bool wholeBefore = whole();
  store.read(rest.substr(0, nul));
  store.change();
  if (wholeBefore && !whole()) std::abort();  // the store's writer wrote what its reader refuses
  // The next input starts from a root without this store's files.
  fs::remove(file, ec);
  fs::remove(journal, ec);
  return 0;
}

namespace kq::fuzz {

namespace {

// The journal's checksum of a line (64-bit FNV-1a), as the stores write it.
std::string Hex16(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// A value nested `depth` arrays deep.
std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

// The input's document and journal lines mutated apart, and the journal written again with its
// header naming the document and each line's checksum, as the stores' writer writes them.
std::string Mutate(std::string input, Random& random, const std::vector<std::string>& seeds) {
  static constexpr std::string_view kTokens[] = {"[",
                                                 "]",
                                                 "{",
                                                 "}",
                                                 "\"",
                                                 ",",
                                                 ":",
                                                 "null",
                                                 "true",
                                                 "0",
                                                 "-1",
                                                 "1e999",
                                                 "\"\\u0000\"",
                                                 "\"ports\"",
                                                 "\"queues\"",
                                                 "\"jobs\"",
                                                 "\"keys\"",
                                                 "\"values\"",
                                                 "\"hosts\"",
                                                 "\"controllers\"",
                                                 "[[[[[[[[[[[[[[[[",
                                                 "]]]]]]]]]]]]]]]]",
                                                 "{\"a\":{\"a\":{\"a\":{\"a\":",
                                                 "}}}}",
                                                 R"({"op":"add","path":"/x","value":)",
                                                 R"({"op":"remove","path":"/x"})",
                                                 R"({"op":"replace","path":"","value":{}})",
                                                 R"({"op":"copy","from":"","path":"/d"})",
                                                 R"({"op":"move","from":"/x","path":"/y"})",
                                                 R"({"op":"test","path":"","value":1})"};
  if (input.empty()) return seeds.empty() ? input : seeds[random.Below(seeds.size())];
  char store = input[0];
  const std::string rest = input.substr(1);
  const std::size_t nul = rest.find('\0');
  std::string document = rest.substr(0, nul);
  bool journal = nul != std::string::npos;
  std::vector<std::string> lines;  // the journal's changes without their checksums
  if (journal) {
    const std::string text = rest.substr(nul + 1);
    std::size_t at = text.find('\n');  // past the header
    while (at != std::string::npos && at + 1 < text.size()) {
      const std::size_t end = text.find('\n', at + 1);
      const std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      lines.push_back(line.size() > 17 ? line.substr(17) : line);
      at = end;
    }
  }
  switch (random.Below(6)) {
    case 0: document = MutateWithTokens(document, random, seeds, kTokens); break;
    case 1:
      if (!lines.empty()) {
        std::string& line = lines[random.Below(lines.size())];
        line = MutateWithTokens(line, random, seeds, kTokens);
        break;
      }
      [[fallthrough]];
    case 2: {
      // A change as the writer writes it, or one it never writes, nested up to past the bound.
      const std::size_t depth = random.Below(4) == 0 ? 1500 + random.Below(100) : random.Below(40);
      static const char* const kOps[] = {"add", "replace", "copy", "move", "test", "remove"};
      const char* op = kOps[random.Below(std::size(kOps))];
      std::string path = "/fuzz";
      for (std::size_t i = random.Below(3); i > 0; --i) path += "/0";
      lines.push_back(std::string(R"([{"op":")") + op + R"(","path":")" + path + R"(","from":"","value":)" +
                      Nested(depth) + "}]");
      journal = true;
      break;
    }
    case 3:
      if (!lines.empty()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(random.Below(lines.size())));
      break;
    case 4: store = static_cast<char>(random.Below(256)); break;
    default:
      // The document nested deeper, as a member of it.
      if (document.size() > 1 && document.front() == '{')
        document.insert(1, "\"deep\":" + Nested(random.Below(2) ? 1530 + random.Below(10) : random.Below(64)) + ",");
      break;
  }
  std::string out = std::string(1, store) + document;
  if (journal) {
    out += '\0';
    out += "kq-journal " + std::to_string(document.size()) + " " + Hex16(document) + " 0000000000000001\n";
    for (const std::string& line : lines) out += Hex16(line) + " " + line + "\n";
  }
  return out;
}

// The files the platform's own set-up calls write, for every store, with and without a journal
// of later changes.
std::vector<std::string> Seeds() {
  const fs::path& root = PrivateRoot("hostroot");
  auto take = [&](std::size_t store) {
    const fs::path file = root / kStores[store].path;
    auto read = [](const fs::path& p) {
      std::string s;
      if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
        std::fclose(f);
      }
      return s;
    };
    std::string seed = std::string(1, static_cast<char>(store)) + read(file);
    std::error_code ec;
    if (fs::exists(file.string() + ".journal", ec)) seed += std::string(1, '\0') + read(file.string() + ".journal");
    return seed;
  };
  kq::spooler::AddPort({.name = u"USB001", .kind = kq::spooler::PortKind::Usb});
  kq::spooler::AddQueue({.name = u"KQV-6 Polytint PLVM", .driver = u"Veltrin KQV-6 Polytint PLVM", .port = u"USB001"});
  kq::spooler::SetQueueData(u"KQV-6 Polytint PLVM", u"VlNuvCheck", REG_DWORD, std::vector<BYTE>(4, 0));
  kq::usb::AddController({.path = u"\\\\?\\pci#ven_8086", .rootHub = u"ROOT"});
  kq::usb::AddHub({.name = u"ROOT", .ports = 2});
  kq::usb::AddConnection({.hub = u"ROOT", .port = 1, .vendorId = 0x1A2B, .productId = 6, .serial = u"KQ0001"});
  kq::usb::AddPrinter({.instanceId = u"USB\\VID_1A2B&PID_0006\\KQ0001", .portName = u"USB001", .deviceId = "MFG:V;"});
  kq::net::AddHost("printer.local", {"192.168.0.20", "10.0.0.7"});
  kq::net::UseScriptedEcho();
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    const DWORD one = 1;
    RegSetValueExW(key, u"AllowDeveloperOverrides", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegSetValueExW(key, u"Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"C:\\KQ"), 12);
    RegCloseKey(key);
  }
  kq::host::SetAnsiCodePage(932);
  std::vector<std::string> seeds;
  for (std::size_t store = 0; store < kStoreCount; ++store) seeds.push_back(take(store));
  // Found by fuzzing: a number no type holds made the document reader throw instead of naming
  // the damage.
  seeds.push_back(std::string(1, '\0') + R"({"ports": [{"kind": "usb", "name": 9e760}]})");
  // Made by hand: a journal line adding a value nested 100,000 deep (reading the store overflowed
  // the stack), and one of 40 copies of the document (doubling it 40 times).
  const std::string empty = R"({"ports":[],"queues":[],"jobs":[]})";
  const std::string header = "kq-journal " + std::to_string(empty.size()) + " " + Hex16(empty) + " 0000000000000001\n";
  const std::string deep = R"([{"op":"add","path":"/deep","value":)" + Nested(100000) + "}]";
  seeds.push_back(std::string(1, '\0') + empty + std::string(1, '\0') + header + Hex16(deep) + " " + deep + "\n");
  std::string doubling = "[";
  for (int i = 0; i < 40; ++i)
    doubling += std::string(i ? "," : "") + R"({"op":"copy","from":"","path":"/d)" + std::to_string(i) + "\"}";
  doubling += "]";
  seeds.push_back(std::string(1, '\0') + empty + std::string(1, '\0') + header + Hex16(doubling) + " " + doubling +
                  "\n");
  return seeds;
}

}  // namespace kq::fuzz
