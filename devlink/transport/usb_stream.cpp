/*
 * Carries one request and its replies over two routes to the same USB printer: a job sent through
 * the spooler queue, and overlapped reads on the device's printing interface. The constructor goes
 * from queue to port name, instance id and device path, opens both handles and then waits for a
 * named mutex. Write and Read use those handles through the shared lock member, whose destructors
 * undo whatever had been acquired, also when the constructor throws part way. Write returns once
 * its job has left the queue, so a caller writes first and then reads.
 */
#include "transport/usb_stream.h"

#include <cstring>
#include <iostream>
#include <system_error>

#include "base/error.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/usb.h"
#include "transport/usb_discovery.h"

namespace KqBidi::communications::win {
namespace {

constexpr DWORD kMutexWaitMs = 1000;
constexpr DWORD kReadWaitMs = 5000;
// Job states that mean the printer is busy with a job: spooling, printing, printed,
// restarting, complete.
constexpr DWORD kBusyJobStatus = 0x1898;
// In units of 100 ns: 120 s is 120,000 ms, times 10,000 gives 1,200,000,000.
constexpr std::uint64_t kJobTimeout100ns = 1200000000ull;  // 120 s
constexpr std::uint64_t kJobPollMs = 1000;

std::u16string PortOf(HANDLE printer) {
  DWORD needed = 0;
  // The call without a buffer is expected to fail and report the size needed; another error ends
  // the lookup.
  if (!GetPrinterW(printer, 5, nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    throw ErrorFromWin32(GetLastError());
  if (needed < sizeof(PRINTER_INFO_5W)) throw Error::Communication();
  std::vector<std::uint8_t> buffer(needed);
  if (!GetPrinterW(printer, 5, buffer.data(), needed, &needed)) throw ErrorFromWin32(GetLastError());
  PRINTER_INFO_5W info;
  // The copy avoids reading a structure through a byte pointer. Its string pointers still point
  // into the buffer, so the port name must be copied out before the buffer goes.
  std::memcpy(&info, buffer.data(), sizeof info);
  return info.pPortName ? std::u16string(info.pPortName, kq::host::WideLength(info.pPortName)) : std::u16string();
}

HANDLE OpenQueue(const std::u16string& queue) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(queue.c_str(), &h, nullptr)) throw ErrorFromWin32(GetLastError());
  return h;
}

std::u16string InstanceIdOfQueue(const std::u16string& queue) {
  HANDLE h = OpenQueue(queue);
  // The handle is a raw one, so it is closed on the normal path and again before an exception is
  // passed on.
  try {
    std::u16string id = GetUSBPrintDeviceInstanceID(PortOf(h));
    ClosePrinter(h);
    return id;
  } catch (...) {
    ClosePrinter(h);
    throw;
  }
}

// Any listed job in a busy state.
bool QueueBusy(HANDLE printer) {
  DWORD needed = 0, returned = 0;
  // Success without a buffer means there are no jobs to return. A failed query also counts as not
  // busy, so it does not hold up a request.
  if (EnumJobsW(printer, 0, 0xFFFFFFFFu, 2, nullptr, 0, &needed, &returned) || needed == 0) return false;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  std::vector<std::uint8_t> buffer(needed);
  if (!EnumJobsW(printer, 0, 0xFFFFFFFFu, 2, buffer.data(), needed, &needed, &returned)) return false;
  // The count comes from the second call; the size test keeps each copied record wholly inside the
  // buffer.
  for (DWORD i = 0; i < returned && (i + 1) * sizeof(JOB_INFO_2W) <= buffer.size(); ++i) {
    JOB_INFO_2W job;
    std::memcpy(&job, buffer.data() + i * sizeof job, sizeof job);
    // One shared bit is enough: a printing job (0x10) matches 0x1898, while one that is only
    // paused (0x1) does not.
    if (job.Status & kBusyJobStatus) return true;
  }
  return false;
}

// Whether the job is still listed: the query succeeds, or fails only for want of a buffer.
bool JobListed(HANDLE printer, DWORD job) {
  DWORD needed = 0;
  if (GetJobW(printer, job, 2, nullptr, 0, &needed)) return true;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  std::vector<std::uint8_t> buffer(needed);
  if (GetJobW(printer, job, 2, buffer.data(), needed, &needed)) return true;
  // The job's data can grow between the two calls; a buffer that has become too small still proves
  // the job exists.
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

}  // namespace

UsbDevice::~UsbDevice() {
  if (file && file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (printer) ClosePrinter(printer);
}

MutexHandle::~MutexHandle() {
  if (handle) CloseHandle(handle);
}

DeviceLock::~DeviceLock() {
  // This body runs before the members are destroyed, so the mutex handle is still open. Windows
  // lets only the owning thread release a mutex, so the stream must be destroyed on the thread
  // that constructed it.
  if (locked) ReleaseMutex(mutex.handle);
}

std::u16string DeviceMutexName(const std::u16string& instance_id) {
  std::u16string name = u"kqbidi_" + instance_id;
  // Windows reserves the backslash in object names for namespace prefixes. For example,
  // USB\VID_1234\A1 becomes kqbidi_USB_VID_1234_A1.
  for (char16_t& c : name)
    if (c == u'\\') c = u'_';
  return name;
}

UsbStream::UsbStream(const std::u16string& queue) {
  // 1. The device: the queue for the request job, the printing interface for the replies.
  lock_.device.printer = OpenQueue(queue);
  const std::u16string path = GetUSBPrintDevicePath(GetUSBPrintDeviceInstanceID(PortOf(lock_.device.printer)));
  // Overlapped mode is what lets Read give up after a bounded wait; share mode 0 asks for
  // exclusive access.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_READONLY, nullptr);
  if (file == INVALID_HANDLE_VALUE || !file) throw ErrorFromWin32(GetLastError());
  lock_.device.file = file;
  // 2. The instance id once more, through a handle of its own.
  const std::u16string instance_id = InstanceIdOfQueue(queue);
  // 3. The per-device mutex.
  const std::u16string name = DeviceMutexName(instance_id);
  // Created without initial ownership, so a new mutex and an existing one are both acquired by the
  // wait below.
  lock_.mutex.handle = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!lock_.mutex.handle)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateMutexW");
  // 4. A mutex whose holder died is taken as well: the holder can no longer be using the
  // device, and refusing it would leave the device locked for as long as the mutex exists.
  const DWORD wait = WaitForSingleObject(lock_.mutex.handle, kMutexWaitMs);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    // Set only after a successful wait, so the destructor never releases a mutex this thread does
    // not own.
    lock_.locked = true;
    return;
  }
  std::cerr << "Mutex already locked" << std::endl;
  throw UsbPortBusyException();
}

UsbStream::~UsbStream() = default;

void UsbStream::Write(const std::uint8_t* data, std::size_t size) {
  HANDLE printer = lock_.device.printer;
  if (QueueBusy(printer)) throw UsbPortBusyException();
  DOC_INFO_1W doc{const_cast<WCHAR*>(u"KQV4 Realtime Status"), nullptr, const_cast<WCHAR*>(u"RAW")};
  const DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<const BYTE*>(&doc));
  if (job == 0) {
    EndDocPrinter(printer);
    throw Error::Io();
  }
  if (!StartPagePrinter(printer)) {
    EndPagePrinter(printer);
    EndDocPrinter(printer);
    throw Error::Io();
  }
  DWORD written = 0;
  WritePrinter(printer, data, static_cast<DWORD>(size), &written);  // the result is not examined
  EndPagePrinter(printer);
  EndDocPrinter(printer);

  const std::uint64_t start = kq::clock::NowMs();
  while (JobListed(printer, job)) {
    // At exactly 120,000 ms the product equals the limit and polling goes on; the first poll
    // beyond that gives up.
    if ((kq::clock::NowMs() - start) * 10000ull > kJobTimeout100ns) {
      SetJobW(printer, job, 0, nullptr, JOB_CONTROL_DELETE);
      throw TimeoutException("Timeout: job was not completed");
    }
    kq::clock::SleepUntil(kq::clock::NowMs() + kJobPollMs);
  }
}

std::size_t UsbStream::Read(std::vector<std::uint8_t>& buffer) {
  HANDLE file = lock_.device.file;
  DWORD code = 0;
  // The overlapped record outlives every path below: a read still pending is cancelled before
  // it goes.
  OVERLAPPED ov{};
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!event) {
    code = GetLastError();
  } else {
    ov.hEvent = event;
    DWORD read = 0;
    // A read that finishes at once signals the event too, so immediate and pending reads share the
    // same wait.
    if (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, &ov) ||
        GetLastError() == ERROR_IO_PENDING) {
      const DWORD wait = WaitForSingleObject(event, kReadWaitMs);
      if (wait == WAIT_OBJECT_0) {
        DWORD transferred = 0;
        if (GetOverlappedResult(file, &ov, &transferred, FALSE)) {
          CloseHandle(event);
          // The buffer keeps its size, so only this count tells the caller how many bytes are
          // valid.
          return transferred;
        }
        code = GetLastError();
      } else if (wait == WAIT_TIMEOUT) {
        code = WAIT_TIMEOUT;
      } else if (wait == WAIT_FAILED) {
        code = GetLastError();
      } else {
        CancelIo(file);
        CloseHandle(event);
        throw Error(kErrorUnexpected,
                    "File::GetOverlappedResultWithTimeout: WaitForSingleObject returns unexpected value.");
      }
    } else {
      code = GetLastError();
    }
  }
  if (event) {
    CancelIo(file);
    CloseHandle(event);
  }
  if (code == WAIT_TIMEOUT) throw Error::Timeout("UsbPort::Read: timed out while reading from USB port");
  if (code == 0) return 0;
  throw Error::System();
}

}  // namespace KqBidi::communications::win
