// The network-control channel's queries: the status records of every family, the ink versions
// and the cartridge slots, read with one frame each way and decoded by the same decoders as their
// main-channel twins. The record's first byte is not a result on this channel.
//
// The kqv6 and kqv6pt realtime queries each send their own family's code (13 and 19) and decode
// with their own family's layout: the kqv6 layout would read the kqv6pt reserved job's id as a
// remaining time.
#include "capi/query_common.h"
#include "command/query.h"
#include "records/base_status.h"
#include "records/ink.h"
#include "records/kqv300_status.h"
#include "records/kqv6_status.h"
#include "records/kqv6pt_enhance_status.h"
#include "records/kqv6pt_status.h"

namespace {

using KqBidi::capi::ControlQuery;

// Command code, exact reply code and document of each query.
constexpr ControlQuery kRealtimeStatus{7, 263, KqBidi::RealtimeStatusDocument};
// In most rows the reply code is the command code plus 256, as here with 10 and 266. It is still
// stored for each query because the kqv300 rows do not follow that pattern.
constexpr ControlQuery kRealtimeStatusEx{10, 266, KqBidi::RealtimeStatusExDocument};
// The kqv6 codes are 13 for realtime and 14 for live status; the code and the decoder in a row
// must change together, since nothing else ties a reply to its layout.
constexpr ControlQuery kRealtimeStatusKqv6{13, 269, KqBidi::RealtimeStatusKqv6Document};
constexpr ControlQuery kRealtimeStatusKqv6pt{19, 275, KqBidi::RealtimeStatusKqv6PtDocument};
// The realtime record of this family is offered only in its extended form; the plain live record
// has its own row with code 22.
constexpr ControlQuery kRealtimeStatusKqv6ptEnhanceEx{23, 279, KqBidi::RealtimeStatusExKqv6PtEnhanceDocument};
// Here the reply code is 311, not 32 + 256 = 288, so it cannot be derived from the command code.
constexpr ControlQuery kRealtimeStatusKqv300{32, 311, KqBidi::RealtimeStatusKqv300Document};
// The distance differs even from the row above: 314 - 33 is 281, while 311 - 32 is 279.
constexpr ControlQuery kRealtimeStatusKqv300Ex{33, 314, KqBidi::RealtimeStatusExKqv300Document};
// Live status has its own command code and decoder; it is not a part cut out of the realtime
// reply.
constexpr ControlQuery kLiveStatus{12, 268, KqBidi::LiveStatusDocument};
constexpr ControlQuery kLiveStatusKqv6{14, 270, KqBidi::LiveStatusKqv6Document};
constexpr ControlQuery kLiveStatusKqv6pt{20, 276, KqBidi::LiveStatusKqv6PtDocument};
constexpr ControlQuery kLiveStatusKqv6ptEnhance{22, 278, KqBidi::LiveStatusKqv6PtEnhanceDocument};
// Again an irregular pair: 318 - 35 is 283, unlike the 256 of the other live status rows.
constexpr ControlQuery kLiveStatusKqv300{35, 318, KqBidi::LiveStatusKqv300Document};
// The text export uses the whole row, while the raw export takes only the two codes and calls the
// record decoder itself.
constexpr ControlQuery kInkVersions{25, 281, KqBidi::InkVersionsDocument};
// Used only by the text export at the end; the cartridge slots have no raw export on this channel.
constexpr ControlQuery kInkCartridgeStatus{9, 265, KqBidi::InkCartridgeStatusDocument};

}  // namespace

extern "C" {

// The text is a library buffer the caller releases with kqbidi_free_string; null means failure,
// with the reason in the error record. The other text exports here keep the same contract.
DEVLINK_API const char* kqbidictrl_fetch_realtime_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kRealtimeStatus);
}
// Performs its own exchange with the same codes as the text export. Calling both therefore asks
// the printer twice, and the two results can describe different moments.
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlBytes(printer, error, kRealtimeStatus);
}

DEVLINK_API const char* kqbidictrl_fetch_realtime_status_ex(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kRealtimeStatusEx);
}
// Returns the extended record with its leading bytes in place, so a caller parsing it counts
// offsets from the start of the payload.
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_ex_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlBytes(printer, error, kRealtimeStatusEx);
}

DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv6(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kRealtimeStatusKqv6);
}
// Sends code 13, as the text export does, but leaves the layout to the caller, who must read the
// bytes as a kqv6 record.
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv6_raw(kqbidi_printer_tag* printer,
                                                                   kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlBytes(printer, error, kRealtimeStatusKqv6);
}

DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv6pt(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kRealtimeStatusKqv6pt);
}
// Shares the kqv6pt row with the text export, so both send code 19 and wait for 275.
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv6pt_raw(kqbidi_printer_tag* printer,
                                                                     kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlBytes(printer, error, kRealtimeStatusKqv6pt);
}

// The family is fixed by the export the caller picks; nothing here asks the printer which family
// it belongs to.
DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv6pt_enhance_ex(kqbidi_printer_tag* printer,
                                                                           kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kRealtimeStatusKqv6ptEnhanceEx);
}
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv6pt_enhance_ex_raw(kqbidi_printer_tag* printer,
                                                                                kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlBytes(printer, error, kRealtimeStatusKqv6ptEnhanceEx);
}

DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv300(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kRealtimeStatusKqv300);
}
// A failure gives {0, null}; the error record tells the reason.
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv300_raw(kqbidi_printer_tag* printer,
                                                                     kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlBytes(printer, error, kRealtimeStatusKqv300);
}

DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv300_ex(kqbidi_printer_tag* printer,
                                                                   kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kRealtimeStatusKqv300Ex);
}
// Uses the extended row, 33 and 314, so its bytes must not be parsed with the layout of the plain
// kqv300 record.
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv300_ex_raw(kqbidi_printer_tag* printer,
                                                                        kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlBytes(printer, error, kRealtimeStatusKqv300Ex);
}

DEVLINK_API const char* kqbidictrl_fetch_live_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kLiveStatus);
}
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlBytes(printer, error, kLiveStatus);
}

DEVLINK_API const char* kqbidictrl_fetch_live_status_kqv6(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kLiveStatusKqv6);
}
// Live status of kqv6 has code 14, next to the realtime code 13; the two raw exports return
// different records.
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_kqv6_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlBytes(printer, error, kLiveStatusKqv6);
}

DEVLINK_API const char* kqbidictrl_fetch_live_status_kqv6pt(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kLiveStatusKqv6pt);
}
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_kqv6pt_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlBytes(printer, error, kLiveStatusKqv6pt);
}

DEVLINK_API const char* kqbidictrl_fetch_live_status_kqv6pt_enhance(kqbidi_printer_tag* printer,
                                                                    kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kLiveStatusKqv6ptEnhance);
}
// Sends code 22, not the 23 of the extended realtime export of the same family.
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_kqv6pt_enhance_raw(kqbidi_printer_tag* printer,
                                                                         kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlBytes(printer, error, kLiveStatusKqv6ptEnhance);
}

DEVLINK_API const char* kqbidictrl_fetch_live_status_kqv300(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kLiveStatusKqv300);
}
// Waits for reply code 318, taken from the same row as the text export, so the irregular number is
// written only once.
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_kqv300_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlBytes(printer, error, kLiveStatusKqv300);
}

DEVLINK_API const char* kqbidictrl_fetch_ink_versions(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kInkVersions);
}
// The version bytes (payload bytes 4 on) after the 6-byte check; the first byte is not tested.
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_ink_versions_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  // This export has its own body because FetchControlBytes would return the whole payload,
  // including the four bytes before the versions.
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return kqbidi_bytes{0, nullptr};
  return KqBidi::capi::GuardedCall(error, kqbidi_bytes{0, nullptr}, [&] {
    const KqBidi::Bytes payload =
        KqBidi::NetworkControl(*printer->printer).FetchControlRecord(kInkVersions.code, kInkVersions.reply_code);
    // Decoding comes before the copy, so a payload that fails the length check throws, and the
    // caller gets {0, null} instead of a partial list.
    const KqBidi::InkVersionsRecord record = KqBidi::DecodeInkVersions(KqBidi::SequenceRef(payload));
    // The bytes are copied while the record and the payload are still alive; both are locals of
    // the lambda. Unlike the main-channel twin, record.result is deliberately left unread here.
    return KqBidi::capi::CopyBytes(record.versions.data(), record.versions.size());
  });
}

DEVLINK_API const char* kqbidictrl_fetch_ink_cartridge_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchControlText(printer, error, kInkCartridgeStatus);
}

}  // extern "C"
