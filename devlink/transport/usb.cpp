/*
 * Reaches a USB printer from its queue name. The spooler gives the queue's port, and the port
 * gives the device instance id on which the presence check and the packet size lookup rest. No id
 * is kept, so each of those calls repeats the lookup and can fail with a spooler or discovery
 * error.
 */
#include "transport/usb.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/device_id.h"
#include "base/error.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "transport/usb_discovery.h"
#include "transport/usb_stream.h"

namespace KqBidi::communications::win {
namespace {

// The instance id of the USB device behind the queue's port.
std::u16string InstanceId(const std::u16string& queue) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(queue.c_str(), &h, nullptr)) throw ErrorFromWin32(GetLastError());
  // Declared as soon as the open succeeds, so the throws below still close the handle.
  struct Close {
    HANDLE h;
    ~Close() { ClosePrinter(h); }
  } close{h};
  DWORD needed = 0;
  if (!GetPrinterW(h, 5, nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    throw ErrorFromWin32(GetLastError());
  // The copy below reads a whole PRINTER_INFO_5W.
  if (needed < sizeof(PRINTER_INFO_5W)) throw Error::Communication();
  std::vector<std::uint8_t> buffer(needed);
  if (!GetPrinterW(h, 5, buffer.data(), needed, &needed)) throw ErrorFromWin32(GetLastError());
  PRINTER_INFO_5W info;
  std::memcpy(&info, buffer.data(), sizeof info);
  // pPortName points into buffer, so the text is copied out while buffer lives.
  std::u16string port = info.pPortName ? std::u16string(info.pPortName, kq::host::WideLength(info.pPortName)) : u"";
  return GetUSBPrintDeviceInstanceID(port);
}

}  // namespace

std::string UsbConnector::GetDeviceId() {
  if (!IsAvailable()) throw Error::Unavailable();
  return QueryIeee1284DeviceId(queue_);
}

std::unique_ptr<Stream> UsbConnector::OpenUsb() { return std::make_unique<UsbStream>(queue_); }

std::unique_ptr<Stream> UsbConnector::OpenNetwork(int) {
  throw std::logic_error("attempted to open network for USB printer");
}

bool UsbConnector::IsAvailable() { return IsUsbDevicePresent(InstanceId(queue_)); }

std::uint64_t UsbConnector::ReadSize() { return GetUsbReadPacketSize(InstanceId(queue_)); }

std::string UsbConnector::GetModel() { return ParseDeviceIdModel(GetDeviceId()); }

}  // namespace KqBidi::communications::win
