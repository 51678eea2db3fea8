// The status query: the serial number from the identifiers reply joined with the base family's
// realtime record, as the Status document {"realtime_status", "serial_number"}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/packet.h"
#include "records/base_status.h"

namespace KqBidi {

struct SerialStatusRecord {
  std::int32_t result = 0;  // of the identifiers reply
  std::string serial_number;
  RealtimeStatusRecord status;
};

// Items 22, 108 and 135, each with 8 zero bytes and answered by the printer.
RequestPacket BuildFetchStatus(std::uint32_t sequence_id);

// Walks every item of every packet: the last item 60 gives the identifiers (a payload under 46
// bytes throws 1006), the last item 87 the status record (under 4 bytes throws 1006). A non-zero
// identifiers result is thrown as the error code; a missing item, or a status record under 428
// bytes, throws 1006. The status record's own result byte is not tested.
SerialStatusRecord DecodeStatus(const std::vector<ReplyPacket>& replies);

// The result is not a member.
nlohmann::json StatusToJson(const SerialStatusRecord& record);
inline void to_json(nlohmann::json& value, const SerialStatusRecord& record) { value = StatusToJson(record); }

// DecodeStatus, then the document text.
std::string StatusDocument(const std::vector<ReplyPacket>& replies);

}  // namespace KqBidi
