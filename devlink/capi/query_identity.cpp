// What the printer says about itself over the main channel: machine status, firmware part
// versions, identifiers and serial number, ink versions and ink cartridge slots.
#include "capi/query_common.h"
#include "command/query.h"
#include "records/firmware_version.h"
#include "records/identifiers.h"
#include "records/ink.h"
#include "records/printer_status.h"

namespace {

using KqBidi::Bytes;
using KqBidi::SequenceRef;

// Item 27's first payload byte chooses what the printer reports.
constexpr std::uint16_t kReportItem = 27;
// Goes into the first payload byte. Being 0, it gives the same eight zero bytes that the other
// items send.
constexpr std::uint8_t kReportMachineStatus = 0;
// All three firmware exports send this value and expect the same reply item; only their decoders
// differ.
constexpr std::uint8_t kReportFirmwareVersions = 5;
// Zero is a real reply item number here, not a mark for a missing one.
constexpr std::uint16_t kMachineStatusReply = 0;
constexpr std::uint16_t kFirmwareVersionsReply = 4;
// The identifiers and the serial number are both read from this one exchange, through different
// decoders.
constexpr std::uint16_t kIdentifiersItem = 108;
constexpr std::uint16_t kIdentifiersReply = 60;
// The only pair here whose request and reply items share a number; the reply item cannot be taken
// from the request in general.
constexpr std::uint16_t kInkVersionsItem = 168;
constexpr std::uint16_t kInkVersionsReply = 168;
constexpr std::uint16_t kInkCartridgesItem = 142;
constexpr std::uint16_t kInkCartridgesReply = 93;

// Builds the 8-byte payload of item 27: for firmware versions the bytes are 5 followed by seven
// zeros.
Bytes ReportPayload(std::uint8_t what) {
  Bytes payload(8, 0);
  payload[0] = what;
  return payload;
}

// The prefixed request of `code`, the payload of the expected reply item.
Bytes FetchPrefixed(kqbidi_printer_tag* printer, std::uint16_t code, Bytes payload, std::uint16_t reply) {
  // Each call makes a new sequence id, so two queries do not reuse a request.
  return KqBidi::FetchReplyPayload(*printer->printer,
                                   KqBidi::PrefixedRequest(KqBidi::MakeSequenceId(), code, std::move(payload)), reply);
}

// A text export over one prefixed request: `decode` turns the reply payload into the text.
template <class Decode>
const char* PrefixedText(kqbidi_printer_tag* printer, kqbidi_error_tag* error, std::uint16_t code, Bytes payload,
                         std::uint16_t reply, Decode decode) {
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return nullptr;
  return KqBidi::capi::GuardedCall(error, static_cast<const char*>(nullptr), [&]() -> const char* {
    // Moving the captured payload is allowed because GuardedCall runs the work once; a second run
    // would find it moved from.
    const Bytes reply_payload = FetchPrefixed(printer, code, std::move(payload), reply);
    // The reply stays in a named local so that it outlives the decoding, and the decoded temporary
    // lives until CopyText has returned.
    return KqBidi::capi::CopyText(decode(SequenceRef(reply_payload)));
  });
}

}  // namespace

extern "C" {

DEVLINK_API const char* kqbidi_fetch_printer_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return PrefixedText(printer, error, kReportItem, ReportPayload(kReportMachineStatus), kMachineStatusReply,
                      KqBidi::PrinterStatusDocument);
}

DEVLINK_API const char* kqbidi_fetch_firmware_version(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return PrefixedText(printer, error, kReportItem, ReportPayload(kReportFirmwareVersions), kFirmwareVersionsReply,
                      KqBidi::FirmwareVersionDocument);
}

// Sends exactly what the general firmware export sends. The caller must pick the export that fits
// the printer's family, since the reply is not tested for it here.
DEVLINK_API const char* kqbidi_fetch_firmware_version_for_kqv6(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return PrefixedText(printer, error, kReportItem, ReportPayload(kReportFirmwareVersions), kFirmwareVersionsReply,
                      KqBidi::FirmwareVersionKqv6Document);
}

DEVLINK_API const char* kqbidi_fetch_firmware_version_for_kqv300(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return PrefixedText(printer, error, kReportItem, ReportPayload(kReportFirmwareVersions), kFirmwareVersionsReply,
                      KqBidi::FirmwareVersionKqv300Document);
}

DEVLINK_API const char* kqbidi_fetch_identifiers(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return PrefixedText(printer, error, kIdentifiersItem, Bytes(8, 0), kIdentifiersReply, KqBidi::IdentifiersDocument);
}

// Fetches the full identifiers reply and keeps only the serial number text, so it costs the same
// exchange as the identifiers export.
DEVLINK_API const char* kqbidi_fetch_serial_number(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return PrefixedText(printer, error, kIdentifiersItem, Bytes(8, 0), kIdentifiersReply, KqBidi::SerialNumberText);
}

DEVLINK_API const char* kqbidi_fetch_ink_versions(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  // PrefixedText calls its decoder with the payload alone, so the lambda supplies the channel. It
  // must be kMain, because the first byte counts as a result only there.
  return PrefixedText(printer, error, kInkVersionsItem, Bytes(8, 0), kInkVersionsReply, [](const SequenceRef& payload) {
    return KqBidi::InkVersionsDocument(payload, KqBidi::ReplyChannel::kMain);
  });
}

// The version bytes (payload bytes 4 on) after the 6-byte check; a non-zero first byte is the
// error code.
DEVLINK_API kqbidi_bytes kqbidi_fetch_ink_versions_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return kqbidi_bytes{0, nullptr};
  return KqBidi::capi::GuardedCall(error, kqbidi_bytes{0, nullptr}, [&] {
    const Bytes payload = FetchPrefixed(printer, kInkVersionsItem, Bytes(8, 0), kInkVersionsReply);
    // The length check in the decoder comes first, so a reply that is too short fails as such
    // before its result byte is considered.
    const KqBidi::InkVersionsRecord record = KqBidi::DecodeInkVersions(SequenceRef(payload));
    // A result of 3, for example, leaves the lambda as an Error, and the caller sees code 3 with
    // {0, null}.
    if (record.result != 0) throw KqBidi::Error(record.result);
    return KqBidi::capi::CopyBytes(record.versions.data(), record.versions.size());
  });
}

// Item 142 alone, without item 22.
DEVLINK_API const char* kqbidi_fetch_ink_cartridge_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  // Repeats the test and guard of PrefixedText because that helper builds only prefixed requests,
  // while this item is sent by itself.
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return nullptr;
  return KqBidi::capi::GuardedCall(error, static_cast<const char*>(nullptr), [&]() -> const char* {
    const Bytes payload = KqBidi::FetchReplyPayload(
        *printer->printer, KqBidi::SingleItemRequest(KqBidi::MakeSequenceId(), kInkCartridgesItem),
        kInkCartridgesReply);
    return KqBidi::capi::CopyText(
        KqBidi::InkCartridgeStatusDocument(SequenceRef(payload), KqBidi::ReplyChannel::kMain));
  });
}

}  // extern "C"
