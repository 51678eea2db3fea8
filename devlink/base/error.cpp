/*
 * Three stateless switches turn platform status numbers into Error values, returned rather than
 * thrown; unlisted numbers become communication errors, or unexpected ones for SNMP.
 */
#include "base/error.h"

namespace KqBidi {

Error ErrorFromWin32(std::uint32_t error) {
  switch (error) {
    case 5: return Error::AccessDenied();
    case 1801: return Error::InvalidPrinter();
    default: return Error::Communication();
  }
}

Error ErrorFromBidiResult(std::int32_t result) {
  // The cast lets 0x80070005, negative as a signed 32-bit result, match its unsigned case label.
  switch (static_cast<std::uint32_t>(result)) {
    case 50: return Error::NotSupported();
    case 232: return Error::Unavailable();
    case 13000: return Error::BadReply();
    case 13002: return Error::Unexpected();
    case 13003: return Error::Communication();
    case 13004: return Error::Unavailable();
    case 13005: return Error::Unexpected();
    case 0x80070005u: return Error::AccessDenied();
    default: return Error::Communication();
  }
}

Error ErrorFromSnmpStatus(std::int32_t status) {
  switch (status) {
    case 2: return Error::NoMemory();
    case 18: return Error::Communication();
    case 100: return Error::Communication();
    case 104: return Error::Unavailable();
    case 108: return Error::Unavailable();
    // Status 0 would land here too, so call this only after a failure.
    default: return Error::Unexpected();
  }
}

}  // namespace KqBidi
