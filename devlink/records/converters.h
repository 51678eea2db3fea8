// Value converters shared by the status documents of every model family: enumeration bytes to
// fixed texts, flag groups to objects of booleans, counters, jobs and sensor readings to small
// objects. Each sets `value` (which starts as null); an enumeration byte outside its table
// leaves it null. MakeJson<Converter>(input) makes the value in place for a key/value list.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/sequence_ref.h"
#include "records/status_types.h"

namespace KqBidi {

// Enumerations.
void PrintDirectionToJson(nlohmann::json& value, std::uint8_t code);
void ScreenTimeoutToJson(nlohmann::json& value, std::uint8_t code);
void MenuTimeoutToJson(nlohmann::json& value, std::uint8_t code);
void TemperatureUnitToJson(nlohmann::json& value, std::uint8_t code);
void AutoCleaningStartTimingToJson(nlohmann::json& value, std::uint8_t code);

// Flag groups: every member present, true or false.
void PrinterStateToJson(nlohmann::json& value, const PrinterStateFlags& flags);
void PlatenStatusToJson(nlohmann::json& value, const PlatenFlags& flags);
void PlatenStatusKqv6ToJson(nlohmann::json& value, const PlatenFlagsKqv6& flags);
void MaintainingStatusToJson(nlohmann::json& value, const MaintainingFlags& flags);

// Counters, jobs and sensors. Times are printer times (FormatJsonTime); a time of 0 is the text
// of 2000-01-01T00:00:00Z, never null.
void MaintainedCounterToJson(nlohmann::json& value, const CounterPair& pair);
void LastMaintainedToJson(nlohmann::json& value, std::uint32_t time);
void CleanedCounterToJson(nlohmann::json& value, const CounterPair& pair);
void ReplacedCounterToJson(nlohmann::json& value, const CounterPair& pair);
void UsageCounterToJson(nlohmann::json& value, const CounterPair& pair);
void UsagesSinceReplacedToJson(nlohmann::json& value, std::uint32_t count);
void LastUpdatedToJson(nlohmann::json& value, std::uint32_t time);
void JobToJson(nlohmann::json& value, const Job& job);
void SensorPairToJson(nlohmann::json& value, const SensorPair& pair);

// Plain values.
void ErrorListToJson(nlohmann::json& value, const CodeList& codes);  // always 20 numbers
void InkLevelToJson(nlohmann::json& value, std::int16_t level);      // signed
void VersionToJson(nlohmann::json& value, const Version& version);   // FormatVersionText
void Ipv4ToJson(nlohmann::json& value, const Ipv4Address& address);  // FormatIpv4Text
void TimeToJson(nlohmann::json& value, std::uint32_t time);          // FormatJsonTime
void TextToJson(nlohmann::json& value, const std::string& text);     // the bytes as read, made valid UTF-8
void BooleanToJson(nlohmann::json& value, bool flag);

// A number as read: unsigned types stay unsigned, signed stay signed.
template <class T>
void NumberToJson(nlohmann::json& value, T number) {
  value = number;
}

template <auto Converter, class T>
nlohmann::json MakeJson(const T& input) {
  nlohmann::json value;
  Converter(value, input);
  return value;
}

}  // namespace KqBidi
