/*
 * Turns single decoded fields into JSON values, one function per kind of field, each replacing
 * what its target held. Coded bytes are looked up in small tables, flag arrays become objects of
 * booleans, and counters and times become small objects with descriptive keys. The shared
 * signature, target first and field second, lets member tables such as those of the base status
 * name these functions as template arguments.
 */
#include "records/converters.h"

#include <cstddef>
#include <initializer_list>
#include <utility>

#include "records/json_text.h"

namespace KqBidi {

namespace {

using Entry = std::pair<std::uint8_t, const char*>;

// The first matching entry wins. A code absent from the table is not an error: it becomes JSON
// null.
void FromTable(nlohmann::json& value, std::uint8_t code, std::initializer_list<Entry> table) {
  for (const Entry& entry : table) {
    if (entry.first == code) {
      value = entry.second;
      return;
    }
  }
  value = nullptr;
}

// N is deduced from both arguments, so a key list whose length differs from the flag array does
// not compile. Position is the only link between a flag and its key, so reordering keys silently
// relabels the flags.
template <std::size_t N>
void FlagsToJson(nlohmann::json& value, const std::array<bool, N>& flags, const char* const (&keys)[N]) {
  value = nlohmann::json::object();
  for (std::size_t i = 0; i < N; ++i) value[keys[i]] = flags[i];
}

}  // namespace

// The codes have gaps: 1 gives null, not a neighbouring direction.
void PrintDirectionToJson(nlohmann::json& value, std::uint8_t code) {
  FromTable(value, code, {{0, "bidirectional"}, {2, "unidirectional"}, {6, "auto"}});
}

// The code is a step number, not minutes: 3 means 15 minutes, and 5 gives null.
void ScreenTimeoutToJson(nlohmann::json& value, std::uint8_t code) {
  FromTable(
      value, code,
      {{0, "none"}, {1, "after_5_minutes"}, {2, "after_10_minutes"}, {3, "after_15_minutes"}, {4, "after_30_minutes"}});
}

// Its steps differ from the screen timeout's: code 1 is 3 minutes here and 5 minutes there, so the
// two tables cannot be shared.
void MenuTimeoutToJson(nlohmann::json& value, std::uint8_t code) {
  FromTable(value, code, {{0, "after_a_minute"}, {1, "after_3_minutes"}, {2, "after_5_minutes"}});
}

// Zero is a real choice, so a field left at zero reads as fahrenheit, not null.
void TemperatureUnitToJson(nlohmann::json& value, std::uint8_t code) {
  FromTable(value, code, {{0, "fahrenheit"}, {1, "celsius"}});
}

void AutoCleaningStartTimingToJson(nlohmann::json& value, std::uint8_t code) {
  FromTable(value, code, {{0, "conduct_before_printing"}, {1, "conduct_after_printing"}});
}

void PrinterStateToJson(nlohmann::json& value, const PrinterStateFlags& flags) {
  static const char* const kKeys[] = {
      "initialized", "standby", "ready", "printing", "menu_active", "error", "platen_operation_completed"};
  FlagsToJson(value, flags, kKeys);
}

void PlatenStatusToJson(nlohmann::json& value, const PlatenFlags& flags) {
  static const char* const kKeys[] = {"stopping", "operating", "line_feeding", "loading", "unloading", "settling"};
  FlagsToJson(value, flags, kKeys);
}

// Has its own order as well as its own length: line_feeding is flag 0 here but flag 2 in
// PlatenStatusToJson.
void PlatenStatusKqv6ToJson(nlohmann::json& value, const PlatenFlagsKqv6& flags) {
  static const char* const kKeys[] = {"line_feeding", "loading", "unloading", "stopping_at_unload_position"};
  FlagsToJson(value, flags, kKeys);
}

// The key order must follow the order in which the flag reader fills MaintainingFlags.
void MaintainingStatusToJson(nlohmann::json& value, const MaintainingFlags& flags) {
  static const char* const kKeys[] = {"under_maintenance",    "auto_cleaning",    "white_ink_circulation",
                                      "white_tank_agitation", "closure_cleaning", "subtank_refill",
                                      "white_ink_refill"};
  FlagsToJson(value, flags, kKeys);
}

// Four converters take a CounterPair and differ only in their keys. The compiler cannot notice a
// wrong choice, which would only show in the document's wording.
void MaintainedCounterToJson(nlohmann::json& value, const CounterPair& pair) {
  value = {{"prints_since_last_maintained", pair.count}, {"last_maintained_at", JsonTimeText(pair.time)}};
}

void LastMaintainedToJson(nlohmann::json& value, std::uint32_t time) {
  // One pair in double braces still makes an object, because nlohmann treats a list of two-item
  // lists that start with a string as key and value pairs.
  value = {{"last_maintained_at", JsonTimeText(time)}};
}

void CleanedCounterToJson(nlohmann::json& value, const CounterPair& pair) {
  value = {{"prints_since_last_cleaned", pair.count}, {"last_cleaned_at", JsonTimeText(pair.time)}};
}

void ReplacedCounterToJson(nlohmann::json& value, const CounterPair& pair) {
  value = {{"prints_since_last_replaced", pair.count}, {"last_replaced_at", JsonTimeText(pair.time)}};
}

void UsageCounterToJson(nlohmann::json& value, const CounterPair& pair) {
  value = {{"usages_since_last_replaced", pair.count}, {"last_replaced_at", JsonTimeText(pair.time)}};
}

// For counters that come without a time, so no last_replaced_at is written.
void UsagesSinceReplacedToJson(nlohmann::json& value, std::uint32_t count) {
  value = {{"usages_since_last_replaced", count}};
}

void LastUpdatedToJson(nlohmann::json& value, std::uint32_t time) { value = {{"last_updated_at", JsonTimeText(time)}}; }

// The name is raw device bytes and goes through JsonTextOfBytes; by default nlohmann throws when
// dumping a string that is not valid UTF-8.
void JobToJson(nlohmann::json& value, const Job& job) {
  value = {{"name", JsonTextOfBytes(job.name)}, {"job_id", job.id}};
}

void SensorPairToJson(nlohmann::json& value, const SensorPair& pair) {
  value = {{"temperature", pair.temperature}, {"humidity", pair.humidity}};
}

void ErrorListToJson(nlohmann::json& value, const CodeList& codes) {
  // Assigned before the loop so that an empty list gives [] and not the target's earlier value.
  value = nlohmann::json::array();
  for (std::uint16_t code : codes) value.push_back(code);
}

// The level stays signed, so a negative reading reaches the document as a negative number.
void InkLevelToJson(nlohmann::json& value, std::int16_t level) { value = level; }

void VersionToJson(nlohmann::json& value, const Version& version) { value = FormatVersionText(version); }

void Ipv4ToJson(nlohmann::json& value, const Ipv4Address& address) { value = FormatIpv4Text(address); }

void TimeToJson(nlohmann::json& value, std::uint32_t time) { FormatJsonTime(time, value); }

void TextToJson(nlohmann::json& value, const std::string& text) { value = JsonTextOfBytes(text); }

void BooleanToJson(nlohmann::json& value, bool flag) { value = flag; }

}  // namespace KqBidi
