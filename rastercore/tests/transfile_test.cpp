// The trans file: the writer's bytes for a known band, the reader's failures on damaged files,
// and a written file read back as the mask of a later page.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "pipeline/transfile.h"
#include "platform/win.h"
#include "rastercore/rastercore.h"
#include "test_blocks.h"
#include "testkit/colourtables.h"
#include "testkit/hostroot.h"
#include "testkit/printstream.h"
#include "testkit/qdbh.h"
#include "testkit/tables.h"

namespace {

using kq::testkit::ParsedStream;
using kq::testkit::StreamSink;
using Bytes = std::vector<std::uint8_t>;

// The value that a failed open returns instead of a handle. Going through std::intptr_t widens -1
// to pointer width, so all bits are set and the value differs from null.
ImageProcessHandle AllOnes() { return reinterpret_cast<ImageProcessHandle>(static_cast<std::intptr_t>(-1)); }
TransFileWriterHandle NoWriter() { return reinterpret_cast<TransFileWriterHandle>(static_cast<std::intptr_t>(-1)); }

class TransFile : public ::testing::Test {
 protected:
  TransFile() {
    platen_ = kq::raster::testing::PlainPlaten();
    param_ = kq::raster::testing::PlainParam();
    kq::testkit::WriteAutoSettingFiles(root_.DriverFolder());
    kq::testkit::WriteColourTables(root_.DriverFolder());
    kq::testkit::WriteQdbhFiles(root_.DriverFolder());
  }
  ImageProcessHandle Open(int width) {
    kq::raster::testing::UseGeneratedTables(param_, platen_);
    // A new sink drops what the page before it wrote, so a test has to copy sink_.stream(0) before
    // it opens the next page.
    sink_ = StreamSink();
    // Starts at 1 so that the 0 expected below has to come from the call itself.
    std::int32_t status = 1;
    ImageProcessHandle h = OpenQDImgProcessParam(&platen_, &param_, width, &sink_, StreamSink::Callback, &status);
    EXPECT_EQ(status, 0);
    return h;
  }
  // A job that writes a trans file: the page has no output of its own.
  Bytes WriteTransFile(int width, const std::vector<std::pair<const std::uint8_t*, int>>& bands) {
    param_.MaskMode = 1;
    param_.OutputLayout = 0;
    ImageProcessHandle h = Open(width);
    std::int32_t status = 1;
    // Only the low bytes of the last two numbers reach the file header: 0x102 and 0x1FF become
    // 0x02 and 0xFF, as WriterBytesOfAKnownBand shows.
    TransFileWriterHandle w = OpenQDMakeTransFileParam(h, width, 0x102, 0x1FF, &status);
    EXPECT_EQ(status, 0);
    // Row records carry page rows, so each band has to start where the band before it ended: bands
    // of 3 and 5 rows start at 0 and 3.
    int y = 0;
    for (const auto& [bits, rows] : bands) {
      BITMAPINFOHEADER header{};
      header.biWidth = width;
      header.biHeight = rows;
      EXPECT_EQ(QDMakeTransFile(w, bits, &header, y), 0);
      y += rows;
    }
    // The writer hangs on the page handle, so it is closed first, then the page is ended and
    // closed.
    EXPECT_EQ(CloseQDMakeTransFileParam(w), 0);
    EXPECT_EQ(QDEndPage(h, 0), 0);
    EXPECT_EQ(CloseQDImgProcessParam(h), 0);
    // Back to no mask, so that a later Open in the same test does not start another trans file
    // job.
    param_.MaskMode = 0;
    // Returned as a copy, which stays valid when the next Open replaces the sink.
    return sink_.stream(0);
  }

  kq::testkit::TempHostRoot root_;
  QDPlatenParam platen_;
  QDImgProcessParam param_;
  StreamSink sink_;
};

TEST_F(TransFile, WriterBytesOfAKnownBand) {
  // Three rows of eight pixels from row 5: all white (no records), grey 9 in the middle four
  // (raw: packing four bytes does not pay), and grey 10 across the whole row (packed).
  Bytes band(std::size_t{3} * 24, 255);
  // Offset 24 is one row of eight pixels at three bytes each, so this is the band's second row,
  // which becomes page row 6 when the band starts at 5.
  for (int x = 2; x < 6; ++x) {
    band[24 + 3 * x] = 20;  // (3 x 20 + 6 x 5 + 0) / 10 = 9
    band[24 + 3 * x + 1] = 5;
    band[24 + 3 * x + 2] = 0;
  }
  // The grey weights add up to ten, so three equal bytes keep their value: (3 x 10 + 6 x 10 + 10)
  // / 10 = 10.
  for (int x = 0; x < 8; ++x) band[48 + 3 * x] = band[48 + 3 * x + 1] = band[48 + 3 * x + 2] = 10;
  param_.MaskMode = 1;
  param_.OutputLayout = 0;
  ImageProcessHandle h = Open(8);
  std::int32_t status = 1;
  TransFileWriterHandle w = OpenQDMakeTransFileParam(h, 8, 0x102, 0x1FF, &status);
  ASSERT_EQ(status, 0);
  BITMAPINFOHEADER header{};
  header.biWidth = 8;
  // A band of height 0 is accepted and leaves no trace: the expected bytes have no record for it.
  header.biHeight = 0;
  EXPECT_EQ(QDMakeTransFile(w, band.data(), &header, 0), 0);
  header.biHeight = 3;
  EXPECT_EQ(QDMakeTransFile(w, band.data(), &header, 5), 0);
  EXPECT_EQ(QDMakeTransFile(w, nullptr, &header, 8), 0) << "a white band has no records";
  // One pixel narrower than the width given at the open. The call must be refused before it writes
  // anything, hence the size taken beforehand.
  header.biWidth = 7;
  const std::size_t before = sink_.stream(0).size();
  EXPECT_EQ(QDMakeTransFile(w, band.data(), &header, 11), -875);
  EXPECT_EQ(sink_.stream(0).size(), before);
  EXPECT_EQ(CloseQDMakeTransFileParam(w), 0);
  EXPECT_EQ(QDEndPage(h, 0), 0);
  EXPECT_EQ(CloseQDImgProcessParam(h), 0);
  // Each data record holds a length, the left and right margins, then the data. The length counts
  // the margins' four bytes: raw is 4 + 4 = 8, packed is 4 + 2 = 6. The two zeros that fill the
  // packed record up to four bytes are not counted. 0xF9 is -7, a run of 8 copies of the byte
  // after it.
  const Bytes expected = {
      0x23, 0x23, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00,  // header
      0x23, 0x23, 0x00, 0x56, 0x00, 0x00, 0x00, 0x08, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // row 6
      0x23, 0x23, 0x00, 0x57, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x02, 0x09, 0x09, 0x09, 0x09,  // raw
      0x23, 0x23, 0x00, 0x56, 0x00, 0x00, 0x00, 0x08, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // row 7
      0x23, 0x23, 0x00, 0x57, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0xF9, 0x0A, 0x00, 0x00,  // packed
  };
  EXPECT_EQ(sink_.stream(0), expected) << "the mask records are the only bytes of the job";
}

TEST_F(TransFile, WriterRefusals) {
  std::int32_t status = 0;
  EXPECT_EQ(OpenQDMakeTransFileParam(nullptr, 8, 0, 0, &status), NoWriter());
  EXPECT_EQ(status, -871);
  param_.MaskMode = 1;
  param_.OutputLayout = 0;
  ImageProcessHandle h = Open(8);
  // The header has 16 bits for the width, so 65535 is the largest that fits and 65536 is refused
  // along with zero and negative widths.
  for (int width : {0, -3, 65536}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(OpenQDMakeTransFileParam(h, width, 0, 0, &status), NoWriter());
    EXPECT_EQ(status, -870);
  }
  // Neither the page open nor the refused writer opens sent a byte.
  EXPECT_TRUE(sink_.calls().empty());
  EXPECT_EQ(CloseQDImgProcessParam(h), 0);
}

Bytes Be16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
Bytes Be32(unsigned v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}
// The left operand is taken by value and extended, so a file can be built as one chain of records.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// A 16-byte file header. The length 8 covers the two width bytes and the six zeros.
Bytes Header(unsigned width) { return Bytes{0x23, 0x23, 0, 0} + Be32(8) + Be16(width) + Bytes(6, 0); }
Bytes Row(unsigned row) { return Bytes{0x23, 0x23, 0, 0x56} + Be32(8) + Be16(row) + Bytes(6, 0); }
// Builds a data record with margins L and T. The length is normally the data size plus the
// margins' four bytes; passing another number states a false length for the damage tests. The
// default of all ones means "work it out", so that value itself can't be tested. Zeros then fill
// the record up to a multiple of four, because the next record starts there.
Bytes Data(unsigned L, unsigned T, const Bytes& data, unsigned length = 0xFFFFFFFF) {
  Bytes d = Bytes{0x23, 0x23, 0, 0x57} + Be32(length != 0xFFFFFFFF ? length : static_cast<unsigned>(data.size()) + 4) +
            Be16(L) + Be16(T) + data;
  while (d.size() % 4) d.push_back(0);
  return d;
}

TEST(MaskReader, ReadsRowsAndFillsTheRestWithWhite) {
  // Row numbers count from 0. Four data bytes fill the 8 - 2 - 2 pixels between the margins and
  // are taken as raw; two bytes for a span of eight are taken as packed and give eight tens.
  const Bytes file = Header(8) + Row(1) + Data(2, 2, {1, 2, 3, 4}) + Row(3) + Data(0, 0, {0xF9, 0x0A});
  auto reader = kq::raster::MaskReader::FromBytes(file);
  ASSERT_TRUE(reader.ok());
  Bytes rows(std::size_t{8} * 6);
  // The arguments are the width, the first row, the number of rows and the target buffer. Rows
  // without a record, and the margins of rows with one, come back as 255.
  ASSERT_TRUE(reader.value()->Fill(8, 0, 6, rows.data()).ok());
  const Bytes expected = Bytes(8, 255) + Bytes{255, 255, 1, 2, 3, 4, 255, 255} + Bytes(8, 255) + Bytes(8, 10) +
                         Bytes(8, 255) + Bytes(8, 255);
  EXPECT_EQ(rows, expected);
  // Past the end of the file every row is white.
  ASSERT_TRUE(reader.value()->Fill(8, 100, 1, rows.data()).ok());
  EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 8), Bytes(8, 255));
}

TEST(MaskReader, DamagedFilesGiveTheirCodes) {
  struct Case {
    const char* what;
    Bytes file;
    std::int32_t code;
  };
  const Bytes good = Data(2, 2, {1, 2, 3, 4});
  // Worked numbers for the size cases: margins 6 + 6 exceed 8 pixels; length 9 asks for five data
  // bytes where four remain, filling included. For the packed cases: 0x05 wants six literal bytes
  // and finds two, 0xFE gives 3 pixels of 8, 0xF8 gives 9, and 0x08 is a literal run of 9.
  const Case cases[] = {
      {"short row record", Header(8) + Bytes{0x23, 0x23, 0, 0x56, 0, 0}, -855},
      {"not a row record", Header(8) + Data(2, 2, {1, 2, 3, 4}) + Row(0), -855},
      {"no data record", Header(8) + Row(0), -856},
      {"short data record", Header(8) + Row(0) + Bytes{0x23, 0x23, 0, 0x57, 0, 0, 0}, -856},
      {"not a data record", Header(8) + Row(0) + Row(1), -856},
      {"more data than the row holds", Header(8) + Row(0) + Data(2, 2, {1, 2, 3, 4, 5}), -857},
      {"margins wider than the row", Header(8) + Row(0) + Data(6, 6, {1}), -857},
      {"a length below the margins' four bytes", Header(8) + Row(0) + Data(0, 0, {}, 3), -857},
      {"a length past the end of the file", Header(8) + Row(0) + Data(0, 0, {1, 2}, 9), -858},
      {"packed data that end early", Header(8) + Row(0) + Data(0, 0, {0x05, 1, 2}), -859},
      {"packed data that unpack short", Header(8) + Row(0) + Data(0, 0, {0xFE, 7}), -859},
      {"packed data that unpack past the row", Header(8) + Row(0) + Data(0, 0, {0xF8, 7}), -859},
      {"a literal run past the row", Header(8) + Row(0) + Data(0, 0, {0x08, 1, 2, 3, 4}), -859},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reader = kq::raster::MaskReader::FromBytes(c.file);
    // The header is sound in each case, so FromBytes succeeds and the damage shows only when Fill
    // reaches the record.
    ASSERT_TRUE(reader.ok());
    Bytes rows(std::size_t{8} * 2, 0);
    EXPECT_EQ(reader.value()->Fill(8, 0, 2, rows.data()).code(), c.code);
  }
  auto reader = kq::raster::MaskReader::FromBytes(Header(8) + Row(0) + good);
  Bytes rows(9);
  // The file itself is sound; asking for 9 pixels where its header says 8 is the failure.
  EXPECT_EQ(reader.value()->Fill(9, 0, 1, rows.data()).code(), -860);
  // Four bad headers: nothing at all, one cut after eight bytes, a whole record with the wrong
  // opcode, and one whose length is 9 instead of 8.
  for (const Bytes& header : {Bytes{}, Bytes{0x23, 0x23, 0, 0, 0, 0, 0, 8}, Row(8),
                              Bytes{0x23, 0x23, 0, 0} + Be32(9) + Be16(8) + Bytes(6, 0)}) {
    SCOPED_TRACE(header.size());
    EXPECT_EQ(kq::raster::MaskReader::FromBytes(header).code(), -852);
  }
}

TEST_F(TransFile, AWrittenFileIsTheMaskOfALaterPage) {
  // The mask image: black (mask 0) on the left quarter, mid grey in the middle, white paper on
  // the right quarter; rows 3 and 4 all white.
  const int width = 32, rows = 8;
  Bytes image(static_cast<std::size_t>(width) * rows * 3, 255);
  Bytes alpha(static_cast<std::size_t>(width) * rows, 255);
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < width * 3 / 4; ++x) {
      if (r == 3 || r == 4) continue;
      // Columns 0 to 7 are black, 8 to 23 grey, and 24 to 31 keep the 255 set above. Equal
      // channels make the mask equal to v, so the same v serves as alpha.
      const std::uint8_t v = x < width / 4 ? 0 : 128;
      std::uint8_t* p = image.data() + (static_cast<std::size_t>(r) * width + x) * 3;
      p[0] = p[1] = p[2] = v;
      alpha[static_cast<std::size_t>(r) * width + x] = v;
    }
  // The second band begins at row 3, one of the two white rows, so the writer has to keep the row
  // number right across rows without records.
  const Bytes file =
      WriteTransFile(width, {{image.data(), 3}, {image.data() + 3 * static_cast<std::size_t>(width) * 3, 5}});
  {
    // The inner block closes the file, so its bytes are flushed before the page open reads it.
    std::ofstream out(root_.path() / "mask.qdtr", std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  // The later page: an even colour everywhere; once with the file as its mask, once with the
  // same mask as the alpha bytes of 32-bit bands.
  Bytes colour(static_cast<std::size_t>(width) * rows * 3, 60);
  Bytes rgba(static_cast<std::size_t>(width) * rows * 4);
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    std::memset(&rgba[4 * i], 60, 3);
    rgba[4 * i + 3] = alpha[i];
  }
  BITMAPINFOHEADER header{};
  header.biWidth = width;
  // The page comes in bands of 4 and 4 rows while the file was written in 3 and 5, so mask rows
  // must be matched by page row and not by band.
  header.biHeight = 4;
  param_.MaskMode = 2;
  kq::raster::testing::SetName(param_.MaskFilePath, sizeof param_.MaskFilePath, "C:\\mask.qdtr");
  ImageProcessHandle h = Open(width);
  ASSERT_NE(h, AllOnes());
  ASSERT_EQ(QDImgProcess(h, colour.data(), &header, 0, 0, 0), 0);
  ASSERT_EQ(QDImgProcess(h, colour.data() + 4 * static_cast<std::size_t>(width) * 3, &header, 4, 0, 0), 0);
  ASSERT_EQ(QDEndPage(h, 0), 0);
  ASSERT_EQ(CloseQDImgProcessParam(h), 0);
  const Bytes masked = sink_.stream(0);

  param_.MaskMode = 0;
  h = Open(width);
  ASSERT_EQ(QDImgProcess_RGBA(h, rgba.data(), &header, 0, 0, 0), 0);
  ASSERT_EQ(QDImgProcess_RGBA(h, rgba.data() + 4 * static_cast<std::size_t>(width) * 4, &header, 4, 0, 0), 0);
  ASSERT_EQ(QDEndPage(h, 0), 0);
  ASSERT_EQ(CloseQDImgProcessParam(h), 0);
  const Bytes withAlpha = sink_.stream(0);

  ParsedStream a = kq::testkit::ReadPrintStream(masked), b = kq::testkit::ReadPrintStream(withAlpha);
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_TRUE(b.ok) << b.error;
  // Keeps line feeds and raster records only. The page start holds the time of the job, so whole
  // streams could differ between two runs.
  auto rasters = [](const ParsedStream& p) {
    std::vector<Bytes> out;
    for (const auto& r : p.records)
      if (r.opcode == 0x56 || (r.opcode >= 0x57 && r.opcode <= 0x5A) || r.opcode == 0x63) out.push_back(r.payload);
    return out;
  };
  EXPECT_EQ(rasters(a), rasters(b)) << "the file's mask acts as the alpha bytes";
  // The left quarter has no ink at all: every raster record of the masked rows starts right of it.
  int masked0 = 0;
  // A raster payload starts with its left margin; 8 or more puts the record past the black
  // quarter.
  for (const auto* r : a.Find(0x57))
    if (kq::testkit::BE16(r->payload.data()) >= width / 4) ++masked0;
  EXPECT_GT(masked0, 0);
}

TEST_F(TransFile, AMissingFileFailsTheOpenBeforeAnyOutput) {
  {
    // A file that is not a trans file: a row record where the header should be.
    std::ofstream out(root_.path() / "damaged.qdtr", std::ios::binary);
    // The bytes not listed are zero, so this is a complete 16-byte record and only its opcode is
    // wrong for a header.
    const std::uint8_t row[16] = {0x23, 0x23, 0, 0x56, 0, 0, 0, 8};
    out.write(reinterpret_cast<const char*>(row), sizeof row);
  }
  struct Case {
    const char* path;
    std::int32_t status;
  } cases[] = {{"C:\\none.qdtr", -851}, {"C:\\damaged.qdtr", -852}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (std::int32_t layout : {1, 2}) {
      SCOPED_TRACE(layout);
      param_.MaskMode = 2;
      param_.OutputLayout = layout;
      kq::raster::testing::SetName(param_.MaskFilePath, sizeof param_.MaskFilePath, c.path);
      kq::raster::testing::UseGeneratedTables(param_, platen_);
      sink_ = StreamSink();
      std::int32_t status = 0;
      // Called directly because the fixture's Open expects status 0. Here status starts at 0, so
      // the failure code has to be written by the call.
      EXPECT_EQ(OpenQDImgProcessParam(&platen_, &param_, 16, &sink_, StreamSink::Callback, &status), AllOnes());
      EXPECT_EQ(status, c.status);
      EXPECT_TRUE(sink_.calls().empty()) << "nothing reached the callback";
    }
  }
}

}  // namespace
