// The parameter blocks as the plug-in and the library share them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "rastercore/rastercore.h"

namespace {

TEST(ParameterBlocks, SizesAndKeyOffsetsMatchTheRecordLayout) {
  EXPECT_EQ(sizeof(QDPlatenParam), 384u);
  EXPECT_EQ(sizeof(QDImgProcessParam), 1880u);
  // The fields after the odd-sized reserved runs are the ones a compiler could misplace.
  EXPECT_EQ(offsetof(QDPlatenParam, DocumentName), 209u);
  EXPECT_EQ(offsetof(QDPlatenParam, HeadMoveMode), 340u);
  EXPECT_EQ(offsetof(QDPlatenParam, FilmMode), 380u);
  EXPECT_EQ(offsetof(QDImgProcessParam, InkLevelResult), 980u);
  EXPECT_EQ(offsetof(QDImgProcessParam, SystemInfoBlock), 1804u);
  EXPECT_EQ(offsetof(QDImgProcessParam, SystemInfoBlock) + offsetof(QDSystemInfoBlock, Memory), 1872u);
}

}  // namespace
