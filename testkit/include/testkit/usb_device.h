// The printer emulator as a USB printer: listens on the emulated device's socket in the host
// root, takes the request jobs that the spooler's USB port monitor hands over, and puts the
// printer's answers on the device's read side.
//
// Each job's request is answered by the printer emulator it is attached to (its scripted
// answers and faults apply, through the emulator's main channel), so the USB and network paths
// answer alike. The job's fate in the queue is the device's hold: by default the job leaves the
// queue at once; a hold keeps it listed with a status (for a time on the platform clock, or
// until it is deleted).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testkit/emulator.h"
#include "testkit/printer_wire.h"

namespace kq::testkit {

class EmulatedUsbDevice {
 public:
  struct Hold {
    std::uint32_t status = 0;  // 0: the job leaves the queue at once
    std::uint32_t ms = 0;      // how long it stays listed (0: until deleted)
  };

  // Serves the device with this instance id; the printer answers its requests.
  EmulatedUsbDevice(PrinterEmulator& printer, const std::u16string& instance_id);
  ~EmulatedUsbDevice();
  EmulatedUsbDevice(const EmulatedUsbDevice&) = delete;
  EmulatedUsbDevice& operator=(const EmulatedUsbDevice&) = delete;

  void SetHold(Hold hold);
  // Request jobs taken so far (their whole bytes), oldest first.
  std::vector<wire::Bytes> Jobs() const;
  // Waits (real time, event-driven, 10 s at most) until this many jobs have arrived.
  bool WaitForJobs(std::size_t count) const;
  // Read sides opened so far.
  std::size_t ReadersOpened() const;
  // Puts bytes on the read side as if the printer had sent them (a stale reply, say).
  void Push(const wire::Bytes& bytes);
  // Bytes put on the read side so far (replies included).
  std::size_t BytesSent() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The printer emulator as a printer of the Linux kernel's usblp driver: the sysfs tree of one
// usblp printer (sys/class/usbmisc/lpN, its interface with the IEEE 1284 device id and two bulk
// endpoints, the USB device, the hubs on its bus path and the host controller) written below a
// folder that the platform reads as "/" (KQ_USB_SYSROOT), and its device file dev/usb/lpN: a
// pseudo-terminal in raw mode whose other side this peer serves as the printer does its cable.
// The bytes the host writes are one stream; the peer cuts it into jobs by their commands (lead-in,
// start command, sharp commands, end command) and has the printer emulator answer each one, as
// the emulated device does.
class KernelUsbPrinter {
 public:
  struct Device {
    unsigned vendorId = 0x1A2B;
    unsigned productId = 0x0006;
    std::optional<std::string> serial = std::string("KQ0001");  // absent: no serial attribute
    std::string deviceId = "MFG:Veltrin;CMD:KQ;MDL:KQV600 PLVM;CLS:PRINTER;";
    unsigned minor = 0;             // lpN
    std::string busPath = "1-2.3";  // bus 1, port 2 of the root hub, port 3 of the hub there
    unsigned inPacketSize = 64;     // the IN endpoint's wMaxPacketSize
  };

  KernelUsbPrinter(PrinterEmulator& printer, const std::filesystem::path& sysroot, Device device);
  KernelUsbPrinter(PrinterEmulator& printer, const std::filesystem::path& sysroot);
  ~KernelUsbPrinter();
  KernelUsbPrinter(const KernelUsbPrinter&) = delete;
  KernelUsbPrinter& operator=(const KernelUsbPrinter&) = delete;

  // The device file's path as the platform opens it (sysroot/dev/usb/lpN).
  std::filesystem::path DeviceFile() const;
  // Jobs taken so far, each as one job of its own (the lead-in restored), oldest first.
  std::vector<wire::Bytes> Jobs() const;
  // Waits (real time, 10 s at most) until this many jobs have arrived.
  bool WaitForJobs(std::size_t count) const;
  // A stalled printer reads nothing more from the cable (its buffer fills and writes wait).
  void SetStalled(bool stalled);
  // Takes the printer off the cable: its sysfs entry and device file go, the device file's
  // readers and writers fail.
  void Unplug();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kq::testkit
