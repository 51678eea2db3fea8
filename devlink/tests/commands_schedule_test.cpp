// The schedule, humidify extension, clock and polyester exports against the printer emulator,
// whose stored settings let an update be read back by the fetch: request bytes typed from the
// payload layouts, documents, the printer's result, malformed replies and refused arguments.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands_fixture.h"
#include "testkit/printer_settings.h"
#include "testkit/timezone.h"

namespace commands_test {
namespace {

using kq::testkit::PrinterSettings;
using nlohmann::json;

// Takes a returned text and releases it; nullopt when null was returned.
std::optional<std::string> Take(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::string s(text);
  kqbidi_free_string(text);
  return s;
}

using kq::testkit::ZoneScope;

class ScheduleCommands : public CommandsTest {
 protected:
  void OpenWithSettings(const std::string& address) {
    Open(address);
    settings_.emplace(*emulator_);
  }
  std::optional<PrinterSettings> settings_;
};

TEST_F(ScheduleCommands, CirculationScheduleRoundTrip) {
  OpenWithSettings("127.0.0.216");
  kqbidi_circulation_schedule schedule{};
  schedule.count = 2;
  schedule.entries[0] = {6, 30, 1};
  schedule.entries[1] = {18, 5, 2};
  schedule.entries[2] = {99, 99, 7};  // beyond count: never read
  kqbidi_error_tag error = Dirty();
  kqbidi_update_circulation_schedule(printer_, &schedule, &error);
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(error.detail, nullptr);
  ExpectRequest(130, {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x1E, 0x02, 0x00, 0x12, 0x05});

  const auto text = Take(kqbidi_fetch_circulation_schedule(printer_, &error));
  ASSERT_TRUE(text) << error.code;
  EXPECT_EQ(*text, R"({"06:30":"normal","18:05":"long"})");
  ExpectRequest(131, Bytes(8, 0));

  // The empty schedule goes as the printer's own marker and comes back as the empty object.
  schedule.count = 0;
  kqbidi_update_circulation_schedule(printer_, &schedule, &error);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(130, {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF});
  EXPECT_EQ(Take(kqbidi_fetch_circulation_schedule(printer_, &error)), std::optional<std::string>("{}"));

  // One entry {7, 30, long}.
  schedule.count = 1;
  schedule.entries[0] = {7, 30, 2};
  kqbidi_update_circulation_schedule(printer_, &schedule, &error);
  ExpectRequest(130, {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x07, 0x1E});
  EXPECT_EQ(Take(kqbidi_fetch_circulation_schedule(printer_, &error)),
            std::optional<std::string>(R"({"07:30":"long"})"));
}

TEST_F(ScheduleCommands, HumidifyScheduleRoundTrip) {
  OpenWithSettings("127.0.0.217");
  kqbidi_humidify_schedule schedule{};
  schedule.count = 2;
  schedule.entries[0] = {0, 9, 0, 17, 59};
  schedule.entries[1] = {3, 255, 0, 255, 255};  // an unset start time is accepted
  kqbidi_error_tag error = Dirty();
  kqbidi_update_humidify_schedule(printer_, &schedule, &error);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(153, {0x02, 0,    0,    0,    0,    0,    0,    0,     //
                      0x01, 0x00, 0x09, 0x00, 0x11, 0x3B, 0x00, 0x00,  //
                      0x01, 0x03, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00});
  const auto text = Take(kqbidi_fetch_humidify_schedule(printer_, &error));
  ASSERT_TRUE(text) << error.code;
  EXPECT_EQ(*text, R"({"0":"09:00,17:59","1":",","2":",","3":",","4":",","5":",","6":","})");
  ExpectRequest(154, Bytes(8, 0));

  schedule.count = 0;
  kqbidi_update_humidify_schedule(printer_, &schedule, &error);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(153, {0x01, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xFF, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Take(kqbidi_fetch_humidify_schedule(printer_, &error)), std::optional<std::string>("{}"));
}

TEST_F(ScheduleCommands, RefusedSchedulesSendNothing) {
  Open("127.0.0.218");
  struct Row {
    const char* name;
    std::function<void(kqbidi_error_tag*)> call;
    std::int32_t code;
  };
  kqbidi_printer_tag* p = printer_;
  const auto circulation = [p](std::uint8_t count, kqbidi_circulation_schedule_entry e) {
    return [p, count, e](kqbidi_error_tag* error) {
      kqbidi_circulation_schedule s{};
      s.count = count;
      for (auto& entry : s.entries) entry = {1, 0, 1};
      s.entries[count > 1 ? 1 : 0] = e;
      kqbidi_update_circulation_schedule(p, &s, error);
    };
  };
  const auto humidify = [p](std::uint8_t count, kqbidi_humidify_schedule_entry e) {
    return [p, count, e](kqbidi_error_tag* error) {
      kqbidi_humidify_schedule s{};
      s.count = count;
      for (auto& entry : s.entries) entry = {0, 1, 0, 2, 0};
      s.entries[0] = e;
      kqbidi_update_humidify_schedule(p, &s, error);
    };
  };
  const std::vector<Row> rows = {
      {"circulation count 9", circulation(9, {1, 0, 1}), 1000},
      {"circulation minute 60", circulation(1, {7, 60, 1}), 1000},
      {"circulation hour 24", circulation(2, {24, 0, 1}), 1000},
      {"circulation mode 0", circulation(1, {7, 0, 0}), 1000},
      {"circulation mode 3", circulation(2, {7, 0, 3}), 1000},
      {"circulation null", [p](kqbidi_error_tag* e) { kqbidi_update_circulation_schedule(p, nullptr, e); }, 1000},
      {"humidify count 9", humidify(9, {0, 1, 0, 2, 0}), 1000},
      {"humidify day 7", humidify(1, {7, 1, 0, 2, 0}), 1000},
      {"humidify day -1", humidify(1, {-1, 1, 0, 2, 0}), 1000},
      {"humidify start hour 24", humidify(1, {0, 24, 0, 2, 0}), 1006},
      {"humidify start minute 60", humidify(1, {0, 1, 60, 2, 0}), 1006},
      {"humidify end hour 254", humidify(1, {0, 1, 0, 254, 0}), 1006},
      {"humidify end minute 60", humidify(1, {0, 1, 0, 2, 60}), 1006},
      {"humidify null", [p](kqbidi_error_tag* e) { kqbidi_update_humidify_schedule(p, nullptr, e); }, 1000},
      {"extension 0", [p](kqbidi_error_tag* e) { kqbidi_update_humidify_extension(p, 0, e); }, 1000},
      {"extension 4", [p](kqbidi_error_tag* e) { kqbidi_update_humidify_extension(p, 4, e); }, 1000},
      {"extension 257 (whole 32 bits)", [p](kqbidi_error_tag* e) { kqbidi_update_humidify_extension(p, 257, e); },
       1000},
      {"polyester expiration 1999-12-31T23:59:59Z",
       [p](kqbidi_error_tag* e) { kqbidi_update_polyester_printing_expiration_time(p, 946'684'799, 946'684'800, e); },
       1000},
      {"polyester printer time before 2000",
       [p](kqbidi_error_tag* e) { kqbidi_update_polyester_printing_expiration_time(p, 946'684'800, 0, e); }, 1000},
      {"polyester time too large for ticks",
       [p](kqbidi_error_tag* e) {
         kqbidi_update_polyester_printing_expiration_time(p, 922'337'203'685'478, 946'684'800, e);
       },
       1000},
      {"polyester lowest time",
       [p](kqbidi_error_tag* e) { kqbidi_update_polyester_printing_expiration_time(p, 946'684'800, INT64_MIN, e); },
       1000},
      {"local time beyond the calendar", [p](kqbidi_error_tag* e) { kqbidi_update_local_time(p, INT64_MAX, e); }, 1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    kqbidi_error_tag error = Dirty();
    row.call(&error);
    EXPECT_EQ(error.code, row.code);
    EXPECT_EQ(error.detail, nullptr);
  }
  EXPECT_EQ(RequestCount(), 0u);
}

// Reply items as the printer could send them, each decoded before its result is looked at.
TEST_F(ScheduleCommands, FetchedRepliesAreDecodedBeforeTheResult) {
  Open("127.0.0.219");
  struct Row {
    const char* name;
    std::uint16_t item, reply;
    Bytes payload;
    std::int32_t code;
    std::optional<std::string> document;
  };
  Bytes humidify(64, 0);
  for (int d = 0; d < 7; ++d) {
    humidify[8 + 8 * d + 1] = static_cast<std::uint8_t>(d);
    for (int k = 2; k < 6; ++k) humidify[8 + 8 * d + k] = 0xFF;
  }
  Bytes humidify_day0 = humidify;
  humidify_day0[10] = 9, humidify_day0[11] = 0, humidify_day0[12] = 17, humidify_day0[13] = 59;
  Bytes humidify_day9 = humidify;
  humidify_day9[8 + 8 * 4 + 1] = 9;
  Bytes humidify_result = humidify;
  humidify_result[3] = 3;
  const std::vector<Row> rows = {
      {"circulation, marker in the third entry",
       131,
       83,
       {0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 6, 30, 2, 0, 7, 0, 1, 0, 0xFF, 0xFF},
       0,
       "{}"},
      {"circulation, two entries at one time: the later decides",
       131,
       83,
       {0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 6, 30, 2, 0, 6, 30},
       0,
       R"({"06:30":"long"})"},
      {"circulation, 19 bytes for three entries",
       131,
       83,
       {0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 6, 30, 2, 0, 7, 0, 1, 0, 8},
       1006,
       std::nullopt},
      {"circulation, result 5 and a count of 9", 131, 83, Cat({0, 0, 0, 5, 9}, Bytes(43, 0)), 1006, std::nullopt},
      {"circulation, result 5", 131, 83, {0, 0, 0, 5, 1, 0, 0, 0, 1, 0, 6, 30}, 5, std::nullopt},
      {"circulation, mode 3", 131, 83, {0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 6, 30}, 1000, std::nullopt},
      {"circulation, hour 24", 131, 83, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 30}, 1006, std::nullopt},
      {"circulation, 4 bytes", 131, 83, {0, 0, 0, 0}, 1006, std::nullopt},
      {"humidify, day 0 set", 154, 100, humidify_day0, 0,
       R"({"0":"09:00,17:59","1":",","2":",","3":",","4":",","5":",","6":","})"},
      {"humidify, 63 bytes", 154, 100, Bytes(humidify.begin(), humidify.end() - 1), 1006, std::nullopt},
      {"humidify, day byte 9", 154, 100, humidify_day9, 1000, std::nullopt},
      {"humidify, result 3", 154, 100, humidify_result, 3, std::nullopt},
      {"local time, offset -05:30",
       129,
       81,
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 5, 30, 0},
       0,
       R"({"utc_offset":-19800,"utc_time":"Sat Jan 01 00:00:00 2000\n"})"},
      {"local time, 8 bytes",
       129,
       81,
       {0, 0, 0, 0, 0x2D, 0x74, 0x01, 0x30},
       0,
       R"({"utc_offset":0,"utc_time":"Fri Mar 01 03:00:00 2024\n"})"},
      {"local time, 7 bytes", 129, 81, {0, 0, 0, 0, 0, 0, 0}, 1006, std::nullopt},
      {"local time, result 19", 129, 81, {0, 0, 0, 19, 0, 0, 0, 0, 0, 9, 0, 0}, 19, std::nullopt},
      {"polyester, disabled 0x02",
       146,
       96,
       {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0},
       0,
       R"({"expiration_time":"2000-01-01T00:00:00Z","polyester_disabled":true,"printer_time":"1999-12-31T23:59:59Z"})"},
      {"polyester, 15 bytes", 146, 96, Bytes(15, 0), 1006, std::nullopt},
      {"polyester, result 8", 146, 96, ResultPayload(8), 8, std::nullopt},
  };
  const auto fetch = [&](std::uint16_t item, kqbidi_error_tag* error) -> std::optional<std::string> {
    switch (item) {
      case 131: return Take(kqbidi_fetch_circulation_schedule(printer_, error));
      case 154: return Take(kqbidi_fetch_humidify_schedule(printer_, error));
      case 129: return Take(kqbidi_fetch_local_time(printer_, error));
      default: return Take(kqbidi_fetch_polyester_printing_expiration_time(printer_, error));
    }
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    emulator_->Answer(row.item, row.reply, row.payload);
    kqbidi_error_tag error = Dirty();
    const auto text = fetch(row.item, &error);
    EXPECT_EQ(error.code, row.code);
    EXPECT_EQ(error.detail, nullptr);
    EXPECT_EQ(text, row.document);
    ExpectRequest(row.item, Bytes(8, 0));
    // No reply item of its own (another code in its place): 1006.
    emulator_->Answer(row.item, static_cast<std::uint16_t>(row.reply + 1), row.payload);
    EXPECT_EQ(fetch(row.item, &error), std::nullopt);
    EXPECT_EQ(error.code, 1006);
  }
  kqbidi_error_tag error = Dirty();
  EXPECT_EQ(kqbidi_fetch_local_time(nullptr, &error), nullptr);
  EXPECT_EQ(error.code, 1000);
  EXPECT_STREQ(error.detail, "printer");
}

TEST_F(ScheduleCommands, HumidifyExtension) {
  OpenWithSettings("127.0.0.220");
  kqbidi_error_tag error = Dirty();
  kqbidi_update_humidify_extension(printer_, 3, &error);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(155, {0x03, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(kqbidi_fetch_humidify_extension(printer_, &error), 3);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(156, Bytes(8, 0));
  settings_->SetResult(155, 21);
  kqbidi_update_humidify_extension(printer_, 1, &error);
  EXPECT_EQ(error.code, 21);
  EXPECT_EQ(kqbidi_fetch_humidify_extension(printer_, &error), 3);  // nothing stored

  struct Row {
    Bytes payload;
    std::int32_t value, code;
  };
  const std::vector<Row> rows = {
      {{0, 0, 0, 0, 2}, 2, 0},    {{0, 0, 0, 0, 4}, 0, 1006}, {{0, 0, 0, 7, 2}, 0, 7},
      {{0, 0, 0, 7, 0}, 0, 1006}, {{0, 0, 0, 0}, 0, 1006},    {{0, 0, 0, 0, 1, 9, 9, 9}, 1, 0},
  };
  PrinterEmulator plain("127.0.0.221");
  plain.SetDeviceId(devlink_test::kKqv600DeviceId);
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.221", nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.payload));
    plain.Answer(156, 102, row.payload);
    error = Dirty();
    EXPECT_EQ(kqbidi_fetch_humidify_extension(p, &error), row.value);
    EXPECT_EQ(error.code, row.code);
    EXPECT_EQ(error.detail, nullptr);
  }
  kqbidi_close_printer(p);
}

// 2024-03-01 12:00:00 on the wall clock is 762,609,600 calendar seconds after
// 2000-01-01 00:00:00 (8,826 days and 12 hours): 0x2D747FC0 whatever the zone.
TEST_F(ScheduleCommands, LocalTimeIsTheWallClockReadingUnderEveryZone) {
  OpenWithSettings("127.0.0.222");
  struct Row {
    const char* zone;
    std::int64_t instant;  // the UTC instant at which that zone's clock shows 2024-03-01 12:00:00
    std::int32_t offset;   // the printer's configured offset
  };
  // 2024-03-01T12:00:00Z is 1,709,294,400 seconds after 1970.
  const std::vector<Row> rows = {
      {"JST-9", 1'709'294'400 - 9 * 3600, 9 * 3600},
      {"UTC0", 1'709'294'400, 0},
      {"EST5", 1'709'294'400 + 5 * 3600, -5 * 3600},
      {"IST-5:30", 1'709'294'400 - 19'800, 19'800},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.zone);
    ZoneScope zone(row.zone);
    settings_->SetUtcOffset(row.offset);
    kqbidi_error_tag error = Dirty();
    kqbidi_update_local_time(printer_, row.instant, &error);
    EXPECT_EQ(error.code, 0);
    ExpectRequest(128, {0x2D, 0x74, 0x7F, 0xC0, 0, 0, 0, 0});
    // The printer reports its clock back as UTC with its offset.
    const auto text = Take(kqbidi_fetch_local_time(printer_, &error));
    ASSERT_TRUE(text) << error.code;
    const json doc = json::parse(*text);
    EXPECT_EQ(doc.at("utc_offset"), row.offset);
    const std::time_t t = static_cast<std::time_t>(row.instant);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char expected[40];
    std::strftime(expected, sizeof expected, "%a %b %d %H:%M:%S %Y\n", &tm);
    EXPECT_EQ(doc.at("utc_time"), expected);
  }
}

// Daylight saving drops out: both readings count as standard time.
TEST_F(ScheduleCommands, LocalTimeUnderDaylightSaving) {
  OpenWithSettings("127.0.0.223");
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  kqbidi_error_tag error = Dirty();
  // 2024-07-01T10:00:00Z shows 12:00:00 CEST: 8,948 days and 12 hours after 2000-01-01.
  kqbidi_update_local_time(printer_, 1'719'828'000, &error);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(128, {0x2E, 0x15, 0x56, 0xC0, 0, 0, 0, 0});
  // 2024-01-15T11:00:00Z shows 12:00:00 CET: 8,780 days and 12 hours.
  kqbidi_update_local_time(printer_, 1'705'316'400, &error);
  ExpectRequest(128, {0x2D, 0x37, 0xDA, 0xC0, 0, 0, 0, 0});
  // Before 2000 the difference wraps: 1999-12-31 23:00:00 local is -3,600.
  kqbidi_update_local_time(printer_, 946'681'200 - 3600, &error);
  ExpectRequest(128, {0xFF, 0xFF, 0xF1, 0xF0, 0, 0, 0, 0});
}

TEST_F(ScheduleCommands, AnUnacceptableClockComesBackAsTheCode) {
  OpenWithSettings("127.0.0.224");
  ZoneScope zone("UTC0");
  settings_->SetResult(128, 19);
  kqbidi_error_tag error = Dirty();
  kqbidi_update_local_time(printer_, 1'709'294'400, &error);
  EXPECT_EQ(error.code, 19);
  EXPECT_EQ(error.detail, nullptr);
  EXPECT_EQ(settings_->ClockValue(), 0u);
}

TEST_F(ScheduleCommands, PolyesterExpirationRoundTrip) {
  OpenWithSettings("127.0.0.225");
  kqbidi_error_tag error = Dirty();
  // 2030-01-01T00:00:00Z and 2026-01-07T00:52:27Z.
  kqbidi_update_polyester_printing_expiration_time(printer_, 1'893'456'000, 1'767'747'147, &error);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(145, {0x38, 0x6E, 0x95, 0x00, 0x30, 0xF0, 0x6A, 0xCB});
  const auto text = Take(kqbidi_fetch_polyester_printing_expiration_time(printer_, &error));
  ASSERT_TRUE(text) << error.code;
  EXPECT_EQ(
      *text,
      R"({"expiration_time":"2030-01-01T00:00:00Z","polyester_disabled":false,"printer_time":"2026-01-07T00:52:27Z"})");
  ExpectRequest(146, Bytes(8, 0));

  kqbidi_update_polyester_printing_expiration_time(printer_, 946'684'800, 946'771'200, &error);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(145, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x51, 0x80});

  settings_->SetResult(145, 6);
  kqbidi_update_polyester_printing_expiration_time(printer_, 946'684'800, 946'684'800, &error);
  EXPECT_EQ(error.code, 6);
  settings_->SetResult(145, 0);
  emulator_->AnswerWith(145, [](const kq::testkit::wire::Item&) {
    return std::vector<kq::testkit::wire::Item>{{95, ResultPayload(0, 15)}};
  });
  kqbidi_update_polyester_printing_expiration_time(printer_, 946'684'800, 946'684'800, &error);
  EXPECT_EQ(error.code, 1006);
}

}  // namespace
}  // namespace commands_test
