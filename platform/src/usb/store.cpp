#include "store.h"

#include "../net/rootstate.h"
#include "platform/host.h"

namespace kq::usb::detail {

std::filesystem::path StateFile() { return kq::host::Root() / "usb" / "usb.json"; }
json Read() { return kq::rootstate::Read(StateFile()); }
bool Update(const std::function<bool(json&)>& change) { return kq::rootstate::Update(StateFile(), change); }

std::string U8(std::u16string_view text) { return kq::host::WideToUtf8(text); }
std::string U8(const WCHAR* text) {
  if (!text) return {};
  return kq::host::WideToUtf8(std::u16string_view(text, kq::host::WideLength(text)));
}
std::u16string U16(const std::string& text) { return kq::host::Utf8ToWide(text); }

std::vector<json> List(const json& doc, const char* name) {
  std::vector<json> out;
  if (!doc.is_object() || !doc.contains(name) || !doc.at(name).is_array()) return out;
  for (const auto& e : doc.at(name))
    if (e.is_object()) out.push_back(e);
  return out;
}

json FindPrinter(const json& doc, const char* field, const std::string& value) {
  for (const auto& p : List(doc, "printers"))
    if (p.contains(field) && p.at(field).is_string() && p.at(field).get<std::string>() == value) return p;
  return nullptr;
}

}  // namespace kq::usb::detail
