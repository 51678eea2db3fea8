// Fixture set-up of the machine's USB side: controllers, hubs, what their ports have, printers.
#include <cctype>

#include "platform/host.h"
#include "store.h"

namespace kq::usb {
namespace {

using detail::json;
using detail::U8;

// DamagedState stands for a usb.json that cannot be used and also for a write that failed, so
// either one leaves the fixture as it was and the caller is not told. Other exceptions pass
// through.
void Change(const std::function<bool(detail::Edits&)>& change) {
  try {
    detail::Edit(change);
  } catch (const detail::DamagedState&) {
  }
}

// Replaces the record of `list` whose `key` field equals the new one's, or appends it.
// A damaged usb.json takes no record (it is never written over).
void Put(const char* list, const json& record, const std::function<bool(const json&)>& same) {
  Change([&](detail::Edits& edits) {
    const detail::Pointer at = detail::Pointer() / list;
    // A missing list, or a value that is not an array, becomes an empty array first. The next line
    // reads the list back through edits.doc(), so it counts on this edit showing there at once.
    if (!edits.doc().contains(list) || !edits.doc().at(list).is_array()) edits.Put(at, json::array());
    const json& records = edits.doc().at(list);
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (same(records[i])) {
        // The whole record is replaced, so fields the new one lacks are gone. The first match ends
        // the search.
        edits.Put(at / i, record);
        return true;
      }
    }
    // In a JSON pointer "-" names the place after the last element: with two records stored, the
    // new one gets index 2.
    edits.Put(at / "-", record);
    return true;
  });
}

}  // namespace

void AddController(const Controller& c) {
  json r = {{"path", U8(c.path)}, {"root_hub", U8(c.rootHub)}, {"openable", c.openable}};
  Put("controllers", r, [&](const json& e) { return e.value("path", std::string()) == r["path"]; });
}

void AddHub(const Hub& h) {
  json r = {{"name", U8(h.name)}, {"ports", h.ports}, {"openable", h.openable}};
  Put("hubs", r, [&](const json& e) { return e.value("name", std::string()) == r["name"]; });
}

void AddConnection(const Connection& c) {
  json pipes = json::array();
  // Position carries the meaning here: address 0x81 with packet size 64 is stored as [129, 64].
  for (const Pipe& p : c.pipes) pipes.push_back({p.endpointAddress, p.maxPacketSize});
  json r = {{"hub", U8(c.hub)},
            {"port", c.port},
            {"status", c.status},
            {"child_hub", U8(c.childHub)},
            {"vid", c.vendorId},
            {"pid", c.productId},
            {"language", c.language},
            {"pipes", pipes},
            {"strings_readable", c.stringsReadable}};
  // The key is written even without a serial number; null keeps "no serial" apart from an empty
  // one, and CheckState accepts both.
  r["serial"] = c.serial ? json(U8(*c.serial)) : json(nullptr);
  // Hub and port together identify a connection, so port 1 of two hubs makes two records.
  Put("connections", r,
      [&](const json& e) { return e.value("hub", std::string()) == r["hub"] && e.value("port", 0u) == c.port; });
}

std::u16string InterfacePath(std::u16string_view instanceId) {
  // "\\?\usb#vid_xxxx&pid_yyyy#serial#{printing class}": the instance id's separators become '#'.
  std::u16string path = u"\\\\?\\";
  for (char16_t ch : instanceId) {
    if (ch == u'\\')
      ch = u'#';
    else if (ch >= u'A' && ch <= u'Z')
      ch = static_cast<char16_t>(ch - u'A' + u'a');
    path.push_back(ch);
  }
  return path + u"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

std::string EmulatedSocket(std::u16string_view instanceId) {
  // One safe file name per device (sockets have a short path limit: a hash keeps it short).
  std::uint32_t h = 2166136261u;
  // This is 32-bit FNV-1a taken over UTF-16 units, relying on unsigned wrap-around. Case is not
  // folded, so ids that differ in case get different names; an empty id gives dev-811c9dc5.sock.
  for (char16_t ch : instanceId) h = (h ^ ch) * 16777619u;
  char name[32];
  std::snprintf(name, sizeof name, "dev-%08x.sock", h);
  return (kq::host::Root() / "usb" / name).string();
}

void AddPrinter(const Printer& p) {
  json r = {{"instance_id", U8(p.instanceId)},
            {"port_name", U8(p.portName)},
            {"has_parent", p.hasParent},
            {"present", p.present},
            {"interface_path", U8(p.interfacePath.empty() ? InterfacePath(p.instanceId) : p.interfacePath)},
            {"device_id", p.deviceId},
            {"node", p.node}};
  Put("printers", r, [&](const json& e) { return e.value("instance_id", std::string()) == r["instance_id"]; });
}

void SetPresent(std::u16string_view instanceId, bool present) {
  std::string id = U8(instanceId);
  Change([&](detail::Edits& edits) {
    const json& doc = edits.doc();
    if (!doc.contains("printers") || !doc.at("printers").is_array()) return false;
    for (std::size_t i = 0; i < doc.at("printers").size(); ++i) {
      const json& e = doc.at("printers")[i];
      // The object test comes first because value() throws on other types. The loop goes on after
      // a match, and an unknown id simply makes no edit.
      if (e.is_object() && e.value("instance_id", std::string()) == id)
        edits.Put(detail::Pointer("/printers") / i / "present", present);
    }
    return true;
  });
}

bool DeviceIdOfPort(std::u16string_view portName, std::string& deviceId) {
  try {
    // FindPrinter returns a copy, so p stays valid after the shared document from Machine() is
    // released at the end of this statement.
    json p = detail::FindPrinter(*detail::Machine(), "port_name", U8(portName));
    if (p.is_null()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    deviceId = p.value("device_id", std::string());
    return true;
  } catch (const std::exception&) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
}

}  // namespace kq::usb
