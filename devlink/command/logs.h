// The log commands of the main channel: the operation log streamed piece by piece and the two
// parts logs streamed chunk by chunk, each to the caller's callback on the caller's thread,
// inside the call. With a USB printer the device stays locked for the whole exchange,
// callback calls included.
#pragma once

#include <cstdint>
#include <string>

#include "records/logs.h"
#include "transport/printer.h"

namespace KqBidi {

// Reply items of the two main-channel parts logs.
constexpr std::uint32_t kPartsLogKind = 97;
constexpr std::uint32_t kCommonPartsLogKind = 112;

// Unix seconds as 100 ns ticks since 1970; a time whose ticks do not fit 64 bits throws 1000.
std::int64_t PartsLogTicks(std::int64_t seconds_since_1970);

// The log commands of one printer, made on the stack for one call. The printer is not owned.
class Bidi {
 public:
  explicit Bidi(Printer& printer) : printer_(printer) {}

  // Streams the operation log to the callback; the reply ending before the last piece was
  // delivered in turn throws 1006 (the pieces delivered until then stay delivered).
  void FetchLog(const LogDataCallback& callback);
  // The parts log of reply item 97 and the common parts log of reply item 112: the data to the
  // callback, then the PartsLog document text. A non-zero header result is thrown as its code.
  std::string FetchPartsLog(std::int64_t since_ticks, std::uint32_t selector, const LogDataCallback& callback);
  std::string FetchCommonPartsLog(std::int64_t since_ticks, std::uint32_t selector, const LogDataCallback& callback);

 private:
  std::string FetchPartsLogGeneric(std::uint32_t kind, std::int64_t since_ticks, std::uint32_t selector,
                                   const LogDataCallback& callback);

  Printer& printer_;
};

// The summary text of a finished parts-log transfer. A non-zero header result throws it as the
// code; a transfer in which no item of the expected code arrived throws 1006, the callback never
// having been called.
std::string FinishPartsLog(const PartsLogReceiver& receiver);

}  // namespace KqBidi
