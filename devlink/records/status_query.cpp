/*
 * Sends one request for the serial number and the base realtime record and joins the two replies
 * into one document. DecodeStatus collects both items before it tests the result or their
 * presence, so their order in the replies does not matter; StatusDocument then runs decoding, JSON
 * and text in turn.
 */
#include "records/status_query.h"

#include <optional>

#include "base/error.h"
#include "records/identifiers.h"
#include "records/json_text.h"
#include "records/status_record.h"

namespace KqBidi {

RequestPacket BuildFetchStatus(std::uint32_t sequence_id) {
  RequestPacket request = RequestPacket::Make(sequence_id);
  request.Add(22, Bytes(8, 0)).Add(108, Bytes(8, 0)).Add(135, Bytes(8, 0));
  return request;
}

SerialStatusRecord DecodeStatus(const std::vector<ReplyPacket>& replies) {
  std::optional<IdentifiersRecord> identifiers;
  std::optional<StatusRecord> status;
  for (const ReplyPacket& packet : replies) {
    for (const Command& item : packet.items) {
      if (item.code == 60) {
        identifiers = DecodeIdentifiers(SequenceRef(item.payload));
      } else if (item.code == 87) {
        status = MakeStatusRecord(SequenceRef(item.payload));
      }
    }
  }
  // Tested ahead of the presence check, so a refusal with result 4 is reported as 4 even when no
  // item 87 came with it.
  if (identifiers && identifiers->result != 0) throw Error(identifiers->result);
  if (!identifiers || !status) throw Error::BadReply();
  SerialStatusRecord record;
  record.status = ParseRealtimeStatusRecord(SequenceRef(status->bytes));
  record.serial_number = identifiers->serial_number;
  return record;
}

nlohmann::json StatusToJson(const SerialStatusRecord& record) {
  nlohmann::json document = nlohmann::json::object();
  document["serial_number"] = JsonTextOfBytes(record.serial_number);
  RealtimeStatusToJson(document["realtime_status"], record.status);
  return document;
}

std::string StatusDocument(const std::vector<ReplyPacket>& replies) {
  return SerializeDocument(StatusToJson(DecodeStatus(replies)));
}

}  // namespace KqBidi
