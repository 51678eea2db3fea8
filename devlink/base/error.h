// The device protocol's failures: one exception type carrying the code that the C interface
// hands to its callers, and the two conditions the transactions turn into codes.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace KqBidi {

// Codes as the C interface reports them. A command may also pass the printer's own non-zero
// result through as the code, so codes outside this list reach callers too.
enum ErrorCode : std::int32_t {
  kErrorInvalidArgument = 1000,
  kErrorInvalidPrinter = 1001,
  kErrorNotSupported = 1002,
  kErrorUnavailable = 1003,
  kErrorAccessDenied = 1004,
  kErrorTimeout = 1005,
  kErrorBadReply = 1006,
  kErrorNoMemory = 1007,
  kErrorCommunication = 1008,
  kErrorPortBusy = 1009,
  kErrorSystem = 1010,
  kErrorIo = 1011,
  kErrorUnexpected = -1,
};

// what() is "KqBidi error" for every instance; the detail is a static text (or null) that is
// never owned, so the C caller receives the same pointer and may keep it after close.
class Error : public std::runtime_error {
 public:
  explicit Error(std::int32_t code, const char* detail = nullptr)
      : std::runtime_error("KqBidi error"), code_(code), detail_(detail) {}

  std::int32_t code() const noexcept { return code_; }
  const char* detail() const noexcept { return detail_; }

  static Error InvalidArgument() { return Error(kErrorInvalidArgument); }
  static Error InvalidPrinter() { return Error(kErrorInvalidPrinter); }
  static Error NotSupported() { return Error(kErrorNotSupported); }
  static Error Unavailable() { return Error(kErrorUnavailable); }
  static Error AccessDenied() { return Error(kErrorAccessDenied); }
  static Error Timeout(const char* detail = nullptr) { return Error(kErrorTimeout, detail); }
  static Error BadReply() { return Error(kErrorBadReply); }
  static Error NoMemory() { return Error(kErrorNoMemory); }
  static Error Communication() { return Error(kErrorCommunication); }
  static Error PortBusy() { return Error(kErrorPortBusy); }
  static Error System() { return Error(kErrorSystem, "UsbPort::Read"); }
  static Error Io(const char* detail = nullptr) { return Error(kErrorIo, detail); }
  static Error Unexpected(const char* detail = nullptr) { return Error(kErrorUnexpected, detail); }

 private:
  std::int32_t code_;
  const char* detail_;
};

// Platform results to errors: a failing spooler, port-monitor or device-file call's last error
// (5 -> access denied, 1801 -> invalid printer, anything else, 0 included -> communication).
Error ErrorFromWin32(std::uint32_t error);
// A failing spooler-bidi call or request result.
Error ErrorFromBidiResult(std::int32_t result);
// A failed SNMP query's status (108 when the agent did not answer in time).
Error ErrorFromSnmpStatus(std::int32_t status);

namespace communications {

class UsbPortBusyException : public std::runtime_error {
 public:
  UsbPortBusyException() : std::runtime_error("USB port busy") {}
};

class TimeoutException : public std::runtime_error {
 public:
  explicit TimeoutException(const char* message) : std::runtime_error(message) {}
};

}  // namespace communications
}  // namespace KqBidi
