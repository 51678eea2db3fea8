#include "platform/registry.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hive.h"
#include "platform/host.h"
#include "rootstate.h"
#include "wide_text.h"

// The hive: one JSON document per store below <root>/registry ("HKLM.json", ...), each a store of
// the host root (see host/rootstate.h: read under a shared lock and changed under an exclusive
// one, a change appended to the store's journal). A node is
// {"keys": {name: node, ...}, "values": {name: {"type": n, "data": "hex bytes"}, ...}}, keys and
// values in creation order. A store that is not such a node (cut short, empty, not JSON, a key
// or value of the wrong shape) fails every call on it with ERROR_REGISTRY_CORRUPT and is never
// written over.
struct HKEY__ {
  std::uint32_t magic;
};

namespace {

using json = kq::rootstate::IndexedJson;

enum class Hive { ClassesRoot, CurrentUser, LocalMachine, Users };

// An opened key: where it lives and what it may do.
struct KeyInfo {
  Hive hive = Hive::LocalMachine;
  bool wow32 = false;
  std::vector<std::u16string> path;  // components below the hive, as created
  REGSAM access = KEY_ALL_ACCESS;
};

struct OpenKey : HKEY__ {
  KeyInfo info;
};

constexpr std::uint32_t kKeyMagic = 0x4B51524Bu;

std::mutex g_handlesMutex;
std::set<const HKEY__*> g_handles;  // guarded by g_handlesMutex

std::optional<KeyInfo> Lookup(HKEY key) {
  auto v = reinterpret_cast<std::uintptr_t>(key);
  if (v >= 0x80000000u && v <= 0x80000003u) {
    KeyInfo info;
    info.hive = static_cast<Hive>(v - 0x80000000u);
    return info;
  }
  std::lock_guard lock(g_handlesMutex);
  if (!g_handles.count(key)) return std::nullopt;
  return static_cast<const OpenKey*>(key)->info;
}

HKEY NewHandle(KeyInfo info) {
  auto* k = new OpenKey;
  k->magic = kKeyMagic;
  k->info = std::move(info);
  std::lock_guard lock(g_handlesMutex);
  g_handles.insert(k);
  return k;
}

char16_t Fold(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool LessName(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
}

using kq::host::detail::Wide;

// Splits a subkey path on '\'; empty components (doubled or trailing separators) are skipped.
std::vector<std::u16string> SplitPath(std::u16string_view s) {
  std::vector<std::u16string> parts;
  std::size_t i = 0;
  while (i <= s.size()) {
    std::size_t j = s.find(u'\\', i);
    if (j == std::u16string_view::npos) j = s.size();
    if (j > i) parts.emplace_back(s.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// The store that holds a key: HKLM\SOFTWARE seen through the 32-bit view has its own.
std::string StoreName(const KeyInfo& k) {
  switch (k.hive) {
    case Hive::ClassesRoot: return "HKCR";
    case Hive::CurrentUser: return "HKCU";
    case Hive::Users: return "HKU";
    case Hive::LocalMachine:
      if (k.wow32 && !k.path.empty() && SameName(k.path[0], u"SOFTWARE")) return "HKLM-32";
      return "HKLM";
  }
  return "HKLM";
}

json EmptyNode() { return json{{"keys", json::object()}, {"values", json::object()}}; }

json DefaultStore(const std::string& name) {
  json doc = EmptyNode();
  if (name == "HKLM" || name == "HKLM-32") doc["keys"]["SOFTWARE"] = EmptyNode();
  return doc;
}

std::filesystem::path StorePath(const std::string& name) { return kq::host::Root() / "registry" / (name + ".json"); }

kq::rootstate::OrderedStore HiveStore(const std::string& name) {
  return {StorePath(name), &kq::registry::detail::CheckHive};
}

// The store's document as the calls see it: a new store (an empty document) is the default one.
std::shared_ptr<const json> Effective(const std::shared_ptr<const json>& doc, const std::string& name) {
  return doc->empty() ? std::make_shared<const json>(DefaultStore(name)) : doc;
}

bool IsNode(const json& n) {
  return n.is_object() && n.contains("keys") && n.at("keys").is_object() && n.contains("values") &&
         n.at("values").is_object();
}

// Finds a child entry of an object by name without regard to case (through the object's index);
// `storedName` (when given) receives its name as stored.
const json* FindChild(const json& object, std::u16string_view name, std::string* storedName = nullptr) {
  const auto& members = object.get_ref<const json::object_t&>();
  const auto it = members.find_folded(kq::host::WideToUtf8(name));
  if (it == members.end()) return nullptr;
  if (storedName) *storedName = it->first;
  return &it->second;
}

using Pointer = json::json_pointer;
using Edits = kq::rootstate::Edits<json>;

// The node of a key, and where it lies in the document (`at`, when given).
const json* FindNode(const json& doc, const std::vector<std::u16string>& path, Pointer* at = nullptr) {
  const json* node = &doc;
  if (!IsNode(*node)) return nullptr;
  Pointer where;
  for (const auto& part : path) {
    std::string stored;
    const json* child = FindChild(node->at("keys"), part, &stored);
    if (!child || !IsNode(*child)) return nullptr;
    node = child;
    where = where / "keys" / stored;
  }
  if (at) *at = std::move(where);
  return node;
}

std::string Hex(const BYTE* data, DWORD size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(std::size_t{size} * 2);
  for (DWORD i = 0; i < size; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

std::optional<std::vector<BYTE>> Unhex(const json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<BYTE> out(s.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    int hi = digit(s[2 * i]), lo = digit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<BYTE>(hi * 16 + lo);
  }
  return out;
}

struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

std::optional<Value> ReadValue(const json& v) {
  if (!v.is_object() || !v.contains("type") || !v.at("type").is_number_unsigned() ||
      v.at("type").get<std::uint64_t>() > 0xFFFFFFFFu || !v.contains("data"))
    return std::nullopt;
  auto data = Unhex(v.at("data"));
  if (!data) return std::nullopt;
  return Value{v.at("type").get<DWORD>(), std::move(*data)};
}

// The key a handle and a subkey name, in the handle's view.
KeyInfo Below(const KeyInfo& base, LPCWSTR subKey, REGSAM sam) {
  KeyInfo k = base;
  for (auto& part : SplitPath(Wide(subKey))) k.path.push_back(std::move(part));
  if (sam & KEY_WOW64_32KEY) k.wow32 = true;
  if (sam & KEY_WOW64_64KEY) k.wow32 = false;
  k.access = sam & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  return k;
}

// Replaces the stored components with the names as created (so enumeration and later
// creations keep the original case).
void AdoptStoredNames(const json& doc, KeyInfo& k) {
  const json* node = &doc;
  for (auto& part : k.path) {
    if (!IsNode(*node)) return;
    std::string stored;
    const json* child = FindChild(node->at("keys"), part, &stored);
    if (!child) return;
    part = kq::host::Utf8ToWide(stored);
    node = child;
  }
}

LSTATUS CopyName(const std::u16string& name, LPWSTR out, DWORD* size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  if (!out || *size < name.size() + 1) {
    return ERROR_MORE_DATA;
  }
  std::memcpy(out, name.data(), name.size() * sizeof(WCHAR));
  out[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

LSTATUS CopyData(const Value& v, DWORD* type, BYTE* data, DWORD* dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  if (type) *type = v.type;
  if (!dataSize) return ERROR_SUCCESS;
  auto size = static_cast<DWORD>(v.data.size());
  if (!data) {
    *dataSize = size;
    return ERROR_SUCCESS;
  }
  if (*dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(data, v.data.data(), size);
  *dataSize = size;
  return ERROR_SUCCESS;
}

// One read of an open key's node: the key's store as it is now and the key's node in it.
// `status` tells why the node was not reached (a damaged store, a key deleted since it was
// opened).
struct KeyNode {
  explicit KeyNode(const KeyInfo& k) : store(StoreName(k)) {
    const auto view = HiveStore(store).Read();
    if (!view.ok()) {
      status = ERROR_REGISTRY_CORRUPT;
      return;
    }
    doc = Effective(view.doc, store);
    node = FindNode(*doc, k.path);
    if (!node) status = ERROR_KEY_DELETED;
  }

  std::string store;
  std::shared_ptr<const json> doc;
  const json* node = nullptr;
  LSTATUS status = ERROR_SUCCESS;
};

// Runs `change` on a store under its exclusive lock; `change` makes its edits through `edits`,
// returns the call's status, and the store keeps the edits when that is ERROR_SUCCESS and `keep`
// is left true. A change costs what it edits, not the size of the hive.
LSTATUS ChangeStore(const std::string& store, const std::function<LSTATUS(Edits& edits, bool& keep)>& change) {
  LSTATUS status = ERROR_SUCCESS;
  const auto outcome = HiveStore(store).Edit([&](Edits& edits) {
    if (edits.doc().empty()) edits.Put(Pointer(), DefaultStore(store));
    bool keep = true;
    status = change(edits, keep);
    return status == ERROR_SUCCESS && keep;
  });
  if (outcome == kq::rootstate::Outcome::kDamaged) return ERROR_REGISTRY_CORRUPT;
  if (outcome == kq::rootstate::Outcome::kWriteFailed) return ERROR_CANTWRITE;
  return status;
}

// Runs `change` on an open key's node in its store, which lies at `at` (ERROR_KEY_DELETED when
// it is gone).
LSTATUS ChangeKey(const KeyInfo& k,
                  const std::function<LSTATUS(Edits& edits, const json& node, const Pointer& at)>& change) {
  return ChangeStore(StoreName(k), [&](Edits& edits, bool&) -> LSTATUS {
    Pointer at;
    const json* node = FindNode(edits.doc(), k.path, &at);
    return node ? change(edits, *node, at) : static_cast<LSTATUS>(ERROR_KEY_DELETED);
  });
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM samDesired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  KeyInfo k = Below(*base, subKey, samDesired);
  const std::string store = StoreName(k);
  const auto view = HiveStore(store).Read();
  if (!view.ok()) return ERROR_REGISTRY_CORRUPT;
  const auto doc = Effective(view.doc, store);
  if (!FindNode(*doc, k.path)) return ERROR_FILE_NOT_FOUND;
  AdoptStoredNames(*doc, k);
  *result = NewHandle(std::move(k));
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, void*, PHKEY result,
                        DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  if (!(base->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  KeyInfo k = Below(*base, subKey, samDesired);
  const std::string store = StoreName(k);
  bool created = false;
  LSTATUS status = ChangeStore(store, [&](Edits& edits, bool& keep) -> LSTATUS {
    // The handle's own key must still exist (its path may lie in the other store for the root).
    if (!FindNode(edits.doc(), base->path) && StoreName(*base) == store) return ERROR_KEY_DELETED;
    Pointer at;
    for (const auto& part : k.path) {
      std::string stored = kq::host::WideToUtf8(part);
      if (!FindChild(edits.doc().at(at).at("keys"), part, &stored)) {
        edits.Put(at / "keys" / stored, EmptyNode());
        created = true;
      }
      at = at / "keys" / stored;
      if (!IsNode(edits.doc().at(at))) return ERROR_REGISTRY_CORRUPT;
    }
    AdoptStoredNames(edits.doc(), k);
    keep = created;
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(std::move(k));
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  auto v = reinterpret_cast<std::uintptr_t>(key);
  if (v >= 0x80000000u && v <= 0x80000003u) return ERROR_SUCCESS;
  {
    std::lock_guard lock(g_handlesMutex);
    if (!g_handles.erase(key)) return ERROR_INVALID_HANDLE;
  }
  delete static_cast<OpenKey*>(key);
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
  auto k = Lookup(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (!(k->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  KeyNode held(*k);
  if (held.status != ERROR_SUCCESS) return held.status;
  const json* raw = FindChild(held.node->at("values"), Wide(valueName));
  if (!raw) return ERROR_FILE_NOT_FOUND;
  auto v = ReadValue(*raw);
  if (!v) return ERROR_REGISTRY_CORRUPT;
  return CopyData(*v, type, data, dataSize);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  auto k = Lookup(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (!(k->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  const std::u16string name = Wide(valueName);
  return ChangeKey(*k, [&](Edits& edits, const json& node, const Pointer& at) -> LSTATUS {
    std::string stored = kq::host::WideToUtf8(name);
    FindChild(node.at("values"), name, &stored);
    edits.Put(at / "values" / stored, json{{"type", type}, {"data", Hex(data, dataSize)}});
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  auto k = Lookup(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (!(k->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return ChangeKey(*k, [&](Edits& edits, const json& node, const Pointer& at) -> LSTATUS {
    std::string stored;
    if (!FindChild(node.at("values"), Wide(valueName), &stored)) return ERROR_FILE_NOT_FOUND;
    edits.Remove(at / "values" / stored);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM samDesired, DWORD) {
  auto base = Lookup(key);
  if (!base) return ERROR_INVALID_HANDLE;
  KeyInfo k = Below(*base, subKey, samDesired | base->access);
  if (k.path.size() <= base->path.size()) return ERROR_INVALID_PARAMETER;  // a subkey must be named
  return ChangeStore(StoreName(k), [&](Edits& edits, bool&) -> LSTATUS {
    std::vector<std::u16string> parentPath(k.path.begin(), k.path.end() - 1);
    Pointer at;
    const json* parent = FindNode(edits.doc(), parentPath, &at);
    if (!parent) return ERROR_FILE_NOT_FOUND;
    std::string stored;
    const json* node = FindChild(parent->at("keys"), k.path.back(), &stored);
    if (!node) return ERROR_FILE_NOT_FOUND;
    if (IsNode(*node) && !node->at("keys").empty()) return ERROR_ACCESS_DENIED;
    edits.Remove(at / "keys" / stored);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return RegDeleteKeyExW(key, subKey, 0, 0); }

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameSize, DWORD*, LPWSTR keyClass, DWORD* classSize,
                      FILETIME* lastWriteTime) {
  auto k = Lookup(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (!(k->access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  KeyNode held(*k);
  if (held.status != ERROR_SUCCESS) return held.status;
  const json& keys = held.node->at("keys");
  std::vector<std::u16string> names;
  for (auto it = keys.begin(); it != keys.end(); ++it) names.push_back(kq::host::Utf8ToWide(it.key()));
  std::sort(names.begin(), names.end(), LessName);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  if (keyClass && classSize && *classSize) keyClass[0] = 0;
  if (classSize) *classSize = 0;
  if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
  return CopyName(names[index], name, nameSize);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data,
                      DWORD* dataSize) {
  auto k = Lookup(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (!(k->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  KeyNode held(*k);
  if (held.status != ERROR_SUCCESS) return held.status;
  const json& values = held.node->at("values");
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  auto it = values.begin();
  std::advance(it, index);
  auto v = ReadValue(it.value());
  if (!v) return ERROR_REGISTRY_CORRUPT;
  LSTATUS rc = CopyName(kq::host::Utf8ToWide(it.key()), name, nameSize);
  if (rc != ERROR_SUCCESS) return rc;
  return CopyData(*v, type, data, dataSize);
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classSize, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLength,
                         DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptor, FILETIME* lastWriteTime) {
  auto k = Lookup(key);
  if (!k) return ERROR_INVALID_HANDLE;
  KeyNode held(*k);
  if (held.status != ERROR_SUCCESS) return held.status;
  const json& keys = held.node->at("keys");
  const json& valueList = held.node->at("values");
  DWORD longestKey = 0, longestName = 0, longestData = 0;
  for (auto it = keys.begin(); it != keys.end(); ++it)
    longestKey = std::max<DWORD>(longestKey, static_cast<DWORD>(kq::host::Utf8ToWide(it.key()).size()));
  for (auto it = valueList.begin(); it != valueList.end(); ++it) {
    longestName = std::max<DWORD>(longestName, static_cast<DWORD>(kq::host::Utf8ToWide(it.key()).size()));
    if (auto v = ReadValue(it.value())) longestData = std::max<DWORD>(longestData, static_cast<DWORD>(v->data.size()));
  }
  if (keyClass && classSize && *classSize) keyClass[0] = 0;
  if (classSize) *classSize = 0;
  if (subKeys) *subKeys = static_cast<DWORD>(keys.size());
  if (maxSubKeyLength) *maxSubKeyLength = longestKey;
  if (maxClassLength) *maxClassLength = 0;
  if (values) *values = static_cast<DWORD>(valueList.size());
  if (maxValueNameLength) *maxValueNameLength = longestName;
  if (maxValueLength) *maxValueLength = longestData;
  if (securityDescriptor) *securityDescriptor = 0;
  if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

namespace kq::registry::detail {

namespace {

constexpr int kDeepest = 512;  // keys nested deeper than a registry's paths can reach

std::string CheckNode(const json& node, const std::string& path, int depth) {
  const std::string where = path.empty() ? "the store's root" : "the key \"" + path + "\"";
  if (depth > kDeepest) return where + " lies deeper than " + std::to_string(kDeepest) + " keys";
  if (!IsNode(node)) return where + " is not a key (an object with \"keys\" and \"values\" objects)";
  for (auto it = node.at("values").begin(); it != node.at("values").end(); ++it)
    if (!ReadValue(it.value()))
      return "the value \"" + it.key() + "\" of " + where + " is not a type and data of hex bytes";
  for (auto it = node.at("keys").begin(); it != node.at("keys").end(); ++it) {
    std::string reason = CheckNode(it.value(), path.empty() ? it.key() : path + "\\" + it.key(), depth + 1);
    if (!reason.empty()) return reason;
  }
  return {};
}

}  // namespace

std::string CheckHive(const kq::rootstate::IndexedJson& doc) {
  if (doc.empty()) return {};  // a new store
  return CheckNode(doc, "", 0);
}

}  // namespace kq::registry::detail
