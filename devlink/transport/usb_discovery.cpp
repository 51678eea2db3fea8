/*
 * Finds the USB device behind a print port and answers for its path, presence, read packet size
 * and IEEE 1284 device id. The port name is first turned into an instance id, which is the key for
 * the first three. Path and presence come from the list of printing interfaces, the packet size
 * from a walk down the hubs of each host controller that rebuilds ids from descriptors. The device
 * id takes another way, through the spooler's bidi interface by queue name. Nothing is kept
 * between calls.
 */
#include "transport/usb_discovery.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/error.h"
#include "platform/bidispl.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/usb.h"

namespace KqBidi::communications::win {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A NUL-terminated UTF-16 text in a property or descriptor buffer (little-endian code units).
std::u16string TextOf(const std::uint8_t* p, std::size_t n) {
  std::u16string s;
  // Stops at the first NUL or at the end of the buffer, and an odd last byte is ignored, so a text
  // without a terminator is still read within its n bytes.
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    char16_t c = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}
std::u16string TextOf(const Bytes& b) { return TextOf(b.data(), b.size()); }

std::uint32_t Le32(const std::uint8_t* p) {
  // The top byte is made unsigned before the shift, since 0x80 or more shifted by 24 does not fit
  // an int. Bytes 2C 01 00 00 give 300.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

struct Property {
  DEVPROPTYPE type = 0;
  Bytes bytes;
};

// The sizing call, then the call with a buffer; absent when the sizing call fails with anything
// but the buffer-too-small error.
template <class Call>
std::optional<Property> ReadProperty(Call&& call, const char* failure) {
  Property p;
  DWORD required = 0;
  if (!call(&p.type, nullptr, 0, &required)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  } else {
    // Success without a buffer means that there is no data: the property exists, with its type and
    // empty bytes.
    return p;
  }
  p.bytes.resize(required);
  if (!call(&p.type, p.bytes.data(), required, &required)) throw std::runtime_error(failure);
  return p;
}

// Owns the SetupAPI list. DeviceInformation and DeviceInterface keep a reference to it, so the set
// must outlive them; a copy would destroy the list twice.
class DeviceInformationSet {
 public:
  DeviceInformationSet(const GUID* cls, DWORD flags) : set_(SetupDiGetClassDevsW(cls, nullptr, nullptr, flags)) {
    if (set_ == INVALID_DEVINFO_HANDLE) throw std::runtime_error("DeviceInformationSet::DeviceInformationSet");
  }
  ~DeviceInformationSet() { SetupDiDestroyDeviceInfoList(set_); }
  DeviceInformationSet(const DeviceInformationSet&) = delete;
  DeviceInformationSet& operator=(const DeviceInformationSet&) = delete;
  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

class DeviceInformation {
 public:
  DeviceInformation(const DeviceInformationSet& set, const SP_DEVINFO_DATA& data) : set_(set), data_(data) {}
  std::optional<Property> GetCustomDeviceProperty(const char16_t* name) {
    return ReadProperty(
        [&](DEVPROPTYPE* type, BYTE* b, DWORD n, DWORD* need) {
          // This call reports its type through a DWORD, so a local takes it before it is handed on
          // as a DEVPROPTYPE.
          DWORD t = 0;
          BOOL ok = SetupDiGetCustomDevicePropertyW(set_.get(), &data_, name, 0, &t, b, n, need);
          *type = t;
          return ok;
        },
        "DeviceInformation::GetCustomDeviceProperty");
  }
  std::optional<Property> GetDeviceProperty(const DEVPROPKEY& key) {
    return ReadProperty(
        [&](DEVPROPTYPE* type, BYTE* b, DWORD n, DWORD* need) {
          return SetupDiGetDevicePropertyW(set_.get(), &data_, &key, type, b, n, need, 0);
        },
        "DeviceInformation::GetDeviceProperty");
  }

 private:
  const DeviceInformationSet& set_;
  SP_DEVINFO_DATA data_;
};

class DeviceInterface {
 public:
  DeviceInterface(const DeviceInformationSet& set, const SP_DEVICE_INTERFACE_DATA& data) : set_(set), data_(data) {}
  // The device path, and the owning device when asked for.
  std::u16string GetDetail(SP_DEVINFO_DATA* device = nullptr) {
    DWORD required = 0;
    if (!SetupDiGetDeviceInterfaceDetailW(set_.get(), &data_, nullptr, 0, &required, nullptr) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
      throw std::runtime_error("DeviceInterface::GetDetail");
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) throw std::runtime_error("DeviceInterface::GetDetail");
    Bytes buffer(required, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // The structure's leading size field must hold the size of the fixed structure, not that of
    // the whole buffer, or the call rejects it.
    const DWORD head = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    std::memcpy(buffer.data(), &head, sizeof head);
    if (device) {
      // The call fills the owner only when cbSize is already set.
      std::memset(device, 0, sizeof *device);
      device->cbSize = sizeof *device;
    }
    if (!SetupDiGetDeviceInterfaceDetailW(set_.get(), &data_, detail, required, &required, device))
      throw std::runtime_error("DeviceInterface::GetDetail");
    // The path starts right after the 4-byte size field.
    return TextOf(buffer.data() + 4, buffer.size() - 4);
  }
  std::optional<Property> GetDeviceInterfaceProperty(const DEVPROPKEY& key) {
    return ReadProperty(
        [&](DEVPROPTYPE* type, BYTE* b, DWORD n, DWORD* need) {
          return SetupDiGetDeviceInterfacePropertyW(set_.get(), &data_, &key, type, b, n, need, 0);
        },
        "DeviceInterface::GetDeviceInterfaceProperty");
  }

 private:
  const DeviceInformationSet& set_;
  SP_DEVICE_INTERFACE_DATA data_;
};

// The device at an index, or nothing when the enumeration fails for whatever reason; callers take
// that as the end of the list. cbSize must be set before the call.
std::optional<SP_DEVINFO_DATA> DeviceAt(const DeviceInformationSet& set, DWORD index) {
  SP_DEVINFO_DATA d{};
  d.cbSize = sizeof d;
  if (!SetupDiEnumDeviceInfo(set.get(), index, &d)) return std::nullopt;
  return d;
}

std::optional<SP_DEVICE_INTERFACE_DATA> InterfaceAt(const DeviceInformationSet& set, const GUID& cls, DWORD index) {
  SP_DEVICE_INTERFACE_DATA d{};
  d.cbSize = sizeof d;
  if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &cls, index, &d)) return std::nullopt;
  return d;
}

// The first printing interface whose instance id equals the id exactly.
template <class Use>
bool WithPrintInterface(const std::u16string& instance_id, Use&& use) {
  // Without DIGCF_PRESENT the list also holds interfaces of unplugged printers, so a match here
  // does not prove presence. The set dies on return, so the callback has to copy out what it wants
  // to keep.
  DeviceInformationSet set(&GUID_DEVINTERFACE_USBPRINT, DIGCF_DEVICEINTERFACE);
  for (DWORD i = 0;; ++i) {
    auto data = InterfaceAt(set, GUID_DEVINTERFACE_USBPRINT, i);
    if (!data) return false;
    DeviceInterface iface(set, *data);
    auto id = iface.GetDeviceInterfaceProperty(DEVPKEY_Device_InstanceId);
    if (id && TextOf(id->bytes) == instance_id) {
      use(set, iface);
      return true;
    }
  }
}

// ---- Hubs ----

// A device opened for its I/O controls, closed on every path.
class DeviceFile {
 public:
  // A failed open does not throw; callers check ok() before the first Control.
  explicit DeviceFile(const std::u16string& path)
      : h_(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~DeviceFile() {
    if (ok()) CloseHandle(h_);
  }
  DeviceFile(const DeviceFile&) = delete;
  DeviceFile& operator=(const DeviceFile&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  // One buffer serves as request and reply, and the reply overwrites the request. The returned
  // length is dropped, so callers pass zero-filled buffers and go by lengths found inside the
  // data.
  bool Control(DWORD code, Bytes& buffer, bool input) {
    DWORD returned = 0;
    return DeviceIoControl(h_, code, input ? buffer.data() : nullptr, input ? static_cast<DWORD>(buffer.size()) : 0,
                           buffer.data(), static_cast<DWORD>(buffer.size()), &returned, nullptr) != 0;
  }

 private:
  HANDLE h_;
};

std::u16string UsbRootHubName(DeviceFile& controller) {
  // Six bytes hold the 4-byte total length and one UTF-16 unit, enough to learn the length. The
  // second call then uses a buffer of that length, and the name follows at offset 4.
  Bytes head(6, 0);
  if (!controller.Control(IOCTL_USB_GET_ROOT_HUB_NAME, head, false))
    throw std::runtime_error("UsbRootHubName::UsbRootHubName");
  const std::uint32_t actual = Le32(head.data());
  // The length comes from the driver, so it is bounded before it sizes an allocation; below 6
  // there is no room for a name.
  if (actual < 6 || actual > 65536) throw std::runtime_error("UsbRootHubName::UsbRootHubName");
  Bytes full(actual, 0);
  if (!controller.Control(IOCTL_USB_GET_ROOT_HUB_NAME, full, false))
    throw std::runtime_error("UsbRootHubName::UsbRootHubName");
  return TextOf(full.data() + 4, full.size() - 4);
}

// The sizes follow from the layouts read below: 365 is a 35-byte head and 30 pipe entries of 11
// bytes, and 267 is a 12-byte request head and 255 bytes of descriptor.
constexpr std::size_t kNodeInformationSize = 76;
constexpr std::size_t kConnectionInformationSize = 365;
constexpr std::size_t kDescriptorRequestSize = 267;
constexpr std::size_t kDescriptorHead = 12;

unsigned UsbNodeInformation(DeviceFile& hub) {
  Bytes info(kNodeInformationSize, 0);
  if (!hub.Control(IOCTL_USB_GET_NODE_INFORMATION, info, true))
    throw std::runtime_error("UsbNodeInformation::UsbNodeInformation");
  // The hub descriptor starts after the 4-byte node type, and its third byte is the number of
  // ports.
  return info[6];
}

Bytes UsbNodeConnectionInformation(DeviceFile& hub, std::uint32_t port) {
  Bytes info(kConnectionInformationSize, 0);
  PutLe32(info.data(), port);
  if (!hub.Control(IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, info, true))
    throw std::runtime_error("UsbNodeConnectionInformation::UsbNodeConnectionInformation");
  return info;
}

std::u16string UsbNodeConnectionName(DeviceFile& hub, std::uint32_t port) {
  // The head is the port, the total length and one UTF-16 unit, 4 + 4 + 2 bytes. The port goes in
  // again for the second call, which has a buffer of its own; the name starts at offset 8.
  Bytes head(10, 0);
  PutLe32(head.data(), port);
  if (!hub.Control(IOCTL_USB_GET_NODE_CONNECTION_NAME, head, true))
    throw std::runtime_error("UsbNodeConnectionName::UsbNodeConnectionName");
  const std::uint32_t actual = Le32(head.data() + 4);
  if (actual < 10 || actual > 65536) throw std::runtime_error("UsbNodeConnectionName::UsbNodeConnectionName");
  Bytes full(actual, 0);
  PutLe32(full.data(), port);
  if (!hub.Control(IOCTL_USB_GET_NODE_CONNECTION_NAME, full, true))
    throw std::runtime_error("UsbNodeConnectionName::UsbNodeConnectionName");
  return TextOf(full.data() + 8, full.size() - 8);
}

// The data bytes of a string descriptor of the device at a port.
Bytes UsbStringDescriptor(DeviceFile& hub, std::uint32_t port, std::uint8_t index, std::uint16_t language) {
  Bytes request(kDescriptorRequestSize, 0);
  PutLe32(request.data(), port);
  request[4] = 0x80;  // device to host
  request[5] = 6;     // GET_DESCRIPTOR
  // The high byte is the descriptor type, 3 for a string, and the low byte its index: index 2
  // gives 0x0302.
  PutLe16(request.data() + 6, 0x0300u + index);
  PutLe16(request.data() + 8, language);
  PutLe16(request.data() + 10, 255);
  if (!hub.Control(IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, request, true))
    throw std::runtime_error("UsbStringDescriptor::UsbStringDescriptor");
  // The result has 255 bytes however short the descriptor is, so fixed offsets near its start can
  // be read, but the text must be cut by the descriptor's own length byte.
  return Bytes(request.begin() + kDescriptorHead, request.end());
}

// A bus has at most five hubs below its root hub (seven tiers with the host and the device), and
// each hub is on it once: a walk goes no deeper and walks no hub twice, so that a topology that
// names a hub below itself, or one hub on many ports, ends instead of recursing without end.
constexpr std::size_t kMaxHubDepth = 5;

// Searches depth first for the device whose rebuilt instance id equals wanted and returns the
// packet size of its first IN pipe; 0 means not found. The list of walked hubs is shared by the
// whole recursion, and a name enters it before the open, so a hub that cannot be opened is not
// tried again. Such a hub counts as empty, while a failed I/O control throws and ends the whole
// search.
std::uint64_t WalkHub(const std::u16string& name, const std::u16string& wanted, std::vector<std::u16string>& walked,
                      std::size_t depth = 0) {
  if (depth > kMaxHubDepth || std::find(walked.begin(), walked.end(), name) != walked.end()) return 0;
  walked.push_back(name);
  DeviceFile hub(u"\\\\.\\" + name);
  if (!hub.ok()) return 0;
  const unsigned ports = UsbNodeInformation(hub);
  for (std::uint32_t port = 1; port <= ports; ++port) {
    const Bytes info = UsbNodeConnectionInformation(hub, port);
    // The device descriptor takes bytes 4 to 21. After it come the hub flag at 24, the number of
    // open pipes at 27, the connection status at 31 and the pipe entries from 35.
    if (Le32(info.data() + 31) != 1) continue;  // nothing connected
    if (info[24] != 0) {                        // a hub
      std::uint64_t size = WalkHub(UsbNodeConnectionName(hub, port), wanted, walked, depth + 1);
      if (size != 0) return size;
      continue;
    }
    std::uint64_t packet = 0;
    // The buffer has room for 30 entries: the last starts at 35 + 11 * 29 = 354 and ends at 365. A
    // larger count would read past it.
    const std::uint32_t pipes = std::min<std::uint32_t>(Le32(info.data() + 27), 30);
    for (std::uint32_t i = 0; i < pipes; ++i) {
      const std::uint8_t* pipe = info.data() + 35 + 11 * std::size_t{i};
      // Bit 7 of the endpoint address marks the IN direction, and the maximum packet size is at
      // offset 4 of the entry: bytes 00 02 give 512.
      if (pipe[2] & 0x80) {
        packet = Le16(pipe + 4);
        break;
      }
    }
    const std::uint8_t serial_index = info[4 + 16];
    if (serial_index == 0) continue;  // no serial string: no instance id
    // String index 0 holds the list of languages; the first one, after the 2-byte header, is used
    // to ask for the serial number.
    const Bytes languages = UsbStringDescriptor(hub, port, 0, 0);
    const std::uint16_t language = Le16(languages.data() + 2);
    const Bytes serial = UsbStringDescriptor(hub, port, serial_index, language);
    // The length byte counts its own 2-byte header: a serial number of 10 characters has length
    // 22, which leaves 20 bytes of text.
    const std::size_t length = std::min<std::size_t>(serial[0], serial.size());
    const std::u16string text = length > 2 ? TextOf(serial.data() + 2, length - 2) : std::u16string();
    char head[32];
    // Vendor 0x12A, product 0x7 and serial X1 give USB\VID_012A&PID_0007\X1. The comparison is
    // exact, so the upper-case hex digits and the padding to four matter.
    std::snprintf(head, sizeof head, "USB\\VID_%04X&PID_%04X\\", Le16(info.data() + 4 + 8), Le16(info.data() + 4 + 10));
    const std::u16string id = kq::host::Utf8ToWide(head) + text;
    // A match without an IN packet size does not end the walk, because 0 already means not found.
    if (id == wanted && packet != 0) return packet;
  }
  return 0;
}

}  // namespace

std::u16string GetUSBPrintDeviceInstanceID(const std::u16string& port) {
  // All classes are listed, with no demand that a device be present, so an id can be returned for
  // an unplugged printer.
  DeviceInformationSet set(nullptr, DIGCF_ALLCLASSES);
  for (DWORD i = 0;; ++i) {
    auto data = DeviceAt(set, i);
    if (!data) break;
    DeviceInformation device(set, *data);
    auto name = device.GetCustomDeviceProperty(u"PortName");
    if (!name || TextOf(name->bytes) != port) continue;
    auto parent = device.GetDeviceProperty(DEVPKEY_Device_Parent);
    if (!parent) throw std::runtime_error("GetUSBPrintDeviceInstanceID: Parent not found.");
    // The port name belongs to the print device; its parent is the USB device, whose id the other
    // lookups expect.
    return TextOf(parent->bytes);
  }
  throw std::runtime_error("GetUSBPrintDeviceInstanceID: USB Port not found.");
}

std::u16string GetUSBPrintDevicePath(const std::u16string& instance_id) {
  // Unlike the presence check, which answers false, an id without a printing interface is an error
  // here.
  std::u16string path;
  if (!WithPrintInterface(instance_id,
                          [&](const DeviceInformationSet&, DeviceInterface& iface) { path = iface.GetDetail(); }))
    throw std::runtime_error("GetUSBPrintDeviceInstanceID: USB Port not found.");
  return path;
}

bool IsUsbDevicePresent(const std::u16string& instance_id) {
  bool present = false;
  WithPrintInterface(instance_id, [&](const DeviceInformationSet& set, DeviceInterface& iface) {
    SP_DEVINFO_DATA owner{};
    iface.GetDetail(&owner);
    DeviceInformation device(set, owner);
    auto p = device.GetDeviceProperty(DEVPKEY_Device_IsPresent);
    // A missing, empty or non-boolean property counts as absent. The test is for nonzero because a
    // true DEVPROP_BOOLEAN is stored as 0xFF, not 1.
    present = p && p->type == DEVPROP_TYPE_BOOLEAN && !p->bytes.empty() && p->bytes[0] != 0;
  });
  return present;
}

std::uint64_t GetUsbReadPacketSize(const std::u16string& instance_id) {
  DeviceInformationSet set(&GUID_DEVINTERFACE_USB_HOST_CONTROLLER, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  for (DWORD i = 0;; ++i) {
    if (!DeviceAt(set, i)) return 0;
    auto data = InterfaceAt(set, GUID_DEVINTERFACE_USB_HOST_CONTROLLER, i);
    if (!data) return 0;
    DeviceInterface iface(set, *data);
    std::u16string root;
    {
      // The inner block closes the controller before its hubs are walked. A controller that cannot
      // be opened is skipped, and the search goes on with the next.
      DeviceFile controller(iface.GetDetail());
      if (!controller.ok()) continue;
      root = UsbRootHubName(controller);
    }
    // The list starts empty for each controller, so hubs met under one do not hide those of
    // another.
    std::vector<std::u16string> walked;
    std::uint64_t size = WalkHub(root, instance_id, walked);
    if (size != 0) return size;
  }
}

std::string QueryIeee1284DeviceId(const std::u16string& queue) {
  // The platform's bidi objects need no COM apartment, so there is nothing to start here.
  IBidiSpl* spl = nullptr;
  if (FAILED(CreateBidiSpl(&spl)) || !spl) throw Error::Communication();
  struct SplGuard {
    IBidiSpl* p;
    bool bound = false;
    ~SplGuard() {
      if (bound) p->UnbindDevice();
      p->Release();
    }
  } spl_guard{spl};
  HRESULT hr = spl->BindDevice(queue.c_str(), BIDI_ACCESS_USER);
  if (FAILED(hr)) throw ErrorFromBidiResult(hr);
  // Set only after a successful bind, so a failed one is released without an unbind. The request
  // guard, declared later, runs first and lets go of the request before the device is unbound.
  spl_guard.bound = true;
  IBidiRequest* request = nullptr;
  if (FAILED(CreateBidiRequest(&request)) || !request) throw Error::Communication();
  struct RequestGuard {
    IBidiRequest* p;
    ~RequestGuard() { p->Release(); }
  } request_guard{request};
  static constexpr char16_t kSchema[] = u"\\Printer.DeviceInfo:IEEE1284DeviceID";
  if (FAILED(hr = request->SetSchema(kSchema))) throw ErrorFromBidiResult(hr);
  if (FAILED(hr = spl->SendRecv(BIDI_ACTION_GET, request))) throw ErrorFromBidiResult(hr);
  HRESULT result = 0;
  if (FAILED(hr = request->GetResult(&result))) throw ErrorFromBidiResult(hr);
  // SendRecv can succeed while the request itself failed, so its own result is checked too, and a
  // nonzero value of either sign is an error.
  if (result != 0) throw ErrorFromBidiResult(result);
  DWORD count = 0;
  if (FAILED(hr = request->GetEnumCount(&count))) throw ErrorFromBidiResult(hr);
  // An answer without entries gives an empty id, not an exception.
  if (count == 0) return {};
  LPWSTR schema = nullptr;
  DWORD type = 0;
  BYTE* data = nullptr;
  ULONG size = 0;
  hr = request->GetOutputData(0, &schema, &type, &data, &size);
  std::u16string text = SUCCEEDED(hr) && data ? TextOf(data, size) : std::u16string();
  // The text is already copied, and both blocks are freed before the check so that the throw does
  // not leak them.
  BidiMemFree(schema);
  BidiMemFree(data);
  if (FAILED(hr)) throw ErrorFromBidiResult(hr);
  return kq::host::WideToUtf8(text);
}

}  // namespace KqBidi::communications::win
