/*
 * Reads and changes the USB document through a rootstate store, and turns the store's results into
 * return values or DamagedState. Read, Update and Edit each build the store anew from the state
 * file's path and CheckState. A change that keeps nothing returns false, whereas damage or a
 * failed write throws, so callers must be ready for both. The lookups work on any document handed
 * to them and return copies, which stay valid after the document is released.
 */
#include "store.h"

#include "platform/host.h"
#include "rootstate.h"

namespace kq::usb::detail {

using kq::rootstate::Kind;

std::filesystem::path StateFile() { return kq::host::Root() / "usb" / "usb.json"; }

std::string CheckState(const json& doc) {
  using kq::rootstate::CheckRecords;
  // All five lists are checked before the loop starts; the first non-empty reason in this order is
  // the one reported.
  for (const std::string& reason : {
           CheckRecords(doc, "controllers",
                        {{"path", Kind::kString}, {"root_hub", Kind::kString}, {"openable", Kind::kBool}}),
           CheckRecords(doc, "hubs", {{"name", Kind::kString}, {"ports", Kind::kUnsigned}, {"openable", Kind::kBool}}),
           CheckRecords(doc, "connections",
                        {{"hub", Kind::kString},
                         {"port", Kind::kUnsigned},
                         {"status", Kind::kUnsigned},
                         {"child_hub", Kind::kString},
                         {"vid", Kind::kUnsigned},
                         {"pid", Kind::kUnsigned},
                         {"language", Kind::kUnsigned},
                         {"pipes", Kind::kArray},
                         {"strings_readable", Kind::kBool},
                         {"serial", Kind::kStringOrNull}}),
           CheckRecords(doc, "printers",
                        {{"instance_id", Kind::kString},
                         {"port_name", Kind::kString},
                         {"has_parent", Kind::kBool},
                         {"present", Kind::kBool},
                         {"interface_path", Kind::kString},
                         {"device_id", Kind::kString},
                         {"node", Kind::kString}}),
           CheckRecords(doc, "kernel_ports",
                        {{"instance_id", Kind::kString}, {"port_name", Kind::kString}, {"device_id", Kind::kString}}),
       })
    if (!reason.empty()) return reason;
  return {};
}

namespace {
kq::rootstate::Store TheStore() { return {StateFile(), &CheckState}; }
}  // namespace

std::shared_ptr<const json> Read() {
  auto view = TheStore().Read();
  // view.doc may be used only after this test, so callers of Read get either a document or an
  // exception.
  if (!view.ok()) throw DamagedState(view.damage);
  return view.doc;
}

namespace {
// What a change's outcome means to the caller (its result, or why it failed).
bool Outcome(kq::rootstate::Outcome outcome, const std::string& damage) {
  // False means that the change kept nothing, which is no failure. A failed write leaves the
  // switch and throws below with its own text, as `damage` speaks of the document.
  switch (outcome) {
    case kq::rootstate::Outcome::kWritten: return true;
    case kq::rootstate::Outcome::kUnchanged: return false;
    case kq::rootstate::Outcome::kDamaged: throw DamagedState(damage);
    case kq::rootstate::Outcome::kWriteFailed: break;
  }
  throw DamagedState("usb.json cannot be written");
}
}  // namespace

bool Update(const std::function<bool(json&)>& change) {
  std::string damage;
  const auto outcome = TheStore().Update(change, &damage);
  return Outcome(outcome, damage);
}

bool Edit(const std::function<bool(Edits&)>& change) {
  std::string damage;
  const auto outcome = TheStore().Edit(change, &damage);
  return Outcome(outcome, damage);
}

std::string U8(std::u16string_view text) { return kq::host::WideToUtf8(text); }
std::string U8(const WCHAR* text) {
  // A null text becomes an empty string here, before its length is taken.
  if (!text) return {};
  return kq::host::WideToUtf8(std::u16string_view(text, kq::host::WideLength(text)));
}
std::u16string U16(const std::string& text) { return kq::host::Utf8ToWide(text); }

std::vector<json> List(const json& doc, const char* name) {
  std::vector<json> out;
  // A missing list, or one that is not an array, reads as empty, so callers can loop without
  // checking.
  if (!doc.is_object() || !doc.contains(name) || !doc.at(name).is_array()) return out;
  for (const auto& e : doc.at(name))
    if (e.is_object()) out.push_back(e);
  return out;
}

json FindPrinter(const json& doc, const char* field, const std::string& value) {
  // Records whose field is missing or not a string are passed over, as get would throw on another
  // type. The first match wins and is copied out of the temporary list.
  for (const auto& p : List(doc, "printers"))
    if (p.contains(field) && p.at(field).is_string() && p.at(field).get<std::string>() == value) return p;
  // nullptr converts to a JSON null, which callers test with is_null().
  return nullptr;
}

}  // namespace kq::usb::detail
