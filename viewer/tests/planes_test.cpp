// Raster planes: decoding, summing, the white selection, resolution fit and composition.
#include <gtest/gtest.h>

#include "viewer_test_util.h"

namespace kq::viewer::testing {
namespace {

using Planes = ViewerFileTest;

// A 1 x 1 inch platen: a row buffer of 300 bytes, a grid of 300 x 150 (150 for 1-bit layers).
constexpr int kRowBytes = 300;
// One inch is 1,200 raster rows, eight to a preview row. Row 8 * kGridHeight is therefore the
// first one past the grid.
constexpr int kGridHeight = 150;

// The channels of a pixel lie side by side and stride counts pixels, so the multiplication by
// channels comes last: with four channels, row 0, column 1, channel 1 is element 5. Nothing is
// checked here, so row, column and channel must lie within the layer.
std::uint16_t Colour(const CQdpFile& f, int layer, int row, int col, int ch) {
  const Layer& l = f.Planes().Layers()[static_cast<std::size_t>(layer)];
  return l.colour.get()[(static_cast<std::size_t>(row) * l.stride + col) * l.channels + ch];
}
// One value per pixel with the same stride as the colour plane. Use it only for a layer that has a
// white plane.
std::uint16_t White(const CQdpFile& f, int layer, int row, int col) {
  const Layer& l = f.Planes().Layers()[static_cast<std::size_t>(layer)];
  return l.white.get()[static_cast<std::size_t>(row) * l.stride + col];
}

// One job of one layer around the given rows.
std::string OneLayer(const GraphicsStartFields& g, std::uint8_t compression, const std::string& rows,
                     std::uint8_t flags = 0x14) {
  StreamBuilder b;
  // The rows are finished records spliced in as text, so they may also hold line feeds or a change
  // of compression. That is how one helper serves the margin, row mapping and skipped mode tests.
  GraphicsStart(b, g).Compress(compression).Text(rows).GraphicsEnd();
  return Job(b.str(), flags, 1, 1);
}

// A 1-bit byte weighs 256 for each set bit. A 2-bit byte weighs S * 2048 / 12 rounded down, where
// S is the sum of its four fields: 0x55 has S = 4 and gives 682, 0xAA has S = 8 and gives 1365. A
// full byte is 2048 in both tables, so full ink weighs the same in either mode.
TEST(PlaneWeights, OneAndTwoBitTables) {
  struct Case {
    std::uint8_t byte;
    int oneBit, twoBit;
  } cases[] = {
      {0x00, 0, 0},       {0x81, 512, 512},  // 2-bit fields 2, 0, 0, 1: S = 3
      {0xFF, 2048, 2048}, {0x01, 256, 170}, {0x55, 1024, 682}, {0xAA, 1024, 1365}, {0x03, 512, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.byte));
    EXPECT_EQ(DotWeight1Bit(c.byte), c.oneBit);
    EXPECT_EQ(DotWeight2Bit(c.byte), c.twoBit);
  }
}

TEST_F(Planes, RawAndPackBitsRowsAreSummed) {
  GraphicsStartFields oneBit;  // both 1-bit modes
  StreamBuilder raw;
  raw.LineFeed(0).Raster(0x59, 8, 0, {0x81, 0xFF});  // C: left 8 pixels = 1 byte
  Loaded r = LoadStream(OneLayer(oneBit, 0, raw.str()));
  ASSERT_EQ(r.code, 0) << r.message;
  // (300 + 7) / 8 * 4 = 38 * 4 = 152 columns, about half the 300 of a 2-bit layer, since a 1-bit
  // byte covers eight pixels and not four.
  EXPECT_EQ(r.file->Planes().Layers()[0].width, (kRowBytes + 7) / 8 * 4);
  EXPECT_EQ(Colour(*r.file, 0, 0, 0, 0), 0);
  EXPECT_EQ(Colour(*r.file, 0, 0, 1, 0), 512);
  EXPECT_EQ(Colour(*r.file, 0, 0, 2, 0), 2048);
  EXPECT_EQ(Colour(*r.file, 0, 0, 1, 1), 0);  // other channels untouched

  GraphicsStartFields twoBit;
  twoBit.modes = 0x01;  // colour 2-bit
  StreamBuilder packed;
  // 0xFE 0xAA: three bytes 0xAA; 0x01 0x11 0xFF: two literal bytes; 0x80 0x03: 129 bytes 0x03.
  // Two rows of the same preview row add up.
  packed.LineFeed(3).Raster(0x5A, 16, 0, {0xFE, 0xAA, 0x01, 0x11, 0xFF, 0x80, 0x03});
  // Rows 3 and 7 both fall into preview row 0, as r / 8 = 0, so columns 4 to 6 get 1365 twice.
  // This second row is only three bytes long, which leaves the columns from 7 on with the first
  // row's value.
  packed.LineFeed(7).Raster(0x5A, 16, 0, {0xFE, 0xAA});
  Loaded p = LoadStream(OneLayer(twoBit, 1, packed.str()));
  ASSERT_EQ(p.code, 0) << p.message;
  EXPECT_EQ(p.file->Planes().Layers()[0].width, kRowBytes);
  // Left 16 pixels at 2 bits = 4 bytes.
  EXPECT_EQ(Colour(*p.file, 0, 0, 3, 1), 0);
  for (int c = 4; c < 7; ++c) EXPECT_EQ(Colour(*p.file, 0, 0, c, 1), 2 * 1365) << c;
  EXPECT_EQ(Colour(*p.file, 0, 0, 7, 1), 341);  // 0x11: S = 2
  EXPECT_EQ(Colour(*p.file, 0, 0, 8, 1), 2048);
  EXPECT_EQ(Colour(*p.file, 0, 0, 9, 1), 512);  // 0x03 repeated 129 times
  // The run begins at column 9 and is 257 - 128 = 129 bytes long, so 137 is its last column.
  // Standard PackBits treats the control byte 0x80 as a no-op; here it is a repeat like the
  // others.
  EXPECT_EQ(Colour(*p.file, 0, 0, 137, 1), 512);
  EXPECT_EQ(Colour(*p.file, 0, 0, 138, 1), 0);
}

// The channel is added to a base code: C takes off 1000, M 1100, Y 1200 and K 1300, and the white
// rows continue from 1400. A raw overflow, -79, thus becomes -1379 in K. The special inks have no
// offset, so theirs stays -79 and its text ends without a channel name.
TEST_F(Planes, RasterErrorsAreShiftedAndNamed) {
  GraphicsStartFields g;
  // Both planes are 2-bit, so four pixels make a byte. A left margin of 4 * (kRowBytes - 1) leaves
  // room for exactly one byte, and 4 * (kRowBytes - 2) for two, which the repeat 0xFD (257 - 253 =
  // 4 bytes) overruns.
  g.modes = 0x05;
  struct Case {
    const char* name;
    std::uint8_t compression;
    StreamBuilder rows;
    int code;
    const char* message;
  } cases[] = {
      {"raw past the row buffer in K", 0, StreamBuilder().Raster(0x57, 4 * (kRowBytes - 1), 0, {1, 2, 3}), -1379,
       "overflow raw raster. K"},
      {"raw right margin counts", 0, StreamBuilder().Raster(0x59, 0, 4 * kRowBytes, {1}), -1079,
       "overflow raw raster. C"},
      {"raw cut short in Y", 0, StreamBuilder().SharpWithLength(0x58, 40, {0, 0, 0, 0, 1, 2}, false), -1280,
       "incomplete raw raster. Y"},
      {"header cut short in M", 1, StreamBuilder().SharpWithLength(0x5A, 10, {0, 0}, false), -1132,
       "incomplete start commandM"},
      {"literal past the buffer in W1", 1, StreamBuilder().Raster(0x5B, 4 * (kRowBytes - 1), 0, {0x02, 1, 2, 3}), -1484,
       "overflow compress raw raster. W1"},
      {"repeat past the buffer in W2", 1, StreamBuilder().Raster(0x5E, 4 * (kRowBytes - 2), 0, {0xFD, 7}), -1583,
       "overflow compress repeat raster. W2"},
      {"control byte at end of file", 1, StreamBuilder().SharpWithLength(0x5D, 8, {0, 0, 0, 0}, false), -1681,
       "incomplete compress raster. W3"},
      {"repeat byte at end of file", 1, StreamBuilder().SharpWithLength(0x5F, 8, {0, 0, 0, 0, 0xFE}, false), -1882,
       "incomplete compress repeat raster. W5"},
      {"literal at end of file", 1, StreamBuilder().SharpWithLength(0x63, 12, {0, 0, 0, 0, 0x05, 1}, false), -2285,
       "incomplete compress raw raster. W4ch Normal"},
      {"literal longer than its record", 1, StreamBuilder().Raster(0x64, 0, 0, {0x05, 1, 2}), -2385,
       "incomplete compress raw raster. W4ch Reverse"},
      {"special ink without offset", 0, StreamBuilder().Raster(0xAB, 4 * kRowBytes, 0, {1}), -79,
       "overflow raw raster. "},
      {"skipped mode cut short", 2, StreamBuilder().SharpWithLength(0x59, 100, {0, 0, 0, 0, 1}, false), -1095,
       "incomplete undefine commandC"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuilder b;
    b.Zeros(2432).Start(0x14, 1).Platen(1, 1);
    GraphicsStart(b, g).Compress(c.compression).LineFeed(0).Text(c.rows.str());
    // Loaded without a graphics end or job end. In the cut cases those bytes would be read as the
    // missing part of the record, and the end of the file would not be met where it should be.
    Loaded r = LoadStream(b.str());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, c.message);
  }
}

// The record's own length ends after the control byte, so the row simply stops and the load goes
// on. This differs from the file ending at that point, which is an error (-1882 for W5 above).
TEST_F(Planes, LoneControlByteEndsTheRow) {
  GraphicsStartFields g;
  g.modes = 0x01;
  StreamBuilder rows;
  rows.LineFeed(0).Raster(0x59, 0, 0, {0xFE, 0xFF, 0x90});  // three 0xFF, then a lone 0x90
  Loaded r = LoadStream(OneLayer(g, 1, rows.str()));
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(Colour(*r.file, 0, 0, 2, 0), 2048);
  EXPECT_EQ(Colour(*r.file, 0, 0, 3, 0), 0);
}

TEST_F(Planes, SkippedCompressionModesAddNothing) {
  GraphicsStartFields g;
  for (std::uint8_t mode : {2, 16, 17}) {
    SCOPED_TRACE(int(mode));
    StreamBuilder rows;
    rows.LineFeed(0).Raster(0x59, 0, 0, {0xFF, 0xFF, 0xFF}).Compress(0).Raster(0x5A, 0, 0, {0xFF});
    Loaded r = LoadStream(OneLayer(g, mode, rows.str()));
    ASSERT_EQ(r.code, 0) << r.message;
    // Cyan has three full bytes in the skipped mode; read as raw data they would put 2048 into
    // column 0. The magenta row behind them is summed, which also shows that the skipped record
    // was passed over by its full length.
    EXPECT_EQ(Colour(*r.file, 0, 0, 0, 0), 0);
    EXPECT_EQ(Colour(*r.file, 0, 0, 0, 1), 2048);  // raw again after 0x0B 0
  }
}

// The three white rows have left margins of 0, 8 and 16 pixels, that is bytes 0, 1 and 2 of a
// 1-bit row. Each therefore lands in a column of its own, and the column tells which of them was
// summed.
TEST_F(Planes, WhiteSelectionAndChannelCount) {
  GraphicsStartFields g;
  g.white = 1;
  StreamBuilder rows;
  rows.LineFeed(0)
      .Raster(0x5E, 0, 0, {0x01})   // white 2: index 1
      .Raster(0x5D, 8, 0, {0x01})   // white 3: index 0
      .Raster(0x63, 16, 0, {0x01})  // four-channel: every index
      .Raster(0xAB, 0, 0, {0xFF})
      .Raster(0xAD, 0, 0, {0xFF});  // channels 4 and 6
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    // The second argument chooses which of the separate white rows is taken into the white plane.
    Loaded r = LoadStream(OneLayer(g, 0, rows.str()), index);
    ASSERT_EQ(r.code, 0) << r.message;
    EXPECT_EQ(White(*r.file, 0, 0, 0), index == 1 ? 256 : 0);
    EXPECT_EQ(White(*r.file, 0, 0, 1), index == 0 ? 256 : 0);
    EXPECT_EQ(White(*r.file, 0, 0, 2), 256);
    EXPECT_EQ(r.file->ChannelsPerPixel(), 4);
  }
  // Six channels: the special ink of channel 4 is summed, channel 6 never.
  Loaded six = LoadStream(OneLayer(g, 0, rows.str(), 0x54));
  ASSERT_EQ(six.code, 0) << six.message;
  // Flags 0x54 are the usual 0x14 plus 0x40, and that bit widens a pixel from four channels to
  // six. With four, the two special inks have no place and only their records are checked.
  EXPECT_EQ(six.file->ChannelsPerPixel(), 6);
  EXPECT_EQ(Colour(*six.file, 0, 0, 0, 4), 2048);
  EXPECT_EQ(Colour(*six.file, 0, 0, 0, 5), 0);
}

// The same rows are loaded in both directions. Raster row 9 goes to 9 / 8 = 1 counted from the
// top, or to 149 - 1 = 148 counted from the bottom; row 1,199 goes to 149 or to 0. The two full
// rows beyond the grid would leave 2048 in some cell if they were clamped or wrapped into it.
TEST_F(Planes, RowsMapToThePreviewGrid) {
  GraphicsStartFields down;  // direction 1: raster row r goes to preview row r / 8
  GraphicsStartFields up = down;
  up.direction = 0;  // counted from the last preview row
  StreamBuilder rows;
  rows.LineFeed(9)
      .Raster(0x59, 0, 0, {0x01})
      .LineFeed(8 * kGridHeight - 1)
      .Raster(0x59, 0, 0, {0x03})
      .LineFeed(8 * kGridHeight)
      .Raster(0x59, 0, 0, {0xFF})  // beyond the grid: dropped
      .LineFeed(65535)
      .Raster(0x59, 0, 0, {0xFF});
  Loaded d = LoadStream(OneLayer(down, 0, rows.str()));
  ASSERT_EQ(d.code, 0) << d.message;
  EXPECT_EQ(Colour(*d.file, 0, 1, 0, 0), 256);
  EXPECT_EQ(Colour(*d.file, 0, kGridHeight - 1, 0, 0), 512);
  EXPECT_EQ(Colour(*d.file, 0, 0, 0, 0), 0);
  Loaded u = LoadStream(OneLayer(up, 0, rows.str()));
  ASSERT_EQ(u.code, 0) << u.message;
  EXPECT_EQ(Colour(*u.file, 0, kGridHeight - 2, 0, 0), 256);
  EXPECT_EQ(Colour(*u.file, 0, 0, 0, 0), 512);
  EXPECT_EQ(Colour(*u.file, 0, kGridHeight - 1, 0, 0), 0);
}

// The finished layer is stretched to the 1200 dpi grid by taking, for each target row t, the
// source row t * ydpi / 1200 rounded down. At 900 dpi the line feed 24 is source row 3; targets 4
// and 5 give 3 and 3.75 and take it, while targets 3 and 6 give 2.25 and 4.5 and do not.
TEST_F(Planes, ResolutionFit) {
  const int top = kGridHeight - 1;  // direction 0: the first rows of the page
  struct Case {
    const char* name;
    int xdpi, ydpi;
    int lineFeed;
    int column;                              // raster byte (1-bit)
    std::vector<std::pair<int, int>> set;    // (row from the top, column) expected 256
    std::vector<std::pair<int, int>> clear;  // expected 0
  } cases[] = {
      {"600 x 600 doubles both ways", 600, 600, 0, 1, {{0, 2}, {0, 3}, {1, 2}, {1, 3}}, {{0, 1}, {2, 2}, {0, 4}}},
      {"600 x 600 second row", 600, 600, 8, 0, {{2, 0}, {2, 1}, {3, 0}, {3, 1}}, {{1, 0}, {4, 0}}},
      {"1200 x 600 doubles the rows", 1200, 600, 24, 5, {{6, 5}, {7, 5}}, {{3, 5}, {5, 5}, {8, 5}, {6, 4}}},
      {"1200 x 900 stretches by 4/3", 1200, 900, 24, 2, {{4, 2}, {5, 2}}, {{3, 2}, {6, 2}}},
      {"1200 x 1200 unchanged", 1200, 1200, 24, 2, {{3, 2}}, {{4, 2}, {2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphicsStartFields g;
    g.direction = 0;
    g.xdpi = c.xdpi;
    g.ydpi = c.ydpi;
    StreamBuilder rows;
    // Only the last byte has a dot, so the ink sits in exactly one raster column and the
    // neighbours listed in clear can prove that the stretch did not smear.
    Bytes data(static_cast<std::size_t>(c.column) + 1, 0);
    data.back() = 0x01;
    rows.LineFeed(c.lineFeed).Raster(0x59, 0, 0, data);
    Loaded r = LoadStream(OneLayer(g, 0, rows.str()));
    ASSERT_EQ(r.code, 0) << r.message;
    for (auto [t, col] : c.set) EXPECT_EQ(Colour(*r.file, 0, top - t, col, 0), 256) << t << "," << col;
    for (auto [t, col] : c.clear) EXPECT_EQ(Colour(*r.file, 0, top - t, col, 0), 0) << t << "," << col;
  }
}

// The steps are mode, stretch, factors and limit. Eight full rows sum to 8 * 2048 = 16,384, the
// limit itself, so doubling them in mode 2 must not go higher. Option bit 0 gives 2048 * 20 / 19 =
// 2155.8, which is cut to 2155. An index past the end of its table leaves the value as it is.
TEST_F(Planes, WhiteModesStretchAndDensity) {
  struct Case {
    const char* name;
    // b14 carries the density index above its lowest bit: 0x04 is index 2, 0x12 is index 9 and
    // 0x1E is index 15.
    std::uint8_t whiteMode, whiteType, modes, b14;
    std::uint8_t volume, options;             // settings bytes 15 and 30
    int rowsSummed;                           // rows of 0xFF in one preview row
    std::vector<std::pair<int, int>> expect;  // (column, value)
  } cases[] = {
      {"mode 1 as summed", 1, 0, 0, 0, 0, 0, 1, {{0, 2048}, {1, 0}}},
      {"mode 2 doubles", 2, 0, 0, 0, 0, 0, 1, {{0, 4096}}},
      {"mode 2 limited", 2, 0, 0, 0, 0, 0, 8, {{0, 16384}}},
      {"mode 3 limits only", 3, 0, 0, 0, 0, 0, 8, {{0, 16384}}},
      {"mode 1 is not limited before density", 1, 0, 0, 0, 0, 0, 8, {{0, 16384}}},
      {"1-bit white under 2-bit colour is stretched", 1, 0, 0x01, 0, 0, 0, 1, {{0, 2048}, {1, 2048}, {2, 0}}},
      {"option bit 0: 20/19", 1, 0, 0, 0, 0, 1, 1, {{0, 2155}}},
      {"volume factor with a white type", 1, 'A', 0, 0, 9, 0, 1, {{0, 3072}}},
      {"no volume factor for '#'", 1, '#', 0, 0, 9, 0, 1, {{0, 2048}}},
      {"no volume factor beyond the table", 1, 'A', 0, 0, 13, 0, 1, {{0, 2048}}},
      {"density index 2: 1.25", 1, 0, 0, 0x04, 0, 0, 1, {{0, 2560}}},
      {"density index 9: 0.25", 1, 0, 0, 0x12, 0, 0, 1, {{0, 512}}},
      {"density index 15 beyond the table", 1, 0, 0, 0x1E, 0, 0, 1, {{0, 2048}}},
      {"all factors, limited", 2, 'A', 0, 0x10, 10, 1, 4, {{0, 16384}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes settings(32, 0);
    settings[15] = c.volume;
    settings[30] = c.options;
    GraphicsStartFields g;
    g.white = c.whiteMode;
    g.whiteType = c.whiteType;
    g.modes = c.modes;
    g.b14 = c.b14;
    StreamBuilder body;
    // The settings come ahead of the layer, so the volume and option bytes are known by the time
    // its white is worked out.
    body.Sharp(0x2D, settings);
    GraphicsStart(body, g).Compress(0);
    // No case has more than eight rows, so i / 8 is 0 for each and they add up in preview row 0.
    for (int i = 0; i < c.rowsSummed; ++i) body.LineFeed(i).Raster(0x63, 0, 0, {0xFF});
    body.GraphicsEnd();
    Loaded r = LoadStream(Job(body.str(), 0x14, 1, 1));
    ASSERT_EQ(r.code, 0) << r.message;
    for (auto [col, value] : c.expect) EXPECT_EQ(White(*r.file, 0, 0, col), value) << col;
  }
}

TEST_F(Planes, SumsSaturateInsteadOfWrapping) {
  // 40 full rows into one preview pixel: 81,920 does not wrap to 16,384 in 16 bits.
  GraphicsStartFields g;
  StreamBuilder rows;
  // There is no line feed between the rasters. A raster does not advance the row by itself, so all
  // 40 land on the same pixel.
  for (int i = 0; i < 40; ++i) rows.Raster(0x59, 0, 0, {0xFF});
  Loaded r = LoadStream(OneLayer(g, 0, rows.str()));
  ASSERT_EQ(r.code, 0) << r.message;
  // The layer itself has to be checked as well as the composite: a wrapped sum would be 16,384,
  // exactly the composite's limit, and the check below would pass with it.
  EXPECT_EQ(Colour(*r.file, 0, 0, 0, 0), 65535);
  // The composite is limited to 16,384.
  const Layer* total = r.file->Planes().Composite();
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->colour.get()[0], 16384);
}

TEST_F(Planes, LayersListAndComposite) {
  StreamBuilder body;
  GraphicsStartFields colour;  // layer 0: colour, special set 2, listed twice
  // The two entries make the list show this layer at index 0 and again at index 1. Both refer to
  // the same planes, so the composite must take it once: 2048 + 256, not 2 * 2048 + 256.
  colour.entries = 2;
  colour.specialSet = 2;
  GraphicsStart(body, colour).Compress(0).LineFeed(0).Raster(0x59, 0, 0, {0xFF}).GraphicsEnd();
  GraphicsStartFields white;  // layer 1: white only
  // Colour group 0 takes the colour bit out of the kind word, which becomes 0x02. The cyan row in
  // this layer is summed all the same and supplies the 256 in the composite.
  white.colourGroup = 0;
  white.white = 1;
  GraphicsStart(body, white)
      .Compress(0)
      .LineFeed(0)
      .Raster(0x59, 0, 0, {0x01})
      .Raster(0x63, 0, 0, {0x0F})
      .GraphicsEnd();
  Loaded r = LoadStream(Job(body.str(), 0x54, 1, 1, 2));
  ASSERT_EQ(r.code, 0) << r.message;
  ASSERT_EQ(r.file->LayerCount(), 4);
  EXPECT_EQ(r.file->LayerKind(0), 0x21);
  EXPECT_EQ(r.file->LayerKind(1), 0x21);
  EXPECT_EQ(r.file->LayerKind(2), 0x02);
  // Composite of flags 0x54: special set (0x54 / 2 = 0x2A -> 0x20), colour and white -> 0x23.
  EXPECT_EQ(r.file->LayerKind(3), 0x23);
  // An index past the end of the list gives 0 and does not read beyond it.
  EXPECT_EQ(r.file->LayerKind(4), 0);
  const Layer* total = r.file->Planes().Composite();
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->colour.get()[0], 2048 + 256);  // each layer once, though listed twice
  ASSERT_TRUE(total->white);
  EXPECT_EQ(total->white.get()[0], 1024);
}

// In the composite's kind word, flag 0x10 gives bit 0x01, flag 0x04 gives bit 0x02, and the flags
// 0x60 move down one place to 0x30. So 0x74 gives 0x30 + 0x01 + 0x02 = 0x33. The layer is the same
// empty one each time, so the word follows from the job's flags alone.
TEST_F(Planes, CompositeKindWordFollowsTheFlags) {
  struct Case {
    std::uint8_t flags;
    std::uint16_t kind;
  } cases[] = {{0x10, 0x01}, {0x04, 0x02}, {0x14, 0x03}, {0x50, 0x21}, {0x74, 0x33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags));
    StreamBuilder body;
    GraphicsStart(body, GraphicsStartFields{}).GraphicsEnd();
    Loaded r = LoadStream(Job(body.str(), c.flags, 1, 1));
    ASSERT_EQ(r.code, 0) << r.message;
    ASSERT_EQ(r.file->LayerCount(), 2);
    EXPECT_EQ(r.file->LayerKind(1), c.kind);
  }
}

TEST_F(Planes, CapacitiesAndSkippedLayers) {
  // Group count 0: room for one layer and the composite; a second layer is checked, not kept.
  StreamBuilder body;
  GraphicsStart(body, GraphicsStartFields{}).Compress(0).Raster(0x59, 0, 0, {0xFF}).GraphicsEnd();
  GraphicsStart(body, GraphicsStartFields{}).Compress(0).Raster(0x59, 0, 0, {0xFF}).GraphicsEnd();
  Loaded r = LoadStream(Job(body.str(), 0x10, 1, 1, 0));
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.file->LayerCount(), 2);
  // One full byte and not two: 4096 here would mean that the second layer had been added to the
  // composite although there was no room to keep it.
  EXPECT_EQ(r.file->Planes().Composite()->colour.get()[0], 2048);
  // Its rows are still checked.
  StreamBuilder bad = body;
  // A left margin of 8 * 300 pixels at one bit each fills the whole 300-byte row buffer, so the
  // single data byte is already too much. This is the third layer in the job, well past the
  // capacity.
  GraphicsStart(bad, GraphicsStartFields{}).Compress(0).Raster(0x59, 8 * kRowBytes, 0, {1});
  EXPECT_EQ(LoadStream(Job(bad.str(), 0x10, 1, 1, 0)).code, -1079);

  // A 2-bit extended layer after a 1-bit layer repeats it: skipped, its rows not summed.
  StreamBuilder rep;
  GraphicsStart(rep, GraphicsStartFields{}).Compress(0).Raster(0x59, 0, 0, {0x01}).GraphicsEnd();
  GraphicsStartFields extended;
  extended.modes = 5;
  GraphicsStart(rep, extended).Compress(0).Raster(0x59, 0, 0, {0xFF}).GraphicsEnd();
  // Two groups leave room for a second layer, so the count of 2 below comes from the skipping and
  // not from a full list.
  Loaded s = LoadStream(Job(rep.str(), 0x10, 1, 1, 2));
  ASSERT_EQ(s.code, 0) << s.message;
  EXPECT_EQ(s.file->LayerCount(), 2);
  EXPECT_EQ(s.file->Planes().Composite()->colour.get()[0], 256);
}

TEST_F(Planes, RasterOutsideALayerIsCheckedNotSummed) {
  StreamBuilder body;
  body.Compress(0).Raster(0x59, 0, 0, {});  // before any graphics start: no data, no harm
  Loaded r = LoadStream(Job(body.str()));
  EXPECT_EQ(r.code, 0) << r.message;
  StreamBuilder data;
  data.Raster(0x59, 0, 0, {0x00, 0x05});  // data without a row buffer overflows it
  // No compression record comes first, so the data is decoded as PackBits: 0x00 announces one
  // literal byte, 0x05. The row buffer has length 0 before a graphics start, so even one byte
  // overflows it: -84 for a literal, less 1000 for C.
  EXPECT_EQ(LoadStream(Job(data.str())).code, -1084);
}

TEST_F(Planes, EveryAllocationFailureHasItsCode) {
  // A 1 x 1 inch platen: row buffer 300 bytes, bitmap 900 x 150 bytes, colour planes
  // 300 x 150 x 4 x 2 bytes, white plane 300 x 150 x 2 bytes.
  constexpr std::size_t kRow = 300, kBitmap = std::size_t{900} * 150, kColour = std::size_t{300} * 150 * 8,
                        kWhite = std::size_t{300} * 150 * 2;
  struct Case {
    const char* name;
    // Each limit is one byte short of the allocation named, given everything allocated before it,
    // so the order of the sums is the order of the allocations. The composite case leaves room for
    // its colour but not its white, hence the same -62 as a layer's white plane. The last limit is
    // the exact total, 1,035,300 bytes, and must be enough.
    std::size_t limit;
    int code;
  } cases[] = {
      {"row buffer", kRow - 1, -61},
      {"bitmap", kRow + kBitmap - 1, -70},
      {"colour planes", kRow + kBitmap + kColour - 1, -71},
      {"white plane", kRow + kBitmap + kColour + kWhite - 1, -62},
      {"composite", kRow + kBitmap + 2 * kColour + kWhite, -62},
      {"enough", kRow + kBitmap + 2 * (kColour + kWhite), 0},
  };
  StreamBuilder body;
  GraphicsStartFields g;
  // Without white in the layer there would be no white plane to fail on, and the later sums would
  // not fit.
  g.white = 1;
  GraphicsStart(body, g).GraphicsEnd();
  root_.WriteFile("Users/op/Documents/a.qdv6", Job(body.str(), 0x14, 1, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQdpFile f(u"C:\\Users\\op\\Documents\\a.qdv6");
    // Has to be set before the load, because the planes are allocated while the file is parsed.
    f.SetMemoryLimit(c.limit);
    WCHAR message[kMessageChars];
    std::uint32_t bg = 0;
    EXPECT_EQ(f.Load(message, 0, &bg, true), c.code);
    // The text is the same for every allocation, so only the code tells which one failed.
    EXPECT_EQ(kq::host::WideToUtf8(message), c.code ? "alloc DIB memory" : "");
  }
}

TEST_F(Planes, MemoryLimitFailsLikeAnAllocation) {
  StreamBuilder body;
  GraphicsStart(body, GraphicsStartFields{}).GraphicsEnd();
  const std::string job = Job(body.str(), 0x10, 32, 32);  // the largest platen a file may give
  root_.WriteFile("Users/op/Documents/big.qdv6", job);
  CQdpFile f(u"C:\\Users\\op\\Documents\\big.qdv6");
  // 16 MiB is 16,777,216 bytes. The row buffer of 32 * 300 = 9,600 bytes fits, but the bitmap of
  // 28,800 x 4,800 = 138,240,000 bytes does not, so the load stops at -70 before any layer plane
  // is requested.
  f.SetMemoryLimit(std::size_t{16} << 20);
  WCHAR message[kMessageChars];
  std::uint32_t bg = 0;
  EXPECT_EQ(f.Load(message, 0, &bg, true), -70);
  EXPECT_EQ(kq::host::WideToUtf8(message), "alloc DIB memory");
  EXPECT_EQ(CQdpFile::ErrorCategory(-70), 1);
}

}  // namespace
}  // namespace kq::viewer::testing
