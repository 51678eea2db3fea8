// The loader's view of one module file's compiled resources.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loader.h"

namespace kq::loader::detail {

// Names are views of the set's own copies (ResourceSet::names), valid while the set lives.
struct ResourceEntry {
  std::uint32_t typeId = 0;
  std::u16string_view typeName;  // upper case; empty for a numeric type
  std::uint32_t nameId = 0;
  std::u16string_view name;  // upper case; empty for a numeric name
  std::uint16_t lang = 0;
  std::uint32_t offset = 0;  // into ResourceSet::bytes
  std::uint32_t size = 0;
};

// Not copied: its entries view its names.
struct ResourceSet {
  ResourceSet() = default;
  ResourceSet(const ResourceSet&) = delete;
  ResourceSet& operator=(const ResourceSet&) = delete;
  std::vector<unsigned char> bytes;  // the whole section, as read from the file
  std::vector<ResourceEntry> entries;
  // Each name of the section once, however many entries name it (all of them together hold no
  // more characters than the section has bytes).
  std::deque<std::u16string> names;
};

// Reads the resource section of a module file. A file that is not a module, or a section that
// does not parse, gives an empty set; a missing or unreadable file gives nothing.
std::optional<std::shared_ptr<const ResourceSet>> ReadModuleResources(const std::filesystem::path& file);

// A resource type or name as the caller passed it: an integer id or a string ("#12" is 12).
struct ResourceKey {
  std::uint32_t id = 0;
  std::u16string name;
};
ResourceKey KeyOf(LPCWSTR p);

enum class FindResult { Found, NoType, NoName, NoLanguage };
// Exact language, except LANG_NEUTRAL, which takes any (neutral, then 1033, then the first).
FindResult Find(const ResourceSet& set, const ResourceKey& type, const ResourceKey& name, WORD lang,
                const ResourceEntry** found);

}  // namespace kq::loader::detail
