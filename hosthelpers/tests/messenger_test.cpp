// The messenger's record: its byte layout, the cut of long texts and the six strings of type 2.
#include <gtest/gtest.h>

#include <cstring>

#include "hosthelpers/messenger.h"

namespace {

namespace msg = hosthelpers::messenger;

// A record is 2024 bytes: a 4-byte type with its low byte first, then a 2020-byte text field. The
// 19 characters fill offsets 4 to 22, and the rest must be zero.
TEST(MessengerRecord, TheRecordIsTheTypeThenTheTextThenZeros) {
  const auto r = msg::EncodeRecord(1, "Spooler Error(-401)");
  ASSERT_EQ(r.size(), 2024u);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1] | r[2] | r[3], 0);
  EXPECT_EQ(std::memcmp(r.data() + 4, "Spooler Error(-401)", 19), 0);
  for (std::size_t i = 4 + 19; i < r.size(); ++i) ASSERT_EQ(r[i], 0) << i;

  // In two's complement -2 is FE FF FF FF in memory, so the first and last type bytes show that
  // the sign fills all four.
  const auto negative = msg::EncodeRecord(-2, "");
  EXPECT_EQ(negative[0], 0xFE);
  EXPECT_EQ(negative[3], 0xFF);
  EXPECT_EQ(msg::DecodeRecord(negative.data(), negative.size()).type, -2);
}

// The field holds 2019 characters and a zero: the last 'a' sits at offset 2022, the terminator at
// 2023, the record's final byte.
TEST(MessengerRecord, ALongTextIsCutSoThatItsTerminatorFits) {
  const auto r = msg::EncodeRecord(1, std::string(3000, 'a'));
  EXPECT_EQ(r[4 + 2018], 'a');
  EXPECT_EQ(r[4 + 2019], 0);
  EXPECT_EQ(msg::TextOf(msg::DecodeRecord(r.data(), r.size())), std::string(2019, 'a'));
}

TEST(MessengerRecord, TheSaveStringsFollowEachOtherAndStopAtTheField) {
  std::string text =
      std::string("C:\\Temp\\a.tmp") + '\0' + "doc.bmp" + '\0' + "m2" + '\0' + "m3" + '\0' + "m4" + '\0' + "m5" + '\0';
  auto bytes = msg::EncodeRecord(2, "");
  std::memcpy(bytes.data() + 4, text.data(), text.size());
  const auto strings = msg::SaveStringsOf(msg::DecodeRecord(bytes.data(), bytes.size()));
  EXPECT_EQ(strings[0], "C:\\Temp\\a.tmp");
  EXPECT_EQ(strings[1], "doc.bmp");
  EXPECT_EQ(strings[5], "m5");

  // The first string fills the whole field: it ends there and the others are empty.
  std::memset(bytes.data() + 4, 'p', 2020);
  // The fill reaches the record's last byte and leaves no terminator, so the field's size has to
  // stop the scan.
  const auto full = msg::SaveStringsOf(msg::DecodeRecord(bytes.data(), bytes.size()));
  EXPECT_EQ(full[0], std::string(2020, 'p'));
  for (std::size_t i = 1; i < 6; ++i) EXPECT_TRUE(full[i].empty()) << i;
}

}  // namespace
