// The page thumbnail: grid and sampling step per platen, what each sample adds, the resampled
// and composed picture over each ink set's background, the film flip, and the PNG as libpng
// reads it back.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "pipeline/thumbnail.h"
#include "rastercore/rastercore.h"

namespace kq::raster {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A grid cell is a square of platen dots: 4200 / 280 = 15 dots, sampled every 3, gives 5 x 5 = 25
// samples. Platens of 7200 x 9000, 750 x 750 and 4200 x 4801 use cells of 75 dots, and partial
// cells are dropped, so 4801 / 75 gives 64. The last case expects 5626, one more than 75 x 75.
TEST(Thumbnail, GridAndStepPerPlaten) {
  struct Case {
    std::int32_t w, l;
    int gw, gh, tw, th, step;
    std::int64_t n;
  };
  const Case cases[] = {
      {4200, 4800, 280, 320, 138, 157, 3, 25},    {6000, 7200, 250, 300, 136, 163, 4, 36},
      {8400, 9600, 280, 320, 138, 159, 3, 100},   {9600, 12600, 240, 315, 120, 158, 4, 100},
      {14400, 14400, 360, 360, 138, 138, 4, 100}, {14400, 20400, 360, 510, 120, 158, 4, 100},
      {7200, 9000, 96, 120, 138, 163, 3, 625},    {750, 750, 10, 10, 138, 163, 3, 625},
      {4200, 4801, 56, 64, 138, 163, 1, 5626},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.l);
    const ThumbnailGeometry g = ThumbnailGeometryFor(c.w, c.l);
    EXPECT_EQ(g.gridWidth, c.gw);
    EXPECT_EQ(g.gridHeight, c.gh);
    EXPECT_EQ(g.width, c.tw);
    EXPECT_EQ(g.height, c.th);
    EXPECT_EQ(g.step, c.step);
    EXPECT_EQ(g.samplesPerCell, c.n);
  }
  EXPECT_EQ(ThumbnailGeometryFor(74, 600).gridWidth, 0) << "a platen without a whole cell has no grid";
}

// Every field not set here is zero, so a test names only the settings it depends on.
struct Blocks {
  QDPlatenParam platen{};
  QDImgProcessParam param{};
  Blocks(std::int32_t w, std::int32_t l, std::int32_t inkSet) {
    platen.PlatenWidth = w;
    platen.PlatenLength = l;
    platen.InkSet = inkSet;
  }
};

TEST(Thumbnail, SamplesEveryStepAndSkipsWhitePaper) {
  Blocks b(750, 750, 2);  // cells of 75 x 75, step 3
  auto t = PageThumbnail::Create(b.platen, b.param, 100);
  ASSERT_TRUE(t);
  // Rows 0..5 black in columns 0..5, white paper elsewhere: rows 2 and 5, columns 0 and 3.
  Bytes rows(6 * 100 * 3, 255);
  // 18 bytes are 6 black pixels; a row of 100 pixels takes 300 bytes.
  for (int r = 0; r < 6; ++r) std::memset(&rows[static_cast<std::size_t>(r) * 300], 0, 18);
  rows[3 * 300 + 3 * 1] = 7;  // column 1 is never sampled
  t->SampleRows(rows.data(), nullptr, nullptr, 0, 6);
  // A reference, so the later checks see what the following calls add. Each cell holds four sums,
  // red, green, blue and alpha, which puts the alpha of the first cell at index 3.
  const auto& s = t->sums();
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[3], 4 * 255) << "four samples of full alpha";
  for (std::size_t i = 4; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
  // A mask gives the alpha; rows past the platen and columns past the page add nothing.
  Bytes mask(100, 10);
  // Row 8 is a sampled row (2, 5, 8 and so on). Its black columns 0 and 3 each add the mask value
  // 10, so the alpha grows by 20.
  t->SampleRows(rows.data(), mask.data(), nullptr, 8, 1);
  EXPECT_EQ(s[3], 4 * 255 + 2 * 10);
  t->SampleRows(rows.data(), nullptr, nullptr, 750, 6);
  EXPECT_EQ(s[3], 4 * 255 + 2 * 10);
}

// Where a special ink is present, its colour is added instead of the page's 40: the first at full
// strength adds 255, 20, 147, and the second at 128 adds 102, 128, 0. Each sample still adds the
// full alpha of 255.
TEST(Thumbnail, SpecialInksAddTheirColour) {
  Blocks b(750, 750, 2);
  b.platen.SpecialInkSet = 2;
  auto t = PageThumbnail::Create(b.platen, b.param, 3);
  ASSERT_TRUE(t);
  // Row 2, columns 0 (first special full), 1 (never sampled), 2 (never sampled); then row 5
  // column 0 with the second special at 128, then row 8 column 0 with no special amount.
  Bytes colour(3 * 3, 40);
  // Two bytes for each pixel, the amount of the first special and then of the second.
  Bytes special = {255, 0, 0, 0, 0, 0};
  t->SampleRows(colour.data(), nullptr, special.data(), 2, 1);
  EXPECT_EQ(t->sums()[0], 255);
  EXPECT_EQ(t->sums()[1], 20);
  EXPECT_EQ(t->sums()[2], 147);
  special = {0, 128, 0, 0, 0, 0};
  t->SampleRows(colour.data(), nullptr, special.data(), 5, 1);
  EXPECT_EQ(t->sums()[0], 255 + 102);
  EXPECT_EQ(t->sums()[1], 20 + 128);
  EXPECT_EQ(t->sums()[2], 147 + 0);
  special = {0, 0, 0, 0, 0, 0};
  t->SampleRows(colour.data(), nullptr, special.data(), 8, 1);
  EXPECT_EQ(t->sums()[0], 255 + 102 + 40);
  EXPECT_EQ(t->sums()[3], 3 * 255);
}

// Samples a uniform colour over the whole platen.
std::vector<std::uint8_t> UniformPicture(Blocks& b, std::uint8_t r, std::uint8_t g, std::uint8_t bl,
                                         bool topHalfOnly = false) {
  auto t = PageThumbnail::Create(b.platen, b.param, b.platen.PlatenWidth);
  Bytes row(static_cast<std::size_t>(b.platen.PlatenWidth) * 3);
  for (std::size_t i = 0; i < row.size(); i += 3) {
    row[i] = r;
    row[i + 1] = g;
    row[i + 2] = bl;
  }
  for (int y = 0; y < (topHalfOnly ? b.platen.PlatenLength / 2 : b.platen.PlatenLength); ++y)
    t->SampleRows(row.data(), nullptr, nullptr, y, 1);
  return t->Compose();
}

TEST(Thumbnail, BackgroundOfEachInkSet) {
  struct Case {
    std::int32_t inkSet;
    std::uint8_t light, dark;
  };
  const Case cases[] = {{0, 255, 255}, {3, 255, 255}, {1, 240, 190}, {2, 240, 190}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inkSet);
    Blocks b(750, 750, c.inkSet);
    // White paper adds no samples, so the picture is the bare background: plain white for ink sets
    // 0 and 3, a chequerboard of 240 and 190 for 1 and 2.
    const auto pic = UniformPicture(b, 255, 255, 255);  // white paper: nothing sampled
    ASSERT_EQ(pic.size(), 138u * 163 * 3);
    auto px = [&](int i, int j) { return pic[(static_cast<std::size_t>(i) * 138 + j) * 3]; };
    EXPECT_EQ(px(0, 0), c.light);
    EXPECT_EQ(px(0, 3), c.dark) << "3 x 3 squares";
    EXPECT_EQ(px(3, 0), c.dark);
    EXPECT_EQ(px(3, 3), c.light);
    EXPECT_EQ(px(2, 2), c.light);
  }
}

TEST(Thumbnail, AUniformColourIsComposedOverTheBackground) {
  Blocks b(750, 750, 2);
  const auto pic = UniformPicture(b, 200, 100, 50);
  auto at = [&](int i, int j, int k) { return pic[(static_cast<std::size_t>(i) * 138 + j) * 3 + k]; };
  // Full alpha shows the colour itself; the last grid row and column are not computed and
  // show the background (pixel rows 147 and up, columns 125 and up: 16.3 and 13.8 pixels a
  // cell).
  EXPECT_EQ(at(10, 10, 0), 200);
  EXPECT_EQ(at(10, 10, 1), 100);
  EXPECT_EQ(at(10, 10, 2), 50);
  // The last composed pixel: nine cells reach 9 x 16.3 = 146.7 rows and 9 x 13.8 = 124.2 columns.
  EXPECT_EQ(at(146, 124, 0), 200);
  // The chequerboard goes by the parity of i / 3 + j / 3: row 147 gives 49 + 0, odd and dark, and
  // column 3 makes it 50, even and light.
  EXPECT_EQ(at(147, 0, 0), 190);
  EXPECT_EQ(at(147, 3, 0), 240);
  EXPECT_EQ(at(0, 125, 0), 190);
  EXPECT_EQ(at(0, 126, 0), 240);
  // Black only: the grey of the luma, (77 x 200 + 150 x 100 + 29 x 50) >> 8 = 124, and
  // ((124 - 255) x 255 + 65025) / 255 = 124.
  Blocks k(750, 750, 3);
  const auto grey = UniformPicture(k, 200, 100, 50);
  EXPECT_EQ(grey[(10 * 138 + 10) * 3], 124);
  EXPECT_EQ(grey[(10 * 138 + 10) * 3 + 2], 124);
  // Colour only: b - alpha - 1 in eight bits.
  Blocks c(750, 750, 0);
  // 200 - 255 - 1 is -56, which wraps to 200 in eight bits, so at full alpha the colour comes
  // through unchanged.
  EXPECT_EQ(UniformPicture(c, 200, 100, 50)[(10 * 138 + 10) * 3], static_cast<std::uint8_t>(200 - 255 - 1));
}

TEST(Thumbnail, FilmFlipsThePicture) {
  Blocks garment(750, 750, 2), film(750, 750, 2);
  film.platen.FilmMode = 2;
  // Only the top half is printed, since a uniform page would hardly show a flip. Whole rows are
  // compared, so the background must be flipped together with the print: row i of one picture is
  // row 162 - i of the other.
  const auto a = UniformPicture(garment, 0, 0, 0, true);
  const auto b = UniformPicture(film, 0, 0, 0, true);
  const std::size_t rowBytes = 138 * 3;
  for (int i = 0; i < 163; ++i)
    ASSERT_EQ(Bytes(a.begin() + i * rowBytes, a.begin() + (i + 1) * rowBytes),
              Bytes(b.begin() + (162 - i) * rowBytes, b.begin() + (163 - i) * rowBytes))
        << i;
  EXPECT_EQ(a[(5 * 138 + 5) * 3], 0) << "black at the top of the garment picture";
}

TEST(Thumbnail, ToleranceZeroLeavesTheTransparentColourAlone) {
  Blocks plain(750, 750, 2), transparent(750, 750, 2);
  transparent.param.TransparentColourOn = 1;
  transparent.param.TransparentColourRGB[0] = 200;
  transparent.param.TransparentColourRGB[1] = 100;
  transparent.param.TransparentColourRGB[2] = 50;
  transparent.param.ColourTolerance = 0;
  EXPECT_EQ(UniformPicture(plain, 200, 100, 50), UniformPicture(transparent, 200, 100, 50));
  // With a tolerance above zero the matching page colour is treated as transparent, and the
  // picture changes.
  transparent.param.ColourTolerance = 10;
  EXPECT_NE(UniformPicture(plain, 200, 100, 50), UniformPicture(transparent, 200, 100, 50));
}

struct Decoded {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  std::vector<std::string> chunks;
  Bytes rgb;
};

Decoded Decode(const Bytes& png) {
  // A chunk is a 4-byte length with the high byte first, a 4-byte name, the data and a 4-byte
  // checksum, so the next one starts 12 + n bytes on. The first follows the 8-byte signature.
  Decoded d;
  // The chunk names as they stand in the file.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t n =
        static_cast<std::uint32_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    d.chunks.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
    at += 12 + n;
  }
  // The file is read twice: the simplified libpng interface gives the pixels as RGB, and the
  // classic one below gives the header fields, which the first would hide by converting.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return d;
  image.format = PNG_FORMAT_RGB;
  d.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) d.rgb.clear();
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  struct Source {
    const Bytes* bytes;
    std::size_t at;
  } source{&png, 0};
  // libpng reports errors by jumping back to this point. The header fields not yet read then stay
  // 0, and the structures are still freed below.
  if (setjmp(png_jmpbuf(p)) == 0) {
    png_set_read_fn(p, &source, [](png_structp s, png_bytep out, png_size_t n) {
      auto* src = static_cast<Source*>(png_get_io_ptr(s));
      std::memcpy(out, src->bytes->data() + src->at, n);
      src->at += n;
    });
    png_read_info(p, info);
    d.width = png_get_image_width(p, info);
    d.height = png_get_image_height(p, info);
    d.depth = png_get_bit_depth(p, info);
    d.colourType = png_get_color_type(p, info);
    d.interlace = png_get_interlace_type(p, info);
  }
  png_destroy_read_struct(&p, &info, nullptr);
  return d;
}

TEST(Thumbnail, PngReadsBackAsThePicture) {
  Blocks b(750, 750, 2);
  auto t = PageThumbnail::Create(b.platen, b.param, 750);
  Bytes row(750 * 3);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 7);
  for (int y = 0; y < 750; ++y) t->SampleRows(row.data(), nullptr, nullptr, y, 1);
  // A second thumbnail gets the same rows, so the expected picture does not depend on the state
  // BuildPng leaves in the first.
  auto copy = PageThumbnail::Create(b.platen, b.param, 750);
  for (int y = 0; y < 750; ++y) copy->SampleRows(row.data(), nullptr, nullptr, y, 1);
  Bytes png;
  ASSERT_EQ(t->BuildPng(&png), 0);
  const Decoded d = Decode(png);
  EXPECT_EQ(d.width, 138u);
  EXPECT_EQ(d.height, 163u);
  EXPECT_EQ(d.depth, 8);
  EXPECT_EQ(d.colourType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(d.interlace, PNG_INTERLACE_NONE);
  ASSERT_FALSE(d.chunks.empty());
  EXPECT_EQ(d.chunks.front(), "IHDR");
  EXPECT_EQ(d.chunks.back(), "IEND");
  // Only the header, data and end chunks may appear, so no time, text or gamma chunk can slip into
  // the file.
  for (const std::string& c : d.chunks) EXPECT_TRUE(c == "IHDR" || c == "IDAT" || c == "IEND") << c;
  EXPECT_EQ(d.rgb, copy->Compose());
}

}  // namespace
}  // namespace kq::raster
