// The codes the exports return, as the callers know them.
#include <gtest/gtest.h>

#include "codes.h"
#include "result.h"

namespace {

using namespace kq::raster;

// The enumerators convert to Status by plain initialisation, and the number beside each is
// compared twice: as the Status holds it, and after ToBoundary. A renumbered enumerator, or a
// ToBoundary that merges failures, shows up here. SCOPED_TRACE prints the code because all rows
// fail on the same source lines.
TEST(BoundaryCodes, EveryModuleCodeKeepsItsDocumentedValue) {
  struct Case {
    Status status;
    int code;
  } cases[] = {
      {ExportCode::CloseInvalidHandle, -20}, {ExportCode::BandInvalidHandle, -21},
      {ExportCode::BadArgument, -22},        {ExportCode::EndPageInvalidHandle, -23},
      {ExportCode::NoMemory, -24},           {ExportCode::NoStreamZeroOrSender, -25},
      {ExportCode::NoPrintMode, -26},        {ExportCode::ModeNotForFile, -27},
      {RowCode::ReleaseInvalid, -240},       {RowCode::SendInvalid, -241},
      {RowCode::NoCompressionBuffer, -242},  {RowCode::NoMemory, -246},
      {WriterCode::JobNameHeader, -432},     {WriterCode::PlatenNameHeader, -443},
      {WriterCode::ChecksumModeBad, -445},   {WriterCode::CompressionBadMode, -460},
      {WriterCode::EndCommandWrite, -470},   {WriterCode::ThumbnailWrite, -490},
      {SetupCode::AutoSettingBad, -521},     {SetupCode::AutoSettingOpen, -522},
      {TransCode::ReaderOpen, -851},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.status.code(), c.code);
    EXPECT_EQ(ToBoundary(c.status.code()), c.code);
    EXPECT_FALSE(c.status.ok());
  }
  EXPECT_EQ(ToBoundary(Status::Ok().code()), 0);
  EXPECT_EQ(ToBoundary(7), 0) << "positive results are success at the boundary";
  // The positive value is already dropped inside Status: 3 becomes 0 before ToBoundary is
  // involved.
  EXPECT_EQ(Status::FromCode(3).code(), 0);
}

TEST(BoundaryCodes, FirstFailureKeepsTheEarliest) {
  FirstFailure f;
  f.Note(Status::Ok());
  // The Ok noted before does not take the slot, so LineFeedWrite (-440) is the first failure;
  // RasterWrite must not replace it.
  f.Note(WriterCode::LineFeedWrite);
  f.Note(WriterCode::RasterWrite);
  EXPECT_EQ(f.result().code(), -440);
}

}  // namespace
