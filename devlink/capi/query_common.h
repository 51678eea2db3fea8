// What the query exports share: the handle test, the main-channel status road and the
// network-control road, each run inside GuardedCall.
#pragma once

#include <cstdint>
#include <string>

#include "capi/guard.h"
#include "records/sequence_ref.h"
#include "records/status_record.h"

namespace KqBidi::capi {

// A null handle (or an empty cell) reports {1000, "printer"}; true when the export must return.
bool NullPrinterArgument(kqbidi_printer_tag* printer, kqbidi_error_tag* error);

// A reply payload to its document text on one channel.
using DocumentFunction = std::string (*)(const SequenceRef& payload, ReplyChannel channel);

// One status record query of the main channel: a request item with 8 zero bytes and the reply
// item that carries the record.
struct StatusQuery {
  std::uint16_t request_item;
  std::uint16_t reply_item;
  DocumentFunction document;
};

// The document text (null after a failure) and the raw record ({0, null} after a failure; the
// printer's result byte, when not 0, is the error code of both).
const char* FetchStatusText(kqbidi_printer_tag* printer, kqbidi_error_tag* error, const StatusQuery& query);
kqbidi_bytes FetchStatusBytes(kqbidi_printer_tag* printer, kqbidi_error_tag* error, const StatusQuery& query);

// One record query of the network-control channel: a command code and its exact reply code.
struct ControlQuery {
  std::uint16_t code;
  std::uint16_t reply_code;
  DocumentFunction document;  // null for an export with no JSON form
};

const char* FetchControlText(kqbidi_printer_tag* printer, kqbidi_error_tag* error, const ControlQuery& query);
// The reply payload unchanged.
kqbidi_bytes FetchControlBytes(kqbidi_printer_tag* printer, kqbidi_error_tag* error, const ControlQuery& query);

}  // namespace KqBidi::capi
