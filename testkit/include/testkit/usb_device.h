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
#include <memory>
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

}  // namespace kq::testkit
