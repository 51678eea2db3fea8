// USB devices: the device-setup lists and properties, the hub I/O controls in their byte
// layouts, and the printing interface's device file with overlapped reads.
//
// The machine's USB side lives in the host root (usb/usb.json): host controllers with their
// root hubs, hubs and what is plugged into each of their ports, and the printers' device nodes
// (the printer node that carries the spooler port name, the USB device it belongs to, and its
// printing interface). A printer's device file is either emulated (a Unix socket below
// usb/, served by the printer emulator) or a Linux usblp device node. The printers of the
// kernel's usblp driver are added to these from what sysfs says of them, with their hubs and
// host controllers (see KernelPrinterPorts).
//
// The hub I/O controls fill the caller's buffer byte by byte in the layouts that the hub
// driver uses (connection information 365 bytes, node information 76 bytes, names and string
// descriptors after their fixed heads); nothing is read back by casting to a struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"
#include "platform/win.h"

// ---- Device setup ---------------------------------------------------------------------------

using HDEVINFO = void*;
using DEVPROPTYPE = ULONG;

struct DEVPROPKEY {
  GUID fmtid;
  ULONG pid;
};

struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
};

struct SP_DEVICE_INTERFACE_DATA {
  DWORD cbSize;
  GUID InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;
};

// The detail record: cbSize is set to sizeof the record (8 bytes: a DWORD and one WCHAR, padded
// to the DWORD's alignment); the NUL-terminated path starts at byte 4.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
  DWORD cbSize;
  WCHAR DevicePath[1];
};
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8);
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) == 4);

constexpr DWORD DIGCF_DEFAULT = 0x01;
constexpr DWORD DIGCF_PRESENT = 0x02;
constexpr DWORD DIGCF_ALLCLASSES = 0x04;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;
inline HDEVINFO const INVALID_DEVINFO_HANDLE = INVALID_HANDLE_VALUE;

// Device property keys.
inline constexpr DEVPROPKEY DEVPKEY_Device_Parent = {
    {0x4340A6C5, 0x93FA, 0x4706, {0x97, 0x2C, 0x7B, 0x64, 0x80, 0x08, 0xA5, 0xA7}}, 8};
inline constexpr DEVPROPKEY DEVPKEY_Device_InstanceId = {
    {0x78C34FC8, 0x104A, 0x4ACA, {0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57}}, 256};
inline constexpr DEVPROPKEY DEVPKEY_Device_IsPresent = {
    {0x540B947E, 0x8B40, 0x45BC, {0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2}}, 5};
// Interface classes.
inline constexpr GUID GUID_DEVINTERFACE_USBPRINT = {
    0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
inline constexpr GUID GUID_DEVINTERFACE_USB_HOST_CONTROLLER = {
    0x3ABF6F2D, 0x71C4, 0x462A, {0x8A, 0x92, 0x1E, 0x68, 0x61, 0xE6, 0xAF, 0x27}};

constexpr DEVPROPTYPE DEVPROP_TYPE_STRING = 0x12;
constexpr DEVPROPTYPE DEVPROP_TYPE_BOOLEAN = 0x11;
constexpr DWORD ERROR_NO_SUCH_DEVICE_INTERFACE = 0xE000020B;  // 0xE0000000 | 523
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;

KQ_PLATFORM_API HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HANDLE parent, DWORD flags);
KQ_PLATFORM_API BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
KQ_PLATFORM_API BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data);
KQ_PLATFORM_API BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA* device, const GUID* interfaceClass,
                                                 DWORD index, SP_DEVICE_INTERFACE_DATA* data);
// Two-call protocols: too small a buffer fails with ERROR_INSUFFICIENT_BUFFER and the size in
// *required; a property the node does not have fails with ERROR_NOT_FOUND.
KQ_PLATFORM_API BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* iface,
                                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD size,
                                                      DWORD* required, SP_DEVINFO_DATA* device);
KQ_PLATFORM_API BOOL SetupDiGetCustomDevicePropertyW(HDEVINFO set, SP_DEVINFO_DATA* device, LPCWSTR name, DWORD flags,
                                                     DWORD* type, BYTE* buffer, DWORD size, DWORD* required);
KQ_PLATFORM_API BOOL SetupDiGetDevicePropertyW(HDEVINFO set, SP_DEVINFO_DATA* device, const DEVPROPKEY* key,
                                               DEVPROPTYPE* type, BYTE* buffer, DWORD size, DWORD* required,
                                               DWORD flags);
KQ_PLATFORM_API BOOL SetupDiGetDeviceInterfacePropertyW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* iface,
                                                        const DEVPROPKEY* key, DEVPROPTYPE* type, BYTE* buffer,
                                                        DWORD size, DWORD* required, DWORD flags);

// ---- Device files and I/O controls ------------------------------------------------------------

struct OVERLAPPED {
  ULONG_PTR Internal;      // the status of the operation
  ULONG_PTR InternalHigh;  // the bytes transferred
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};

constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;

constexpr DWORD IOCTL_USB_GET_ROOT_HUB_NAME = 0x220408;
constexpr DWORD IOCTL_USB_GET_NODE_INFORMATION = 0x220408;
constexpr DWORD IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION = 0x220410;
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_NAME = 0x220414;
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION = 0x220448;

// CreateFileW of a device path ("\\?\..." or "\\.\...") comes here, and ReadFile with an
// OVERLAPPED record goes to ReadDeviceFile.
//
// A device path of a host controller, a hub or a printing interface.
// Hubs and controllers are opened for their I/O controls; a printing interface for reading.
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND for an unknown path, ERROR_ACCESS_DENIED for
// one the fixture made unopenable. Closed with CloseHandle.
KQ_PLATFORM_API HANDLE OpenUsbDevice(LPCWSTR path, DWORD access, DWORD shareMode, DWORD flags);
KQ_PLATFORM_API BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputSize, LPVOID output,
                                     DWORD outputSize, DWORD* returned, OVERLAPPED* overlapped);
// Overlapped reads of a device opened with FILE_FLAG_OVERLAPPED: TRUE when the read completed
// at once, FALSE with ERROR_IO_PENDING while it runs (the event of the OVERLAPPED record is
// set when it completes). Only one read is pending at a time.
KQ_PLATFORM_API BOOL ReadDeviceFile(HANDLE device, LPVOID buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped);
KQ_PLATFORM_API BOOL GetOverlappedResult(HANDLE device, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait);
// Cancels the pending read; it completes with ERROR_OPERATION_ABORTED.
KQ_PLATFORM_API BOOL CancelIo(HANDLE device);

// ---- Machine set-up (fixtures, emulators) -----------------------------------------------------
namespace kq::usb {

struct Pipe {
  BYTE endpointAddress = 0x81;  // top bit set: an IN endpoint
  WORD maxPacketSize = 64;
};

struct Controller {
  std::u16string path = {};     // the interface path of the host controller
  std::u16string rootHub = {};  // the root hub's name (without "\\.\")
  bool openable = true;
};

struct Hub {
  std::u16string name = {};  // opened as "\\.\" + name
  DWORD ports = 4;
  bool openable = true;
};

// What one port of a hub has.
struct Connection {
  std::u16string hub = {};
  DWORD port = 1;
  DWORD status = 1;              // 1: a device is connected
  std::u16string childHub = {};  // set: the device on this port is that hub
  WORD vendorId = 0;
  WORD productId = 0;
  std::optional<std::u16string> serial = {};  // absent: the descriptor names no serial string
  WORD language = 0x0409;
  std::vector<Pipe> pipes = {Pipe{}};
  bool stringsReadable = true;  // false: the string descriptor request fails
};

// A printer's device nodes: the printer node carrying the spooler port name, its parent (the
// USB device) and its printing interface.
struct Printer {
  std::u16string instanceId = {};  // the USB device's instance id ("USB\VID_...&PID_...\serial")
  std::u16string portName = {};    // "USB001"
  bool hasParent = true;           // false: the printer node has no parent property
  bool present = true;
  std::u16string interfacePath = {};  // empty: derived from the instance id
  std::string deviceId = {};          // the IEEE 1284 device id the spooler's bidi query answers
  std::string node = {};              // set: a Linux usblp node (for example /dev/usb/lp0)
};

KQ_PLATFORM_API void AddController(const Controller& controller);
KQ_PLATFORM_API void AddHub(const Hub& hub);
KQ_PLATFORM_API void AddConnection(const Connection& connection);
KQ_PLATFORM_API void AddPrinter(const Printer& printer);
KQ_PLATFORM_API void SetPresent(std::u16string_view instanceId, bool present);

// The printing interface path of a printer (as the device lists report it).
KQ_PLATFORM_API std::u16string InterfacePath(std::u16string_view instanceId);
// The Unix socket of an emulated printer: where its emulator listens.
KQ_PLATFORM_API std::string EmulatedSocket(std::u16string_view instanceId);

// What the printer on a spooler port made of a job handed to it: 0 when it took the job; else
// the job stays in the queue with this status, for holdMs of platform time (0: until deleted).
struct Acceptance {
  DWORD error = 0;  // Win32 error when the job could not be handed over
  DWORD holdStatus = 0;
  DWORD holdMs = 0;
};
// Hands a finished job's bytes to the printer on the port (used by the spooler's USB monitor).
KQ_PLATFORM_API Acceptance DeliverToPort(std::u16string_view portName, const std::string& bytes);
// The spooler ports of the printers the kernel's usblp driver has, and had (a printer gets its
// port when it is first seen and keeps it): USB001, ... Sysfs and /dev are read below the folder
// KQ_USB_SYSROOT names, else the machine's own. Empty when usb.json cannot be read.
KQ_PLATFORM_API std::vector<std::u16string> KernelPrinterPorts();
// The IEEE 1284 device id of the printer on the port; false when no printer has the port
// (ERROR_FILE_NOT_FOUND) or usb.json cannot be read (ERROR_INVALID_DATA).
KQ_PLATFORM_API bool DeviceIdOfPort(std::u16string_view portName, std::string& deviceId);

}  // namespace kq::usb
