// The status record behaviour every model family shares; each family's file instantiates these
// over its own row of expected values.
#include <gtest/gtest.h>

#include "records_family_fixture.h"

namespace records_test {
namespace {

TEST_P(RecordsFamilyStatus, ZeroRecordGoldenTextOnBothChannels) {
  const FamilyRow& row = GetParam();
  EXPECT_EQ(Parse(row.golden_text).size(), row.golden_count);
  const Bytes zero(row.golden_size, 0);
  EXPECT_EQ(row.golden_call(SequenceRef(zero), ReplyChannel::kMain), row.golden_text);
  EXPECT_EQ(row.golden_call(SequenceRef(zero), ReplyChannel::kControl), row.golden_text);
}

TEST_P(RecordsFamilyStatus, ResultByteOnTheMainChannelOnly) {
  const FamilyRow& row = GetParam();
  Bytes record(row.live_size, 0);
  record[0] = row.result;
  for (const DocumentCall& call : row.result_calls) {
    const Outcome main = Attempt([&] { return call(SequenceRef(record), ReplyChannel::kMain); });
    EXPECT_EQ(main.kind, Outcome::kError);
    EXPECT_EQ(main.code, row.result);
    EXPECT_EQ(Attempt([&] { return call(SequenceRef(record), ReplyChannel::kControl); }).kind, Outcome::kDocument);
  }
}

TEST_P(RecordsFamilyStatus, EveryHeadFieldAtItsOffset) {
  const FamilyRow& row = GetParam();
  RunProbes(row.live, row.live_size, HeadProbes());
}

TEST_P(RecordsFamilyStatus, EveryCounterAtItsOffset) {
  const FamilyRow& row = GetParam();
  RunProbes(row.live, row.live_size, CounterProbes(row.counters));
  if (row.unit_counters) RunProbes(row.live, row.live_size, UnitCounterProbes(row.counters));
}

TEST_P(RecordsFamilyStatus, EveryLiveRecordLengthHasTheStagesOutcome) {
  const FamilyRow& row = GetParam();
  const std::vector<std::size_t>& b = row.live_bounds;
  ASSERT_EQ(b.size() % 2, 1u);
  SweepLengths(
      row.live, row.live_longest,
      [&](std::size_t n) {
        // The bounds mark where each sensor temperature starts and ends: a record that ends
        // inside a temperature throws the range error, one that ends before it is 1006.
        for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
          if (n < b[i]) return Outcome::kError;
          if (n < b[i + 1]) return Outcome::kRange;
        }
        return Outcome::kDocument;
      },
      [&](std::size_t n, const json& doc) {
        EXPECT_EQ(doc.at(json::json_pointer(row.last_humidity)), n < b.back() ? 0 : 0x41414141);
        if (row.live_check) row.live_check(n, doc);
      });
}

TEST_P(RecordsFamilyStatus, MemberCountsAndAddedMembers) {
  const FamilyRow& row = GetParam();
  ASSERT_TRUE(row.base);
  ASSERT_FALSE(row.members.empty());
  const Bytes zero(row.live_size, 0);
  const json base = row.base(zero);
  EXPECT_EQ(base.size(), row.base_count);
  for (const FamilyRow::Members& m : row.members) {
    SCOPED_TRACE(m.count);
    const json doc = Document(m.call, zero);
    EXPECT_EQ(doc.size(), m.count);
    EXPECT_EQ(AddedKeys(base, doc), m.added);
  }
}

// A composer returns its record only whole: a record too short for any of its stages is 1006,
// whatever the stages before read.
TEST_P(RecordsFamilyStatus, ComposersReturnOnlyWholeRecords) {
  const FamilyRow& row = GetParam();
  ASSERT_FALSE(row.composers.empty());
  for (const FamilyRow::Composer& c : row.composers) {
    SCOPED_TRACE(c.name);
    Bytes record(c.shortest, 0);
    record[311] = 7;
    EXPECT_EQ(c.total_prints(SequenceRef(record)), 7u);
    for (std::size_t size : c.refused) {
      SCOPED_TRACE(size);
      const Outcome o = AttemptParse([&] { (void)c.total_prints(SequenceRef(record.data(), size)); });
      EXPECT_EQ(o.kind, Outcome::kError);
      EXPECT_EQ(o.code, 1006);
    }
  }
}

}  // namespace
}  // namespace records_test
