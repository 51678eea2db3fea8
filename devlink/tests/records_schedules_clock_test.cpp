// The schedule and clock records on their own: payload encoders, reply decoders and documents,
// with the layouts' edge cases typed by hand.
#include <gtest/gtest.h>

#include "base/error.h"
#include "records/clock.h"
#include "records/json_text.h"
#include "records/schedules.h"

namespace {

using KqBidi::Bytes;
using KqBidi::SequenceRef;

std::int32_t CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KqBidi::Error& e) {
    EXPECT_EQ(e.detail(), nullptr);
    return e.code();
  }
  return 0;
}

TEST(ScheduleRecords, CirculationEncoderChecksInOrder) {
  kqbidi_circulation_schedule s{};
  s.count = 8;
  for (auto& e : s.entries) e = {23, 59, 1};
  const Bytes full = KqBidi::EncodeCirculationSchedule(s);
  EXPECT_EQ(full.size(), 36u);
  EXPECT_EQ(full[0], 8);
  EXPECT_EQ(Bytes(full.begin() + 32, full.end()), (Bytes{1, 0, 23, 59}));
  // Duplicates and order are kept as given.
  s.count = 2;
  s.entries[0] = {6, 30, 2};
  s.entries[1] = {6, 30, 1};
  EXPECT_EQ(KqBidi::EncodeCirculationSchedule(s), (Bytes{2, 0, 0, 0, 2, 0, 6, 30, 1, 0, 6, 30}));
}

TEST(ScheduleRecords, HumidifyEncoderAndDecoder) {
  kqbidi_humidify_schedule s{};
  s.count = 1;
  s.entries[0] = {255, 1, 2, 3, 4};  // the empty marker may also be given by hand
  EXPECT_EQ(KqBidi::EncodeHumidifySchedule(s), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 1, 2, 3, 4, 0, 0}));
  // A day of 7 is tested before the times.
  s.entries[0] = {7, 24, 0, 0, 0};
  EXPECT_EQ(CodeOf([&] { KqBidi::EncodeHumidifySchedule(s); }), 1000);

  Bytes reply(64, 0);
  for (int d = 0; d < 7; ++d) reply[9 + 8 * d] = static_cast<std::uint8_t>(d);
  reply[9 + 8 * 2] = 0xFF;  // empty from the third entry on, whatever came before
  const KqBidi::HumidifyScheduleRecord record = KqBidi::DecodeHumidifySchedule(SequenceRef(reply));
  EXPECT_EQ(record.count, 0);
  EXPECT_EQ(KqBidi::SerializeDocument(KqBidi::HumidifyScheduleToJson(record)), "{}");
  reply[9 + 8 * 2] = 2;
  reply[10 + 8 * 6] = 24;  // a start hour of 24 in the last entry
  EXPECT_EQ(CodeOf([&] { KqBidi::DecodeHumidifySchedule(SequenceRef(reply)); }), 1006);
  EXPECT_EQ(KqBidi::FormatScheduleTime(255, 0), "");
  EXPECT_EQ(KqBidi::FormatScheduleTime(7, 255), "");
  EXPECT_EQ(KqBidi::FormatScheduleTime(7, 5), "07:05");
}

TEST(ClockRecords, LocalTimeOffsets) {
  struct Row {
    Bytes payload;
    std::int64_t utc;
    std::int32_t offset;
  };
  const std::vector<Row> rows = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x09, 0x00, 0x00}, 946'684'800, -32'400},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x05, 0x1E, 0x00}, 946'684'800, 19'800},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 946'684'800, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x01}, 946'684'800, -3'600},  // sign: any non-zero value
      {{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3B}, 946'684'800 + 4'294'967'295LL, 59},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.payload));
    const KqBidi::LocalTimeRecord r = KqBidi::DecodeLocalTime(SequenceRef(row.payload));
    EXPECT_EQ(r.utc_time, row.utc);
    EXPECT_EQ(r.utc_offset, row.offset);
  }
  EXPECT_EQ(KqBidi::SerializeDocument(KqBidi::LocalTimeToJson(946'684'800, -32'400)),
            "{\"utc_offset\":-32400,\"utc_time\":\"Sat Jan 01 00:00:00 2000\\n\"}");
}

TEST(ClockRecords, PolyesterRequestAndTimes) {
  // 2030-01-01T00:00:00Z and 2026-01-07T00:52:27Z in ticks.
  const KqBidi::RequestPacket request =
      KqBidi::EncodePolyesterExpiration(7, 18'934'560'000'000'000LL, 17'677'471'470'000'000LL);
  ASSERT_EQ(request.items.size(), 2u);
  EXPECT_EQ(request.items[0].code, 22);
  EXPECT_TRUE(request.items[0].expects_reply);
  EXPECT_EQ(request.items[1].code, 145);
  EXPECT_TRUE(request.items[1].expects_reply);
  EXPECT_EQ(request.items[1].payload, (Bytes{0x38, 0x6E, 0x95, 0x00, 0x30, 0xF0, 0x6A, 0xCB}));
  // Part seconds are dropped toward zero.
  EXPECT_EQ(KqBidi::EncodePolyesterExpiration(7, 9'466'848'009'999'999LL, 9'466'848'000'000'000LL).items[1].payload,
            (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(CodeOf([] { KqBidi::EncodePolyesterExpiration(7, 9'466'847'999'999'999LL, 9'466'848'000'000'000LL); }),
            1000);
  EXPECT_EQ(KqBidi::FormatPolyesterTime(17'677'471'470'000'000LL), "2026-01-07T00:52:27Z");
  const KqBidi::RequestPacket fetch = KqBidi::BuildFetchPolyesterExpiration(9);
  ASSERT_EQ(fetch.items.size(), 2u);
  EXPECT_EQ(fetch.items[1].code, 146);
  EXPECT_EQ(fetch.items[1].payload, Bytes(8, 0));
}

}  // namespace
