// The imaging area's JPEG, BMP, GIF and TIFF files: the pixel formats they load into, their
// pixels, the orientation and the pixel density as properties (PNG files too), and the errors
// of broken files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "allocation_probe.h"
#include "platform/imaging.h"
#include "testkit/giffile.h"
#include "testkit/hostroot.h"
#include "testkit/jpegfile.h"
#include "testkit/pngfile.h"
#include "testkit/tifffile.h"

namespace {

namespace img = kq::imaging;

// Six flat 8 x 8 blocks in three columns and two rows; JPEG keeps flat blocks close to exact.
constexpr std::uint8_t kBlockColours[6][3] = {{200, 20, 20},  {20, 200, 20},  {20, 20, 200},
                                              {200, 200, 20}, {20, 200, 200}, {200, 20, 200}};

// The sample at (x, y) takes colour (y / 8) * 3 + x / 8, so (20, 12) has colour 5. The colour
// edges fall on JPEG's own 8 x 8 blocks, which keeps each block flat. Tests change the returned
// copy to add tags or a density.
kq::testkit::JpegPicture Blocks() {
  kq::testkit::JpegPicture p;
  p.width = 24;
  p.height = 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      for (int c = 0; c < 3; ++c) p.samples.push_back(kBlockColours[(y / 8) * 3 + x / 8][c]);
  return p;
}

// The little-endian bytes of a value.
std::string Le(std::uint32_t v, int bytes) {
  // Le(2835, 4) gives 13 0B 00 00. Bytes above the requested count are dropped, and a negative
  // number cast to unsigned keeps its two's complement form, as top-down heights need.
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// The test tables fill this by position, so the order of the fields must not change.
struct BmpSpec {
  int bits = 24;
  std::int32_t width = 0, height = 0;  // a negative height: rows top-down
  std::string palette;                 // blue, green, red, reserved per colour
  std::string rows;                    // as stored, padded to four bytes
  // 0 leaves the count to the depth: the 1-bit case has two colours and states none.
  std::uint32_t coloursUsed = 0;
  // Written to the header as it is. The rows are never compressed, so other values serve to test
  // refusal.
  std::uint32_t compression = 0;
  // Sizes above 40 lengthen the header with zeros; a smaller one changes just the stated size.
  std::uint32_t headerBytes = 40;
};

// The file: BITMAPFILEHEADER, the information header (zero-filled past 40 bytes), palette, rows.
std::string BmpFile(const BmpSpec& s) {
  // Sizes and offsets are computed from the parts, so a spec with too few row bytes gives a
  // well-formed header over missing data. With a palette of three colours the pixels start at 14 +
  // 40 + 12 = 66.
  const std::uint32_t header = s.headerBytes;
  std::string info =
      Le(header, 4) + Le(static_cast<std::uint32_t>(s.width), 4) + Le(static_cast<std::uint32_t>(s.height), 4) +
      Le(1, 2) + Le(static_cast<std::uint32_t>(s.bits), 2) + Le(s.compression, 4) +
      Le(static_cast<std::uint32_t>(s.rows.size()), 4) + Le(2835, 4) + Le(2835, 4) + Le(s.coloursUsed, 4) + Le(0, 4);
  if (header > 40) info.append(header - 40, '\0');
  // Needs info at its final length, so it comes after the padding. The value lands at byte 10 of
  // the file, where one test overwrites it.
  const std::uint32_t offset = static_cast<std::uint32_t>(14 + info.size() + s.palette.size());
  return "BM" + Le(offset + static_cast<std::uint32_t>(s.rows.size()), 4) + Le(0, 4) + Le(offset, 4) + info +
         s.palette + s.rows;
}

// Takes ints so that values above 127 need no cast in a braced list, and keeps zero bytes, which a
// C string literal would end at.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Starts the imaging library before each test and shuts it down after it, so bitmaps must be
// disposed of inside the test. LoadBytes is the usual way in: it takes a file's bytes through a
// real path, and the helpers then read pixels and properties from the bitmap.
class ImagingFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    img::GdiplusStartupInput input;
    ASSERT_EQ(img::GdiplusStartup(&token_, &input, nullptr), img::Ok);
  }
  void TearDown() override { img::GdiplusShutdown(token_); }

  // Writes the same file anew on each call. The pointer is cleared first, so a null afterwards
  // shows that a failed load handed nothing out, even when the caller's variable still held a
  // disposed bitmap. On Ok the caller owns the bitmap.
  img::Status LoadBytes(const std::string& bytes, img::GpBitmap** b) {
    root.WriteFile("in.img", bytes);
    *b = nullptr;
    return img::GdipCreateBitmapFromFile(u"C:\\in.img", b);
  }
  // The general image calls take a GpImage, also for a bitmap.
  static img::GpImage* Image(img::GpBitmap* b) { return reinterpret_cast<img::GpImage*>(b); }
  static img::ARGB Pixel(img::GpBitmap* b, int x, int y) {
    img::ARGB c = 0;
    EXPECT_EQ(img::GdipBitmapGetPixel(b, x, y, &c), img::Ok);
    return c;
  }
  // The orientation property's value, or nothing when the image has none.
  static std::optional<int> Orientation(img::GpBitmap* b) {
    // The usual two calls: ask for the size, then fetch the item into a block of that size. A
    // failed size query counts as "no such property".
    UINT size = 0;
    if (img::GdipGetPropertyItemSize(Image(b), img::PropertyTagOrientation, &size) != img::Ok) return std::nullopt;
    // Whole 64-bit words give the item the alignment its pointer needs, and the extra word covers
    // the remainder: 26 bytes need 4 words, 32 bytes.
    std::vector<std::uint64_t> block(size / 8 + 1);
    auto* item = reinterpret_cast<img::PropertyItem*>(block.data());
    EXPECT_EQ(img::GdipGetPropertyItem(Image(b), img::PropertyTagOrientation, size, item), img::Ok);
    EXPECT_EQ(item->type, img::PropertyTagTypeShort);
    EXPECT_EQ(item->length, 2u);
    // Copied out here because the item lies in the local block.
    return *static_cast<std::int16_t*>(item->value);
  }

  kq::testkit::TempHostRoot root;
  // Set by the startup and handed back to the shutdown, which ends that one session.
  ULONG_PTR token_ = 0;
};

// The colours may be off by 8 after lossy coding, but the alpha must be exactly 255.
void ExpectNear(img::ARGB got, const std::uint8_t (&rgb)[3]) {
  EXPECT_EQ(got >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>((got >> 16) & 0xFF), rgb[0], 8);
  EXPECT_NEAR(static_cast<int>((got >> 8) & 0xFF), rgb[1], 8);
  EXPECT_NEAR(static_cast<int>(got & 0xFF), rgb[2], 8);
}

// The orientation is reported and not applied: size and pixels are the same for each tag,
// including 5 to 8, which stand for pictures turned on their side. A 9, outside the defined range,
// is passed on as it is.
TEST_F(ImagingFormats, JpegFilesLoadAsRgbWithTheirExifOrientation) {
  const struct {
    std::optional<int> tag;
    bool bigEndian;
    std::optional<int> property;
  } cases[] = {
      {std::nullopt, false, std::nullopt},
      {1, false, 1},
      {2, true, 2},
      {3, false, 3},
      {4, true, 4},
      {5, false, 5},
      {6, true, 6},
      {7, false, 7},
      {8, true, 8},
      {9, false, 9},
  };
  for (const auto& c : cases) {
    // The case without a tag is traced as 0.
    SCOPED_TRACE(c.tag.value_or(0));
    kq::testkit::JpegPicture p = Blocks();
    p.orientation = c.tag;
    p.bigEndianExif = c.bigEndian;
    img::GpBitmap* b = nullptr;
    ASSERT_EQ(LoadBytes(kq::testkit::EncodeJpeg(p), &b), img::Ok);
    UINT w = 0, h = 0;
    img::PixelFormat f = 0;
    img::GdipGetImageWidth(Image(b), &w);
    img::GdipGetImageHeight(Image(b), &h);
    img::GdipGetImagePixelFormat(Image(b), &f);
    EXPECT_EQ(w, 24u);
    EXPECT_EQ(h, 16u);
    EXPECT_EQ(f, img::PixelFormat24bppRGB);
    // The points lie inside blocks, away from the colour edges: (3, 3) is colour 0, (20, 3) colour
    // 2 and (12, 12) colour 4.
    ExpectNear(Pixel(b, 3, 3), kBlockColours[0]);
    ExpectNear(Pixel(b, 20, 3), kBlockColours[2]);
    ExpectNear(Pixel(b, 12, 12), kBlockColours[4]);
    EXPECT_EQ(Orientation(b), c.property);
    img::GdipDisposeImage(Image(b));
  }
}

TEST_F(ImagingFormats, CmykJpegBecomesRgb) {
  // Adobe's inverted inks (255 = none): full magenta and yellow give red, full black gives black.
  kq::testkit::JpegPicture inks;
  inks.width = 16;
  inks.height = 8;
  inks.cmyk = true;
  // With inverted inks a channel is ink times black over 255: 255 * 255 / 255 is 255 for red, 0
  // for the other two, and a black value of 0 makes the pixel black whatever the inks say.
  constexpr std::uint8_t kRed[4] = {255, 0, 0, 255}, kBlack[4] = {255, 255, 255, 0};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      inks.samples.insert(inks.samples.end(), x < 8 ? kRed : kBlack, (x < 8 ? kRed : kBlack) + 4);
  img::GpBitmap* b = nullptr;
  ASSERT_EQ(LoadBytes(kq::testkit::EncodeJpeg(inks), &b), img::Ok);
  img::PixelFormat f = 0;
  img::GdipGetImagePixelFormat(Image(b), &f);
  EXPECT_EQ(f, img::PixelFormat24bppRGB);
  ExpectNear(Pixel(b, 3, 3), {255, 0, 0});
  ExpectNear(Pixel(b, 12, 3), {0, 0, 0});
  img::GdipDisposeImage(Image(b));
}

TEST_F(ImagingFormats, GreyJpegBecomesRgbAndMalformedExifGivesNoOrientation) {
  kq::testkit::JpegPicture grey;
  grey.width = 8;
  grey.height = 8;
  grey.grey = true;
  grey.samples.assign(64, 90);
  img::GpBitmap* b = nullptr;
  ASSERT_EQ(LoadBytes(kq::testkit::EncodeJpeg(grey), &b), img::Ok);
  const img::ARGB c = Pixel(b, 5, 5);
  EXPECT_NEAR(static_cast<int>(c & 0xFF), 90, 2);
  // One grey sample feeds the three channels, so they must be equal even where the value itself is
  // rounded.
  EXPECT_EQ((c >> 16) & 0xFF, c & 0xFF);
  EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF);
  img::GdipDisposeImage(Image(b));

  // A well-formed block, used for its first 16 bytes: 8 of header and 2 of entry count leave 6 of
  // the 12 bytes of the entry.
  const std::string good = kq::testkit::ExifBlock(6, false);
  const struct {
    const char* name;
    std::string exif;
  } broken[] = {
      {"no tiff header", "abcdefgh"},
      {"wrong magic", Bytes({'I', 'I', 43, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0})},
      {"ifd past the end", Bytes({'I', 'I', 42, 0, 0xF0, 0, 0, 0})},
      {"more entries than the block holds", Bytes({'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0x12, 0x01, 3, 0})},
      {"cut inside the entry", good.substr(0, 16)},
      {"orientation as LONG", Bytes({'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 4, 0, 1, 0, 0, 0, 6, 0, 0, 0})},
  };
  // Broken EXIF data costs the picture its orientation and nothing else; the file must still load.
  // Each block fails at another step: the header, the magic number, the directory's offset, its
  // entry count, its length and the type of the value.
  for (const auto& c : broken) {
    SCOPED_TRACE(c.name);
    kq::testkit::JpegPicture p = Blocks();
    p.exif = c.exif;
    ASSERT_EQ(LoadBytes(kq::testkit::EncodeJpeg(p), &b), img::Ok);
    EXPECT_EQ(Orientation(b), std::nullopt);
    img::GdipDisposeImage(Image(b));
  }
}

TEST_F(ImagingFormats, ACutOrBrokenJpegDoesNotLoad) {
  const std::string whole = kq::testkit::EncodeJpeg(Blocks());
  img::GpBitmap* b = nullptr;
  // Two statuses divide the failures in these tests: OutOfMemory for a file whose format was
  // recognised but whose content is broken, UnknownImageFormat for a signature or a variant that
  // is not read.
  EXPECT_EQ(LoadBytes(whole.substr(0, whole.size() / 2), &b), img::OutOfMemory);
  EXPECT_EQ(b, nullptr);
  // Starts like a JPEG and ends after its first segment, so it fails as a broken JPEG and not as
  // an unknown format.
  EXPECT_EQ(LoadBytes(Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 2}), &b), img::OutOfMemory);
  // The length is given because the literal contains zero bytes.
  EXPECT_EQ(LoadBytes(std::string("RIFF\x04\x00\x00\x00WEBP", 12), &b), img::UnknownImageFormat) << "WebP is not read";
  // Data that breaks off at a marker inside the file ends it early just as much: half the
  // picture's scan followed by the end-of-image marker.
  EXPECT_EQ(LoadBytes(whole.substr(0, whole.size() / 2) + "\xFF\xD9", &b), img::OutOfMemory);
  EXPECT_EQ(b, nullptr);
  // 452 bytes whose scan stops at a marker, in a header of 2304 x 45573 pixels.
  std::ifstream cut(std::string(KQ_PLATFORM_FIXTURES) + "/jpeg-ends-at-marker.jpg", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(cut)), std::istreambuf_iterator<char>());
  // A fixture that could not be opened would read as an empty string and fail for another reason,
  // so its size is checked first.
  ASSERT_EQ(file.size(), 452u);
  EXPECT_EQ(LoadBytes(file, &b), img::OutOfMemory);
  EXPECT_EQ(b, nullptr);
}

// The rows of a JPEG read `run` rows at a time into rows of `stride` bytes; each call's status.
std::vector<img::Status> ReadRuns(img::JpegRows* rows, UINT height, UINT run, std::vector<BYTE>& pixels, INT stride) {
  std::vector<img::Status> told;
  // The last run is cut to what is left: 21 rows in runs of 8 are read as 8, 8 and 5. The loop
  // does not stop at a failure, so callers can check that the calls after one fail as well.
  for (UINT top = 0; top < height; top += run)
    told.push_back(
        img::ReadJpegRows(rows, std::min(run, height - top), pixels.data() + std::size_t{top} * stride, stride));
  return told;
}

TEST_F(ImagingFormats, AJpegReadARunOfRowsAtATimeHasItsBitmapsPixelsInRedGreenBlue) {
  // 40 x 21 is a multiple of 8 in one direction only, so the last run of rows is a short one.
  kq::testkit::JpegPicture turned = kq::testkit::NoisyPicture(40, 21);
  turned.orientation = 6;
  // Unit, across, down. Unit 1 is dots per inch and 2 dots per centimetre, so 118 below has to
  // come back as 118 * 2.54 = 299.72 per inch.
  turned.jfifDensity = std::array<int, 3>{1, 300, 150};
  kq::testkit::JpegPicture progressive = kq::testkit::NoisyPicture(17, 30);
  progressive.progressive = true;
  progressive.jfifDensity = std::array<int, 3>{2, 118, 118};
  kq::testkit::JpegPicture inks;
  inks.width = 16;
  inks.height = 9;
  inks.cmyk = true;
  // The inks stay the same while black runs from 0 to 143, so rows in the wrong place would not
  // match.
  for (int i = 0; i < 16 * 9; ++i)
    inks.samples.insert(inks.samples.end(), {255, 55, 155, static_cast<std::uint8_t>(i)});
  const struct {
    const char* name;
    kq::testkit::JpegPicture picture;
    int orientation;
    double ppiX, ppiY;
  } cases[] = {
      {"one scan, turned, in dots per inch", turned, 6, 300, 150},
      {"progressive, in dots per centimetre", progressive, 0, 118 * 2.54, 118 * 2.54},
      {"CMYK without a density", inks, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = kq::testkit::EncodeJpeg(c.picture);
    root.WriteFile("rows.jpg", file);
    img::JpegRows* rows = nullptr;
    img::JpegRowsInfo info;
    ASSERT_EQ(img::OpenJpegRows(u"C:\\rows.jpg", &rows, &info), img::Ok);
    EXPECT_EQ(info.width, static_cast<UINT>(c.picture.width));
    EXPECT_EQ(info.height, static_cast<UINT>(c.picture.height));
    // A file without the tag reports 0 here, whereas a loaded bitmap has no such property at all.
    EXPECT_EQ(info.orientation, c.orientation);
    EXPECT_DOUBLE_EQ(info.ppiX, c.ppiX);
    EXPECT_DOUBLE_EQ(info.ppiY, c.ppiY);
    // Rows of five pixels more than the picture's, which stay as they were.
    const INT stride = c.picture.width * 3 + 5;
    std::vector<BYTE> pixels(std::size_t{info.height} * stride, 0xA5);
    for (const img::Status s : ReadRuns(rows, info.height, 8, pixels, stride)) EXPECT_EQ(s, img::Ok);
    // Kept so that the call past the bottom can be shown to change nothing.
    const std::vector<BYTE> read = pixels;
    EXPECT_EQ(img::ReadJpegRows(rows, 4, pixels.data(), stride), img::Ok) << "past the bottom";
    EXPECT_EQ(pixels, read) << "nothing is read past the bottom";
    img::CloseJpegRows(rows);

    img::GpBitmap* b = nullptr;
    ASSERT_EQ(LoadBytes(file, &b), img::Ok);
    // The bitmap loaded from the same file is the reference, so both ways of decoding must agree
    // exactly and not just within a tolerance.
    for (int y = 0; y < c.picture.height; ++y) {
      const BYTE* row = pixels.data() + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < c.picture.width; ++x) {
        const img::ARGB p = Pixel(b, x, y);
        // The rows hold red first, while an ARGB value has red in bits 16 to 23 and blue in the
        // lowest byte.
        ASSERT_EQ(row[x * 3 + 0], (p >> 16) & 0xFF) << x << ", " << y;
        ASSERT_EQ(row[x * 3 + 1], (p >> 8) & 0xFF) << x << ", " << y;
        ASSERT_EQ(row[x * 3 + 2], p & 0xFF) << x << ", " << y;
      }
      // The five bytes behind the pixels still carry the fill value, so no write ran over the end
      // of a row.
      EXPECT_EQ(std::vector<BYTE>(row + c.picture.width * 3, row + stride), std::vector<BYTE>(5, 0xA5));
    }
    img::GdipDisposeImage(Image(b));
  }
}

TEST_F(ImagingFormats, AJpegReadByRowsThatProvesCutFailsWhereItBreaksAndGivesNoMoreRows) {
  // Noise compresses badly, so the scan is long and a cut at two thirds falls inside it, after
  // some rows but well before the last.
  const std::string whole = kq::testkit::EncodeJpeg(kq::testkit::NoisyPicture(64, 64));
  const struct {
    const char* name;
    std::string file;
    // 0 means that the exact number is not checked, only that at least one run came first. Without
    // the end marker the count is 7: 64 rows are 8 runs, and the last one fails.
    std::size_t runsRead;  // runs of 8 rows read before the first failure
  } cases[] = {
      {"cut two thirds into its scan", whole.substr(0, whole.size() * 2 / 3), 0},
      {"without its end-of-image marker", whole.substr(0, whole.size() - 2), 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root.WriteFile("cut.jpg", c.file);
    img::JpegRows* rows = nullptr;
    img::JpegRowsInfo info;
    // Opening reads no more than the header, so a cut in the scan is found only while rows are
    // read. Callers must check each read and not just the open.
    ASSERT_EQ(img::OpenJpegRows(u"C:\\cut.jpg", &rows, &info), img::Ok) << "the header is whole";
    std::vector<BYTE> pixels(std::size_t{64} * 64 * 3);
    const std::vector<img::Status> told = ReadRuns(rows, 64, 8, pixels, 64 * 3);
    const auto first = std::find(told.begin(), told.end(), img::OutOfMemory);
    ASSERT_NE(first, told.end()) << "the cut is found";
    EXPECT_GE(first - told.begin(), 1) << "the rows before the cut are read";
    if (c.runsRead) EXPECT_EQ(static_cast<std::size_t>(first - told.begin()), c.runsRead);
    // From the first failure on, the reader must stay failed; a later Ok would pass off undecoded
    // rows as pixels.
    EXPECT_TRUE(std::all_of(first, told.end(), [](img::Status s) { return s == img::OutOfMemory; }))
        << "no rows after the failure";
    EXPECT_EQ(img::ReadJpegRows(rows, 1, pixels.data(), 64 * 3), img::OutOfMemory);
    img::CloseJpegRows(rows);
  }

  img::JpegRows* rows = nullptr;
  img::JpegRowsInfo info;
  // From here on, the ways an open can fail: no file, a header that breaks off, and a PNG, which
  // is a format this reader does not take.
  EXPECT_EQ(img::OpenJpegRows(u"C:\\none.jpg", &rows, &info), img::FileNotFound);
  root.WriteFile("header.jpg", Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 2}));
  EXPECT_EQ(img::OpenJpegRows(u"C:\\header.jpg", &rows, &info), img::OutOfMemory);
  kq::testkit::PngPicture png{2, 1, false, {1, 2, 3, 4, 5, 6}, std::nullopt, std::nullopt, std::nullopt};
  root.WriteFile("picture.png", kq::testkit::EncodePng(png));
  EXPECT_EQ(img::OpenJpegRows(u"C:\\picture.png", &rows, &info), img::UnknownImageFormat);
  // None of the three failed opens has set the pointer, so there is nothing to close.
  EXPECT_EQ(rows, nullptr);
  root.WriteFile("rows.jpg", whole);
  ASSERT_EQ(img::OpenJpegRows(u"C:\\rows.jpg", &rows, &info), img::Ok);
  std::vector<BYTE> row(64 * 3);
  // The stride must hold at least width * 3 bytes, 192 here. The refused call leaves the reader
  // usable: the next one with a full stride succeeds.
  EXPECT_EQ(img::ReadJpegRows(rows, 1, row.data(), 64 * 3 - 1), img::InvalidParameter) << "a row shorter than a row";
  EXPECT_EQ(img::ReadJpegRows(rows, 1, row.data(), 64 * 3), img::Ok);
  img::CloseJpegRows(rows);
}

TEST_F(ImagingFormats, BmpFilesOfEveryDepthAndRowOrder) {
  // Palette colours: 0 = (red 10, green 20, blue 30), 1 = (40, 50, 60), 2 = (70, 80, 90).
  const std::string palette3 = Bytes({30, 20, 10, 0, 60, 50, 40, 0, 90, 80, 70, 0});
  // Stored pixels are blue, green, red, so 1, 2, 3 reads as 0xFF030201. Two pixels of 24 bits take
  // 6 bytes and are padded to 8. Small depths fill a byte from its high bits: 0x21 holds indexes 2
  // and 1, and 0xA0 0x40 sets pixels 0, 2 and 9 of ten.
  const struct {
    const char* name;
    BmpSpec spec;
    img::PixelFormat format;
    UINT width, height;
    std::vector<img::ARGB> pixels;  // row by row from the top
  } cases[] = {
      {"24 bits bottom-up",
       {24, 2, 2, "", Bytes({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0})},
       img::PixelFormat24bppRGB,
       2,
       2,
       {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}},
      {"24 bits top-down",
       {24, 2, -2, "", Bytes({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0})},
       img::PixelFormat24bppRGB,
       2,
       2,
       {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}},
      {"32 bits carry no alpha",
       {32, 2, -1, "", Bytes({1, 2, 3, 0, 4, 5, 6, 77})},
       img::PixelFormat32bppRGB,
       2,
       1,
       {0xFF030201, 0xFF060504}},
      {"8 bits, an index past the palette is black",
       {8, 3, 2, palette3, Bytes({2, 200, 0, 0, 0, 1, 2, 0}), 3},
       img::PixelFormat24bppRGB,
       3,
       2,
       {0xFF0A141E, 0xFF28323C, 0xFF46505A, 0xFF46505A, 0xFF000000, 0xFF0A141E}},
      {"4 bits",
       {4, 3, -1, palette3, Bytes({0x21, 0x00, 0, 0}), 3},
       img::PixelFormat24bppRGB,
       3,
       1,
       {0xFF46505A, 0xFF28323C, 0xFF0A141E}},
      {"1 bit across a byte",
       {1, 10, -1, Bytes({0, 0, 0, 0, 255, 255, 255, 0}), Bytes({0xA0, 0x40, 0, 0})},
       img::PixelFormat24bppRGB,
       10,
       1,
       {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
        0xFFFFFFFF}},
      {"a version-5 header",
       {24, 1, 1, "", Bytes({1, 2, 3, 0}), 0, 0, 124},
       img::PixelFormat24bppRGB,
       1,
       1,
       {0xFF030201}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    img::GpBitmap* b = nullptr;
    ASSERT_EQ(LoadBytes(BmpFile(c.spec), &b), img::Ok);
    UINT w = 0, h = 0;
    img::PixelFormat f = 0;
    img::GdipGetImageWidth(Image(b), &w);
    img::GdipGetImageHeight(Image(b), &h);
    img::GdipGetImagePixelFormat(Image(b), &f);
    EXPECT_EQ(f, c.format);
    // Stops the test on a wrong size, since the loop below would otherwise index past the expected
    // pixels.
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);
    // Pixel i is at (i % w, i / w). In the 8-bit case i = 4 is (1, 1), stored first because the
    // rows go bottom-up; its index 200 has no colour and gives black.
    for (UINT i = 0; i < w * h; ++i) EXPECT_EQ(Pixel(b, int(i % w), int(i / w)), c.pixels[i]) << "pixel " << i;
    EXPECT_EQ(Orientation(b), std::nullopt);
    img::GdipDisposeImage(Image(b));
  }
}

TEST_F(ImagingFormats, BrokenBmpFilesGiveTheErrorAndNothingElse) {
  const std::string palette2 = Bytes({0, 0, 0, 0, 255, 255, 255, 0});
  // 14 + 40 + 8 + 8 = 70 bytes: file header, information header, two colours and two padded rows.
  const std::string good = BmpFile({8, 2, 2, palette2, Bytes({0, 1, 0, 0, 1, 0, 0, 0}), 2});
  // Every cut of a good file, from the signature on.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    img::GpBitmap* b = nullptr;
    // Below 2 bytes the "BM" signature is incomplete and the file is of no known kind; any longer
    // cut is a broken BMP, down to a single missing byte.
    EXPECT_EQ(LoadBytes(good.substr(0, n), &b), n < 2 ? img::UnknownImageFormat : img::OutOfMemory);
    EXPECT_EQ(b, nullptr);
  }
  std::string farOffset = good;
  // The low byte of the pixel offset changes from 62 to 127, beyond the 70 bytes of the file.
  farOffset[10] = '\x7F';  // the pixels would start past the end
  std::string hugeHeader = good;
  // Byte 17 is the top byte of the header size that starts at byte 14.
  hugeHeader[17] = '\x10';  // an information header of 0x10000028 bytes
  // Variants that are not read give UnknownImageFormat, impossible numbers OutOfMemory. The most
  // negative height needs its own case because it has no positive counterpart in 32 bits, and the
  // 4000 x 4000 picture promises 48,000,000 bytes of rows where there are 4.
  const struct {
    const char* name;
    std::string file;
    img::Status status;
  } cases[] = {
      {"run-length compression", BmpFile({8, 2, 2, palette2, Bytes({0, 1, 0, 0, 1, 0, 0, 0}), 2, 1}),
       img::UnknownImageFormat},
      {"bit fields", BmpFile({32, 1, 1, "", Bytes({0, 0, 0, 0}), 0, 3}), img::UnknownImageFormat},
      {"16 bits", BmpFile({16, 2, 1, "", Bytes({0, 0, 0, 0})}), img::UnknownImageFormat},
      {"the core header", BmpFile({24, 1, 1, "", Bytes({0, 0, 0, 0}), 0, 0, 12}), img::UnknownImageFormat},
      {"zero width", BmpFile({24, 0, 1, "", ""}), img::OutOfMemory},
      {"zero height", BmpFile({24, 1, 0, "", ""}), img::OutOfMemory},
      {"the most negative height", BmpFile({24, 1, INT32_MIN, "", Bytes({0, 0, 0, 0})}), img::OutOfMemory},
      {"more colours than the depth has", BmpFile({1, 1, 1, palette2, Bytes({0, 0, 0, 0}), 3}), img::OutOfMemory},
      {"rows past the end", BmpFile({24, 4000, 4000, "", Bytes({0, 0, 0, 0})}), img::OutOfMemory},
      {"pixel offset past the end", farOffset, img::OutOfMemory},
      {"header longer than the file", hugeHeader, img::OutOfMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    img::GpBitmap* b = nullptr;
    EXPECT_EQ(LoadBytes(c.file, &b), c.status);
    EXPECT_EQ(b, nullptr);
  }
}

// GIF colour tables of these tests: entry i is (red 10i + 1, green 10i + 2, blue 10i + 3).
std::string Table(int entries) {
  // Entry 1 is 11, 12, 13, which reads as 0xFF0B0C0D in the expected pixels. No two entries share
  // a colour, so a wrong index shows.
  std::string t;
  for (int i = 0; i < entries; ++i)
    for (int k = 1; k <= 3; ++k) t.push_back(static_cast<char>(10 * i + k));
  return t;
}

// The list holds width * height colours, row by row from the top. The size assertions leave this
// helper before the loop could run past the list; they do not end the calling test.
void ExpectImage(img::GpBitmap* b, img::PixelFormat format, UINT width, UINT height,
                 const std::vector<img::ARGB>& pixels) {
  UINT w = 0, h = 0;
  img::PixelFormat f = 0;
  auto* image = reinterpret_cast<img::GpImage*>(b);
  img::GdipGetImageWidth(image, &w);
  img::GdipGetImageHeight(image, &h);
  img::GdipGetImagePixelFormat(image, &f);
  EXPECT_EQ(f, format);
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  for (UINT i = 0; i < w * h; ++i) {
    img::ARGB c = 0;
    EXPECT_EQ(img::GdipBitmapGetPixel(b, int(i % w), int(i / w), &c), img::Ok);
    EXPECT_EQ(c, pixels[i]) << "pixel " << i;
  }
}

// Pixels 0, 0, 0, 1, 1 at a minimum code size of 2: clear (4), 0, then 6 (the code being
// defined: "0 0"), 1 in 3 bits; the table's next code reaches 8, so 1 and the end (5) take 4.
const std::string kStringCodes = Bytes({0x84, 0x13, 0x05});

TEST_F(ImagingFormats, GifFilesLoadTheirFirstImage) {
  // Version, screen size, global table, background, transparent index, position and size of the
  // image, its own table, interlacing, minimum code size and codes, in that order. The other
  // pictures here follow the same pattern.
  kq::testkit::GifFile strings{"89a", 5, 1, Table(4), 0, std::nullopt, 0, 0, 5, 1, "", false, 2, kStringCodes};
  // One column of eight rows stored in the four passes: rows 0, 4, 2, 6, 1, 3, 5, 7.
  kq::testkit::GifFile interlaced{"87a", 1,
                                  8,     Table(8),
                                  0,     std::nullopt,
                                  0,     0,
                                  1,     8,
                                  "",    true,
                                  3,     kq::testkit::LiteralLzw(3, {0, 4, 2, 6, 1, 3, 5, 7})};
  // Index 1 is transparent. It keeps its colour and loses its alpha, so 0xFF0B0C0D becomes
  // 0x000B0C0D, and the bitmap changes to a format with alpha.
  kq::testkit::GifFile transparent{"89a", 3, 1, Table(4), 0,     1, 0,
                                   0,     3, 1, "",       false, 2, kq::testkit::LiteralLzw(2, {0, 1, 2})};
  // A 2 x 1 image at (1, 1) on a 3 x 2 screen whose background is entry 3; its own table's
  // entries are the global table's 4 and 5.
  const std::string own = Table(8).substr(12, 12);
  // Indexes 1 and 0 of the image's own table are the colours 0xFF333435 and 0xFF292A2B. The four
  // pixels around the image take the background, 0xFF1F2021; reading the indexes from the global
  // table would give other colours.
  kq::testkit::GifFile framed{
      "89a", 3, 2, Table(4), 3, std::nullopt, 1, 1, 2, 1, own + own, false, 2, kq::testkit::LiteralLzw(2, {1, 0})};
  kq::testkit::GifFile framedTransparent = framed;
  // Any transparent index makes the uncovered part of the screen fully transparent, in place of
  // the background colour.
  framedTransparent.transparent = 3;
  // A comment extension ahead of the image is passed over.
  std::string commented = kq::testkit::GifBytes(strings);
  // 13 bytes of signature and screen descriptor and 12 of colour table come first, so this lands
  // just before the image. The literal is split because "\x03abc" would be read as one long hex
  // escape, and the length of 7 keeps its closing zero byte.
  commented.insert(13 + 12, std::string("\x21\xFE\x03"
                                        "abc"
                                        "\x00",
                                        7));
  const struct {
    const char* name;
    std::string file;
    img::PixelFormat format;
    UINT width, height;
    std::vector<img::ARGB> pixels;
  } cases[] = {
      {"string codes",
       kq::testkit::GifBytes(strings),
       img::PixelFormat24bppRGB,
       5,
       1,
       {0xFF010203, 0xFF010203, 0xFF010203, 0xFF0B0C0D, 0xFF0B0C0D}},
      {"a comment first",
       commented,
       img::PixelFormat24bppRGB,
       5,
       1,
       {0xFF010203, 0xFF010203, 0xFF010203, 0xFF0B0C0D, 0xFF0B0C0D}},
      {"interlaced rows",
       kq::testkit::GifBytes(interlaced),
       img::PixelFormat24bppRGB,
       1,
       8,
       {0xFF010203, 0xFF0B0C0D, 0xFF151617, 0xFF1F2021, 0xFF292A2B, 0xFF333435, 0xFF3D3E3F, 0xFF474849}},
      {"a transparent index",
       kq::testkit::GifBytes(transparent),
       img::PixelFormat32bppARGB,
       3,
       1,
       {0xFF010203, 0x000B0C0D, 0xFF151617}},
      {"an image inside the screen",
       kq::testkit::GifBytes(framed),
       img::PixelFormat24bppRGB,
       3,
       2,
       {0xFF1F2021, 0xFF1F2021, 0xFF1F2021, 0xFF1F2021, 0xFF333435, 0xFF292A2B}},
      {"outside a transparent image",
       kq::testkit::GifBytes(framedTransparent),
       img::PixelFormat32bppARGB,
       3,
       2,
       {0, 0, 0, 0, 0xFF333435, 0xFF292A2B}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    img::GpBitmap* b = nullptr;
    // Loading has to succeed before the pixels are looked at, since the helper calls need a
    // bitmap.
    ASSERT_EQ(LoadBytes(c.file, &b), img::Ok);
    ExpectImage(b, c.format, c.width, c.height, c.pixels);
    EXPECT_EQ(Orientation(b), std::nullopt);
    img::GdipDisposeImage(Image(b));
  }
}

TEST_F(ImagingFormats, GifCodesGrowTo12BitsAndStartOverAfterAClearCode) {
  // 64 x 64 pixels of one literal code each at a minimum code size of 8: the widths grow from
  // 9 to 12 bits, the table fills at code 4095 and stays full, and a clear code after 4000
  // literals starts the widths at 9 bits again. Pixel (x, y) is entry (7x + 13y) mod 256 of a
  // table whose entry i is (i, 255 - i, i / 2).
  std::string table;
  for (int i = 0; i < 256; ++i) table += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
  std::vector<std::uint8_t> indexes;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) indexes.push_back(static_cast<std::uint8_t>((7 * x + 13 * y) % 256));
  // New entries start at 258, after the clear and end codes, and the first code adds none, so the
  // table is full after 3839 literals. The clear code after 4000 thus meets a full table, and the
  // last 96 literals run at 9 bits again.
  for (std::size_t clearAfter : {std::size_t{0}, std::size_t{4000}}) {
    SCOPED_TRACE(clearAfter);
    kq::testkit::GifFile g{"89a", 64,
                           64,    table,
                           0,     std::nullopt,
                           0,     0,
                           64,    64,
                           "",    false,
                           8,     kq::testkit::LiteralLzw(8, indexes, clearAfter)};
    img::GpBitmap* b = nullptr;
    ASSERT_EQ(LoadBytes(kq::testkit::GifBytes(g), &b), img::Ok);
    // Counted and compared once, so a decoder that loses its place gives one failure and not
    // thousands.
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // The same formula as in the indexes above: (1, 1) is entry 20, colour 0xFF14EB0A.
        const unsigned i = (7 * x + 13 * y) % 256;
        if (Pixel(b, x, y) != (0xFF000000u | i << 16 | (255 - i) << 8 | i / 2)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    img::GdipDisposeImage(Image(b));
  }
}

TEST_F(ImagingFormats, BrokenGifFilesGiveTheErrorAndNothingElse) {
  // The picture from the string code case with a transparent index added. The broken files below
  // differ from it in one respect each, so a failure points at that change.
  const kq::testkit::GifFile good{"89a", 5, 1, Table(4), 0, 2, 0, 0, 5, 1, "", false, 2, kStringCodes};
  const std::string whole = kq::testkit::GifBytes(good);
  // Every cut: before the version is whole the file is no GIF; after it, up to the end of the
  // image data, broken; only the trailer may be missing.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    img::GpBitmap* b = nullptr;
    // A cut below 6 bytes leaves no whole version. n + 1 equals the size when just the last byte,
    // the trailer, is gone, and that file still loads.
    const img::Status expected = n < 6 ? img::UnknownImageFormat : n + 1 < whole.size() ? img::OutOfMemory : img::Ok;
    EXPECT_EQ(LoadBytes(whole.substr(0, n), &b), expected);
    // Ties the pointer to the status: a bitmap if and only if the load succeeded.
    EXPECT_EQ(b == nullptr, expected != img::Ok);
    if (b) img::GdipDisposeImage(Image(b));
  }
  // Works on a copy, so the changes of one case do not reach the next.
  auto with = [&](auto change) {
    kq::testkit::GifFile g = good;
    change(g);
    return kq::testkit::GifBytes(g);
  };
  using kq::testkit::PackCodes;
  // With a minimum code size of 2, code 4 clears and 5 ends, and 6 is the first free entry. A
  // decoder may meet the entry it is just defining, but no code beyond it.
  const struct {
    const char* name;
    std::string file;
    img::Status status;
  } cases[] = {
      {"another version", with([](auto& g) { g.version = "88a"; }), img::UnknownImageFormat},
      {"a code not yet in the table", with([](auto& g) {
         // After the literal 0 the next entry is 6, so 7 refers to something that cannot exist
         // yet.
         g.lzw = PackCodes({{4, 3}, {0, 3}, {7, 3}});
       }),
       img::OutOfMemory},
      {"a first code past the colours", with([](auto& g) {
         // Straight after a clear there is no previous string, so code 6 has no meaning, although
         // it would be valid one code later.
         g.lzw = PackCodes({{4, 3}, {6, 3}});
       }),
       img::OutOfMemory},
      {"the end before the last pixel", with([](auto& g) {
         // One pixel, then the end code, where the frame needs five.
         g.lzw = PackCodes({{4, 3}, {0, 3}, {5, 3}});
       }),
       img::OutOfMemory},
      {"data that runs out", with([](auto& g) {
         g.lzw = kq::testkit::LiteralLzw(2, {0, 1}).substr(0, 1);
       }),
       img::OutOfMemory},
      {"no image data", with([](auto& g) { g.lzw.clear(); }), img::OutOfMemory},
      {"a minimum code size of 9", with([](auto& g) { g.minimumCodeSize = 9; }), img::OutOfMemory},
      {"a minimum code size of 1", with([](auto& g) { g.minimumCodeSize = 1; }), img::OutOfMemory},
      {"an empty screen", with([](auto& g) { g.screenWidth = 0; }), img::OutOfMemory},
      {"an empty image", with([](auto& g) { g.height = 0; }), img::OutOfMemory},
      {"only the trailer", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00\x3B", 14), img::OutOfMemory},
      {"a stray block", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00\x99", 14), img::OutOfMemory},
      {"a screen too big to hold", with([](auto& g) { g.screenWidth = g.screenHeight = 65535; }), img::OutOfMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    img::GpBitmap* b = nullptr;
    EXPECT_EQ(LoadBytes(c.file, &b), c.status);
    EXPECT_EQ(b, nullptr);
  }
}

// A size read from a file is memory to ask for only once data has come to fill it: a 25-byte
// GIF whose one frame claims 65,535 x 65,526 pixels on a 2 x 9 screen is refused without asking.
TEST_F(ImagingFormats, AFrameIsBoundedLikeTheScreenAndClaimsNoMemory) {
  // The frame's sides are the pairs FF FF and F6 FF, low byte first, and its data is just the code
  // size and an empty block. More than four billion pixels are claimed, so trusting the numbers
  // would mean asking for gigabytes.
  const unsigned char frame[] = {'G',  'I',  'F',  '8',  '7',  'a',  0x02, 0x00, 0x09, 0x00, 0x40, 0x40, 0x40,
                                 0x2C, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xF6, 0xFF, 0x40, 0x02, 0x00};
  img::GpBitmap* b = nullptr;
  img::Status status = img::Ok;
  // The probe runs the load and gives the largest single allocation made in it; the status is
  // carried out through the captured variable.
  const std::size_t largest = kq::platform_test::LargestAllocation(
      [&] { status = LoadBytes(std::string(reinterpret_cast<const char*>(frame), sizeof frame), &b); });
  EXPECT_EQ(status, img::OutOfMemory);
  EXPECT_EQ(b, nullptr);
  // 1 MiB leaves room for working buffers and is far below any buffer for the claimed frame.
  EXPECT_LT(largest, std::size_t{1} << 20);
}

// A missing fixture gives an empty string and no error, so tests using this should check the size
// or the result.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(KQ_PLATFORM_FIXTURES) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Headers that declare 2^28 pixels over a few bytes of data, and a header of 65,000 x 4,000 pixels
// on a JPEG of a few hundred bytes: each is refused before memory is asked for the picture.
TEST_F(ImagingFormats, ADeclaredSizeTheFileCannotHoldIsRefusedBeforeItsMemoryIsAskedFor) {
  std::string jpeg = kq::testkit::EncodeJpeg(Blocks());
  // The baseline frame header. Behind the marker come two bytes of length and one of precision, so
  // height starts at offset 5 and width at 7, both high byte first: 0F A0 is 4000 and FD E8 is
  // 65000.
  const std::size_t frame = jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  jpeg.replace(frame + 5, 4, Bytes({0x0F, 0xA0, 0xFD, 0xE8}));  // height 4,000, width 65,000
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"PNG of 16384 x 16384 with 142 bytes", Fixture("png-2p28-rgba-one-row.png")},
      {"TIFF of 16384 x 16384 whose strip lies past the end", Fixture("tiff-2p28-strip-past-end.tif")},
      {"JPEG of 65000 x 4000", jpeg},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Catches a fixture that was not found: an empty file would be refused too, but not for its
    // declared size.
    ASSERT_GT(c.file.size(), 100u);
    img::GpBitmap* b = nullptr;
    img::Status status = img::Ok;
    const std::size_t largest = kq::platform_test::LargestAllocation([&] { status = LoadBytes(c.file, &b); });
    EXPECT_EQ(status, img::OutOfMemory);
    EXPECT_EQ(b, nullptr);
    // The JPEG alone would need 65000 * 4000 * 3 = 780,000,000 bytes, so the limit clearly
    // separates refusing early from refusing after the allocation.
    EXPECT_LT(largest, std::size_t{1} << 20);
  }
}

// `file` with its last scan repeated `times` times more.
std::string WithLastScanRepeated(const std::string& file, int times) {
  // The last scan runs from the last start-of-scan marker to the end-of-image marker. Searching
  // for these pairs works because a 0xFF inside coded data is followed by a stuffed zero byte.
  const std::size_t last = file.rfind("\xFF\xDA"), end = file.rfind("\xFF\xD9");
  std::string repeated = file.substr(0, end);
  // The copies go ahead of the end marker, so the file stays well formed and differs from a normal
  // one just by its number of scans. With times = 600 the last scan occurs 601 times.
  for (int i = 0; i < times; ++i) repeated += file.substr(last, end - last);
  return repeated + "\xFF\xD9";
}

// A progressive JPEG decodes; one whose last scan is repeated 600 times is refused, as no encoder
// writes a hundred scans. A grey picture of 2048 x 2048 pixels whose last scan is repeated 40,000
// times (about 1 MB, like the 4096 x 4096 one found from outside) is refused before the picture's
// 12 MB are asked for.
TEST_F(ImagingFormats, AProgressiveJpegLoadsAndOneOfHundredsOfScansIsRefused) {
  kq::testkit::JpegPicture p = Blocks();
  p.progressive = true;
  const std::string file = kq::testkit::EncodeJpeg(p);
  img::GpBitmap* b = nullptr;
  ASSERT_EQ(LoadBytes(file, &b), img::Ok);
  ExpectNear(Pixel(b, 20, 12), kBlockColours[5]);
  img::GdipDisposeImage(Image(b));
  // Makes sure that the file has a scan before its end marker, which the helper needs to cut out
  // the piece it repeats.
  ASSERT_LT(file.rfind("\xFF\xDA"), file.rfind("\xFF\xD9"));
  EXPECT_EQ(LoadBytes(WithLastScanRepeated(file, 600), &b), img::OutOfMemory);
  // The variable still held the disposed bitmap before this load; null shows that LoadBytes
  // cleared it and the failure set nothing.
  EXPECT_EQ(b, nullptr);

  // A flat picture: its scans of the higher frequencies are a few bytes each.
  kq::testkit::JpegPicture large{.width = 2048, .height = 2048, .grey = true, .progressive = true};
  large.samples.assign(std::size_t{2048} * 2048, 0x80);
  // Built outside the probe, so that the test's own large string does not count as an allocation
  // of the load.
  const std::string many = WithLastScanRepeated(kq::testkit::EncodeJpeg(large), 40000);
  img::Status status = img::Ok;
  const std::size_t largest = kq::platform_test::LargestAllocation([&] { status = LoadBytes(many, &b); });
  EXPECT_EQ(status, img::OutOfMemory);
  EXPECT_EQ(b, nullptr);
  // The loader may hold the file itself plus 1 MiB. The picture would take 2048 * 2048 * 3 =
  // 12,582,912 bytes, which is well above that.
  EXPECT_LT(largest, many.size() + (std::size_t{1} << 20));
}

// A 37-byte GIF whose 3 x 3 frame lies on a screen of 11,960 x 16,737 pixels, and one whose screen
// of 4,097 x 4,097 is more than 64 times its frame: refused before the screen's memory is asked
// for. A screen of 4,096 x 4,096 around the same frame is read.
TEST_F(ImagingFormats, AScreenFarLargerThanItsFrameIsRefusedBeforeItsMemoryIsAskedFor) {
  const std::string table(std::size_t{4} * 3, '\x40');
  // The frame stays 3 x 3 and only the screen grows, so the two sides tried below show where the
  // limit lies: 4096 x 4096 is 2^24 pixels and is read, 4097 x 4097 is just above and refused.
  const auto onScreen = [&](unsigned side) {
    return kq::testkit::GifBytes({"89a", static_cast<int>(side), static_cast<int>(side), table, 0, std::nullopt, 0, 0,
                                  3, 3, "", false, 2, kq::testkit::LiteralLzw(2, std::vector<std::uint8_t>(9, 1))});
  };
  for (const std::string& file : {Fixture("imaging-slow-unit-gif-screen-2e8.gif"), onScreen(4097)}) {
    img::GpBitmap* b = nullptr;
    img::Status status = img::Ok;
    const std::size_t largest = kq::platform_test::LargestAllocation([&] { status = LoadBytes(file, &b); });
    EXPECT_EQ(status, img::OutOfMemory);
    EXPECT_EQ(b, nullptr);
    EXPECT_LT(largest, std::size_t{1} << 20);
  }
  // The accepted side of the limit, which keeps the check from growing so strict that it refuses
  // ordinary files.
  img::GpBitmap* b = nullptr;
  ASSERT_EQ(LoadBytes(onScreen(4096), &b), img::Ok);
  UINT width = 0;
  img::GdipGetImageWidth(Image(b), &width);
  EXPECT_EQ(width, 4096u);
  img::GdipDisposeImage(Image(b));
}

// Four pixels stored row by row: (10, 20, 30), (40, 50, 60), (70, 80, 90), (100, 110, 120).
kq::testkit::TiffPicture Quad() {
  // No orientation, resolution or unit is set, and the pixels have no alpha. Each test changes its
  // own copy.
  return {2,
          2,
          false,
          {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120},
          std::nullopt,
          false,
          false,
          std::nullopt,
          std::nullopt};
}

TEST_F(ImagingFormats, TiffFilesLoadTheirRowsAsStoredWithTheirOrientation) {
  // The four pixels of Quad as ARGB: 10, 20, 30 is 0xFF0A141E.
  const std::vector<img::ARGB> stored = {0xFF0A141E, 0xFF28323C, 0xFF46505A, 0xFF646E78};
  const struct {
    const char* name;
    std::optional<int> tag;
    bool lzw, bigEndian;
  } cases[] = {
      {"no tag", std::nullopt, false, false}, {"top left", 1, true, false},     {"bottom right", 3, false, true},
      {"right top", 6, true, true},           {"left bottom", 8, false, false},
  };
  // The cases mix compression, byte order and orientation, yet expect the same pixels: the tag is
  // reported as a property and never turns the rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kq::testkit::TiffPicture p = Quad();
    p.orientation = c.tag;
    p.lzw = c.lzw;
    p.bigEndian = c.bigEndian;
    img::GpBitmap* b = nullptr;
    ASSERT_EQ(LoadBytes(kq::testkit::EncodeTiff(p), &b), img::Ok);
    ExpectImage(b, img::PixelFormat24bppRGB, 2, 2, stored);
    EXPECT_EQ(Orientation(b), c.tag);
    img::GdipDisposeImage(Image(b));
  }

  // An alpha sample makes the bitmap 32bppARGB; colours come back as they were written.
  kq::testkit::TiffPicture rgba{3,
                                1,
                                true,
                                {255, 255, 255, 255, 1, 2, 3, 255, 200, 100, 50, 128},
                                std::nullopt,
                                false,
                                false,
                                std::nullopt,
                                std::nullopt};
  img::GpBitmap* b = nullptr;
  ASSERT_EQ(LoadBytes(kq::testkit::EncodeTiff(rgba), &b), img::Ok);
  img::PixelFormat f = 0;
  img::GdipGetImagePixelFormat(Image(b), &f);
  EXPECT_EQ(f, img::PixelFormat32bppARGB);
  // Opaque pixels must be exact, also when the bitmap has an alpha channel.
  EXPECT_EQ(Pixel(b, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(b, 1, 0), 0xFF010203u);
  const img::ARGB half = Pixel(b, 2, 0);
  EXPECT_EQ(half >> 24, 128u);
  // The tolerance leaves room for colours that were multiplied by alpha and divided again: 50 at
  // alpha 128 becomes 25, which comes back as 49.8.
  EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 200, 2);
  EXPECT_NEAR(static_cast<int>((half >> 8) & 0xFF), 100, 2);
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 50, 2);
  img::GdipDisposeImage(Image(b));
}

TEST_F(ImagingFormats, BrokenTiffFilesGiveTheErrorAndNothingElse) {
  const std::string whole = kq::testkit::EncodeTiff(Quad());
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    img::GpBitmap* b = nullptr;
    // The signature is four bytes long, byte order and magic number, so shorter cuts are of no
    // known format. Unlike a GIF, this file has no byte at its end that may be missing.
    EXPECT_EQ(LoadBytes(whole.substr(0, n), &b), n < 4 ? img::UnknownImageFormat : img::OutOfMemory);
    EXPECT_EQ(b, nullptr);
  }
  img::GpBitmap* b = nullptr;
  // The header points to a directory at byte 8, which is where the file ends.
  EXPECT_EQ(LoadBytes(Bytes({'I', 'I', 42, 0, 8, 0, 0, 0}), &b), img::OutOfMemory) << "no directory";
  // The count promises 65535 entries, and not one follows.
  EXPECT_EQ(LoadBytes(Bytes({'M', 'M', 0, 42, 0, 0, 0, 8, 0xFF, 0xFF}), &b), img::OutOfMemory) << "a cut directory";
  EXPECT_EQ(b, nullptr);
}

// A little-endian EXIF block whose first IFD holds the resolution tags asked for (an x and a y
// rational, and a unit when given), the rationals behind the IFD.
std::string ExifResolution(std::optional<std::pair<std::uint32_t, std::uint32_t>> x,
                           std::optional<std::pair<std::uint32_t, std::uint32_t>> y, std::optional<int> unit) {
  const int entries = (x ? 1 : 0) + (y ? 1 : 0) + (unit ? 1 : 0);
  // The offset of the first rational, counted from the start of the block: header 8, count 2, 12
  // per entry and 4 for the next directory's offset. With three entries that is 50, and the second
  // rational follows at 58.
  const std::uint32_t values = 8 + 2 + 12 * static_cast<std::uint32_t>(entries) + 4;
  std::string ifd = Le(static_cast<std::uint32_t>(entries), 2), data;
  auto rational = [&](unsigned tag, std::pair<std::uint32_t, std::uint32_t> v) {
    // Type 5 is a rational, 8 bytes, too large for the entry itself, so the entry holds an offset.
    // It is taken before the value is appended, so that it points at the value's first byte.
    ifd += Le(tag, 2) + Le(5, 2) + Le(1, 4) + Le(values + static_cast<std::uint32_t>(data.size()), 4);
    data += Le(v.first, 4) + Le(v.second, 4);
  };
  if (x) rational(0x011A, *x);
  if (y) rational(0x011B, *y);
  // Type 3 is a 16-bit value, stored in the entry itself; little-endian order puts it in the first
  // two of the four bytes. It comes last because the entries of a directory are sorted by tag.
  if (unit) ifd += Le(0x0128, 2) + Le(3, 2) + Le(1, 4) + Le(static_cast<std::uint32_t>(*unit), 4);
  return std::string("II\x2A\0", 4) + Le(8, 4) + ifd + Le(0, 4) + data;
}

TEST_F(ImagingFormats, APixelDensityTheFileStatesIsAPropertyInItsUnit) {
  // Numerator and denominator for each direction. Unit 2 is per inch and 3 per centimetre, as in
  // the EXIF and TIFF tags.
  struct Density {
    std::uint32_t x[2], y[2];
    int unit;
  };
  // JFIF and EXIF can both state a density, so each can be given or left out by itself; withJfif =
  // false drops the JFIF header as a whole.
  auto jpeg = [](std::optional<std::array<int, 3>> jfif, std::optional<std::string> exif, bool withJfif = true) {
    kq::testkit::JpegPicture p = Blocks();
    p.jfifDensity = jfif;
    p.exif = std::move(exif);
    p.jfif = withJfif;
    return kq::testkit::EncodeJpeg(p);
  };
  // Across, down and unit; unit 1 is per metre, 0 an aspect ratio without a size.
  auto png = [](std::optional<std::array<std::uint32_t, 3>> physical) {
    kq::testkit::PngPicture p{2, 1, false, {1, 2, 3, 4, 5, 6}, std::nullopt, std::nullopt, physical};
    return kq::testkit::EncodePng(p);
  };
  auto tiff = [](std::optional<std::array<float, 2>> resolution, std::optional<int> unit) {
    kq::testkit::TiffPicture p = Quad();
    p.resolution = resolution;
    p.resolutionUnit = unit;
    return kq::testkit::EncodeTiff(p);
  };
  auto bmp = [](std::uint32_t xPerMetre, std::uint32_t yPerMetre) {
    std::string file = BmpFile({24, 1, 1, "", std::string("\1\2\3\0", 4)});
    const std::string x = Le(xPerMetre, 4), y = Le(yPerMetre, 4);
    // BmpFile writes a fixed density of 2835, so the two fields are overwritten here, at bytes 24
    // and 28 of the information header.
    file.replace(14 + 24, 4, x);
    file.replace(14 + 28, 4, y);
    return file;
  };
  // Densities per metre become hundredths per centimetre: 11811 / 100 is 118.11, or 300 per inch.
  // TIFF's floats come back as thousandths, 47.25 as 47250 / 1000. JFIF goes before EXIF, and a
  // density that is zero, lacks a direction or has no physical unit gives no property.
  const struct {
    const char* name;
    std::string bytes;
    std::optional<Density> expected;
  } cases[] = {
      {"PNG in pixels per metre", png(std::array<std::uint32_t, 3>{11811, 5906, 1}),
       Density{{11811, 100}, {5906, 100}, 3}},
      {"PNG with an aspect ratio only", png(std::array<std::uint32_t, 3>{2, 1, 0}), std::nullopt},
      {"PNG without pHYs", png(std::nullopt), std::nullopt},
      {"JPEG in dots per inch", jpeg(std::array<int, 3>{1, 300, 150}, std::nullopt), Density{{300, 1}, {150, 1}, 2}},
      {"JPEG in dots per centimetre", jpeg(std::array<int, 3>{2, 118, 118}, std::nullopt),
       Density{{118, 1}, {118, 1}, 3}},
      {"JPEG with the aspect ratio of the library's default", jpeg(std::nullopt, std::nullopt), std::nullopt},
      {"JPEG with EXIF density only", jpeg(std::nullopt, ExifResolution({{480, 2}}, {{240, 1}}, 2), false),
       Density{{480, 2}, {240, 1}, 2}},
      {"JPEG EXIF density without a unit is per inch", jpeg(std::nullopt, ExifResolution({{72, 1}}, {{72, 1}}, {})),
       Density{{72, 1}, {72, 1}, 2}},
      {"JPEG JFIF density before EXIF", jpeg(std::array<int, 3>{1, 72, 72}, ExifResolution({{300, 1}}, {{300, 1}}, 2)),
       Density{{72, 1}, {72, 1}, 2}},
      {"JPEG EXIF density across only", jpeg(std::nullopt, ExifResolution({{300, 1}}, {}, 2)), std::nullopt},
      {"JPEG EXIF density of zero", jpeg(std::nullopt, ExifResolution({{0, 1}}, {{300, 1}}, 2)), std::nullopt},
      {"JPEG EXIF density in no unit", jpeg(std::nullopt, ExifResolution({{300, 1}}, {{300, 1}}, 1)), std::nullopt},
      {"TIFF per inch", tiff(std::array<float, 2>{300, 200}, 2), Density{{300000, 1000}, {200000, 1000}, 2}},
      {"TIFF per centimetre", tiff(std::array<float, 2>{47.25f, 47.25f}, 3), Density{{47250, 1000}, {47250, 1000}, 3}},
      {"TIFF without a unit tag is per inch", tiff(std::array<float, 2>{150, 150}, {}),
       Density{{150000, 1000}, {150000, 1000}, 2}},
      {"TIFF with an aspect ratio only", tiff(std::array<float, 2>{1, 1}, 1), std::nullopt},
      {"TIFF without resolution tags", tiff({}, {}), std::nullopt},
      {"BMP in pixels per metre", bmp(3780, 2835), Density{{3780, 100}, {2835, 100}, 3}},
      {"BMP without a density", bmp(0, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    img::GpBitmap* b = nullptr;
    ASSERT_EQ(LoadBytes(c.bytes, &b), img::Ok);
    // The caller supplies the block because the returned item lies inside it and is read after
    // this lambda has returned. Null means that the bitmap lacks the property.
    auto property = [&](img::PROPID id, std::vector<std::uint64_t>& block) -> img::PropertyItem* {
      UINT size = 0;
      if (img::GdipGetPropertyItemSize(Image(b), id, &size) != img::Ok) return nullptr;
      block.assign(size / 8 + 1, 0);
      auto* item = reinterpret_cast<img::PropertyItem*>(block.data());
      EXPECT_EQ(img::GdipGetPropertyItem(Image(b), id, size, item), img::Ok);
      return item;
    };
    // Three blocks, as the three items are in use at the same time.
    std::vector<std::uint64_t> xb, yb, ub;
    img::PropertyItem* x = property(img::PropertyTagXResolution, xb);
    img::PropertyItem* y = property(img::PropertyTagYResolution, yb);
    img::PropertyItem* unit = property(img::PropertyTagResolutionUnit, ub);
    // The properties come together or not at all, so a reader never finds a number without its
    // unit.
    if (!c.expected) {
      EXPECT_EQ(x, nullptr);
      EXPECT_EQ(y, nullptr);
      EXPECT_EQ(unit, nullptr);
    } else {
      // Stops here if one is missing, before the null pointer would be read.
      ASSERT_TRUE(x && y && unit);
      EXPECT_EQ(x->type, img::PropertyTagTypeRational);
      EXPECT_EQ(x->length, 8u);
      // The fraction is compared as stored and not as a quotient: 480 / 2 must not come back
      // reduced to 240 / 1.
      EXPECT_EQ(static_cast<std::uint32_t*>(x->value)[0], c.expected->x[0]);
      EXPECT_EQ(static_cast<std::uint32_t*>(x->value)[1], c.expected->x[1]);
      EXPECT_EQ(y->type, img::PropertyTagTypeRational);
      EXPECT_EQ(static_cast<std::uint32_t*>(y->value)[0], c.expected->y[0]);
      EXPECT_EQ(static_cast<std::uint32_t*>(y->value)[1], c.expected->y[1]);
      EXPECT_EQ(unit->type, img::PropertyTagTypeShort);
      EXPECT_EQ(unit->length, 2u);
      EXPECT_EQ(*static_cast<std::uint16_t*>(unit->value), c.expected->unit);
    }
    img::GdipDisposeImage(Image(b));
  }
}

}  // namespace
