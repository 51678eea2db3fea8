// Helpers of the model families' status record tests: payload building, the outcome of one
// document call, probe tables over absolute offsets and length sweeps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/sequence_ref.h"
#include "records/status_record.h"

namespace records_test {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using KqBidi::ReplyChannel;
using KqBidi::SequenceRef;
using DocumentCall = std::function<std::string(const SequenceRef&, ReplyChannel)>;

inline void Put(Bytes& record, std::size_t offset, const Bytes& bytes) {
  ASSERT_LE(offset + bytes.size(), record.size());
  if (!bytes.empty()) std::memcpy(record.data() + offset, bytes.data(), bytes.size());
}

inline json Parse(const std::string& text) {
  json value = json::parse(text, nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << text;
  return value;
}

// What a document call gave: a text, a library error with its code, or the range error.
struct Outcome {
  enum Kind { kDocument, kError, kRange } kind;
  std::int32_t code = 0;
  std::string text;
};

inline Outcome Attempt(const std::function<std::string()>& call) {
  try {
    return {Outcome::kDocument, 0, call()};
  } catch (const KqBidi::Error& e) {
    EXPECT_EQ(e.detail(), nullptr);
    return {Outcome::kError, e.code(), {}};
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "SequenceRef::substr");
    return {Outcome::kRange, -1, {}};
  }
}

// The outcome of a call that gives no text, such as a composer's: kDocument when it returned.
inline Outcome AttemptParse(const std::function<void()>& call) {
  return Attempt([&] {
    call();
    return std::string();
  });
}

inline json Document(const DocumentCall& call, const Bytes& record, ReplyChannel channel = ReplyChannel::kMain) {
  return Parse(call(SequenceRef(record), channel));
}

// One probe: bytes written at an absolute offset of an otherwise zero record, and the value
// that must then stand at `pointer` in the document. Nothing outside `pointer` may change.
struct Probe {
  std::size_t offset;
  Bytes bytes;
  const char* pointer;
  json expected;
};

inline void RunProbes(const DocumentCall& call, std::size_t size, const std::vector<Probe>& probes) {
  const Bytes zero(size, 0);
  const json zero_doc = Document(call, zero);
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.offset) + " " + p.pointer);
    Bytes record = zero;
    Put(record, p.offset, p.bytes);
    const json doc = Document(call, record);
    const json::json_pointer pointer(p.pointer);
    ASSERT_TRUE(doc.contains(pointer));
    EXPECT_EQ(doc.at(pointer), p.expected);
    const std::string prefix = p.pointer;
    for (const json& op : json::diff(zero_doc, doc)) {
      const std::string path = op.at("path").get<std::string>();
      EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << "also changed: " << path;
    }
  }
}

// The expected outcome of one payload length.
using LengthRule = std::function<Outcome::Kind(std::size_t size)>;

// Every length from 0 to `longest`, on both channels, each payload an exact-size copy (so that
// AddressSanitizer sees any read past its end). Bytes 1 on are 'A', so fields cut off by the end
// of the record show whether they read as 0; `check` looks at each document produced.
inline void SweepLengths(const DocumentCall& call, std::size_t longest, const LengthRule& rule,
                         const std::function<void(std::size_t, const json&)>& check = {}) {
  Bytes full(longest, 'A');
  if (!full.empty()) full[0] = 0;
  for (std::size_t size = 0; size <= longest; ++size) {
    SCOPED_TRACE(size);
    const Bytes exact(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    for (ReplyChannel channel : {ReplyChannel::kMain, ReplyChannel::kControl}) {
      const Outcome o = Attempt([&] { return call(SequenceRef(exact), channel); });
      ASSERT_EQ(o.kind, rule(size));
      if (o.kind == Outcome::kError) {
        EXPECT_EQ(o.code, 1006);
      }
      if (o.kind == Outcome::kDocument && check) check(size, Parse(o.text));
    }
  }
}

// The keys of `larger` that `smaller` does not have; every member of `smaller` must stand in
// `larger` unchanged.
inline std::vector<std::string> AddedKeys(const json& smaller, const json& larger) {
  std::vector<std::string> added;
  for (auto it = smaller.begin(); it != smaller.end(); ++it) {
    EXPECT_TRUE(larger.contains(it.key())) << it.key();
    if (larger.contains(it.key())) {
      EXPECT_EQ(larger.at(it.key()), it.value()) << it.key();
    }
  }
  for (auto it = larger.begin(); it != larger.end(); ++it) {
    if (!smaller.contains(it.key())) added.push_back(it.key());
  }
  return added;
}

}  // namespace records_test

#define KQ_T0 "\"2000-01-01T00:00:00Z\""
#define KQ_ZERO20 "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"
#define KQ_V0 "\"0.00.0000\""
#define KQ_JOB_ZERO "{\"job_id\":0,\"name\":\"\"}"

namespace records_test {

// One member of an all-zero record's document as the text has it: the key and the value's text.
struct ZeroMember {
  const char* key;
  const char* value;
};
using ZeroMembers = std::vector<ZeroMember>;

// The 34 members of the head that every family's documents share (bytes 4-315 and 320-339).
inline const ZeroMembers kZeroHead = {
    {"auto_cleaning_setting", "0"},
    {"auto_cleaning_start_timing", "\"conduct_before_printing\""},
    {"auto_job_delete_enabled", "false"},
    {"backlight", "0"},
    {"default_gateway", "\"0.0.0.0\""},
    {"dhcp_enabled", "false"},
    {"errors_fatal", KQ_ZERO20},
    {"errors_fatal_2", KQ_ZERO20},
    {"errors_usual", KQ_ZERO20},
    {"errors_wait_ok", KQ_ZERO20},
    {"errors_wait_ok_2", KQ_ZERO20},
    {"flushing_interval", "0"},
    {"flushing_volume", "0"},
    {"font_data_version", KQ_V0},
    {"head_firmware_version", KQ_V0},
    {"hostname", "\"\""},
    {"ip_address", "\"0.0.0.0\""},
    {"lcd_firmware_version", KQ_V0},
    {"low_temperature_mode_enabled", "false"},
    {"main_firmware_version", KQ_V0},
    {"menu_operation_locked", "false"},
    {"menu_timeout", "\"after_a_minute\""},
    {"message_data_version", KQ_V0},
    {"print_button_enabled", "false"},
    {"print_direction", "\"bidirectional\""},
    {"printer_status",
     "{\"error\":false,\"initialized\":false,\"menu_active\":false,\"platen_operation_completed\":false,"
     "\"printing\":false,\"ready\":false,\"standby\":false}"},
    {"receiving_print_enabled", "false"},
    {"screen_timeout", "\"none\""},
    {"speaker_volume", "0"},
    {"subnet_mask", "\"0.0.0.0\""},
    {"temperature_in", "\"fahrenheit\""},
    {"test_print_data_version", KQ_V0},
    {"total_prints", "0"},
    {"warnings", KQ_ZERO20},
};

// The cleaning counters and the four adjustments: 9 members in every family.
inline const ZeroMembers kZeroCounters = {
    {"auto_cleaning", "{\"last_maintained_at\":" KQ_T0 ",\"prints_since_last_maintained\":0}"},
    {"cap_wiper", "{\"last_cleaned_at\":" KQ_T0 ",\"prints_since_last_cleaned\":0}"},
    {"firing_adjustment", "{\"last_updated_at\":" KQ_T0 "}"},
    {"nozzle_guards", "{\"last_cleaned_at\":" KQ_T0 ",\"prints_since_last_cleaned\":0}"},
    {"platen_rolling_adjustment", "{\"last_updated_at\":" KQ_T0 "}"},
    {"v_rating_setting", "{\"last_updated_at\":" KQ_T0 "}"},
    {"white_color_alignment", "{\"last_updated_at\":" KQ_T0 "}"},
    {"white_ink_circulation", "{\"last_maintained_at\":" KQ_T0 "}"},
    {"white_ink_refill", "{\"last_maintained_at\":" KQ_T0 "}"},
};

// What the kqv300 and kqv6 families add to those: six ink levels and two more counters (8).
inline const ZeroMembers kZeroLevelsAndUnitCounters = {
    {"cleaning_solution_level", "0"},
    {"ink_level_black", "0"},
    {"ink_level_cyan", "0"},
    {"ink_level_magenta", "0"},
    {"ink_level_white", "0"},
    {"ink_level_yellow", "0"},
    {"maintenance_unit_parts", "{\"last_replaced_at\":" KQ_T0 ",\"prints_since_last_replaced\":0}"},
    {"mist_fan_filter", "{\"prints_since_last_replaced\":0}"},
};

// The rest of the kqv6 families' first stage: the actuator firmware, the four-flag platen word
// and the two jobs (4).
inline const ZeroMembers kZeroKqv6FirstStage = {
    {"actuator_firmware_version", KQ_V0},
    {"current_job", KQ_JOB_ZERO},
    {"platen_status",
     "{\"line_feeding\":false,\"loading\":false,\"stopping_at_unload_position\":false,\"unloading\":false}"},
    {"reserved_job", KQ_JOB_ZERO},
};

// The three remaining times of the kqv6 families' realtime records.
inline const ZeroMembers kZeroRemainingTimes = {
    {"long_time_maintenance_time_remaining", "0"},
    {"printing_time_remaining", "0"},
    {"white_ink_circulation_time_until_next_run", "0"},
};

// The compact text of the document of these members: each "key":value, in ascending byte order
// of the keys, joined by commas.
inline std::string ZeroDocumentText(const std::vector<const ZeroMembers*>& parts) {
  std::vector<ZeroMember> members;
  for (const ZeroMembers* part : parts) members.insert(members.end(), part->begin(), part->end());
  std::sort(members.begin(), members.end(),
            [](const ZeroMember& a, const ZeroMember& b) { return std::string_view(a.key) < std::string_view(b.key); });
  std::string text = "{";
  for (const ZeroMember& m : members) {
    if (text.size() > 1) text += ',';
    text += '"';
    text += m.key;
    text += "\":";
    text += m.value;
  }
  return text + "}";
}

// The fields of the head, which lie at the same offsets in every family: probes for each
// family's whole live record.
inline std::vector<Probe> HeadProbes() {
  const json all_false = Parse(R"({"error":false,"initialized":false,"menu_active":false,
                                   "platen_operation_completed":false,"printing":false,"ready":false,
                                   "standby":false})");
  return {
      {1, {1, 2, 3}, "/printer_status/error", false},  // bytes 1-3 are not read
      {4,
       {0, 0, 0, 0x21},
       "/printer_status",
       Parse(R"({"error":true,"initialized":true,"menu_active":false,"platen_operation_completed":false,
                 "printing":false,"ready":false,"standby":false})")},
      {4,
       {0, 0, 0, 0x5E},
       "/printer_status",
       Parse(R"({"error":false,"initialized":false,"menu_active":true,"platen_operation_completed":true,
                 "printing":true,"ready":true,"standby":true})")},
      {4, {0, 0, 0, 0x40}, "/printer_status/platen_operation_completed", true},
      {4, {0xFF, 0xFF, 0xFF, 0x80}, "/printer_status", all_false},  // bits 7-31 are not read
      {7, {0x80}, "/printer_status/initialized", false},
      {8, {0x01, 0x02}, "/errors_fatal/0", 258},
      {46, {0x00, 0x03}, "/errors_fatal/19", 3},
      {48, {0x00, 0x04}, "/errors_fatal_2/0", 4},
      {88, {0x00, 0x05}, "/errors_usual/0", 5},
      {128, {0x00, 0x06}, "/errors_wait_ok/0", 6},
      {168, {0x00, 0x07}, "/errors_wait_ok_2/0", 7},
      {208, {0x00, 0x08}, "/warnings/0", 8},
      {246, {0xFF, 0xFF}, "/warnings/19", 65535},
      {248, {6}, "/print_direction", "auto"},
      {248, {2}, "/print_direction", "unidirectional"},
      {248, {1}, "/print_direction", nullptr},
      {248, {3}, "/print_direction", nullptr},
      {249, {7}, "/backlight", 7},
      {250, {4}, "/screen_timeout", "after_30_minutes"},
      {250, {5}, "/screen_timeout", nullptr},
      {251, {1}, "/menu_timeout", "after_3_minutes"},
      {251, {2}, "/menu_timeout", "after_5_minutes"},
      {251, {3}, "/menu_timeout", nullptr},
      {252, {9}, "/speaker_volume", 9},
      {253, {1}, "/temperature_in", "celsius"},
      {253, {2}, "/temperature_in", nullptr},
      {254, {2}, "/low_temperature_mode_enabled", true},
      {255, {3}, "/auto_cleaning_setting", 3},
      {256, {1}, "/auto_cleaning_start_timing", "conduct_after_printing"},
      {256, {2}, "/auto_cleaning_start_timing", nullptr},
      {257, {5}, "/flushing_interval", 5},
      {258, {200}, "/flushing_volume", 200},
      {259, {1}, "/auto_job_delete_enabled", true},
      {260, {1}, "/receiving_print_enabled", true},
      {260, {0x80}, "/receiving_print_enabled", true},
      {261, {1}, "/print_button_enabled", true},
      {262, {1}, "/menu_operation_locked", true},
      {263, {1}, "/dhcp_enabled", true},
      {263, {0xFF}, "/dhcp_enabled", true},
      {264, {'k', 'q', '-', '1'}, "/hostname", "kq-1"},
      {264, {'k', 'q', '6'}, "/hostname", "kq6"},
      {264, Bytes(32, 'h'), "/hostname", std::string(32, 'h')},  // no NUL: all 32 bytes
      {296, {0xC0, 0xA8, 0x00, 0x01}, "/ip_address", "192.168.0.1"},
      {296, {10, 1, 2, 3}, "/ip_address", "10.1.2.3"},
      {300, {0xFF, 0xFF, 0xFF, 0x00}, "/subnet_mask", "255.255.255.0"},
      {304, {0x0A, 0x00, 0x00, 0x01}, "/default_gateway", "10.0.0.1"},
      {308, {0x00, 0x01, 0x00, 0x00}, "/total_prints", 65536},
      {308, {0, 0, 1, 0}, "/total_prints", 256},
      {312, {0x01, 0x05, 0x01, 0x23}, "/main_firmware_version", "1.05.0123"},
      {312, {1, 2, 0, 3}, "/main_firmware_version", "1.02.0003"},
      {320, {0x03, 0x00, 0x00, 0x02}, "/lcd_firmware_version", "3.00.0002"},
      {324, {0x04, 0x00, 0x00, 0x03}, "/head_firmware_version", "4.00.0003"},
      {328, {0x05, 0x00, 0x00, 0x04}, "/message_data_version", "5.00.0004"},
      {332, {0x12, 0xAB, 0x00, 0xCD}, "/font_data_version", "12.ab.00cd"},
      {336, {0x07, 0x00, 0x00, 0x06}, "/test_print_data_version", "7.00.0006"},
  };
}

// A time one day after the printer's epoch, and its bytes (86,400 = 00 01 51 80).
inline const json kDay1 = "2000-01-02T00:00:00Z";
inline const Bytes kT1{0x00, 0x01, 0x51, 0x80};

// The cleaning counters, 32 bytes from `at` in every family (the auto-cleaning pair sends its
// count first, the cap-wiper and nozzle-guard pairs their time first), and the four adjustments
// 60 bytes after them.
inline std::vector<Probe> CounterProbes(std::size_t at) {
  const std::size_t adjust = at + 60;
  return {
      {at, {0, 0, 0, 5}, "/auto_cleaning/prints_since_last_maintained", 5},
      {at + 4, kT1, "/auto_cleaning/last_maintained_at", kDay1},
      {at + 8, kT1, "/white_ink_circulation/last_maintained_at", kDay1},
      {at + 12, kT1, "/white_ink_refill/last_maintained_at", kDay1},
      {at + 16, kT1, "/cap_wiper/last_cleaned_at", kDay1},
      {at + 16, {0, 0, 0, 0x10}, "/cap_wiper/last_cleaned_at", "2000-01-01T00:00:16Z"},
      {at + 20, {0, 0, 0, 5}, "/cap_wiper/prints_since_last_cleaned", 5},
      {at + 24, kT1, "/nozzle_guards/last_cleaned_at", kDay1},
      {at + 28, {0, 0, 0, 7}, "/nozzle_guards/prints_since_last_cleaned", 7},
      {at + 28, {0, 0, 1, 0}, "/nozzle_guards/prints_since_last_cleaned", 256},
      {adjust, kT1, "/v_rating_setting/last_updated_at", kDay1},
      {adjust + 4, kT1, "/firing_adjustment/last_updated_at", kDay1},
      {adjust + 8, kT1, "/platen_rolling_adjustment/last_updated_at", kDay1},
      {adjust + 12, kT1, "/white_color_alignment/last_updated_at", kDay1},
      {adjust + 12, {0x7F, 0xFF, 0xFF, 0xFF}, "/white_color_alignment/last_updated_at", "2068-01-19T03:14:07Z"},
      {adjust + 12, {0xFF, 0xFF, 0xFF, 0xFF}, "/white_color_alignment/last_updated_at", "1999-12-31T23:59:59Z"},
  };
}

// The kqv300 and kqv6 families' maintenance-unit pair (time first) 32 bytes after the cleaning
// counters' `at` and the mist fan filter 48 bytes after; the 8 bytes after the pair and the 8
// before the adjustments are not read.
inline std::vector<Probe> UnitCounterProbes(std::size_t at) {
  return {
      {at + 32, kT1, "/maintenance_unit_parts/last_replaced_at", kDay1},
      {at + 36, {0, 0, 0, 8}, "/maintenance_unit_parts/prints_since_last_replaced", 8},
      {at + 48, {0, 0, 0, 9}, "/mist_fan_filter/prints_since_last_replaced", 9},
      {at + 48, {0, 0, 0, 5}, "/mist_fan_filter", Parse(R"({"prints_since_last_replaced":5})")},
      {at + 40, Bytes(8, 0xFF), "/mist_fan_filter/prints_since_last_replaced", 0},
      {at + 52, Bytes(8, 0xFF), "/v_rating_setting/last_updated_at", "2000-01-01T00:00:00Z"},
  };
}

// What every family's status queries share, one row per family: the all-zero record's golden
// text (typed as the member tables above and the family's own) and its member count; the result
// byte raised on the main channel only; the fields of the head and of the counters in a whole
// live record (the cleaning counters from `counters`, the unit counters where the family has
// them); and the live record's length stages. Those stages are bounds in pairs, from the first
// sensor's temperature on: below the first of a pair the record is too short (1006), below the
// second it ends inside that temperature (the range error); from the last pair's second bound on
// it makes a document, and the humidity at `last_humidity` reads 0 until `live_bounds`' last value.
struct FamilyRow {
  const char* name;
  DocumentCall golden_call;
  std::size_t golden_size;
  std::string golden_text;
  std::size_t golden_count;
  std::vector<DocumentCall> result_calls;
  std::uint8_t result;
  DocumentCall live;
  std::size_t live_size;  // a whole live record
  std::size_t counters;
  bool unit_counters;
  std::size_t live_longest;
  std::vector<std::size_t> live_bounds;
  const char* last_humidity = "/left_side/humidity";
  std::function<void(std::size_t, const json&)> live_check = {};
  // The members every query shares (`base`, from a zero record of `live_size` bytes) and, for
  // each document, its member count and the keys it adds to them.
  struct Members {
    DocumentCall call;
    std::size_t count;
    std::vector<std::string> added;
  };
  std::function<json(const Bytes& zero)> base = {};
  std::size_t base_count = 0;
  std::vector<Members> members = {};
  // The family's composers, each with the shortest record it returns whole (the call gives that
  // record's total prints) and lengths it refuses with 1006.
  struct Composer {
    const char* name;
    std::function<std::uint32_t(const SequenceRef&)> total_prints;
    std::size_t shortest;
    std::vector<std::size_t> refused;
  };
  std::vector<Composer> composers = {};
};

class RecordsFamilyStatus : public testing::TestWithParam<FamilyRow> {};

inline std::string FamilyName(const testing::TestParamInfo<FamilyRow>& info) { return info.param.name; }
inline void PrintTo(const FamilyRow& row, std::ostream* os) { *os << row.name; }

}  // namespace records_test
