// Device-information lists: the device nodes and interfaces of the machine's USB printers and
// host controllers, with their properties, through the two-call buffer protocol.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/host.h"
#include "store.h"

namespace {

using kq::usb::detail::json;
using kq::usb::detail::U16;

// A value in the exact bytes a caller receives, so Answer can copy it without knowing its type.
struct Property {
  DEVPROPTYPE type = DEVPROP_TYPE_STRING;
  std::vector<BYTE> bytes;
};

Property Text(const std::string& utf8) {
  std::u16string w = U16(utf8);
  Property p;
  // The extra zeroed unit is the terminator, and it counts in the size reported to callers: "USB"
  // takes (3 + 1) * 2 = 8 bytes, an empty text 2.
  p.bytes.resize((w.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(p.bytes.data(), w.data(), w.size() * sizeof(char16_t));
  return p;
}

// A device property boolean is one byte, with all bits set for true, so callers must not compare
// it with 1.
Property Boolean(bool value) { return {DEVPROP_TYPE_BOOLEAN, {static_cast<BYTE>(value ? 0xFF : 0x00)}}; }

bool SameKey(const DEVPROPKEY& a, const DEVPROPKEY& b) { return a.fmtid == b.fmtid && a.pid == b.pid; }

// A node has no id of its own: its index in Set::nodes is what callers carry in
// SP_DEVINFO_DATA::Reserved. Custom properties are found by name, the others by key.
struct Node {
  std::map<std::u16string, Property> custom;
  std::vector<std::pair<DEVPROPKEY, Property>> properties;
};

struct Interface {
  GUID interfaceClass{};
  std::u16string path;
  std::size_t node = 0;  // the owning device, an index into the set's nodes
  std::vector<std::pair<DEVPROPKEY, Property>> properties;
};

// A snapshot of the machine, filled by Build and not changed once it is in g_sets. Indexes given
// to callers therefore stay valid as long as the handle, and later changes to usb.json do not show
// in it.
struct Set {
  std::vector<Node> nodes;
  std::vector<Interface> interfaces;
};

// Guards g_sets and g_next. The sets themselves are read without it, which holds only while nobody
// modifies a published set.
std::mutex g_mutex;
std::map<std::uintptr_t, std::shared_ptr<Set>> g_sets;
std::uintptr_t g_next = 0x5E70000;

// Hands out shared ownership, so a set destroyed by another thread lives on until the call using
// it returns. The error is already set when the result is null, and callers just return FALSE.
std::shared_ptr<Set> SetOf(HDEVINFO h) {
  std::lock_guard lock(g_mutex);
  auto it = g_sets.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == g_sets.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

// The USB device node of a printer (instance id, presence).
Node DeviceNode(const json& printer) {
  Node n;
  n.properties.push_back({DEVPKEY_Device_InstanceId, Text(printer.value("instance_id", std::string()))});
  n.properties.push_back({DEVPKEY_Device_IsPresent, Boolean(printer.value("present", true))});
  return n;
}

// The printer node: the spooler's port name and the USB device it belongs to.
Node PrinterNode(const json& printer) {
  Node n;
  // The port name is found through SetupDiGetCustomDevicePropertyW, and only on this kind of node;
  // DeviceNode adds no custom property.
  n.custom[u"PortName"] = Text(printer.value("port_name", std::string()));
  // The parent is named by the same instance id text that DeviceNode stores, which lets a caller
  // match the two nodes. Without a parent the key is left out, and a query for it ends in
  // ERROR_NOT_FOUND.
  if (printer.value("has_parent", true))
    n.properties.push_back({DEVPKEY_Device_Parent, Text(printer.value("instance_id", std::string()))});
  n.properties.push_back({DEVPKEY_Device_IsPresent, Boolean(printer.value("present", true))});
  return n;
}

// Handles three requests: printer interfaces, host controller interfaces, and all classes without
// interfaces. Any other combination gives an empty set, which still gets a handle and enumerates
// to ERROR_NO_MORE_ITEMS at once.
Set Build(const GUID* classGuid, DWORD flags) {
  // This pointer must outlive `doc`, which refers into the document it owns.
  const auto state = kq::usb::detail::Machine();
  const json& doc = *state;
  Set set;
  const bool present = flags & DIGCF_PRESENT;
  const bool interfaces = flags & DIGCF_DEVICEINTERFACE;
  auto printers = kq::usb::detail::List(doc, "printers");
  auto controllers = kq::usb::detail::List(doc, "controllers");
  if (interfaces && classGuid && *classGuid == GUID_DEVINTERFACE_USBPRINT) {
    for (const auto& p : printers) {
      if (present && !p.value("present", true)) continue;
      set.nodes.push_back(DeviceNode(p));
      // The owner is the node pushed just before, so the node has to go in first: for the second
      // listed printer, size() is 2 and the index 1.
      Interface i{GUID_DEVINTERFACE_USBPRINT, U16(p.value("interface_path", std::string())), set.nodes.size() - 1, {}};
      i.properties.push_back({DEVPKEY_Device_InstanceId, Text(p.value("instance_id", std::string()))});
      set.interfaces.push_back(std::move(i));
    }
  } else if (interfaces && classGuid && *classGuid == GUID_DEVINTERFACE_USB_HOST_CONTROLLER) {
    // Controllers carry no presence, so DIGCF_PRESENT does not filter them, and their nodes have
    // no properties to query.
    for (const auto& c : controllers) {
      set.nodes.push_back(Node{});
      set.interfaces.push_back(
          {GUID_DEVINTERFACE_USB_HOST_CONTROLLER, U16(c.value("path", std::string())), set.nodes.size() - 1, {}});
    }
  } else if (!interfaces && (flags & DIGCF_ALLCLASSES)) {
    // Every node of every class: the controllers, then each printer's USB device and printer node.
    for (std::size_t i = 0; i < controllers.size(); ++i) set.nodes.push_back(Node{});
    // The order fixes the indexes: with one controller and two present printers, node 0 is the
    // controller, 1 and 2 are the first printer's device and printer node, 3 and 4 the second's.
    for (const auto& p : printers) {
      if (present && !p.value("present", true)) continue;
      set.nodes.push_back(DeviceNode(p));
      set.nodes.push_back(PrinterNode(p));
    }
  }
  return set;
}

// The two-call protocol over one property value.
BOOL Answer(const Property& p, DEVPROPTYPE* type, BYTE* buffer, DWORD size, DWORD* required) {
  const auto n = static_cast<DWORD>(p.bytes.size());
  // Size and type are reported before the buffer is checked, so a first call with no buffer learns
  // what to allocate even though it fails.
  if (required) *required = n;
  if (type) *type = p.type;
  // No part of a value is copied when it does not fit: 8 bytes into a buffer of 6 copies none and
  // reports 8. An empty value succeeds even with a null buffer.
  if (size < n || (!buffer && n > 0)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (n > 0) std::memcpy(buffer, p.bytes.data(), n);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The result points into the list, so the caller must keep its shared set while using it. A null
// key is treated like one that is not there.
const Property* Lookup(const std::vector<std::pair<DEVPROPKEY, Property>>& list, const DEVPROPKEY* key) {
  if (!key) return nullptr;
  for (const auto& [k, v] : list)
    if (SameKey(k, *key)) return &v;
  return nullptr;
}

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR, HANDLE, DWORD flags) {
  try {
    // Built before the lock is taken, so reading the machine's state does not hold up calls on
    // other handles. An unusable state throws here and becomes ERROR_INVALID_DATA below.
    auto set = std::make_shared<Set>(Build(classGuid, flags));
    std::lock_guard lock(g_mutex);
    // The counter moves before use, making the first handle 0x5E70008. Numbers are not handed out
    // again after a destroy, so a stale handle is not found in g_sets.
    std::uintptr_t id = g_next += 8;
    g_sets[id] = std::move(set);
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HDEVINFO>(id);
  } catch (const std::exception&) {
    SetLastError(ERROR_INVALID_DATA);
    return INVALID_DEVINFO_HANDLE;
  }
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  std::lock_guard lock(g_mutex);
  if (g_sets.erase(reinterpret_cast<std::uintptr_t>(set)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO h, DWORD index, SP_DEVINFO_DATA* data) {
  auto set = SetOf(h);
  if (!set) return FALSE;
  // The caller must fill in cbSize before the call; a structure of another size is refused without
  // being written.
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (index >= set->nodes.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->ClassGuid = GUID{};
  // DevInst starts at 1, while Reserved keeps the zero-based index that the property calls use to
  // find the node again.
  data->DevInst = index + 1;
  data->Reserved = index;
  return TRUE;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO h, SP_DEVINFO_DATA*, const GUID* interfaceClass, DWORD index,
                                 SP_DEVICE_INTERFACE_DATA* data) {
  auto set = SetOf(h);
  if (!set) return FALSE;
  if (!data || !interfaceClass || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // `index` counts interfaces of the asked class, but Reserved stores the position in the whole
  // list, which is what the detail and property calls expect. Build puts a single class in a set,
  // so the two numbers agree for now.
  DWORD seen = 0;
  for (std::size_t i = 0; i < set->interfaces.size(); ++i) {
    if (!(set->interfaces[i].interfaceClass == *interfaceClass)) continue;
    if (seen++ == index) {
      data->InterfaceClassGuid = *interfaceClass;
      data->Flags = 1;  // active
      data->Reserved = i;
      return TRUE;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return FALSE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO h, SP_DEVICE_INTERFACE_DATA* iface,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD size, DWORD* required,
                                      SP_DEVINFO_DATA* device) {
  auto set = SetOf(h);
  if (!set) return FALSE;
  if (!iface || iface->Reserved >= set->interfaces.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Interface& i = set->interfaces[iface->Reserved];
  // Four bytes of cbSize, then the path with its terminator: 10 characters need 4 + 11 * 2 = 26
  // bytes. The lower bound is the structure's own size, which can exceed that for a very short
  // path.
  const auto need = std::max<DWORD>(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W),
                                    static_cast<DWORD>(4 + (i.path.size() + 1) * sizeof(char16_t)));
  if (required) *required = need;
  // cbSize holds the fixed size of the structure; the room for the path is told by `size`. A null
  // detail skips this test and gets the sizing answer below.
  if (detail && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (!detail || size < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* out = reinterpret_cast<BYTE*>(detail);
  // The path starts right after the four-byte cbSize, which stays as the caller set it.
  std::memcpy(out + 4, i.path.c_str(), (i.path.size() + 1) * sizeof(char16_t));
  if (device) {
    if (device->cbSize != sizeof(SP_DEVINFO_DATA)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    device->ClassGuid = GUID{};
    // Same numbering as SetupDiEnumDeviceInfo, so the result can be passed straight to the device
    // property calls.
    device->DevInst = static_cast<DWORD>(i.node + 1);
    device->Reserved = i.node;
  }
  return TRUE;
}

BOOL SetupDiGetCustomDevicePropertyW(HDEVINFO h, SP_DEVINFO_DATA* device, LPCWSTR name, DWORD, DWORD* type,
                                     BYTE* buffer, DWORD size, DWORD* required) {
  auto set = SetOf(h);
  if (!set) return FALSE;
  if (!device || !name || device->Reserved >= set->nodes.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Node& n = set->nodes[device->Reserved];
  // The name must match exactly, case included.
  auto it = n.custom.find(std::u16string(name, kq::host::WideLength(name)));
  if (it == n.custom.end()) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return Answer(it->second, type, buffer, size, required);
}

BOOL SetupDiGetDevicePropertyW(HDEVINFO h, SP_DEVINFO_DATA* device, const DEVPROPKEY* key, DEVPROPTYPE* type,
                               BYTE* buffer, DWORD size, DWORD* required, DWORD) {
  auto set = SetOf(h);
  if (!set) return FALSE;
  if (!device || device->Reserved >= set->nodes.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Property* p = Lookup(set->nodes[device->Reserved].properties, key);
  if (!p) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return Answer(*p, type, buffer, size, required);
}

BOOL SetupDiGetDeviceInterfacePropertyW(HDEVINFO h, SP_DEVICE_INTERFACE_DATA* iface, const DEVPROPKEY* key,
                                        DEVPROPTYPE* type, BYTE* buffer, DWORD size, DWORD* required, DWORD) {
  auto set = SetOf(h);
  if (!set) return FALSE;
  if (!iface || iface->Reserved >= set->interfaces.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Printer interfaces carry their instance id here; controller interfaces have no properties, so
  // any key asked of them ends in ERROR_NOT_FOUND.
  const Property* p = Lookup(set->interfaces[iface->Reserved].properties, key);
  if (!p) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return Answer(*p, type, buffer, size, required);
}
