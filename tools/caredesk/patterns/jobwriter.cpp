#include "jobwriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "glyphs.h"
#include "rastercore/halftoned_page.h"
#include "rastercore/param_blocks.h"
#include "rastercore/rastercore.h"

namespace procres {
namespace {

constexpr double kDotsPerMm = 1200.0 / 25.4;
constexpr int kPlatenWidth = 8400;            // 1/600 inch: 14 inches
constexpr int kPlatenLength = 9600;           // 16 inches
constexpr int kPageWidth = kPlatenWidth;      // pixels a page row at 600 dpi, as the driver's bands
constexpr int kRowDots = 2 * kPageWidth;      // printed at 1200 dpi across
constexpr int kRowBytes = kRowDots / 8;       // one bit a dot
constexpr int kPageRows = 2 * kPlatenLength;  // 1200 dpi along the feed

int Dots(double mm) { return static_cast<int>(std::lround(mm * kDotsPerMm)); }
int Mod(int a, int m) { return ((a % m) + m) % m; }

// A rectangle of dots on one plane of the page: solid, or the dots that `dot` picks, given the
// dot's place within the rectangle.
struct Mark {
  int x0, y0, x1, y1;
  int plane;
  std::function<bool(int dx, int dy)> dot;
};

// The patterns within a block, by value. One step of a value is 2 dots where the tool sends
// twice the value (firing timing, alignment), else 1 dot.
std::function<bool(int, int)> BlockDots(const Block& b, Family family) {
  const int v = b.value;
  switch (family) {
    case Family::Firing: {
      // 2-dot lines every 24 dots (wider than any move, so that no two values look alike);
      // every other band of 4 rows moved by the value's distance from 5, the setting the
      // printer has now.
      const int shift = (v - 5) * 2;
      return [shift](int dx, int dy) { return Mod(dx + ((dy / 4) % 2 ? shift : 0), 24) < 2; };
    }
    case Family::Feeding: {
      // As firing; the forward section moves the even bands, the reverse section the odd ones.
      const int moved = b.section == 0 ? 0 : 1;
      return [v, moved](int dx, int dy) { return Mod(dx + ((dy / 4) % 2 == moved ? v : 0), 24) < 2; };
    }
    case Family::BeltPitch:
      // 4-row lines every 24 rows; every other line moved by the value.
      return [v](int, int dy) {
        const int k = (dy + 12) / 24;
        for (int line = std::max(0, k - 1); line <= k + 1; ++line) {
          const int at = 24 * line + (line % 2 ? v : 0);
          if (dy >= at && dy < at + 4) return true;
        }
        return false;
      };
    case Family::HeadPosition:
      // Pairs of 3-dot lines: head A's every 24 dots, head B's 12 dots after it, moved by the value.
      return [v](int dx, int) { return Mod(dx, 24) < 3 || Mod(dx - 12 - v, 24) < 3; };
    case Family::Density: {
      // Bands of 8 rows of the two heads: 50 % each, apart by 5 % a step.
      static constexpr int kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                           {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                           {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                           {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
      const int a = 32 + 16 * v / 5, c = 32 - 16 * v / 5;  // 64ths: 50 % +- 5 % a step (3.2 / 64)
      return [a, c](int dx, int dy) { return kBayer[dy % 8][dx % 8] < ((dy / 8) % 2 ? c : a); };
    }
    case Family::Alignment: return nullptr;
  }
  return nullptr;
}

struct Planes {
  int colour;  // the plane of the job's colour or special ink
  int white;   // the white plane, or -1
};

std::vector<Mark> MarksOf(const JobSpec& job, const Layout& layout, const Planes& planes) {
  const Rect sheet = SheetOn(job.place);
  const double originX = sheet.x + (sheet.w - layout.width) / 2;
  const double originY = sheet.y + (sheet.h - layout.height) / 2;
  const int ink = job.ink == Ink::White ? planes.white : planes.colour;
  // Labels are printed where the medium shows them: white on black media.
  const int labelPlane = job.family == Family::Alignment ? planes.white : ink;
  std::vector<Mark> marks;
  auto rect = [&](const Rect& r, int plane, std::function<bool(int, int)> dot, int dx = 0, int dy = 0) {
    const int x0 = Dots(originX + r.x) + dx, y0 = Dots(originY + r.y) + dy;
    marks.push_back({x0, y0, x0 + Dots(r.w), y0 + Dots(r.h), plane, std::move(dot)});
  };
  for (const Block& b : layout.blocks) {
    if (job.family == Family::Alignment) {
      // The white square, and the colour square over it moved by (X, Y) steps of 2 dots: to
      // the right for X, towards the back for Y. Where the heads are aligned with the moved
      // square, no white line shows around it.
      rect(b.area, planes.white, nullptr);
      rect(b.area, planes.colour, nullptr, 2 * b.value, -2 * b.valueY);
    } else {
      rect(b.area, ink, BlockDots(b, job.family));
    }
  }
  for (const Rect& line : layout.lines) rect(line, ink, nullptr);
  const int cell = Dots(layout.cell);
  for (const Label& label : layout.labels) {
    const int x0 = Dots(originX + label.x), y0 = Dots(originY + label.y);
    ForEachTextCell(label.text, [&](int c, int r) {
      marks.push_back({x0 + c * cell, y0 + r * cell, x0 + (c + 1) * cell, y0 + (r + 1) * cell, labelPlane, nullptr});
    });
  }
  for (Mark& m : marks) {
    m.x0 = std::clamp(m.x0, 0, kRowDots);
    m.x1 = std::clamp(m.x1, 0, kRowDots);
    m.y0 = std::clamp(m.y0, 0, kPageRows);
    m.y1 = std::clamp(m.y1, 0, kPageRows);
  }
  std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.y0 < b.y0; });
  return marks;
}

void SetDots(std::uint8_t* row, int x0, int x1) {
  for (int x = x0; x < x1; ++x) row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
}

// The stream the writer fills: the job stream only (the layout writes every group to stream 0).
struct Sink {
  std::vector<std::uint8_t> bytes;
  static std::int32_t Write(const void* data, std::uint32_t size, void* context, std::int32_t padTo4,
                            std::int32_t streamIndex, std::int32_t copyStream) {
    auto* sink = static_cast<Sink*>(context);
    if (copyStream != 0 || streamIndex != 0) return -1;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (size) sink->bytes.insert(sink->bytes.end(), p, p + size);
    if (padTo4)
      while (sink->bytes.size() % 4) sink->bytes.push_back(0);
    return 0;
  }
};

// The inks a job prints with: the special ink in place of the colour inks, white (the alignment
// squares always take it), the colour or special ink.
struct Inks {
  explicit Inks(const JobSpec& job)
      : special(job.ink == Ink::Special),
        white(job.ink == Ink::White || job.family == Family::Alignment),
        colour(job.ink != Ink::White) {}
  bool special, white, colour;
};

// The standard 14 x 16 inch platen.
constexpr kq::raster::PlatenGeometry kStandardPlaten{"14x16", kPlatenWidth, kPlatenLength, -450, -400};

struct Blocks {
  QDPlatenParam platen;
  QDImgProcessParam param;
};

// The job's blocks: the standard platen, one copy, 1200 dpi one bit a dot in the printer's
// layout, the inks' codes, and the colour settings at their middle.
Blocks BlocksOf(const JobSpec& job, const Inks& inks) {
  kq::raster::JobBlockBasics basics;
  basics.inkSet = inks.colour && inks.white ? 2 : inks.white ? 1 : 0;
  basics.specialInks = inks.special;
  basics.blackBackground = job.medium == Medium::BlackPaper ? 1 : 0;
  basics.documentName = job.name;
  basics.platen = kStandardPlaten;
  Blocks b{kq::raster::MakePlatenParam(basics), kq::raster::MakeImageParam(basics)};
  b.platen.Copies = 1;
  QDImgProcessParam& p = b.param;
  p.ResolutionXCode = 3;
  p.ResolutionYCode = 3;
  p.QualityMode = 1;
  p.OutputLayout = 2;  // the printer's layout: every group on the job stream, a thumbnail at the end
  p.WhiteInkVersion = 1;
  p.InkSetCode = inks.colour && inks.white ? 2 : 3;
  p.HalftoneType = 6;  // one bit a dot
  p.MaskLevel = 3;
  p.WhiteDitherMode = 2;
  p.ColourTolerance = 1;
  p.Saturation = p.Brightness = p.Contrast = 5;
  return b;
}

// The page's one group: the colour planes when the job prints colour, the white channel when it
// prints white; both together print white under colour in one pass.
kq::raster::HalftonedGroup GroupOf(const Inks& inks) { return {inks.colour, inks.white ? 6 : -1}; }

// Paints the marks into the page's rows, top to bottom.
class RowPainter {
 public:
  explicit RowPainter(const std::vector<Mark>& marks) : marks_(marks) {}
  // The rows below the last mark's end are blank.
  int Rows() const {
    int last = 0;
    for (const Mark& m : marks_) last = std::max(last, m.y1);
    return last;
  }
  // Row y (rows are asked in order) into the page's cleared row; whether it is blank.
  bool Paint(int y, kq::raster::HalftonedPage& page) {
    while (next_ < marks_.size() && marks_[next_].y0 <= y) active_.push_back(&marks_[next_++]);
    std::erase_if(active_, [y](const Mark* m) { return m->y1 <= y; });
    for (const Mark* m : active_) {
      std::uint8_t* plane = page.Plane(m->plane);
      if (!m->dot) {
        SetDots(plane, m->x0, m->x1);
        continue;
      }
      for (int x = m->x0; x < m->x1; ++x)
        if (m->dot(x - m->x0, y - m->y0)) plane[x / 8] = static_cast<std::uint8_t>(plane[x / 8] | (0x80 >> (x % 8)));
    }
    return active_.empty();
  }

 private:
  const std::vector<Mark>& marks_;
  std::size_t next_ = 0;
  std::vector<const Mark*> active_;
};

// The thumbnail samples the page at 600 dpi: every other row and dot, in the ink's colour (the
// special ink's pink) over the white ink's grey.
class ThumbnailSampler {
 public:
  ThumbnailSampler(const Planes& planes, const Inks& inks)
      : planes_(planes), inks_(inks), rgb_(static_cast<std::size_t>(kPageWidth) * 3) {}
  void Sample(kq::raster::HalftonedPage& page, bool blank, int y) {
    if (blank || y % 2 != 0) return;
    std::fill(rgb_.begin(), rgb_.end(), std::uint8_t{255});
    const std::uint8_t inkRgb[3] = {static_cast<std::uint8_t>(inks_.special ? 230 : 0), 0,
                                    static_cast<std::uint8_t>(inks_.special ? 126 : 0)};
    const std::uint8_t* colour = page.Plane(planes_.colour);
    const std::uint8_t* white = planes_.white >= 0 ? page.Plane(planes_.white) : nullptr;
    auto on = [](const std::uint8_t* plane, int x) { return plane && (plane[(2 * x) / 8] & (0x80 >> ((2 * x) % 8))); };
    for (int x = 0; x < kPageWidth; ++x) {
      std::uint8_t* px = &rgb_[static_cast<std::size_t>(x) * 3];
      if (on(colour, x) && inks_.colour)
        std::memcpy(px, inkRgb, 3);
      else if (on(white, x))
        std::memset(px, 200, 3);
    }
    page.SampleThumbnail(rgb_.data(), y / 2, 1);
  }

 private:
  Planes planes_;
  Inks inks_;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace

std::vector<std::uint8_t> WriteJob(const JobSpec& job, std::string* error) {
  const Inks inks(job);
  const Blocks blocks = BlocksOf(job, inks);
  const int colourPlanes = inks.special ? 6 : 4;
  const Planes planes{inks.special ? 4 : 0, inks.white ? colourPlanes : -1};

  Sink sink;
  auto fail = [&](const char* what, std::int32_t code) {
    if (error) *error = std::string(what) + " failed with " + std::to_string(code);
    return std::vector<std::uint8_t>();
  };
  std::int32_t status = 0;
  auto page = kq::raster::HalftonedPage::Open(blocks.platen, blocks.param, kPageWidth, GroupOf(inks), &sink,
                                              &Sink::Write, &status);
  if (!page) return fail("the page start", status);

  const std::vector<Mark> marks = MarksOf(job, LayoutOf(job.family), planes);
  RowPainter painter(marks);
  ThumbnailSampler sampler(planes, inks);
  for (int y = 0, rows = painter.Rows(); y < rows; ++y) {
    const bool blank = painter.Paint(y, *page);
    sampler.Sample(*page, blank, y);
    status = page->SendRow(blank);
    if (status < 0) return fail("a raster row", status);
  }
  status = page->End();
  if (status < 0) return fail("the page end", status);
  return sink.bytes;
}

}  // namespace procres
