/*
 * Reads one growing status record and renders it as JSON in three depths: realtime, extended and
 * live. The row tables tie byte offsets to struct fields, and the member tables tie the same
 * fields to JSON keys and converters. Parsing runs the stages in layout order over the same
 * record, each filling its own part of a struct that inherits from the shallower one. The JSON
 * side mirrors this: the deeper function calls the shallower one first, then merges its own
 * members. The document functions pass a matching parser and converter to FamilyStatusDocument.
 */
#include "records/base_status.h"

#include "base/error.h"
#include "records/converters.h"
#include "records/json_text.h"
#include "records/stage_engine.h"

namespace KqBidi {

namespace {

using RT = RealtimeStatusRecord;
using LV = LiveStatusRecord;

// Has the reader shape the row table expects, so a whole slot can be filled by one row. The slots
// lie 20 bytes apart, from 704 to 804, so the sixth ends at 824, where digits_18_code begins.
inline void ReadCartridgeSlot(const SequenceRef& r, std::uint32_t offset, InkCartridgeEntry& entry) {
  entry = ReadInkCartridgeEntry(ViewAt(r, offset));
}

// Realtime stage: the base family's own fields; the shared head, the cleaning counters and
// the adjustments lie around them. The wiper-cleaner pairs send their time first.
constexpr FieldRow<RT> kRealtimeRows[] = {
    Row<ReadVersionField, &RT::maintenance_firmware>(316),
    Row<ReadInt16, &RT::ink_level_black>(340),
    Row<ReadInt16, &RT::ink_level_yellow>(342),
    Row<ReadInt16, &RT::ink_level_cyan>(344),
    Row<ReadInt16, &RT::ink_level_magenta>(346),
    Row<ReadInt16, &RT::ink_level_white_12>(348),
    Row<ReadInt16, &RT::ink_level_white_34>(350),
    Row<ReadUint32, &RT::wiper_cleaner_for_color, &CounterPair::time>(384),
    Row<ReadUint32, &RT::wiper_cleaner_for_color, &CounterPair::count>(388),
    Row<ReadUint32, &RT::wiper_cleaner_for_white, &CounterPair::time>(392),
    Row<ReadUint32, &RT::wiper_cleaner_for_white, &CounterPair::count>(396),
    Row<ReadUint32, &RT::flushing_foam_for_color>(400),
    Row<ReadUint32, &RT::flushing_foam_for_white>(404),
    Row<ReadUint32, &RT::carriage_speed_adjustment>(408),
};
// The last row ends at byte 412, but the minimum is 428 because the adjustments at 412 belong to
// the same stage.
constexpr StageLayout<RT> kRealtimeStage{428, kRealtimeRows};

// Live stage: the six cartridge slots share one check at 704; the humidity is reached through
// SequenceRef::substr, so a record of 856-859 bytes throws its range error.
constexpr FieldRow<LV> kLiveRows[] = {
    Row<ReadFlags<8, kMaintainingBits>, &LV::maintaining_status>(696),
    Row<ReadCartridgeSlot, &LV::ink_cartridges, &InkCartridgeStatusRecord::black>(704, 704),
    Row<ReadCartridgeSlot, &LV::ink_cartridges, &InkCartridgeStatusRecord::yellow>(724, 704),
    Row<ReadCartridgeSlot, &LV::ink_cartridges, &InkCartridgeStatusRecord::cyan>(744, 704),
    Row<ReadCartridgeSlot, &LV::ink_cartridges, &InkCartridgeStatusRecord::magenta>(764, 704),
    Row<ReadCartridgeSlot, &LV::ink_cartridges, &InkCartridgeStatusRecord::white12>(784, 704),
    Row<ReadCartridgeSlot, &LV::ink_cartridges, &InkCartridgeStatusRecord::white34>(804, 704),
    Row<ReadText<20>, &LV::digits_18_code>(824),
    Row<ReadText<12>, &LV::serial_number>(844),
    Row<ReadInt32, &LV::temperature>(856),
    Row<ReadSubstrInt32, &LV::humidity>(860, kNoGate),
};
// The minimum is where the stage starts, not its end at 864. Longer needs are left to the rows, so
// a new row needs a fitting gate of its own.
constexpr StageLayout<LV> kLiveStage{696, kLiveRows};

// The stages: each throws Error 1006 when the record is shorter than it needs.
void ParseRealtimeStatus(const SequenceRef& record, RealtimeStatusRecord& out) {
  // The head is given the whole stage's minimum, so the length rule here is that of all four
  // steps, not of the head alone.
  ReadStatusHead(record, kRealtimeStage.minimum, out);
  RunStage(kRealtimeStage, record, out);
  // The counters fill the gap between the last ink level, which ends at 352, and the wiper pairs
  // at 384. The 412 below likewise continues right after carriage_speed_adjustment.
  RunStage(kCleaningCounterStage<352>, record, out);
  RunStage(kAdjustmentStage<412>, record, out);
}

// Every field checks that the record reaches its first byte; the reserved job's id reads 0 from
// a record of 692-695 bytes.
void ParseRealtimeStatusEx(const SequenceRef& record, RealtimeStatusExRecord& out) { ReadPlatenJobs<428>(record, out); }

// Fills only the fields LiveStatusRecord adds. The inherited ones keep their defaults unless the
// two earlier stages run on the same record.
void ParseLiveStatus(const SequenceRef& record, LiveStatusRecord& out) { RunStage(kLiveStage, record, out); }

// The keys are document text and need not equal the field names: maintenance_firmware appears as
// maintenance_firmware_version. Several fields are plain 32-bit numbers, so the converter chosen
// here alone decides whether one is shown as a count or as a time.
constexpr DocumentMember<RT> kRealtimeMembers[] = {
    Member<VersionToJson, &RT::maintenance_firmware>("maintenance_firmware_version"),
    Member<InkLevelToJson, &RT::ink_level_black>("ink_level_black"),
    Member<InkLevelToJson, &RT::ink_level_yellow>("ink_level_yellow"),
    Member<InkLevelToJson, &RT::ink_level_cyan>("ink_level_cyan"),
    Member<InkLevelToJson, &RT::ink_level_magenta>("ink_level_magenta"),
    Member<InkLevelToJson, &RT::ink_level_white_12>("ink_level_white_12"),
    Member<InkLevelToJson, &RT::ink_level_white_34>("ink_level_white_34"),
    Member<UsageCounterToJson, &RT::wiper_cleaner_for_color>("wiper_cleaner_for_color"),
    Member<UsageCounterToJson, &RT::wiper_cleaner_for_white>("wiper_cleaner_for_white"),
    Member<UsagesSinceReplacedToJson, &RT::flushing_foam_for_color>("flushing_foam_for_color"),
    Member<UsagesSinceReplacedToJson, &RT::flushing_foam_for_white>("flushing_foam_for_white"),
    Member<LastUpdatedToJson, &RT::carriage_speed_adjustment>("carriage_speed_adjustment"),
};

// Eleven rows are read but six members written, since the six cartridge slots go out together
// under ink_cartridge_status.
constexpr DocumentMember<LV> kLiveMembers[] = {
    Member<MaintainingStatusToJson, &LV::maintaining_status>("maintaining_status"),
    Member<InkCartridgeStatusToJson, &LV::ink_cartridges>("ink_cartridge_status"),
    Member<TextToJson, &LV::digits_18_code>("digits_18_code"),
    Member<TextToJson, &LV::serial_number>("serial_number"),
    Member<NumberToJson<std::int32_t>, &LV::temperature>("temperature"),
    Member<NumberToJson<std::int32_t>, &LV::humidity>("humidity"),
};

}  // namespace

RealtimeStatusRecord ParseRealtimeStatusRecord(const SequenceRef& record) {
  return ComposeStages<RealtimeStatusRecord, ParseRealtimeStatus>(record);
}

RealtimeStatusExRecord ParseRealtimeStatusExRecord(const SequenceRef& record) {
  // ParseRealtimeStatus takes the base type by reference, so it fills the inherited part of the
  // larger record and can serve all three composers.
  return ComposeStages<RealtimeStatusExRecord, ParseRealtimeStatus, ParseRealtimeStatusEx>(record);
}

LiveStatusRecord ParseLiveStatusRecord(const SequenceRef& record) {
  // A record of 700 bytes passes both earlier stages and the live minimum of 696, then fails the
  // cartridge check at 704. The exception leaves the caller with no partly filled record.
  return ComposeStages<LiveStatusRecord, ParseRealtimeStatus, ParseRealtimeStatusEx, ParseLiveStatus>(record);
}

void RealtimeStatusToJson(nlohmann::json& value, const RealtimeStatusRecord& record) {
  // Drops whatever the caller's value held and gives the calls below an object to add to.
  value = nlohmann::json::object();
  PutStatusHeadMembers(value, record);
  PutMembers<RT>(value, kRealtimeMembers, record);
  PutCleaningCounterMembers(value, record);
  PutAdjustmentMembers(value, record);
}

void RealtimeStatusExToJson(nlohmann::json& value, const RealtimeStatusExRecord& record) {
  // Must come first: it assigns a fresh object, so members added before it would be lost.
  RealtimeStatusToJson(value, record);
  AddMembers(value, MakeJson<PlatenJobsToJson>(record));
}

void LiveStatusToJson(nlohmann::json& value, const LiveStatusRecord& record) {
  RealtimeStatusExToJson(value, record);
  // Adds six members to the object already holding the realtime and extended ones; the call above
  // has to precede it for the same reason as in RealtimeStatusExToJson.
  AddMembers(value, MembersToJson<LV>(kLiveMembers, record));
}

std::string RealtimeStatusDocument(const SequenceRef& payload, ReplyChannel channel) {
  // The record type, parser and converter must belong to the same depth.
  return FamilyStatusDocument<RealtimeStatusRecord>(payload, channel, ParseRealtimeStatusRecord, RealtimeStatusToJson);
}

std::string RealtimeStatusExDocument(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<RealtimeStatusExRecord>(payload, channel, ParseRealtimeStatusExRecord,
                                                      RealtimeStatusExToJson);
}

std::string LiveStatusDocument(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<LiveStatusRecord>(payload, channel, ParseLiveStatusRecord, LiveStatusToJson);
}

}  // namespace KqBidi
