// The value converters shared by the status documents.
#include <gtest/gtest.h>

#include <string>

#include "records/converters.h"
#include "records/json_text.h"

namespace {

using nlohmann::json;

// With exceptions switched off, a malformed text yields a discarded value. The expectation then
// reports the text itself, where a thrown exception would end the test without showing it.
json Parse(const char* text) {
  json value = json::parse(text, nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << text;
  return value;
}

// An unknown code becomes null, both for a gap inside a table and for a number past its end. The
// print direction has texts at 0, 2 and 6 alone, so 1 and 3 to 5 are gaps; the other four tables
// are unbroken and are tried at the first number past the end. 255 is the largest code a byte can
// hold.
TEST(RecordsConverters, EnumerationTablesWithGapsAndOutOfRange) {
  using Converter = void (*)(json&, std::uint8_t);
  struct Case {
    const char* name;
    Converter convert;
    std::uint8_t code;
    json expected;
  } cases[] = {
      {"direction 0", KqBidi::PrintDirectionToJson, 0, "bidirectional"},
      {"direction 1 (gap)", KqBidi::PrintDirectionToJson, 1, nullptr},
      {"direction 2", KqBidi::PrintDirectionToJson, 2, "unidirectional"},
      {"direction 3 (gap)", KqBidi::PrintDirectionToJson, 3, nullptr},
      {"direction 4 (gap)", KqBidi::PrintDirectionToJson, 4, nullptr},
      {"direction 5 (gap)", KqBidi::PrintDirectionToJson, 5, nullptr},
      {"direction 6", KqBidi::PrintDirectionToJson, 6, "auto"},
      {"direction 7", KqBidi::PrintDirectionToJson, 7, nullptr},
      {"direction 255", KqBidi::PrintDirectionToJson, 255, nullptr},
      {"screen 0", KqBidi::ScreenTimeoutToJson, 0, "none"},
      {"screen 1", KqBidi::ScreenTimeoutToJson, 1, "after_5_minutes"},
      {"screen 2", KqBidi::ScreenTimeoutToJson, 2, "after_10_minutes"},
      {"screen 3", KqBidi::ScreenTimeoutToJson, 3, "after_15_minutes"},
      {"screen 4", KqBidi::ScreenTimeoutToJson, 4, "after_30_minutes"},
      {"screen 5", KqBidi::ScreenTimeoutToJson, 5, nullptr},
      {"screen 255", KqBidi::ScreenTimeoutToJson, 255, nullptr},
      {"menu 0", KqBidi::MenuTimeoutToJson, 0, "after_a_minute"},
      {"menu 1", KqBidi::MenuTimeoutToJson, 1, "after_3_minutes"},
      {"menu 2", KqBidi::MenuTimeoutToJson, 2, "after_5_minutes"},
      {"menu 3", KqBidi::MenuTimeoutToJson, 3, nullptr},
      {"menu 255", KqBidi::MenuTimeoutToJson, 255, nullptr},
      {"unit 0", KqBidi::TemperatureUnitToJson, 0, "fahrenheit"},
      {"unit 1", KqBidi::TemperatureUnitToJson, 1, "celsius"},
      {"unit 2", KqBidi::TemperatureUnitToJson, 2, nullptr},
      {"unit 255", KqBidi::TemperatureUnitToJson, 255, nullptr},
      {"timing 0", KqBidi::AutoCleaningStartTimingToJson, 0, "conduct_before_printing"},
      {"timing 1", KqBidi::AutoCleaningStartTimingToJson, 1, "conduct_after_printing"},
      {"timing 2", KqBidi::AutoCleaningStartTimingToJson, 2, nullptr},
      {"timing 255", KqBidi::AutoCleaningStartTimingToJson, 255, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh JSON value is already null, so a converter that wrote nothing would pass the null
    // rows. Starting from a string forces it to assign.
    json value = "stale";
    c.convert(value, c.code);
    EXPECT_EQ(value, c.expected);
  }
}

// Flags are placed by index in the array and by name in the object, so these cases tie each index
// to its key. False members are written out too, and a reader can rely on finding them.
TEST(RecordsConverters, FlagGroupsKeepEveryMember) {
  KqBidi::PrinterStateFlags state{};
  state[0] = true;  // initialized
  state[5] = true;  // error
  // The serialised text is sorted by key: error comes first although its index is 5, and
  // initialized follows with index 0.
  EXPECT_EQ(KqBidi::SerializeDocument(KqBidi::MakeJson<KqBidi::PrinterStateToJson>(state)),
            R"({"error":true,"initialized":true,"menu_active":false,"platen_operation_completed":false,)"
            R"("printing":false,"ready":false,"standby":false})");
  // This is the exact opposite of the first state, so between them all seven members are seen both
  // true and false.
  state = {false, true, true, true, true, false, true};
  EXPECT_EQ(KqBidi::MakeJson<KqBidi::PrinterStateToJson>(state),
            Parse(R"({"error":false,"initialized":false,"menu_active":true,"platen_operation_completed":true,
                      "printing":true,"ready":true,"standby":true})"));

  // Index 0 is stopping; the second value sets the last two indices, unloading and settling, so
  // both ends of the array are pinned.
  KqBidi::PlatenFlags platen{true, false, false, false, false, false};
  EXPECT_EQ(KqBidi::MakeJson<KqBidi::PlatenStatusToJson>(platen),
            Parse(R"({"stopping":true,"operating":false,"line_feeding":false,"loading":false,
                      "unloading":false,"settling":false})"));
  platen = {false, false, false, false, true, true};
  EXPECT_EQ(KqBidi::MakeJson<KqBidi::PlatenStatusToJson>(platen),
            Parse(R"({"stopping":false,"operating":false,"line_feeding":false,"loading":false,
                      "unloading":true,"settling":true})"));

  // This layout has four flags in an order of its own. Index 0 is line_feeding here, where the
  // array above has stopping, so the two types cannot share a table.
  KqBidi::PlatenFlagsKqv6 kqv6{true, false, false, true};
  EXPECT_EQ(KqBidi::MakeJson<KqBidi::PlatenStatusKqv6ToJson>(kqv6),
            Parse(R"({"line_feeding":true,"loading":false,"unloading":false,"stopping_at_unload_position":true})"));

  // Indices 0, 2 and 6 are set, which covers the first and last member and one between them.
  KqBidi::MaintainingFlags maintaining{true, false, true, false, false, false, true};
  EXPECT_EQ(KqBidi::MakeJson<KqBidi::MaintainingStatusToJson>(maintaining),
            Parse(R"({"under_maintenance":true,"auto_cleaning":false,"white_ink_circulation":true,
                      "white_tank_agitation":false,"closure_cleaning":false,"subtank_refill":false,
                      "white_ink_refill":true})"));
}

TEST(RecordsConverters, CounterJobAndSensorObjects) {
  using KqBidi::CounterPair;
  const CounterPair zero{0, 0};
  // The count comes first and the time second: 5 prints and 16 seconds after the start of 2000.
  // The live record stores a wiper cleaner's pair the other way round, with the time at 384 and
  // the usages at 388, so swapped fields are easy to introduce.
  const CounterPair pair{5, 16};
  struct Case {
    const char* name;
    json got;
    const char* text;
  } cases[] = {
      {"maintained zero", KqBidi::MakeJson<KqBidi::MaintainedCounterToJson>(zero),
       R"({"last_maintained_at":"2000-01-01T00:00:00Z","prints_since_last_maintained":0})"},
      {"maintained", KqBidi::MakeJson<KqBidi::MaintainedCounterToJson>(pair),
       R"({"last_maintained_at":"2000-01-01T00:00:16Z","prints_since_last_maintained":5})"},
      {"last maintained", KqBidi::MakeJson<KqBidi::LastMaintainedToJson>(86'400u),
       R"({"last_maintained_at":"2000-01-02T00:00:00Z"})"},
      {"cleaned", KqBidi::MakeJson<KqBidi::CleanedCounterToJson>(pair),
       R"({"last_cleaned_at":"2000-01-01T00:00:16Z","prints_since_last_cleaned":5})"},
      {"replaced", KqBidi::MakeJson<KqBidi::ReplacedCounterToJson>(pair),
       R"({"last_replaced_at":"2000-01-01T00:00:16Z","prints_since_last_replaced":5})"},
      {"usage", KqBidi::MakeJson<KqBidi::UsageCounterToJson>(CounterPair{0xFFFFFFFFu, 0xFFFFFFFFu}),
       R"({"last_replaced_at":"1999-12-31T23:59:59Z","usages_since_last_replaced":4294967295})"},
      {"usages only", KqBidi::MakeJson<KqBidi::UsagesSinceReplacedToJson>(7u), R"({"usages_since_last_replaced":7})"},
      {"last updated", KqBidi::MakeJson<KqBidi::LastUpdatedToJson>(0u),
       R"({"last_updated_at":"2000-01-01T00:00:00Z"})"},
      {"job with empty name", KqBidi::MakeJson<KqBidi::JobToJson>(KqBidi::Job{"", 12}), R"({"job_id":12,"name":""})"},
      {"job", KqBidi::MakeJson<KqBidi::JobToJson>(KqBidi::Job{"shirt.qdv", 4294967295u}),
       R"({"job_id":4294967295,"name":"shirt.qdv"})"},
      {"sensor", KqBidi::MakeJson<KqBidi::SensorPairToJson>(KqBidi::SensorPair{-5, 40}),
       R"({"humidity":40,"temperature":-5})"},
  };
  // The usage row passes the same bits to both fields. The time takes them as signed, one second
  // before 2000, and the count as unsigned, 4294967295.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the text and not the JSON value also fixes the key order and the way numbers are
    // written.
    EXPECT_EQ(KqBidi::SerializeDocument(c.got), c.text);
  }
}

TEST(RecordsConverters, ErrorListsInkLevelsAndPlainValues) {
  // The list has a fixed length of 20. Zero entries are neither skipped nor trimmed from the end,
  // so a code keeps its position.
  KqBidi::CodeList codes{};
  EXPECT_EQ(KqBidi::SerializeDocument(KqBidi::MakeJson<KqBidi::ErrorListToJson>(codes)),
            "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]");
  // First and last entry are set: 0x0102 is written as decimal 258, and 0xFFFF as 65535 and not as
  // -1.
  codes[0] = 0x0102;
  codes[19] = 0xFFFF;
  EXPECT_EQ(KqBidi::SerializeDocument(KqBidi::MakeJson<KqBidi::ErrorListToJson>(codes)),
            "[258,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,65535]");

  EXPECT_EQ(KqBidi::MakeJson<KqBidi::InkLevelToJson>(std::int16_t{-2}), -2);
  // JSON numbers compare equal across integer and floating types, so the equality above would
  // accept -2.0. This check rules that out.
  EXPECT_TRUE(KqBidi::MakeJson<KqBidi::InkLevelToJson>(std::int16_t{-2}).is_number_integer());
  EXPECT_EQ(KqBidi::MakeJson<KqBidi::InkLevelToJson>(std::int16_t{32767}), 32767);
  // A std::uint8_t is a character type in C++; the value must still come out as a number.
  EXPECT_TRUE(KqBidi::MakeJson<KqBidi::NumberToJson<std::uint8_t>>(std::uint8_t{255}).is_number_unsigned());
  // The first part has no padding, the second has two digits, and the third is four hex digits:
  // 0x0123 is written 0123, where decimal would give 291.
  EXPECT_EQ(KqBidi::MakeJson<KqBidi::VersionToJson>(KqBidi::Version{1, 5, 0x0123}), "1.05.0123");
  EXPECT_EQ(KqBidi::MakeJson<KqBidi::Ipv4ToJson>(KqBidi::Ipv4Address{10, 0, 0, 254}), "10.0.0.254");
  // The seconds are read as signed, so the largest bit pattern is one second before the epoch and
  // not a date in the next century.
  EXPECT_EQ(KqBidi::MakeJson<KqBidi::TimeToJson>(0xFFFFFFFFu), "1999-12-31T23:59:59Z");
}

}  // namespace
