/*
 * Runs one query against a printer handle and returns the reply either as document text or as
 * bytes the caller owns. Each fetch function first tests the handle, then does the exchange,
 * decoding and copying inside GuardedCall, so a thrown failure becomes an error record and a null
 * result. The status functions send a single-item request; the control functions go through
 * NetworkControl and tell the decoder so by passing the other channel value.
 */
#include "capi/query_common.h"

#include "command/query.h"

namespace KqBidi::capi {

bool NullPrinterArgument(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  // The order matters: the cell can be read only once the handle itself is known not to be null.
  if (printer != nullptr && printer->printer != nullptr) return false;
  Report(error, kErrorInvalidArgument, "printer");
  return true;
}

namespace {

Bytes FetchStatusPayload(Printer& printer, const StatusQuery& query) {
  return FetchReplyPayload(printer, SingleItemRequest(MakeSequenceId(), query.request_item), query.reply_item);
}

}  // namespace

const char* FetchStatusText(kqbidi_printer_tag* printer, kqbidi_error_tag* error, const StatusQuery& query) {
  if (NullPrinterArgument(printer, error)) return nullptr;
  return GuardedCall(error, static_cast<const char*>(nullptr), [&]() -> const char* {
    const Bytes payload = FetchStatusPayload(*printer->printer, query);
    return CopyText(query.document(SequenceRef(payload), ReplyChannel::kMain));
  });
}

kqbidi_bytes FetchStatusBytes(kqbidi_printer_tag* printer, kqbidi_error_tag* error, const StatusQuery& query) {
  if (NullPrinterArgument(printer, error)) return kqbidi_bytes{0, nullptr};
  return GuardedCall(error, kqbidi_bytes{0, nullptr}, [&] {
    const Bytes payload = FetchStatusPayload(*printer->printer, query);
    const StatusRecord record = CheckedStatusRecord(SequenceRef(payload));
    return CopyBytes(record.bytes.data(), record.bytes.size());
  });
}

const char* FetchControlText(kqbidi_printer_tag* printer, kqbidi_error_tag* error, const ControlQuery& query) {
  if (NullPrinterArgument(printer, error)) return nullptr;
  return GuardedCall(error, static_cast<const char*>(nullptr), [&]() -> const char* {
    const Bytes payload = NetworkControl(*printer->printer).FetchControlRecord(query.code, query.reply_code);
    // The document pointer is called untested, so a query whose document is null may be used only
    // with FetchControlBytes.
    return CopyText(query.document(SequenceRef(payload), ReplyChannel::kControl));
  });
}

kqbidi_bytes FetchControlBytes(kqbidi_printer_tag* printer, kqbidi_error_tag* error, const ControlQuery& query) {
  if (NullPrinterArgument(printer, error)) return kqbidi_bytes{0, nullptr};
  return GuardedCall(error, kqbidi_bytes{0, nullptr}, [&] {
    const Bytes payload = NetworkControl(*printer->printer).FetchControlRecord(query.code, query.reply_code);
    // No decoder runs here, so the leading bytes stay in the result and are not read as an error
    // code.
    return CopyBytes(payload.data(), payload.size());
  });
}

}  // namespace KqBidi::capi
