// The two input-check fetches: one request item (178 or 198) alone, its reply item of the same
// code decoded into the InputCheck document.
#include "capi/query_common.h"
#include "command/query.h"
#include "records/input_check.h"

namespace {

using KqBidi::Bytes;
using KqBidi::SequenceRef;

// One code serves as request item and as the reply item searched for, so a caller supplies just
// the code and the matching document function.
const char* FetchInputCheck(kqbidi_printer_tag* printer, std::int32_t selector, kqbidi_error_tag* error,
                            std::uint16_t code, std::string (*document)(const SequenceRef&)) {
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return nullptr;
  return KqBidi::capi::GuardedCall(error, static_cast<const char*>(nullptr), [&]() -> const char* {
    Bytes payload(8, 0);
    // Only the low byte of the selector is sent, without a range test: 258 goes out as 2.
    payload[0] = static_cast<std::uint8_t>(selector);
    KqBidi::RequestPacket request = KqBidi::RequestPacket::Make(KqBidi::MakeSequenceId());
    request.Add(code, std::move(payload));
    const Bytes reply = KqBidi::FetchReplyPayload(*printer->printer, request, code);
    // The reply is held in a local so that its bytes stay alive while the document is built from
    // them; the text is then copied into a malloc buffer for the caller.
    return KqBidi::capi::CopyText(document(SequenceRef(reply)));
  });
}

}  // namespace

extern "C" {

DEVLINK_API const char* devlink_fetch_input_check(kqbidi_printer_tag* printer, int32_t selector,
                                                  kqbidi_error_tag* error) {
  return FetchInputCheck(printer, selector, error, 178, KqBidi::InputCheckDocument);
}

DEVLINK_API const char* devlink_fetch_input_check_kqv300(kqbidi_printer_tag* printer, int32_t selector,
                                                         kqbidi_error_tag* error) {
  // Differs from the export above in both code and document, which must be changed together.
  return FetchInputCheck(printer, selector, error, 198, KqBidi::InputCheckKqv300Document);
}

}  // extern "C"
