/*
 * Sums page rows into a coarse grid of cells, each holding red, green, blue and coverage, and
 * later turns that grid into a small RGB PNG for the command writer. The platen size fixes the
 * grid, the picture size and the sampling step before the first row arrives. SampleRows adds to
 * the sums band by band; Compose turns them into averages in place, once, after which further rows
 * are ignored, so the picture must be built after the last band. Compose then scales, fades and
 * blends the grid, and BuildPng encodes the result in memory.
 */
#include "pipeline/thumbnail.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <new>

#include "codes.h"
#include "colour/colour_tables.h"
#include "writer.h"

namespace kq::raster {

namespace {

// Width and height are the picture's pixels; factor is the number of grid cells per 600 platen
// units, so 4200 with factor 40 gives 280 cells.
struct GridRow {
  std::int32_t platenWidth, platenLength;
  int width, height, factor;
};

// Platen sizes with a grid of their own; the zero row ends the table.
constexpr GridRow kThumbnailGridTable[] = {
    {4200, 4800, 138, 157, 40},   {6000, 7200, 136, 163, 25},   {8400, 9600, 138, 159, 20},
    {9600, 10800, 138, 155, 15},  {9600, 12600, 120, 158, 15},  {10800, 13200, 133, 163, 15},
    {14400, 14400, 138, 138, 15}, {14400, 20400, 120, 158, 15}, {0, 0, 0, 0, 0},
};

// Full-amount colours of the special inks, by set: first and second ink.
constexpr std::uint8_t kSpecialColours[2][2][3] = {
    {{233, 163, 38}, {71, 126, 29}},  // set 1, the PT pair
    {{255, 20, 147}, {204, 255, 0}},  // set 2, the JN pair
};

constexpr std::size_t kPngGrowth = std::size_t{64} * 1024;

// The vector's size is the capacity and used is the count of bytes written, so the vector must be
// cut to used before it is handed on.
struct PngBuffer {
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;
  bool failed = false;
};

// libpng's write callback. Capacity grows in whole 64 KiB steps: with 65000 bytes used, 1000 more
// exceed 65536 and the buffer becomes 131072.
void WriteToBuffer(png_structp png, png_bytep data, png_size_t length) {
  auto* buffer = static_cast<PngBuffer*>(png_get_io_ptr(png));
  if (buffer->failed) return;
  try {
    std::size_t capacity = buffer->bytes.size();
    while (buffer->used + length > capacity) capacity += kPngGrowth;
    if (capacity != buffer->bytes.size()) buffer->bytes.resize(capacity);
  } catch (const std::bad_alloc&) {
    buffer->failed = true;
  }
  // png_error jumps back to the setjmp in EncodePng and does not return. It is called after the
  // catch block has ended, so the jump does not leave an active exception handler.
  if (buffer->failed) png_error(png, "out of memory");
  std::memcpy(buffer->bytes.data() + buffer->used, data, length);
  buffer->used += length;
}

void FlushNothing(png_structp) {}

// Encodes RGB rows; 0, -1 or -2. Everything with a destructor lives outside the jump range.
std::int32_t EncodePng(int width, int height, std::vector<std::uint8_t>& rgb, std::vector<png_bytep>& rows,
                       PngBuffer& buffer) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return -1;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return -2;
  }
  // With no error handler given, libpng reports errors by jumping here. The result is then 0 with
  // used at zero, so the caller ends up with an empty picture rather than a partial one.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    buffer.used = 0;
    return 0;
  }
  png_set_write_fn(png, &buffer, &WriteToBuffer, &FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  for (int i = 0; i < height; ++i)
    rows[static_cast<std::size_t>(i)] = rgb.data() + static_cast<std::size_t>(i) * width * 3;
  // libpng keeps these pointers into rgb, so both vectors must stay unchanged in size until the
  // write has finished.
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return 0;
}

}  // namespace

// A grid of zero by zero means that no thumbnail is possible. Sizes outside the table get one cell
// per 75 platen units and a 138 x 163 picture.
ThumbnailGeometry ThumbnailGeometryFor(std::int32_t platenWidth, std::int32_t platenLength) {
  ThumbnailGeometry g;
  if (platenWidth <= 0 || platenLength <= 0) return g;
  const GridRow* match = nullptr;
  for (const GridRow& row : kThumbnailGridTable) {
    if (row.factor == 0) break;
    if (row.platenWidth == platenWidth && row.platenLength == platenLength) {
      match = &row;
      break;
    }
  }
  if (match) {
    g.gridWidth = static_cast<int>(static_cast<std::int64_t>(platenWidth) * match->factor / 600);
    g.gridHeight = static_cast<int>(static_cast<std::int64_t>(platenLength) * match->factor / 600);
    g.width = match->width;
    g.height = match->height;
  } else {
    g.gridWidth = platenWidth / 75;
    g.gridHeight = platenLength / 75;
    g.width = 138;
    g.height = 163;
  }
  // A side under 75 units gives zero cells, which would divide by zero below.
  if (g.gridWidth <= 0 || g.gridHeight <= 0) {
    g.gridWidth = g.gridHeight = 0;
    return g;
  }
  const std::int64_t area =
      static_cast<std::int64_t>(platenLength) * platenWidth / (static_cast<std::int64_t>(g.gridWidth) * g.gridHeight);
  // The step is the largest of 4, 3 and 2 whose square divides the cell's area, else 1. For 4200 x
  // 4800 the grid is 280 x 320 and the area 225, so the step is 3 and each cell takes 25 samples.
  g.step = area % 16 == 0 ? 4 : (area % 9 == 0 ? 3 : (area % 4 == 0 ? 2 : 1));
  g.samplesPerCell = area / (std::int64_t{g.step} * g.step);
  return g;
}

// Returns null when the grid is empty or too large, or memory runs out; WriteThumbnailRecord
// accepts that null.
std::unique_ptr<PageThumbnail> PageThumbnail::Create(const QDPlatenParam& platen, const QDImgProcessParam& param,
                                                     int pageWidth) {
  // A grid this fine would take more memory than the picture is worth.
  constexpr std::int64_t kMaxCells = std::int64_t{1} << 22;
  ThumbnailGeometry geo = ThumbnailGeometryFor(platen.PlatenWidth, platen.PlatenLength);
  if (geo.gridWidth == 0 || static_cast<std::int64_t>(geo.gridWidth) * geo.gridHeight > kMaxCells) return nullptr;
  std::unique_ptr<PageThumbnail> t(new (std::nothrow) PageThumbnail());
  if (!t) return nullptr;
  t->geo_ = geo;
  t->pageWidth_ = pageWidth;
  t->platenWidth_ = platen.PlatenWidth;
  t->platenLength_ = platen.PlatenLength;
  t->flip_ = platen.FilmMode != 0;
  t->inkSet_ = platen.InkSet;
  t->specialInkSet_ = platen.SpecialInkSet;
  t->transparentOn_ = param.TransparentColourOn != 0;
  for (int c = 0; c < 3; ++c) t->transparent_[c] = param.TransparentColourRGB[c];
  t->tolerance2_ = static_cast<std::int64_t>(param.ColourTolerance) * param.ColourTolerance;
  try {
    // Four 32-bit sums per cell, at most 64 MiB at the cell limit.
    t->sums_.assign(static_cast<std::size_t>(geo.gridWidth) * geo.gridHeight * 4, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return t;
}

void PageThumbnail::SampleRows(const std::uint8_t* colour, const std::uint8_t* mask, const std::uint8_t* special, int y,
                               int rows) {
  if (colour == nullptr || averaged_) return;
  const int s = geo_.step;
  const bool specials = (specialInkSet_ == 1 || specialInkSet_ == 2) && special != nullptr;
  const auto& specialColour = kSpecialColours[specialInkSet_ == 2 ? 1 : 0];
  // Bounded by the page so reads stay inside the row, and by the platen so the column index stays
  // below gridWidth.
  const int xEnd = std::min(platenWidth_, pageWidth_);
  for (int r = 0; r < rows; ++r) {
    const std::int64_t row = static_cast<std::int64_t>(y) + r;
    if (row + 1 > maxRow_) maxRow_ = row + 1;
    // With rows arriving in order, step 4 samples rows 3, 7, 11 and so on. The range test keeps
    // the cell row inside the grid.
    if (maxRow_ % s != 0 || row < 0 || row >= platenLength_) continue;
    const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(pageWidth_);
    const std::uint8_t* c = colour + base * 3;
    const std::uint8_t* a = mask ? mask + base : nullptr;
    const std::uint8_t* sp = specials ? special + base * 2 : nullptr;
    std::int32_t* cells = sums_.data() + static_cast<std::size_t>(row * geo_.gridHeight / platenLength_) *
                                             static_cast<std::size_t>(geo_.gridWidth) * 4;
    for (int x = 0; x < xEnd; x += s) {
      int v[3];
      bool fromColour = true;
      // The special plane has two bytes a pixel, one per ink. The first ink wins over the second,
      // and either replaces the RGB colour, scaled by its amount: 233 at amount 128 adds 116.
      if (sp != nullptr && sp[2 * std::ptrdiff_t{x}] > 0) {
        for (int k = 0; k < 3; ++k) v[k] = specialColour[0][k] * sp[2 * std::ptrdiff_t{x}] / 255;
        fromColour = false;
      } else if (sp != nullptr && sp[2 * x + 1] > 0) {
        for (int k = 0; k < 3; ++k) v[k] = specialColour[1][k] * sp[2 * x + 1] / 255;
        fromColour = false;
      } else {
        for (int k = 0; k < 3; ++k) v[k] = c[3 * x + k];
      }
      // White paper adds nothing, not even coverage.
      if (fromColour && v[0] == 255 && v[1] == 255 && v[2] == 255) continue;
      std::int32_t* cell =
          cells + static_cast<std::size_t>(static_cast<std::int64_t>(x) * geo_.gridWidth / platenWidth_) * 4;
      cell[0] += v[0];
      cell[1] += v[1];
      cell[2] += v[2];
      cell[3] += a ? a[x] : 255;
    }
  }
}

std::vector<std::uint8_t> PageThumbnail::Compose() {
  const int gw = geo_.gridWidth, gh = geo_.gridHeight, W = geo_.width, H = geo_.height;
  if (!averaged_) {
    // The divisor is the full sample count, including white samples that added nothing, so colour
    // comes out weighted by coverage. Ten pure red samples of 25 without a mask give red 102 and
    // coverage 102.
    for (std::int32_t& v : sums_) v = static_cast<std::int32_t>(v / geo_.samplesPerCell);
    averaged_ = true;
  }
  auto cell = [&](int col, int row, int k) {
    return static_cast<double>(sums_[(static_cast<std::size_t>(row) * gw + col) * 4 + static_cast<std::size_t>(k)]);
  };
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(W) * H * 4, 0);
  const double rowScale = static_cast<double>(H) / gh;
  const double colScale = static_cast<double>(W) / gw;
  for (int i = 0; i < H; ++i) {
    const double gy = i / rowScale;
    const int d = static_cast<int>(std::trunc(gy));
    // Interpolation needs the next grid row too, so pixels beyond the last pair stay zero, without
    // coverage. With 10 grid rows and height 163, that is picture rows 147 to 162.
    if (d >= gh - 1) continue;
    const double v = gy - d;
    for (int j = 0; j < W; ++j) {
      const double gx = j / colScale;
      const int f = static_cast<int>(std::trunc(gx));
      if (f >= gw - 1) continue;
      const double u = gx - f;
      std::uint8_t* px = rgba.data() + (static_cast<std::size_t>(i) * W + j) * 4;
      for (int k = 0; k < 4; ++k) {
        // Bilinear mix of four neighbouring cells; the single 0.5 turns the later truncation into
        // rounding.
        const double value = ((cell(f, d, k) * (1 - u) * (1 - v) + 0.5) + cell(f + 1, d, k) * u * (1 - v)) +
                             cell(f, d + 1, k) * (1 - u) * v + cell(f + 1, d + 1, k) * u * v;
        px[k] = static_cast<std::uint8_t>(std::clamp(std::trunc(value), 0.0, 255.0));
      }
    }
  }
  // Colours near the transparent one lose coverage but keep their RGB values. The distance is
  // squared like the tolerance, so no root is needed; tolerance 10 and squared distance 50 give
  // curve index 127. A zero tolerance would divide by zero.
  if (transparentOn_ && tolerance2_ > 0) {
    for (std::size_t p = 0; p < rgba.size(); p += 4) {
      std::int64_t dist = 0;
      for (int k = 0; k < 3; ++k) {
        const std::int64_t diff = static_cast<std::int64_t>(rgba[p + k]) - transparent_[k];
        dist += diff * diff;
      }
      if (dist < tolerance2_)
        rgba[p + 3] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(
            rgba[p + 3] * static_cast<std::int64_t>(kFadeCurve[static_cast<std::size_t>(dist * 255 / tolerance2_)]) /
                254,
            0, 255));
    }
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(W) * H * 3, 0);
  for (int i = 0; i < H; ++i) {
    // Only the output row is mirrored; the source pixel and the checkerboard still follow i.
    const int outRow = flip_ ? H - 1 - i : i;
    for (int j = 0; j < W; ++j) {
      const std::uint8_t* px = rgba.data() + (static_cast<std::size_t>(i) * W + j) * 4;
      std::uint8_t* out = rgb.data() + (static_cast<std::size_t>(outRow) * W + j) * 3;
      const int alpha = px[3];
      // Checkerboard of 3 x 3 pixel squares, drawn as the backdrop for ink sets other than 0 and
      // 3.
      const bool dark = ((i / 3) & 1) != ((j / 3) & 1);
      // The weights add up to 256, so white stays exactly 255 after the shift.
      const int luma = (77 * px[0] + 150 * px[1] + 29 * px[2]) >> 8;
      switch (inkSet_) {
        case 1: {
          const int l = luma * alpha / 255;
          // Runs from the backdrop, 190 or 240, at zero brightness or coverage up to 255 for fully
          // covered white.
          const auto grey = static_cast<std::uint8_t>(dark ? (48450 + 65 * l) / 255 : (61200 + 15 * l) / 255);
          out[0] = out[1] = out[2] = grey;
          break;
        }
        case 3: {
          // Blends the grey over white: coverage 0 gives 255, coverage 255 gives the luma itself.
          const auto grey = static_cast<std::uint8_t>(((luma - 255) * alpha + 65025) / 255);
          out[0] = out[1] = out[2] = grey;
          break;
        }
        case 0:
          // Adds 255 - alpha modulo 256, laying the already weighted colour over white: red 102
          // with coverage 102 becomes 255, and its green 0 becomes 153.
          for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>((px[k] - alpha - 1) & 0xFF);
          break;
        default: {
          // Blends over the checkerboard: coverage 0 shows 190 or 240, full coverage shows the
          // colour.
          const int t = dark ? 48450 - 190 * alpha : 61200 - 240 * alpha;
          for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>((t + px[k] * alpha) / 255);
          break;
        }
      }
    }
  }
  return rgb;
}

// Leaves png empty unless encoding succeeds; a return of 0 alone does not prove there is a
// picture.
std::int32_t PageThumbnail::BuildPng(std::vector<std::uint8_t>* png) {
  png->clear();
  std::vector<std::uint8_t> rgb = Compose();
  std::vector<png_bytep> rows(static_cast<std::size_t>(geo_.height), nullptr);
  PngBuffer buffer;
  buffer.bytes.resize(kPngGrowth);
  const std::int32_t rc = EncodePng(geo_.width, geo_.height, rgb, rows, buffer);
  if (rc == 0 && !buffer.failed) {
    buffer.bytes.resize(buffer.used);
    *png = std::move(buffer.bytes);
  }
  return rc;
}

Status WriteThumbnailRecord(CommandWriter* writer, PageThumbnail* thumbnail, std::uint32_t* recordSize) {
  if (writer == nullptr) return WriterCode::ThumbnailInvalid;
  std::vector<std::uint8_t> png;
  // A picture that cannot be built leaves a record without payload.
  if (thumbnail != nullptr) (void)thumbnail->BuildPng(&png);
  return writer->Thumbnail(png, recordSize);
}

}  // namespace kq::raster
