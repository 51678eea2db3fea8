// The USB printers that the Linux kernel's usblp driver has: what sysfs says of each
// (/sys/class/usbmisc/lpN: its interface with the IEEE 1284 device id and endpoints, the USB
// device above it with vendor, product and serial, the hubs up to the host controller) becomes
// the same records as the stored ones, so that the device lists, the hub I/O controls, the bidi
// device id and the USB port monitor find a printer on the cable without any file written by
// hand. Its device file is /dev/usb/lpN.
//
// The spooler port of a kernel printer (USB001, ...) is given once per device instance id and
// kept in usb.json ("kernel_ports"), as the USB port monitor keeps the ports it made: the same
// printer plugged in again gets its port back, and a printer that is gone keeps its port, its
// last device id and its device node, reported as not present.
//
// KQ_USB_SYSROOT names the folder taken for "/" when sysfs and /dev are read (a test's own tree
// with a device file its printer peer serves); unset, the machine's own are read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "store.h"

namespace kq::usb::detail {
namespace {

namespace fs = std::filesystem;

fs::path SysRoot() {
  const char* given = std::getenv("KQ_USB_SYSROOT");
  return given && *given ? fs::path(given) : fs::path("/");
}

// A sysfs attribute: its first line, without the line end; empty when it cannot be read.
std::string Attribute(const fs::path& dir, const char* name) {
  std::ifstream in(dir / name);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

unsigned Hex(const std::string& text) {
  unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
  return static_cast<unsigned>(v);
}

unsigned Decimal(const std::string& text) { return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10)); }

// The port of its parent hub that a USB device ("1-2.3") sits on: the number after the last
// '.' or '-'; 0 for a root hub ("usb1").
unsigned PortOnParent(const std::string& sysname) {
  const auto at = sysname.find_last_of(".-");
  if (at == std::string::npos || sysname.rfind("usb", 0) == 0) return 0;
  return Decimal(sysname.substr(at + 1));
}

bool IsRootHub(const fs::path& dir) { return dir.filename().string().rfind("usb", 0) == 0; }

std::string Id4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v & 0xFFFFu);
  return text;
}

// The hub's name as the hub I/O controls know it (opened as "\\.\" + name).
std::string HubName(const fs::path& hub) {
  if (IsRootHub(hub)) return "USB#ROOT_HUB30#" + hub.parent_path().filename().string() + "#" + hub.filename().string();
  return "USB#VID_" + Id4(Hex(Attribute(hub, "idVendor"))) + "&PID_" + Id4(Hex(Attribute(hub, "idProduct"))) + "#" +
         hub.filename().string();
}

struct Found {
  json controllers = json::array();
  json hubs = json::array();
  json connections = json::array();
  std::vector<json> printers;  // without their port names yet
};

// Appends the record unless one with the same values of the keys is there.
void AddOnce(json& list, const json& record, std::initializer_list<const char*> keys) {
  for (const auto& e : list)
    if (std::all_of(keys.begin(), keys.end(), [&](const char* key) { return e.at(key) == record.at(key); })) return;
  list.push_back(record);
}

// The connection of a device (or hub) on the port of its parent hub, and that hub upwards.
void AddChain(Found& found, const fs::path& device, json connection) {
  fs::path dir = device;
  for (int depth = 0; depth < 8 && !IsRootHub(dir); ++depth) {
    const fs::path hub = dir.parent_path();
    connection["hub"] = HubName(hub);
    connection["port"] = PortOnParent(dir.filename().string());
    AddOnce(found.connections, connection, {"hub", "port"});
    unsigned ports = Decimal(Attribute(hub, "maxchild"));
    ports = std::max(ports, connection["port"].get<unsigned>());
    json record = {{"name", HubName(hub)}, {"ports", ports}, {"openable", true}};
    bool known = false;
    for (auto& h : found.hubs)
      if (h["name"] == record["name"]) {
        h["ports"] = std::max(h["ports"].get<unsigned>(), ports);
        known = true;
      }
    if (!known) found.hubs.push_back(record);
    if (IsRootHub(hub)) {
      const std::string controller = hub.parent_path().filename().string();
      AddOnce(found.controllers,
              {{"path", "\\\\?\\kernel#" + controller + "#{3abf6f2d-71c4-462a-8a92-1e6861e6af27}"},
               {"root_hub", HubName(hub)},
               {"openable", true}},
              {"path"});
    }
    // The next link up: the hub on its parent's port.
    connection = {{"status", 1u},
                  {"child_hub", HubName(hub)},
                  {"vid", Hex(Attribute(hub, "idVendor"))},
                  {"pid", Hex(Attribute(hub, "idProduct"))},
                  {"language", 0x0409u},
                  {"pipes", json::array()},
                  {"strings_readable", true},
                  {"serial", nullptr}};
    dir = hub;
  }
}

// One usblp printer: lpN's interface folder and the device above it.
void AddPrinter(Found& found, const fs::path& entry) {
  std::error_code ec;
  const fs::path iface = fs::canonical(entry / "device", ec);
  if (ec) return;
  const fs::path device = iface.parent_path();
  const unsigned vid = Hex(Attribute(device, "idVendor"));
  const unsigned pid = Hex(Attribute(device, "idProduct"));
  const bool hasSerial = fs::exists(device / "serial", ec);
  const std::string serial = Attribute(device, "serial");
  json pipes = json::array();
  std::vector<fs::path> endpoints;
  for (const auto& e : fs::directory_iterator(iface, ec))
    if (e.path().filename().string().rfind("ep_", 0) == 0) endpoints.push_back(e.path());
  std::sort(endpoints.begin(), endpoints.end());
  for (const auto& e : endpoints)
    pipes.push_back({Hex(Attribute(e, "bEndpointAddress")), Hex(Attribute(e, "wMaxPacketSize"))});
  // A device without a serial number has an instance id of its place on the bus instead, which
  // no hub walk matches (the hub has no serial string to give).
  const std::string id =
      "USB\\VID_" + Id4(vid) + "&PID_" + Id4(pid) + "\\" + (hasSerial ? serial : "6&" + device.filename().string());
  AddChain(found, device,
           {{"status", 1u},
            {"child_hub", ""},
            {"vid", vid},
            {"pid", pid},
            {"language", 0x0409u},
            {"pipes", pipes},
            {"strings_readable", true},
            {"serial", hasSerial ? json(serial) : json(nullptr)}});
  found.printers.push_back({{"instance_id", id},
                            {"has_parent", true},
                            {"present", true},
                            {"interface_path", U8(InterfacePath(U16(id)))},
                            {"device_id", Attribute(iface, "ieee1284_id")},
                            {"node", (SysRoot() / "dev" / "usb" / entry.filename()).string()}});
}

Found ReadKernel() {
  Found found;
  std::error_code ec;
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(SysRoot() / "sys" / "class" / "usbmisc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 2 && name.rfind("lp", 0) == 0 &&
        std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      entries.push_back(e.path());
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& e : entries) AddPrinter(found, e);
  return found;
}

// The lowest USBnnn that no printer of the document has.
std::string FreePort(const json& doc) {
  std::set<std::string> taken;
  for (const char* list : {"printers", "kernel_ports"})
    for (const auto& p : List(doc, list)) taken.insert(p.value("port_name", std::string()));
  for (int n = 1;; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "USB%03d", n);
    if (!taken.count(name)) return name;
  }
}

// The kept port of printer `p` in `ports` (end() when it has none).
json::const_iterator KeptPort(const json& ports, const json& p) {
  return std::find_if(ports.begin(), ports.end(), [&](const json& k) {
    return k.is_object() && k.value("instance_id", std::string()) == p["instance_id"];
  });
}

// The document's kept ports (none where it keeps no list).
json KeptPorts(const json& d) {
  return d.contains("kernel_ports") && d.at("kernel_ports").is_array() ? d.at("kernel_ports") : json::array();
}

// Whether a printer found has no kept port or another device id than the one kept.
bool Unkept(const json& d, const std::vector<json>& printers) {
  const json ports = KeptPorts(d);
  return std::any_of(printers.begin(), printers.end(), [&](const json& p) {
    const auto kept = KeptPort(ports, p);
    return kept == ports.end() || kept->value("device_id", std::string()) != p["device_id"];
  });
}

// Gives each printer found that has no kept port the lowest free one, and keeps its device id;
// whether the document changed.
bool KeepPorts(Edits& edits, const std::vector<json>& printers) {
  const Pointer at("/kernel_ports");
  if (!edits.doc().contains("kernel_ports") || !edits.doc().at("kernel_ports").is_array()) edits.Put(at, json::array());
  bool changed = false;
  for (const auto& p : printers) {
    const json& ports = edits.doc().at("kernel_ports");
    const auto kept = KeptPort(ports, p);
    if (kept == ports.end()) {
      edits.Put(
          at / "-",
          json{{"instance_id", p["instance_id"]}, {"port_name", FreePort(edits.doc())}, {"device_id", p["device_id"]}});
      changed = true;
    } else if (kept->value("device_id", std::string()) != p["device_id"]) {
      edits.Put(at / static_cast<std::size_t>(std::distance(ports.begin(), kept)) / "device_id", p["device_id"]);
      changed = true;
    }
  }
  return changed;
}

// The kept ports of the printers found (given now to those that have none), with their device
// ids kept for the time the printer is gone.
json KernelPorts(const json& stored, const std::vector<json>& printers) {
  if (!Unkept(stored, printers)) return KeptPorts(stored);
  json ports;
  try {
    Edit([&](Edits& edits) {
      const bool changed = KeepPorts(edits, printers);
      ports = KeptPorts(edits.doc());
      return changed;
    });
    return ports;
  } catch (const DamagedState&) {
    // A machine that cannot keep them: the ports hold for this call only.
    json doc = stored;
    Edits local(doc);
    KeepPorts(local, printers);
    return KeptPorts(doc);
  }
}

}  // namespace

std::shared_ptr<const json> Machine() {
  auto stored = Read();
  Found found = ReadKernel();
  json kept = KernelPorts(*stored, found.printers);
  if (found.printers.empty() && kept.empty()) return stored;
  json doc = stored->is_object() ? *stored : json::object();
  for (const char* list : {"controllers", "hubs", "connections", "printers"})
    if (!doc.contains(list) || !doc[list].is_array()) doc[list] = json::array();
  for (const auto& c : found.controllers) doc["controllers"].push_back(c);
  for (const auto& h : found.hubs) doc["hubs"].push_back(h);
  for (const auto& c : found.connections) doc["connections"].push_back(c);
  for (const auto& k : kept) {
    if (!k.is_object()) continue;
    const std::string id = k.value("instance_id", std::string());
    auto present = std::find_if(found.printers.begin(), found.printers.end(),
                                [&](const json& p) { return p["instance_id"] == id; });
    json printer = present != found.printers.end() ? *present
                                                   : json{{"instance_id", id},
                                                          {"has_parent", true},
                                                          {"present", false},
                                                          {"interface_path", U8(InterfacePath(U16(id)))},
                                                          {"device_id", k.value("device_id", std::string())},
                                                          {"node", ""}};
    printer["port_name"] = k.value("port_name", std::string());
    doc["printers"].push_back(printer);
  }
  doc["kernel_ports"] = kept;
  return std::make_shared<const json>(std::move(doc));
}

}  // namespace kq::usb::detail

namespace kq::usb {

std::vector<std::u16string> KernelPrinterPorts() {
  std::vector<std::u16string> ports;
  try {
    auto machine = detail::Machine();
    for (const auto& k : detail::List(*machine, "kernel_ports"))
      ports.push_back(detail::U16(k.value("port_name", std::string())));
  } catch (const std::exception&) {
  }
  return ports;
}

}  // namespace kq::usb
