// The row container shared by the pipeline stages and the row senders.
#include <gtest/gtest.h>

#include "codes.h"
#include "rowset.h"

namespace {

using kq::raster::RowSet;

// Created with wide samples, so the rows are read through Samples; the 8-bit sets below use Bytes.
TEST(RowSet, CreatesZeroedRowsOfTheGivenShape) {
  auto set = RowSet::Create(3, 10, 5, 4, true);
  ASSERT_TRUE(set);
  ASSERT_EQ(set->rowCount(), 3);
  for (int r = 0; r < 3; ++r) {
    const auto& row = set->row(r);
    EXPECT_EQ(row.planes(), 5);
    EXPECT_EQ(row.colourPlanes(), 4);
    EXPECT_EQ(row.samplesPerPlane(), 10);
    EXPECT_FALSE(row.blank);
    EXPECT_FALSE(row.notToBeSent);
    for (int p = 0; p < 5; ++p)
      for (int s = 0; s < 10; ++s) EXPECT_EQ(row.Samples(p)[s], 0);
  }
  // An impossible shape gives an empty result instead of a set, so callers must test it before
  // use.
  EXPECT_FALSE(RowSet::Create(1, 4, 2, 3, false)) << "more colour planes than planes";
}

TEST(RowSet, CopyTakesTheBlankFlagAlwaysAndDataOnlyFromARowWithContent) {
  auto a = RowSet::Create(2, 4, 2, 2, false);
  auto b = RowSet::Create(2, 4, 2, 2, false);
  ASSERT_TRUE(a && b);
  // This is the last byte of the last plane, so a copy that stops early or takes only the first
  // plane would miss it.
  a->row(0).Bytes(1)[3] = 0x5A;
  b->row(0).Bytes(1)[3] = 0x11;
  a->row(1).blank = true;
  a->row(1).Bytes(0)[0] = 0x77;  // ignored: the source row is blank
  b->row(1).Bytes(0)[0] = 0x22;
  ASSERT_TRUE(b->CopyRows(*a, 0, 0, 2).ok());
  EXPECT_EQ(b->row(0).Bytes(1)[3], 0x5A);
  EXPECT_FALSE(b->row(0).blank);
  EXPECT_TRUE(b->row(1).blank);
  EXPECT_EQ(b->row(1).Bytes(0)[0], 0x22);
}

// The sets differ only in sample width, which is enough to refuse the copy. The other two calls
// use matching shapes but leave the set: rows 1 and 2 of a set of two, and a start at -1. All
// three give the same code.
TEST(RowSet, CopyBetweenDifferentShapesOrOutsideTheSetFails) {
  auto a = RowSet::Create(2, 4, 2, 2, false);
  auto wide = RowSet::Create(2, 4, 2, 2, true);
  ASSERT_TRUE(a && wide);
  EXPECT_EQ(wide->CopyRows(*a, 0, 0, 1).code(), static_cast<int>(kq::raster::RowCode::RowShapeMismatch));
  EXPECT_EQ(a->CopyRows(*a, 1, 0, 2).code(), static_cast<int>(kq::raster::RowCode::RowShapeMismatch));
  EXPECT_EQ(a->CopyRows(*a, 0, -1, 1).code(), static_cast<int>(kq::raster::RowCode::RowShapeMismatch));
}

TEST(RowSet, ClearZeroesPlanesAndFlags) {
  auto a = RowSet::Create(1, 3, 1, 1, true);
  ASSERT_TRUE(a);
  a->row(0).Samples(0)[2] = 4080;
  a->row(0).blank = true;
  a->row(0).notToBeSent = true;
  a->Clear();
  EXPECT_EQ(a->row(0).Samples(0)[2], 0);
  EXPECT_FALSE(a->row(0).blank);
  EXPECT_FALSE(a->row(0).notToBeSent);
}

}  // namespace
