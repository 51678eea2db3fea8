/*
 * Decodes the kqv300 status replies and writes them as JSON in three layers, each adding to the
 * one before: realtime, extended with the platen jobs, and live with a tail. Parsing fills one
 * record stage by stage from fixed offsets, and the JSON writers mirror that nesting by calling
 * the smaller writer first. The document functions hand a parser and its matching writer to
 * FamilyStatusDocument, so a field added to one side needs its counterpart on the other.
 */
#include "records/kqv300_status.h"

#include "records/converters.h"
#include "records/stage_engine.h"

namespace KqBidi {

namespace {

using RT = RealtimeStatusKqv300Record;

// The first stage's own fields; the ink levels, the counters and the shared head lie around them.
constexpr FieldRow<RT> kRealtimeRows[] = {
    Row<ReadUint16Pair, &RT::common_fpga_firmware>(316),
    Row<ReadVersionField, &RT::carriage_firmware>(340),
    Row<ReadVersionField, &RT::platen_firmware>(344),
};
// 436 is also the offset at which the extended stage starts reading the platen jobs.
constexpr StageLayout<RT> kRealtimeStage{436, kRealtimeRows};

// Both halves are padded to four digits: {0x1, 0x20a} gives 0001.020a.
void CommonFpgaToJson(nlohmann::json& value, const std::array<std::uint16_t, 2>& pair) {
  value = FormatHexPairText(pair[0], pair[1]);
}

constexpr DocumentMember<RT> kRealtimeMembers[] = {
    Member<CommonFpgaToJson, &RT::common_fpga_firmware>("common_fpga_firmware_version"),
    Member<VersionToJson, &RT::carriage_firmware>("carriage_firmware_version"),
    Member<VersionToJson, &RT::platen_firmware>("platen_firmware_version"),
};

// The stages: each throws Error 1006 when the record does not reach what it needs.
void ParseRealtimeStatusKqv300(const SequenceRef& record, RealtimeStatusKqv300Record& out) {
  // Passing the stage's own minimum keeps the head and the rows below on one limit of 436 bytes.
  ReadStatusHead(record, kRealtimeStage.minimum, out);
  RunStage(kRealtimeStage, record, out);
  RunStage(kInkLevelStage<348>, record, out);
  ReadMaintenanceCounters<360>(record, out);
}

// Each field is checked at its first byte; the reserved job's id reads 0 from a record of
// 700-703 bytes.
void ParseRealtimeStatusExKqv300(const SequenceRef& record, RealtimeStatusExKqv300Record& out) {
  ReadPlatenJobs<436>(record, out);
}

void ParseLiveStatusKqv300(const SequenceRef& record, LiveStatusKqv300Record& out) {
  RunStage(kLiveTailStage<704>, record, out);
}

}  // namespace

RealtimeStatusExKqv300Record ParseRealtimeStatusExKqv300Record(const SequenceRef& record) {
  return ComposeStages<RealtimeStatusExKqv300Record, ParseRealtimeStatusKqv300, ParseRealtimeStatusExKqv300>(record);
}

// The earlier stages take references to the smaller records, which a live record also binds to, so
// each stage fills its share of the same object.
LiveStatusKqv300Record ParseLiveStatusKqv300Record(const SequenceRef& record) {
  return ComposeStages<LiveStatusKqv300Record, ParseRealtimeStatusKqv300, ParseRealtimeStatusExKqv300,
                       ParseLiveStatusKqv300>(record);
}

void RealtimeStatusKqv300ToJson(nlohmann::json& value, const RealtimeStatusKqv300Record& record) {
  // Starts a fresh object and drops what the value held, so the wider writers must call this one
  // before they add their own members.
  value = nlohmann::json::object();
  PutStatusHeadMembers(value, record);
  PutMembers<RT>(value, kRealtimeMembers, record);
  PutInkLevelMembers(value, record);
  PutMaintenanceCounterMembers(value, record);
}

void RealtimeStatusExKqv300ToJson(nlohmann::json& value, const RealtimeStatusExKqv300Record& record) {
  RealtimeStatusKqv300ToJson(value, record);
  AddMembers(value, MakeJson<PlatenJobsToJson>(record));
}

void LiveStatusKqv300ToJson(nlohmann::json& value, const LiveStatusKqv300Record& record) {
  RealtimeStatusExKqv300ToJson(value, record);
  AddMembers(value, MakeJson<LiveTailToJson>(record));
}

std::string RealtimeStatusKqv300Document(const SequenceRef& payload, ReplyChannel channel) {
  // The single stage is composed in place here; the two wider documents pass their named record
  // parsers.
  return FamilyStatusDocument<RT>(payload, channel, ComposeStages<RT, ParseRealtimeStatusKqv300>,
                                  RealtimeStatusKqv300ToJson);
}

std::string RealtimeStatusExKqv300Document(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<RealtimeStatusExKqv300Record>(payload, channel, ParseRealtimeStatusExKqv300Record,
                                                            RealtimeStatusExKqv300ToJson);
}

std::string LiveStatusKqv300Document(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<LiveStatusKqv300Record>(payload, channel, ParseLiveStatusKqv300Record,
                                                      LiveStatusKqv300ToJson);
}

}  // namespace KqBidi
