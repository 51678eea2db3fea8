#include "resources.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <unordered_map>

#include "resformat.h"

namespace kq::loader::detail {
namespace {

template <typename T>
bool ReadAt(std::ifstream& in, std::uint64_t offset, T& out) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(&out), sizeof(T));
  return static_cast<std::size_t>(in.gcount()) == sizeof(T);
}

std::uint32_t U32(const std::vector<unsigned char>& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | b[at + k];
  return v;
}

// A NUL-terminated UTF-16 name inside the set, or nothing when it runs past the end or past
// `budget` characters (which it takes off the budget).
std::optional<std::u16string> NameAt(const std::vector<unsigned char>& b, std::size_t blobStart, std::size_t blobEnd,
                                     std::uint32_t offset, std::size_t& budget) {
  std::size_t at = blobStart + offset;
  std::u16string s;
  while (true) {
    if (at + 2 > blobEnd || budget == 0) return std::nullopt;
    char16_t c = static_cast<char16_t>(b[at] | (b[at + 1] << 8));
    if (!c) return s;
    s += c;
    --budget;
    at += 2;
  }
}

// Parses the blobs of a section; stops at the first blob that does not parse.
void ParseBlobs(ResourceSet& set) {
  namespace fmt = kq::loader::format;
  const auto& b = set.bytes;
  // A name is read once however many entries name it (a module names a type once per entry of
  // it), and all the names read together hold no more characters than the section has bytes: the
  // compiler writes each name out, so only names overlapping one another would hold more.
  std::unordered_map<std::size_t, std::u16string_view> read;
  std::size_t budget = b.size();
  const auto nameAt = [&](std::size_t blob, std::size_t end,
                          std::uint32_t offset) -> std::optional<std::u16string_view> {
    if (auto it = read.find(blob + offset); it != read.end()) return it->second;
    auto n = NameAt(b, blob, end, offset, budget);
    if (!n) return std::nullopt;
    const std::u16string_view kept = set.names.emplace_back(std::move(*n));
    read.emplace(blob + offset, kept);
    return kept;
  };
  std::size_t pos = 0;
  while (pos + fmt::kHeaderSize <= b.size()) {
    if (std::memcmp(&b[pos], fmt::kMagic, 4) != 0) {
      pos += 8;  // padding between blobs
      continue;
    }
    std::uint32_t size = U32(b, pos + 8);
    std::uint32_t count = U32(b, pos + 12);
    if (U32(b, pos + 4) != fmt::kVersion || size < fmt::kHeaderSize || size > b.size() - pos ||
        count > (size - fmt::kHeaderSize) / fmt::kEntrySize)
      return;
    std::size_t end = pos + size;
    for (std::uint32_t k = 0; k < count; ++k) {
      std::size_t e = pos + fmt::kHeaderSize + std::size_t{k} * fmt::kEntrySize;
      ResourceEntry r;
      r.typeId = U32(b, e);
      r.nameId = U32(b, e + 8);
      r.lang = static_cast<std::uint16_t>(U32(b, e + 16));
      std::uint32_t off = U32(b, e + 20);
      std::uint32_t len = U32(b, e + 24);
      if (off > size || len > size - off) return;
      r.offset = static_cast<std::uint32_t>(pos + off);
      r.size = len;
      if (std::uint32_t t = U32(b, e + 4)) {
        auto n = nameAt(pos, end, t);
        if (!n) return;
        r.typeName = *n;
      }
      if (std::uint32_t t = U32(b, e + 12)) {
        auto n = nameAt(pos, end, t);
        if (!n) return;
        r.name = *n;
      }
      set.entries.push_back(r);
    }
    pos = end;
  }
}

char16_t Up(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool Matches(std::uint32_t id, std::u16string_view name, const ResourceKey& key) {
  if (key.name.empty()) return name.empty() && id == key.id;
  return name == key.name;
}

// Matches over the entries of one set, comparing each of its names with the key once: entries
// naming one name share it, so a lookup costs the entries and the distinct names, not the
// entries times the name.
class Matcher {
 public:
  explicit Matcher(const ResourceKey& key) : key_(key) {}
  bool operator()(std::uint32_t id, std::u16string_view name) {
    if (key_.name.empty() || name.empty()) return Matches(id, name, key_);
    if (name.data() != last_) {
      last_ = name.data();
      lastMatched_ = Matches(id, name, key_);
    }
    return lastMatched_;
  }

 private:
  const ResourceKey& key_;
  const char16_t* last_ = nullptr;
  bool lastMatched_ = false;
};

}  // namespace

std::optional<std::shared_ptr<const ResourceSet>> ReadModuleResources(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::error_code sizeError;
  const std::uint64_t fileSize = std::filesystem::file_size(file, sizeError);
  if (sizeError) return std::nullopt;
  auto set = std::make_shared<ResourceSet>();
  Elf64_Ehdr eh;
  if (!ReadAt(in, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum)
    return std::shared_ptr<const ResourceSet>(set);
  Elf64_Shdr names;
  if (!ReadAt(in, eh.e_shoff + std::uint64_t{eh.e_shstrndx} * sizeof(Elf64_Shdr), names))
    return std::shared_ptr<const ResourceSet>(set);
  for (unsigned k = 0; k < eh.e_shnum; ++k) {
    Elf64_Shdr sh;
    if (!ReadAt(in, eh.e_shoff + std::uint64_t{k} * sizeof(Elf64_Shdr), sh)) break;
    if (sh.sh_type == SHT_NOBITS || sh.sh_name >= names.sh_size) continue;
    char name[sizeof(kq::loader::format::kSectionName)] = {};
    in.clear();
    in.seekg(static_cast<std::streamoff>(names.sh_offset + sh.sh_name));
    in.read(name, sizeof(name));
    if (static_cast<std::size_t>(in.gcount()) != sizeof(name) ||
        std::memcmp(name, kq::loader::format::kSectionName, sizeof(name)) != 0)
      continue;
    // The section must lie inside the file: its header's size is only a claim, and memory is
    // asked for once the file is known to hold the bytes.
    if (sh.sh_size > (std::uint64_t{1} << 31) || sh.sh_offset > fileSize || sh.sh_size > fileSize - sh.sh_offset) break;
    set->bytes.resize(sh.sh_size);
    in.clear();
    in.seekg(static_cast<std::streamoff>(sh.sh_offset));
    in.read(reinterpret_cast<char*>(set->bytes.data()), static_cast<std::streamsize>(sh.sh_size));
    if (static_cast<std::uint64_t>(in.gcount()) != sh.sh_size) {
      set->bytes.clear();
      break;
    }
    ParseBlobs(*set);
    break;
  }
  return std::shared_ptr<const ResourceSet>(set);
}

ResourceKey KeyOf(LPCWSTR p) {
  ResourceKey k;
  if (IS_INTRESOURCE(p)) {
    k.id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
    return k;
  }
  std::u16string s;
  for (const WCHAR* c = p; *c; ++c) s += Up(*c);
  if (s.size() > 1 && s[0] == u'#') {
    std::uint32_t v = 0;
    bool digits = true;
    for (std::size_t i = 1; i < s.size() && digits; ++i) {
      if (s[i] < u'0' || s[i] > u'9' || v > 6553)
        digits = false;
      else
        v = v * 10 + (s[i] - u'0');
    }
    if (digits && v <= 0xFFFF) {
      k.id = v;
      return k;
    }
  }
  k.name = std::move(s);
  return k;
}

FindResult Find(const ResourceSet& set, const ResourceKey& type, const ResourceKey& name, WORD lang,
                const ResourceEntry** found) {
  bool anyType = false, anyName = false;
  const ResourceEntry* neutral = nullptr;
  const ResourceEntry* english = nullptr;
  const ResourceEntry* first = nullptr;
  Matcher typeMatches(type), nameMatches(name);
  for (const auto& r : set.entries) {
    if (!typeMatches(r.typeId, r.typeName)) continue;
    anyType = true;
    if (!nameMatches(r.nameId, r.name)) continue;
    anyName = true;
    if (lang != LANG_NEUTRAL) {
      if (r.lang == lang) {
        *found = &r;
        return FindResult::Found;
      }
      continue;
    }
    if (r.lang == 0 && !neutral) neutral = &r;
    if (r.lang == 1033 && !english) english = &r;
    if (!first) first = &r;
  }
  if (lang == LANG_NEUTRAL && first) {
    *found = neutral ? neutral : english ? english : first;
    return FindResult::Found;
  }
  return !anyType ? FindResult::NoType : !anyName ? FindResult::NoName : FindResult::NoLanguage;
}

}  // namespace kq::loader::detail
