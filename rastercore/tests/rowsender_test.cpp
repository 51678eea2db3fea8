// The raster row sender: plane choice, trimming, PackBits and zlib rows, the compression-mode
// switches, the developer masks, dot counts and the page-end flush.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "codes.h"
#include "jobsetup.h"
#include "packbits.h"
#include "pagesetup.h"
#include "rowsender.h"
#include "rowset.h"
#include "test_blocks.h"
#include "testkit/printstream.h"
#include "writer.h"

namespace {

using namespace kq::raster;
using kq::testkit::BE16;
using kq::testkit::ParsedStream;
using kq::testkit::StreamSink;
using Bytes = std::vector<std::uint8_t>;

// The buffer has one byte more than the limit and is filled with 0xEE. An empty result means
// PackBits refused to pack within the limit; otherwise the buffer is cut to the count it returned,
// so callers can compare the exact bytes.
std::optional<Bytes> Pack(const Bytes& in, std::size_t limit) {
  Bytes out(limit + 1, 0xEE);
  auto n = PackBits(in, out.data(), limit);
  if (!n) return std::nullopt;
  out.resize(*n);
  return out;
}

Bytes Repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A header h from 0 to 127 announces h + 1 literal bytes, and a negative h announces 1 - h copies
// of the next byte. So 0xFE is -2 and stands for 3 copies, 0x82 is -126 and stands for 127, the
// longest run used here. The run of 300 splits into 127 + 127 + 46, and 46 copies give the header
// 0xD3 (-45).
TEST(PackBits, EncoderChoices) {
  Bytes distinct130;
  for (int i = 0; i < 130; ++i) distinct130.push_back(static_cast<std::uint8_t>(i));
  struct Case {
    const char* what;
    Bytes in;
    Bytes want;
  } cases[] = {
      {"literal", {1, 2, 3, 4}, {0x03, 1, 2, 3, 4}},
      {"three equal bytes are a run", Concat({{9}, Repeat(3, 5), {7, 8}}), {0x00, 9, 0xFE, 5, 0x01, 7, 8}},
      {"two equal bytes stay literal", {4, 4, 1, 2, 3}, {0x04, 4, 4, 1, 2, 3}},
      {"a run of 127", Concat({Repeat(127, 6), {1, 2}}), {0x82, 6, 0x01, 1, 2}},
      {"a run of 128 leaves a one-byte literal",
       Concat({Repeat(128, 6), {1, 2, 3}}),
       {0x82, 6, 0x00, 6, 0x02, 1, 2, 3}},
      {"a run of 129 leaves a run of 2", Concat({Repeat(129, 6), {1, 2, 3}}), {0x82, 6, 0xFF, 6, 0x02, 1, 2, 3}},
      {"a run of 300", Concat({Repeat(300, 0), {1}}), {0x82, 0, 0x82, 0, 0xD3, 0, 0x00, 1}},
      {"literal blocks hold 128 bytes", Concat({distinct130, Repeat(10, 0)}),
       Concat({{0x7F}, Bytes(distinct130.begin(), distinct130.begin() + 128), {0x01, 128, 129}, {0xF7, 0}})},
      {"the last two bytes never start a run", Concat({{1, 2, 3, 4, 5, 6}, {9, 9}}), {0x07, 1, 2, 3, 4, 5, 6, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 16 spare bytes keep the limit out of play, so a mismatch here can only come from the
    // encoder's choices.
    auto packed = Pack(c.in, c.in.size() + 16);
    ASSERT_TRUE(packed);
    EXPECT_EQ(*packed, c.want);
    auto back = kq::testkit::UnpackBits(*packed, c.in.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.in);
  }
}

TEST(PackBits, NeverWritesTheHeaderMinus128AndRoundTripsRandomRows) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    Bytes in(1 + rng() % 700);
    // Three quarters of the bytes are 0 or 1, so short runs and short literals alternate often;
    // the rest can take any value.
    for (auto& b : in) b = (rng() % 4 == 0) ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>(rng() % 2);
    // In every third trial the last two thirds become one value. In longer rows that tail is over
    // 127 bytes and has to be split into several runs.
    if (trial % 3 == 0) std::fill(in.begin() + static_cast<std::ptrdiff_t>(in.size() / 3), in.end(), 0x55);
    auto packed = Pack(in, in.size() * 2 + 8);
    ASSERT_TRUE(packed);
    // Walks from header to header: a literal block takes 1 + (h + 1) bytes, a run takes 2.
    // PackBits defines -128 as a header that carries no data, so this walk would lose its place
    // after one.
    for (std::size_t i = 0; i < packed->size();) {
      const auto h = static_cast<std::int8_t>((*packed)[i]);
      ASSERT_NE(h, -128);
      i += h >= 0 ? static_cast<std::size_t>(h) + 2 : 2;
    }
    auto back = kq::testkit::UnpackBits(*packed, in.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, in);
  }
}

// The packed size must stay strictly below the limit. Four distinct bytes pack to one header and 4
// bytes, so a limit of 5 is refused and 6 is accepted; the run of 10 packs to 2 bytes and needs a
// limit of 3.
TEST(PackBits, StopsWhenTheOutputWouldReachTheLimit) {
  const Bytes in = {1, 2, 3, 4};  // packs to 5 bytes
  EXPECT_FALSE(Pack(in, 4));
  EXPECT_FALSE(Pack(in, 5));
  EXPECT_TRUE(Pack(in, 6));
  const Bytes run = Repeat(10, 3);  // packs to 2 bytes
  EXPECT_FALSE(Pack(run, 2));
  EXPECT_TRUE(Pack(run, 3));
}

// A row sender on stream 1 with a test sink, and the halftoned rows it reads.
class SenderTest : public ::testing::Test {
 protected:
  SenderTest() {
    setup_.platen = kq::raster::testing::PlainPlaten();
    setup_.param = kq::raster::testing::PlainParam();
  }
  // Builds the writer, the sender on top of it and one row, in that order. The row takes its shape
  // from planes_ and colourPlanes_, so a test that needs other counts must set them before the
  // call. Calling Make again gives a new sender with fresh counters, but the sink keeps its bytes
  // until the test replaces it. A failed ASSERT leaves only Make, not the calling test.
  void Make(const GroupRecord& group, int rowBytes, int halftoneType, int compression, int threshold = 99,
            int channelMask = 0, int dotValueMask = 0) {
    auto w = CommandWriter::Create(StreamSink::Callback, &sink_, 1, setup_);
    ASSERT_TRUE(w.ok());
    writer_ = std::move(w.value());
    RowSenderConfig c;
    c.group = group;
    c.halftoneRowBytes = rowBytes;
    c.halftoneType = halftoneType;
    c.compressionMode = compression;
    c.compressionThreshold = threshold;
    c.channelMask = channelMask;
    c.dotValueMask = dotValueMask;
    auto s = RasterRowSender::Create(writer_.get(), c);
    ASSERT_TRUE(s.ok());
    sender_ = std::move(s.value());
    rows_ = RowSet::Create(1, rowBytes, planes_, colourPlanes_, false);
    ASSERT_TRUE(rows_);
  }
  RasterRow& Row() { return rows_->row(0); }
  // Clears the whole plane first, so a short list leaves zeros behind it and nothing from an
  // earlier row stays. The sample count serves as a byte count because Make creates rows with one
  // byte a sample. The list must not be longer than the plane.
  void SetPlane(int p, const Bytes& bytes) {
    std::memset(Row().Bytes(p), 0, static_cast<std::size_t>(Row().samplesPerPlane()));
    std::memcpy(Row().Bytes(p), bytes.data(), bytes.size());
  }
  // Parses all that stream 1 has received since the sink was last replaced, not only the latest
  // row.
  ParsedStream Records() {
    ParsedStream p = kq::testkit::ReadRecords(sink_.stream(1));
    EXPECT_TRUE(p.ok) << p.error;
    return p;
  }

  // Four colour planes and, after them, white as plane 4. The cases with special inks raise these
  // to 7 and 6, which moves white to plane 6.
  int planes_ = 5;
  int colourPlanes_ = 4;
  PageSetup setup_;
  // Members are destroyed in reverse order, so the sender goes before the writer it points to, and
  // the writer before the sink whose address it was given. Keep this order.
  StreamSink sink_;
  std::unique_ptr<CommandWriter> writer_;
  std::unique_ptr<RasterRowSender> sender_;
  std::unique_ptr<RowSet> rows_;
};

// The first argument is 1 in the groups that send colour planes. The fourth is 6, the slot where
// white dots are counted, in the groups that send white, and -1 in the group that sends none. A
// second 6 as the fifth argument makes the white plane count twice.
const GroupRecord kColourAndWhite = MakeGroupRecord(1, 1, 0, 6, -1);
const GroupRecord kWhiteOnly = MakeGroupRecord(0, 1, 0, 6, -1);
const GroupRecord kColourOnly = MakeGroupRecord(1, 1, 0, -1, -1);
const GroupRecord kDoubleWhite = MakeGroupRecord(0, 1, 0, 6, 6);

// The first row has only zero planes and the second carries the blank flag; neither writes a
// record, not even a line feed. The third row is the first with data, so its line feed carries 2
// and the counter ends at 3.
TEST_F(SenderTest, BlankPlanesWriteNothingButTheRowNumberAdvances) {
  Make(kColourAndWhite, 8, 6, 0);
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  Row().blank = true;
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  Row().blank = false;
  EXPECT_TRUE(sink_.stream(1).empty());
  SetPlane(2, {0, 0x81});
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  ParsedStream p = Records();
  ASSERT_EQ(p.Opcodes(), (std::vector<std::uint16_t>{0x56, 0x59}));
  EXPECT_EQ(BE16(&p.records[0].payload[0]), 2);
  EXPECT_EQ(sender_->rowCounter(), 3u);
  EXPECT_EQ(sender_->lowestLineFeed(), 2);
  EXPECT_EQ(sender_->highestLineFeed(), 2);
}

// Trimming works in whole bytes, and the two counts are in pixels. At one bit a pixel, 2 leading
// and 4 trailing zero bytes give 16 and 32. At two bits a pixel each end is first rounded down to
// an even number of bytes: 3 leading zero bytes become 2, which is 2 x 4 = 8 pixels, and the third
// zero byte is sent as data.
TEST_F(SenderTest, TrimsBlankBytesAndGivesPixelCounts) {
  struct Case {
    const char* what;
    int halftoneType;
    Bytes plane;  // plane 0 (K)
    int left, right;
    Bytes data;
  } cases[] = {
      {"1-bit", 6, {0, 0, 0xFF, 0x80, 0, 0, 0, 0}, 16, 32, {0xFF, 0x80}},
      {"2-bit with 3 leading zero bytes", 3, {0, 0, 0, 0x40, 0x40, 0x01, 0, 0}, 8, 8, {0, 0x40, 0x40, 0x01}},
      {"2-bit rounds both ends down to even", 4, {0, 0, 0, 0x40, 0x40, 0, 0, 0}, 8, 8, {0, 0x40, 0x40, 0}},
      {"2-bit colour at type 5", 5, {0, 0x0C, 0, 0, 0, 0, 0, 0}, 0, 24, {0, 0x0C}},
      {"full row", 6, {1, 0, 0, 0, 0, 0, 0, 2}, 0, 0, {1, 0, 0, 0, 0, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_ = StreamSink();
    Make(kColourOnly, 8, c.halftoneType, 0);
    SetPlane(0, c.plane);
    ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
    ParsedStream p = Records();
    ASSERT_EQ(p.Opcodes(), (std::vector<std::uint16_t>{0x56, 0x57}));
    // The payload starts with the left and the right count, two bytes each with the high byte
    // first; the row data follows from byte 4.
    const Bytes& r = p.records[1].payload;
    EXPECT_EQ(BE16(&r[0]), c.left);
    EXPECT_EQ(BE16(&r[2]), c.right);
    EXPECT_EQ(Bytes(r.begin() + 4, r.end()), c.data);
  }
}

// Of the 8 bytes only the first 4 count as white. The dot byte is at index 1, so 1 byte (8 pixels)
// is trimmed on the left and 2 bytes (16 pixels) on the right of the half row. Were the 0xFF bytes
// read too, both the right count and the single dot would be wrong.
TEST_F(SenderTest, WhiteAtType5UsesHalfTheRowAtOneBitAPixel) {
  Make(kWhiteOnly, 8, 5, 0);
  SetPlane(4, {0, 0x10, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});  // the second half is not white data
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  ParsedStream p = Records();
  ASSERT_EQ(p.Opcodes(), (std::vector<std::uint16_t>{0x56, 0x63}));
  const Bytes& r = p.records[1].payload;
  EXPECT_EQ(BE16(&r[0]), 8);
  EXPECT_EQ(BE16(&r[2]), 16);
  EXPECT_EQ(Bytes(r.begin() + 4, r.end()), (Bytes{0x10}));
  EXPECT_EQ(sender_->dotCounts()[6][0], 1);
}

// White is sent last, after the colours and special inks. Diagnostic rows use four opcodes of
// their own and send neither the special inks nor white, though all seven planes hold data.
TEST_F(SenderTest, PlanesGoToTheirSlotsByGroup) {
  struct Case {
    const char* what;
    GroupRecord group;
    int planes, colourPlanes;
    int diagnostic;
    std::vector<std::uint16_t> opcodes;
  } cases[] = {
      {"colour and white", kColourAndWhite, 5, 4, 0, {0x56, 0x57, 0x58, 0x59, 0x5A, 0x63}},
      {"white layer only prints white", kWhiteOnly, 5, 4, 0, {0x56, 0x63}},
      {"colour without white channel", kColourOnly, 5, 4, 0, {0x56, 0x57, 0x58, 0x59, 0x5A}},
      {"special inks", kColourAndWhite, 7, 6, 0, {0x56, 0x57, 0x58, 0x59, 0x5A, 0xAB, 0xAC, 0x63}},
      {"diagnostic rows", kColourAndWhite, 7, 6, 1, {0x56, 0x5B, 0x5C, 0x5D, 0x5E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_ = StreamSink();
    planes_ = c.planes;
    colourPlanes_ = c.colourPlanes;
    Make(c.group, 4, 6, 0);
    // Each plane gets a non-zero byte, because a plane of zeros is skipped and its missing opcode
    // would then prove nothing about the group.
    for (int p = 0; p < c.planes; ++p) SetPlane(p, {static_cast<std::uint8_t>(p + 1)});
    ASSERT_TRUE(sender_->SendRow(Row(), c.diagnostic).ok());
    EXPECT_EQ(Records().Opcodes(), c.opcodes);
  }
}

TEST_F(SenderTest, PackedAndRawRowsSwitchTheCompressionModeByThreshold) {
  // With threshold 99 and rows of 200 bytes, the packed size + 1 must be below 198. The sender
  // starts in the configured mode, so row A goes out packed with no mode record before it.
  Make(kColourOnly, 200, 6, 1, 99);
  // Row A packs well.
  SetPlane(0, Repeat(200, 0x11));
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  // Row B: 193 alternating bytes and a run of 7 pack to 129 + 66 + 2 = 197 bytes, and
  // 197 + 1 is not below 200 x 99 / 100: raw.
  Bytes b;
  // Neighbouring bytes always differ, so no run starts among them, and no byte is zero, so
  // trimming leaves the row at its full 200 bytes.
  for (int i = 0; i < 193; ++i) b.push_back(static_cast<std::uint8_t>(1 + i % 2));
  b.insert(b.end(), 7, 7);
  {
    // Checks the size the case rests on with PackBits itself. If the encoder's choices change,
    // this fails first and shows that row B no longer sits on the boundary.
    Bytes scratch(201);
    ASSERT_EQ(PackBits(b, scratch.data(), 200).value_or(0), 197u);
  }
  SetPlane(0, b);
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  // Row C raw again: no further mode record.
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  // Row D packs: the mode goes back to PackBits.
  SetPlane(0, Repeat(200, 0x22));
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());

  ParsedStream p = Records();
  // Each row opens with its line feed, and a mode record follows only where the mode differs from
  // that of the row before: at B (to 0, raw) and at D (back to 1), but not at C.
  EXPECT_EQ(p.Opcodes(), (std::vector<std::uint16_t>{0x56, 0x57, 0x56, 0x0B, 0x57, 0x56, 0x57, 0x56, 0x0B, 0x57}));
  auto modes = p.Find(0x0B);
  EXPECT_EQ(modes[0]->payload[0], 0);
  EXPECT_EQ(modes[1]->payload[0], 1);
  auto rasters = p.Find(0x57);
  EXPECT_EQ(Bytes(rasters[0]->payload.begin() + 4, rasters[0]->payload.end()), (Bytes{0x82, 0x11, 0xB8, 0x11}));
  EXPECT_EQ(Bytes(rasters[1]->payload.begin() + 4, rasters[1]->payload.end()), b);
  auto unpacked = kq::testkit::UnpackBits(Bytes(rasters[3]->payload.begin() + 4, rasters[3]->payload.end()), 200);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(*unpacked, Repeat(200, 0x22));
}

// A threshold of 300 allows 8 x 300 / 100 = 24 bytes, so the 9 packed bytes would pass that test
// although they are longer than the row. The row must still go out raw, after a mode record.
TEST_F(SenderTest, AGenerousThresholdNeverSendsAnIncompletePackedForm) {
  Make(kColourOnly, 8, 6, 1, 300);
  const Bytes row = {1, 2, 3, 4, 5, 6, 7, 8};  // would pack to 9 bytes
  SetPlane(0, row);
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  ParsedStream p = Records();
  EXPECT_EQ(p.Opcodes(), (std::vector<std::uint16_t>{0x56, 0x0B, 0x57}));
  EXPECT_EQ(Bytes(p.Find(0x57)[0]->payload.begin() + 4, p.Find(0x57)[0]->payload.end()), row);
}

TEST_F(SenderTest, ZlibRowsInflateBackAndIncompressibleRowsGoRaw) {
  Make(kColourOnly, 64, 6, 2);
  Bytes row;
  for (int i = 0; i < 64; ++i) row.push_back(static_cast<std::uint8_t>(i % 4 == 0 ? 0x80 : 0));
  // Non-zero bytes at both ends stop trimming from shortening the row, so the inflated result can
  // be compared with all 64 bytes.
  row[0] = 1;
  row[63] = 1;
  SetPlane(0, row);
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  std::mt19937 rng(3);
  Bytes noise(64);
  // Setting the lowest bit keeps every byte non-zero, so nothing is trimmed. 64 random bytes do
  // not shrink under deflate, which forces the raw form and the mode record.
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng() | 1);
  SetPlane(0, noise);
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());

  ParsedStream p = Records();
  EXPECT_EQ(p.Opcodes(), (std::vector<std::uint16_t>{0x56, 0x57, 0x56, 0x0B, 0x57}));
  const Bytes z(p.Find(0x57)[0]->payload.begin() + 4, p.Find(0x57)[0]->payload.end());
  EXPECT_LT(z.size(), 64u);
  Bytes out(64);
  // uncompress takes the room in the buffer through outLen and returns the inflated size in it.
  uLongf outLen = out.size();
  ASSERT_EQ(uncompress(out.data(), &outLen, z.data(), z.size()), Z_OK);
  EXPECT_EQ(outLen, 64u);
  EXPECT_EQ(out, row);
  EXPECT_EQ(Bytes(p.Find(0x57)[1]->payload.begin() + 4, p.Find(0x57)[1]->payload.end()), noise);
}

// Rows must not depend on each other: state left over from one row would change the bytes of the
// next. Five different rows go through the same sender, and each must equal a separate compress2
// call at the default level.
TEST_F(SenderTest, EveryZlibRowIsTheSameStreamAFreshDeflateGives) {
  Make(kColourOnly, 96, 6, 2);
  std::mt19937 rng(11);
  std::vector<Bytes> rows;
  for (int r = 0; r < 5; ++r) {
    Bytes row(96);
    for (auto& b : row) b = static_cast<std::uint8_t>((rng() % 3 == 0) ? rng() : 0x0F);
    // Keeps both ends non-zero, so the sender compresses the same 96 bytes as the comparison
    // below.
    row[0] = row[95] = 1;
    rows.push_back(row);
    SetPlane(0, row);
    ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  }
  ParsedStream p = Records();
  auto rasters = p.Find(0x57);
  ASSERT_EQ(rasters.size(), rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    Bytes fresh(compressBound(96));
    uLongf freshLen = fresh.size();
    ASSERT_EQ(compress2(fresh.data(), &freshLen, rows[r].data(), 96, Z_DEFAULT_COMPRESSION), Z_OK);
    fresh.resize(freshLen);
    EXPECT_EQ(Bytes(rasters[r]->payload.begin() + 4, rasters[r]->payload.end()), fresh);
  }
}

TEST_F(SenderTest, RawModeNeverWritesACompressionRecord) {
  Make(kColourOnly, 16, 6, 0);
  SetPlane(0, Repeat(16, 0x33));
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  EXPECT_TRUE(Records().Find(0x0B).empty());
}

TEST_F(SenderTest, ChannelMaskZeroesAndSkipsMaskedPlanes) {
  // 0x08 keeps position 0 (K); 0x10 keeps position 4 (white in a job without special inks).
  Make(kColourAndWhite, 4, 6, 0, 99, 0x08 | 0x10);
  for (int p = 0; p < 5; ++p) SetPlane(p, {0xF0});
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  EXPECT_EQ(Records().Opcodes(), (std::vector<std::uint16_t>{0x56, 0x57, 0x63}));
  // The mask clears the plane in the caller's own row, not in a copy, and does so before counting.
  // Plane 1 therefore adds no dots, while the kept plane 0 adds the 4 set bits of 0xF0.
  EXPECT_EQ(Row().Bytes(1)[0], 0);
  EXPECT_EQ(sender_->dotCounts()[1][0], 0);
  EXPECT_EQ(sender_->dotCounts()[0][0], 4);
}

TEST_F(SenderTest, DotValueMaskClearsTheFieldsOfUnwantedValues) {
  // Keep only value 3 (bit 0x4): fields 1 and 2 are cleared.
  Make(kColourOnly, 4, 3, 0, 99, 0, 0x4);
  // The first byte holds the fields 3, 2, 1, 0 and keeps only the 3; the second holds four fields
  // of value 1 and becomes 0. The counts are taken after the masking, with value 3 at index 0.
  SetPlane(0, {0b11100100, 0b01010101});
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  EXPECT_EQ(Row().Bytes(0)[0], 0b11000000);
  EXPECT_EQ(Row().Bytes(0)[1], 0);
  EXPECT_EQ(sender_->dotCounts()[0], (std::array<std::int32_t, 3>{1, 0, 0}));
}

// A plain count of the fields of each value, written apart from the sender's tables.
std::array<std::int32_t, 3> PlainCount(const std::uint8_t* p, int n, bool twoBits) {
  std::array<std::int32_t, 3> c{};
  for (int i = 0; i < n; ++i)
    if (twoBits) {
      for (int k = 0; k < 8; k += 2) {
        const int v = (p[i] >> k) & 3;
        // Counts are stored from the largest value down: 3 goes to index 0, 2 to index 1 and 1 to
        // index 2. Zero fields are not counted.
        if (v) ++c[static_cast<std::size_t>(3 - v)];
      }
    } else {
      for (int k = 0; k < 8; ++k) c[0] += (p[i] >> k) & 1;
    }
  return c;
}

TEST_F(SenderTest, DotCountsEqualAPlainCount) {
  // The three types cover one bit a pixel everywhere, two bits everywhere, and two-bit colour with
  // one-bit white on half the row.
  for (int type : {6, 3, 5}) {
    SCOPED_TRACE(type);
    sink_ = StreamSink();
    Make(kColourAndWhite, 40, type, 1);
    std::mt19937 rng(static_cast<unsigned>(type));
    // Indexed by slot, not by plane: colours stand at 0 to 3, and white, which is plane 4 of the
    // row, is counted at 6.
    std::array<std::array<std::int32_t, 3>, 7> want{};
    for (int r = 0; r < 6; ++r) {
      for (int p = 0; p < 5; ++p)
        for (int i = 0; i < 40; ++i) Row().Bytes(p)[i] = static_cast<std::uint8_t>(rng() & rng());
      for (int p = 0; p < 4; ++p) {
        auto c = PlainCount(Row().Bytes(p), 40, type != 6);
        for (int k = 0; k < 3; ++k) want[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] += c[k];
      }
      auto w = PlainCount(Row().Bytes(4), type == 5 ? 20 : 40, type == 3);
      for (int k = 0; k < 3; ++k) want[6][static_cast<std::size_t>(k)] += w[k];
      ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
    }
    EXPECT_EQ(sender_->dotCounts(), want);
  }
}

TEST_F(SenderTest, ADoubledWhiteLayerCountsItsWhitePlaneTwiceAndSendsItOnce) {
  Make(kDoubleWhite, 4, 6, 0);
  // 0xFF and 0x01 hold 9 dots, so counting the plane twice gives 18, while the stream carries a
  // single white record.
  SetPlane(4, {0xFF, 0x01});
  SetPlane(0, {0xFF});
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  EXPECT_EQ(Records().Opcodes(), (std::vector<std::uint16_t>{0x56, 0x63}));
  EXPECT_EQ(sender_->dotCounts()[6][0], 18);
  EXPECT_EQ(sender_->dotCounts()[0][0], 0) << "a white layer counts no colour";
}

// The left count covers the whole row and no data follows: 10 bytes x 8 = 80 pixels, or 5 x 8 = 40
// for white at type 5. With 5 bytes at two bits a pixel the count is rounded down to 4 bytes, 4 x
// 4 = 16 pixels, and the odd byte is sent as zero.
TEST_F(SenderTest, FlushGivesAGroupWithoutDataOneEmptyRow) {
  struct Case {
    const char* what;
    GroupRecord group;
    int halftoneType;
    int rowBytes;
    std::vector<std::uint16_t> opcodes;
    int left;
    std::size_t dataBytes;
  } cases[] = {
      {"colour group on slot 0", kColourOnly, 6, 10, {0x56, 0x57}, 80, 0},
      {"white group on slot 6", kWhiteOnly, 6, 10, {0x56, 0x63}, 80, 0},
      {"colour group with white sends nothing", kColourAndWhite, 6, 10, {}, 0, 0},
      {"2-bit odd row keeps one zero byte", kColourOnly, 3, 5, {0x56, 0x57}, 16, 1},
      {"white at type 5 is half a row", kWhiteOnly, 5, 10, {0x56, 0x63}, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_ = StreamSink();
    Make(c.group, c.rowBytes, c.halftoneType, 0);
    Row().blank = true;
    ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
    ASSERT_TRUE(sender_->Flush(0).ok());
    ParsedStream p = Records();
    EXPECT_EQ(p.Opcodes(), c.opcodes);
    // With no records expected, the payload checks below would index an empty list.
    if (c.opcodes.empty()) continue;
    EXPECT_EQ(BE16(&p.records[0].payload[0]), 0) << "line feed 0";
    const Bytes& r = p.records[1].payload;
    EXPECT_EQ(BE16(&r[0]), c.left);
    EXPECT_EQ(BE16(&r[2]), 0);
    EXPECT_EQ(r.size(), 4 + c.dataBytes);
  }
}

TEST_F(SenderTest, FlushAfterDataSendsNothing) {
  Make(kColourOnly, 4, 6, 1);
  SetPlane(0, {1});
  ASSERT_TRUE(sender_->SendRow(Row(), 0).ok());
  const std::size_t before = sink_.stream(1).size();
  ASSERT_TRUE(sender_->Flush(0).ok());
  EXPECT_EQ(sink_.stream(1).size(), before);
}

TEST_F(SenderTest, AWriterFailureEndsTheRowAndTheCounterStillAdvances) {
  Make(kColourAndWhite, 4, 6, 0);
  for (int p = 0; p < 5; ++p) SetPlane(p, {0x0F});
  // Calls are numbered from 0, so call 2 is the third, the data of plane K. The sender reports its
  // own code -410, not the sink's -5.
  sink_.FailCall(2, -5);  // line feed, K header, K data
  EXPECT_EQ(sender_->SendRow(Row(), 0).code(), -410);
  EXPECT_EQ(sender_->rowCounter(), 1u);
  EXPECT_EQ(sink_.calls().size(), 3u) << "no plane after the failing one";
}

}  // namespace
