// One USB exchange: the request goes out as a RAW job through the printer's queue, the replies
// are read directly from the printer's USB printing interface. Exchanges with one device are
// serialised across the processes of the user's logon by the named mutex "kqbidi_" + instance
// id (backslashes as underscores), waited for at most 1,000 ms on the platform clock.
#pragma once

#include <string>

#include "platform/win.h"
#include "transport/stream.h"

namespace KqBidi::communications::win {

// The open device of one exchange: the queue's spooler handle (for the request job) and the
// printing interface's file (for overlapped reads). Closes both when it goes.
struct UsbDevice {
  HANDLE printer = nullptr;
  HANDLE file = nullptr;
  UsbDevice() = default;
  ~UsbDevice();
  UsbDevice(const UsbDevice&) = delete;
  UsbDevice& operator=(const UsbDevice&) = delete;
};

struct MutexHandle {
  HANDLE handle = nullptr;
  MutexHandle() = default;
  ~MutexHandle();
  MutexHandle(const MutexHandle&) = delete;
  MutexHandle& operator=(const MutexHandle&) = delete;
};

// The device's mutex and the device: releasing it releases the mutex when it was taken, then
// the device, then closes the mutex handle (members go in reverse order).
struct DeviceLock {
  MutexHandle mutex;
  UsbDevice device;
  bool locked = false;
  DeviceLock() = default;
  ~DeviceLock();
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
};

// The mutex name for a device instance id.
std::u16string DeviceMutexName(const std::u16string& instance_id);

class UsbStream : public Stream {
 public:
  // Opens the device and takes its lock. Throws UsbPortBusyException when another exchange
  // holds the device for 1,000 ms, KqBidi::Error from the spooler and device opens, a
  // std::system_error when the mutex cannot be created, and the discovery exceptions.
  explicit UsbStream(const std::u16string& queue);
  ~UsbStream() override;

  // The request as one RAW job; waits (polling once a second) until the job has left the
  // queue. Throws Error 1011 when the job could not be started, UsbPortBusyException when a job of
  // the queue is in progress, TimeoutException when the job is still listed after 120 s (it is
  // deleted first).
  void Write(const std::uint8_t* data, std::size_t size) override;
  // One overlapped read of up to buffer.size() bytes, waiting at most 5,000 ms: 1005 with its
  // detail on time-out, 1010 "UsbPort::Read" on another failure.
  std::size_t Read(std::vector<std::uint8_t>& buffer) override;

 private:
  DeviceLock lock_;
};

}  // namespace KqBidi::communications::win
