// Fuzz target of the module loader's readers of a module file: each input is a module file below
// a private host root. Its resource section is read and every resource looked up by its own type,
// name and language; its version resource is read whole and cut short, as the callers size and
// fetch it, and queried for the fixed part, the translations and a string. Whatever a reader
// hands back must lie inside what it was given: each resource inside the section, each queried
// value inside the version block (the block is a heap block of exactly its size, so that a read
// past it is seen).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/loader.h"
#include "resources.h"
#include "testkit/fuzz.h"

namespace detail = kq::loader::detail;

namespace {

constexpr char16_t kModule[] = u"C:\\input.dll";

// Every byte of a value a query handed back, read once.
unsigned Touch(const void* p, std::size_t n) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<const unsigned char*>(p)[i];
  return sum;
}

// The key a caller passes for an entry's type or name: its id, or its name as the key reader
// makes it (a name the reader reads otherwise, "#12" or one in lower case, is no caller's key).
std::optional<detail::ResourceKey> KeyFor(std::uint32_t id, std::u16string_view name) {
  if (name.empty()) return detail::ResourceKey{id, {}};
  detail::ResourceKey key = detail::KeyOf(std::u16string(name).c_str());
  if (key.name != name) return std::nullopt;
  return key;
}

void ReadResources(const std::filesystem::path& file) {
  const auto set = detail::ReadModuleResources(file);
  if (!set || !*set) std::abort();  // the file exists
  const detail::ResourceSet& s = **set;
  std::size_t looked = 0;
  for (const detail::ResourceEntry& e : s.entries) {
    if (std::size_t{e.offset} + e.size > s.bytes.size()) std::abort();
    Touch(s.bytes.data() + e.offset, e.size);
    // Each lookup goes over every entry: the first entries are looked up, so that a unit of many
    // entries costs the reader's time, not the square of it.
    if (++looked > 64) continue;
    const auto type = KeyFor(e.typeId, e.typeName);
    const auto name = KeyFor(e.nameId, e.name);
    if (!type || !name) continue;
    // Every entry is found by its own keys, in its own language and in the neutral one.
    const detail::ResourceEntry* found = nullptr;
    if (detail::Find(s, *type, *name, e.lang, &found) != detail::FindResult::Found || found == nullptr) std::abort();
    found = nullptr;
    if (detail::Find(s, *type, *name, LANG_NEUTRAL, &found) != detail::FindResult::Found || found == nullptr)
      std::abort();
  }
}

void Query(const std::vector<unsigned char>& block, const char16_t* path) {
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), path, &value, &length)) return;
  const auto* at = static_cast<const unsigned char*>(value);
  if (at < block.data() || at > block.data() + block.size()) std::abort();
  // The length counts bytes, or characters of a text: at least its bytes lie inside the block.
  const std::size_t room = static_cast<std::size_t>(block.data() + block.size() - at);
  if (length > room) std::abort();
  // The callers read the fixed part whole once it is long enough.
  const std::size_t bytes = std::u16string_view(path) == u"\\" && length >= 52 ? 52 : length;
  Touch(at, bytes);
}

void ReadVersion() {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(kModule, &handle);
  if (size == 0) return;
  // The whole block, then one cut short, as a caller with a smaller buffer gets it.
  for (const DWORD given : {size, size / 2}) {
    if (given == 0) continue;
    std::vector<unsigned char> block(given);
    if (!GetFileVersionInfoW(kModule, handle, given, block.data())) continue;
    Query(block, u"\\");
    Query(block, u"\\VarFileInfo\\Translation");
    Query(block, u"\\StringFileInfo\\040904B0\\FileVersion");
    Query(block, u"\\StringFileInfo\\040904b0\\CompanyName");
    Query(block, u"\\\\StringFileInfo\\\\");
  }
}

// A module file made by hand: an ELF header, the resource section and the section-name table,
// then the three section headers.
std::string ModuleFile(const std::string& section) {
  auto put = [](std::string& s, std::uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) s.push_back(static_cast<char>(v >> (8 * k)));
  };
  const std::string names("\0.shstrtab\0.kqrsrc\0", 19);
  const std::uint64_t sectionAt = 64, namesAt = sectionAt + section.size(), headersAt = namesAt + names.size();
  std::string f(
      "\x7F"
      "ELF\x02\x01\x01",
      7);
  f.resize(16, '\0');
  for (auto [value, bytes] : std::initializer_list<std::pair<std::uint64_t, int>>{{3, 2},
                                                                                  {62, 2},
                                                                                  {1, 4},
                                                                                  {0, 8},
                                                                                  {0, 8},
                                                                                  {headersAt, 8},
                                                                                  {0, 4},
                                                                                  {64, 2},
                                                                                  {56, 2},
                                                                                  {0, 2},
                                                                                  {64, 2},
                                                                                  {3, 2},
                                                                                  {1, 2}})
    put(f, value, bytes);
  f += section + names;
  auto header = [&](std::uint32_t name, std::uint32_t type, std::uint64_t at, std::uint64_t size) {
    put(f, name, 4);
    put(f, type, 4);
    put(f, 0, 8);  // flags
    put(f, 0, 8);  // address
    put(f, at, 8);
    put(f, size, 8);
    put(f, 0, 4);  // link
    put(f, 0, 4);  // info
    put(f, 1, 8);  // alignment
    put(f, 0, 8);  // entry size
  };
  header(0, 0, 0, 0);
  header(1, 3, namesAt, names.size());  // .shstrtab
  header(11, 1, sectionAt, section.size());
  return f;
}

void Put32(std::string& s, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>(v >> (8 * k)));
}

std::string Utf16(std::u16string_view text) {
  std::string s;
  for (char16_t c : text) {
    s.push_back(static_cast<char>(c & 0xFF));
    s.push_back(static_cast<char>(c >> 8));
  }
  s.append(2, '\0');
  return s;
}

struct Resource {
  std::uint32_t typeId;
  std::u16string typeName;
  std::uint32_t nameId;
  std::u16string name;
  std::uint32_t lang;
  std::string data;
};

// One resource blob: the header, the entries, the names, then each resource's data 8-aligned.
std::string Blob(const std::vector<Resource>& resources) {
  std::string tail;
  const std::uint32_t head = 16 + 32 * static_cast<std::uint32_t>(resources.size());
  std::vector<std::uint32_t> typeAt, nameAt, dataAt;
  for (const Resource& r : resources) {
    typeAt.push_back(r.typeName.empty() ? 0 : head + static_cast<std::uint32_t>(tail.size()));
    if (!r.typeName.empty()) tail += Utf16(r.typeName);
    nameAt.push_back(r.name.empty() ? 0 : head + static_cast<std::uint32_t>(tail.size()));
    if (!r.name.empty()) tail += Utf16(r.name);
  }
  for (const Resource& r : resources) {
    tail.resize((head + tail.size() + 7) / 8 * 8 - head, '\0');
    dataAt.push_back(head + static_cast<std::uint32_t>(tail.size()));
    tail += r.data;
  }
  tail.resize((head + tail.size() + 7) / 8 * 8 - head, '\0');
  std::string b = "KQRS";
  Put32(b, 1);
  Put32(b, head + static_cast<std::uint32_t>(tail.size()));
  Put32(b, static_cast<std::uint32_t>(resources.size()));
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    for (std::uint32_t v :
         {r.typeId, typeAt[i], r.nameId, nameAt[i], r.lang, dataAt[i], static_cast<std::uint32_t>(r.data.size()), 0u})
      Put32(b, v);
  }
  return b + tail;
}

// A version node: its length, value length and type, its key, its value and its children, each
// part 4-aligned.
std::string Node(std::u16string_view key, std::uint16_t type, const std::string& value, std::uint16_t valueLength,
                 const std::vector<std::string>& children) {
  std::string n(6, '\0');
  n += Utf16(key);
  n.resize((n.size() + 3) / 4 * 4, '\0');
  n += value;
  for (const std::string& c : children) {
    n.resize((n.size() + 3) / 4 * 4, '\0');
    n += c;
  }
  n[0] = static_cast<char>(n.size() & 0xFF);
  n[1] = static_cast<char>(n.size() >> 8);
  n[2] = static_cast<char>(valueLength & 0xFF);
  n[3] = static_cast<char>(valueLength >> 8);
  n[4] = static_cast<char>(type);
  return n;
}

std::string TextNode(std::u16string_view key, std::u16string_view text) {
  return Node(key, 1, Utf16(text), static_cast<std::uint16_t>(text.size() + 1), {});
}

std::string VersionResource() {
  std::string fixed;
  for (std::uint32_t v : {0xFEEF04BDu, 0x00010000u, 0x00040000u, 0x00000012u, 0x00040000u, 0x00000012u, 0x3Fu, 0u,
                          0x40004u, 2u, 0u, 0u, 0u})
    Put32(fixed, v);
  const std::string strings = Node(u"StringFileInfo", 1, "", 0,
                                   {Node(u"040904B0", 1, "", 0,
                                         {TextNode(u"CompanyName", u"Veltrin"), TextNode(u"FileVersion", u"4.0.0.18"),
                                          TextNode(u"ProductName", u"KQV-6")})});
  std::string translation;
  Put32(translation, 0x04B00409u);
  const std::string var = Node(u"VarFileInfo", 1, "", 0, {Node(u"Translation", 0, translation, 4, {})});
  return Node(u"VS_VERSION_INFO", 0, fixed, 52, {strings, var});
}

// A string-table block: 16 counted UTF-16 strings.
std::string StringBlock() {
  std::string b;
  for (int k = 0; k < 16; ++k) {
    const std::u16string text = k == 1 ? u"Printer is busy" : k == 2 ? u"Ink" : u"";
    b.push_back(static_cast<char>(text.size()));
    b.push_back('\0');
    std::string utf16 = Utf16(text);
    utf16.resize(utf16.size() - 2);
    b += utf16;
  }
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = kq::fuzz::PrivateRoot("loader") / "input.dll";
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ReadResources(file);
  ReadVersion();
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  const std::string version = VersionResource();
  std::vector<std::string> seeds;
  seeds.push_back(ModuleFile(Blob({{16, u"", 1, u"", 0x409, version}})));
  // A version resource beside string tables, a named type and name, and a second blob after
  // padding, as the linker may lay several out.
  seeds.push_back(ModuleFile(Blob({{6, u"", 1, u"", 0x409, StringBlock()},
                                   {6, u"", 1, u"", 0x411, StringBlock()},
                                   {0, u"PNG", 0, u"BANNER", 0, std::string("\x89PNG\r\n\x1a\n", 8)},
                                   {16, u"", 1, u"", 0x409, version}}) +
                             std::string(8, '\0') +
                             Blob({{5, u"", 0, u"MAINSETTING", 0x409, std::string(24, '\x01')}})));
  // A version block cut inside its string part, and an empty section.
  seeds.push_back(ModuleFile(Blob({{16, u"", 1, u"", 0, version.substr(0, 120)}})));
  seeds.push_back(ModuleFile(""));
  return seeds;
}

}  // namespace kq::fuzz
