// The status queries of the main channel: each family's realtime, extended and live records as
// JSON documents or as the undecoded record, and the status query joining the serial number with
// the base realtime record.
#include "capi/query_common.h"
#include "command/query.h"
#include "records/base_status.h"
#include "records/kqv300_status.h"
#include "records/kqv6_status.h"
#include "records/kqv6pt_enhance_status.h"
#include "records/kqv6pt_status.h"
#include "records/status_query.h"

namespace {

using KqBidi::capi::StatusQuery;

// Request item, reply item and document of each query.
constexpr StatusQuery kRealtimeStatus{135, 87, KqBidi::RealtimeStatusDocument};
// The reply code cannot be worked out from the request code: the gap is 48 for the base realtime
// query (135, 87), 49 here (143, 94) and 54 for the base live query (152, 98). Change the two
// numbers only as a pair.
constexpr StatusQuery kRealtimeStatusEx{143, 94, KqBidi::RealtimeStatusExDocument};
constexpr StatusQuery kRealtimeStatusKqv6{164, 110, KqBidi::RealtimeStatusKqv6Document};
// From here the kqv6pt and kqv6pt enhance queries, realtime and live alike, are answered under the
// code they were asked with, so the repeated number is intended.
constexpr StatusQuery kRealtimeStatusKqv6pt{184, 184, KqBidi::RealtimeStatusKqv6PtDocument};
constexpr StatusQuery kRealtimeStatusKqv6ptEnhance{187, 187, KqBidi::RealtimeStatusKqv6PtEnhanceDocument};
// The two kqv300 realtime queries have adjacent codes on both sides, 171 with 172 and 114 with
// 115. The live query breaks the run: 173 is answered by 117, not 116.
constexpr StatusQuery kRealtimeStatusKqv300{171, 114, KqBidi::RealtimeStatusKqv300Document};
constexpr StatusQuery kRealtimeStatusKqv300Ex{172, 115, KqBidi::RealtimeStatusExKqv300Document};
constexpr StatusQuery kLiveStatus{152, 98, KqBidi::LiveStatusDocument};
constexpr StatusQuery kLiveStatusKqv6{165, 111, KqBidi::LiveStatusKqv6Document};
constexpr StatusQuery kLiveStatusKqv6pt{185, 185, KqBidi::LiveStatusKqv6PtDocument};
constexpr StatusQuery kLiveStatusKqv6ptEnhance{188, 188, KqBidi::LiveStatusKqv6PtEnhanceDocument};
constexpr StatusQuery kLiveStatusKqv300{173, 117, KqBidi::LiveStatusKqv300Document};

}  // namespace

extern "C" {

// The returned pointer is the text form of the record. Each text export below has a raw twin that
// takes the same arguments and differs in the helper it calls and in its return type.
DEVLINK_API const char* kqbidi_fetch_realtime_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  // The text and raw exports share one constant, so a changed item code or document function there
  // reaches both and they cannot drift apart.
  return KqBidi::capi::FetchStatusText(printer, error, kRealtimeStatus);
}
// kqbidi_bytes carries a size next to its pointer, because a binary record may contain zero bytes
// and cannot be measured like a C string.
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusBytes(printer, error, kRealtimeStatus);
}

// The extended record is a query of its own, with request item 143 and its own document function,
// and not an option of the base realtime query.
DEVLINK_API const char* kqbidi_fetch_realtime_status_ex(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusText(printer, error, kRealtimeStatusEx);
}
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_ex_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusBytes(printer, error, kRealtimeStatusEx);
}

// The caller chooses the family by choosing the export. This wrapper passes on the kqv6 constant
// without looking at the printer's model.
DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv6(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusText(printer, error, kRealtimeStatusKqv6);
}
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv6_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusBytes(printer, error, kRealtimeStatusKqv6);
}

DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv6pt(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusText(printer, error, kRealtimeStatusKqv6pt);
}
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv6pt_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusBytes(printer, error, kRealtimeStatusKqv6pt);
}

// The enhance variant does not reuse the kqv6pt query: it asks for 187 instead of 184 and has a
// separate document function, so a change to one record's layout has to be considered for the
// other by hand.
DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv6pt_enhance(kqbidi_printer_tag* printer,
                                                                    kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusText(printer, error, kRealtimeStatusKqv6ptEnhance);
}
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv6pt_enhance_raw(kqbidi_printer_tag* printer,
                                                                         kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusBytes(printer, error, kRealtimeStatusKqv6ptEnhance);
}

DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv300(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusText(printer, error, kRealtimeStatusKqv300);
}
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv300_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusBytes(printer, error, kRealtimeStatusKqv300);
}

// Unlike the base family, whose extended query is 143, the kqv300 family asks for its extended
// record with 172.
DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv300_ex(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusText(printer, error, kRealtimeStatusKqv300Ex);
}
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv300_ex_raw(kqbidi_printer_tag* printer,
                                                                    kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusBytes(printer, error, kRealtimeStatusKqv300Ex);
}

// Live records follow the same pattern as the realtime ones, with a text and a raw export over one
// constant, but there is no extended live query for any family here.
DEVLINK_API const char* kqbidi_fetch_live_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusText(printer, error, kLiveStatus);
}
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusBytes(printer, error, kLiveStatus);
}

DEVLINK_API const char* kqbidi_fetch_live_status_kqv6(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusText(printer, error, kLiveStatusKqv6);
}
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_kqv6_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusBytes(printer, error, kLiveStatusKqv6);
}

DEVLINK_API const char* kqbidi_fetch_live_status_kqv6pt(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusText(printer, error, kLiveStatusKqv6pt);
}
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_kqv6pt_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusBytes(printer, error, kLiveStatusKqv6pt);
}

// Pairs with the enhance realtime query: live is 188 and realtime 187, each used for request and
// reply.
DEVLINK_API const char* kqbidi_fetch_live_status_kqv6pt_enhance(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusText(printer, error, kLiveStatusKqv6ptEnhance);
}
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_kqv6pt_enhance_raw(kqbidi_printer_tag* printer,
                                                                     kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusBytes(printer, error, kLiveStatusKqv6ptEnhance);
}

DEVLINK_API const char* kqbidi_fetch_live_status_kqv300(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusText(printer, error, kLiveStatusKqv300);
}
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_kqv300_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return KqBidi::capi::FetchStatusBytes(printer, error, kLiveStatusKqv300);
}

// This query does not go through a StatusQuery constant, since its document is built from the
// whole set of replies and not from one reply item. It has no raw twin for the same reason: there
// is no single record to hand out.
DEVLINK_API const char* kqbidi_fetch_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  // Has to come first, because the lambda below dereferences printer to reach the connection
  // object.
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return nullptr;
  // The cast gives the fallback the type const char* instead of nullptr_t, and the explicit return
  // type makes the lambda agree with it, as CopyText returns a plain char*.
  return KqBidi::capi::GuardedCall(error, static_cast<const char*>(nullptr), [&]() -> const char* {
    // A new sequence id is made for each call, inside the guard together with the exchange.
    const auto replies = KqBidi::ExchangeRequest(*printer->printer, KqBidi::BuildFetchStatus(KqBidi::MakeSequenceId()));
    // CopyText allocates with malloc and adds the closing NUL, so the result outlives the
    // temporary document. A failed allocation throws std::bad_alloc inside the guard.
    return KqBidi::capi::CopyText(KqBidi::StatusDocument(replies));
  });
}

}  // extern "C"
