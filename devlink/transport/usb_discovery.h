// Finding the USB printer behind a spooler port: its device instance id, the device path of
// its printing interface, whether it is present, the packet size to read its replies with, and
// its IEEE 1284 device id through the spooler's bidi interface.
//
// Every call enumerates the device lists anew and keeps nothing between calls. Device-setup and
// hub failures are plain std::runtime_error exceptions whose texts name the step (reported as -1
// by the C interface); bidi failures are KqBidi::Error codes. Nothing is left open on any path.
#pragma once

#include <cstdint>
#include <string>

namespace KqBidi::communications::win {

// The instance id of the USB device whose printer node carries the port name (exact match).
// Throws "GetUSBPrintDeviceInstanceID: USB Port not found." or "...: Parent not found.".
std::u16string GetUSBPrintDeviceInstanceID(const std::u16string& port);
// The device path of the printing interface of that device (present or not).
std::u16string GetUSBPrintDevicePath(const std::u16string& instance_id);
bool IsUsbDevicePresent(const std::u16string& instance_id);
// The maximum packet size of the device's first IN pipe, found by walking every host
// controller's hubs; 0 when the device is not found that way.
std::uint64_t GetUsbReadPacketSize(const std::u16string& instance_id);
// The queue's device id through the spooler's bidi interface (UTF-8); empty when it has none.
std::string QueryIeee1284DeviceId(const std::u16string& queue);

}  // namespace KqBidi::communications::win
