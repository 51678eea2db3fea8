#include "colour/colour_converter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "colour/improve.h"

namespace kq::raster {

std::unique_ptr<ColourScratch> ColourScratch::Make(const InkGenerator* inks) {
  std::unique_ptr<ColourScratch> scratch(new (std::nothrow) ColourScratch);
  if (scratch) scratch->inks_ = inks;
  return scratch;
}

Result<std::unique_ptr<ColourConverter>> ColourConverter::Open(const ColourSettings& s, int n) {
  using R = Result<std::unique_ptr<ColourConverter>>;
  std::unique_ptr<ColourConverter> cc(new (std::nothrow) ColourConverter);
  if (!cc) return ColourCode::NoMemoryConverter;
  cc->white_ = s.whiteInkUsed;
  cc->grey_ = s.inkSet == 3;
  const bool off = s.whiteInkUsed && (s.inkSetCode == 3 || s.cmyOffTables);
  auto lut = ColourLut::Open(s.lutPath, n, off);
  if (!lut.ok()) return R::FromCode(lut.code());
  cc->lut_ = std::move(lut.value());
  if (s.contrast != 0) {
    auto improve = OpenImproveCurve(s.improvePath, s.contrast);
    if (!improve.ok()) return R::FromCode(improve.code());
    std::uint16_t curve[256];
    std::copy(improve.value()->curve.begin(), improve.value()->curve.end(), curve);
    if (Status rc = cc->lut_->ApplyImprove(curve); !rc.ok()) return R::FromCode(rc.code());
  }
  if (s.saturation != 0) {
    if (Status rc = cc->lut_->ApplyChroma(s.saturation, s.chromaPath); !rc.ok()) return R::FromCode(rc.code());
  }
  if (s.brightness != 0) {
    if (Status rc = cc->lut_->ApplyTone(s.brightness); !rc.ok()) return R::FromCode(rc.code());
  }
  return cc;
}

std::unique_ptr<ColourConverter> ColourConverter::FromLut(std::unique_ptr<ColourLut> lut, bool white, bool grey) {
  std::unique_ptr<ColourConverter> cc(new (std::nothrow) ColourConverter);
  if (!cc) return nullptr;
  cc->lut_ = std::move(lut);
  cc->white_ = white;
  cc->grey_ = grey;
  return cc;
}

void ColourConverter::TableRow(const std::uint8_t* rgb, int count, PlaneRow& row, int first) const {
  lut_->LookUpRow(rgb, count, row.plane, first, white_);
}

void ColourConverter::GreyRow(const std::uint8_t* rgb, int count, PlaneRow& row, int first) const {
  const bool improve = lut_->hasImprove(), tone = lut_->hasTone();
  const std::uint16_t* ic = lut_->improveCurve();
  const std::uint16_t* tc = lut_->toneCurve();
  for (int x = 0; x < count; ++x) {
    int b[3];
    for (int c = 0; c < 3; ++c) {
      int v = rgb[3 * x + c];
      if (improve && v != 255) v = ic[v] >> 2;
      if (tone && v != 255) v = tc[v] >> 2;
      b[c] = v;
    }
    const int grey = (3 * b[0] + 6 * b[1] + b[2]) / 10;
    row.plane[0][first + x] = static_cast<std::uint16_t>((255 - grey) * 16);
  }
}

void ColourConverter::SimpleRow(const std::uint8_t* rgb, int count, PlaneRow& row, int first) const {
  const int n = lut_ ? lut_->channels() : row.planes;
  for (int x = 0; x < count; ++x) {
    const std::uint8_t* p = rgb + static_cast<std::ptrdiff_t>(3 * x);
    int c = 255 - p[0], m = 255 - p[1], y = 255 - p[2];
    const int k = std::min({c, m, y});
    c -= k, m -= k, y -= k;
    auto level = [](int v) { return static_cast<std::uint16_t>(v < 128 ? 0 : 4080); };
    row.plane[0][first + x] = level(k);
    row.plane[1][first + x] = level(y);
    row.plane[2][first + x] = level(c);
    row.plane[3][first + x] = level(m);
    if (white_) row.plane[n - 1][first + x] = k < 128 ? 4080 : 0;
  }
}

Status ColourConverter::ConvertRow(const std::uint8_t* rgb, const std::uint8_t* alpha, const std::uint8_t* special,
                                   int count, PlaneRow& row, int first, int rowNumber, bool simple,
                                   const InkGenerator* inks, int worker, ColourScratch* scratch) const {
  const int n = lut_ ? lut_->channels() : 0;
  if (rgb == nullptr || count < 0 || first < 0 || first + count > row.samples || row.planes < std::max(n, 4))
    return ColourCode::ConvertInvalid;
  const bool table = !simple && !(!white_ && grey_);
  if (!simple && (!lut_ || !lut_->grid())) {
    for (int p = 0; p < row.planes; ++p) std::memset(row.plane[p], 0, sizeof(std::uint16_t) * row.samples);
    return ColourCode::RowInvalidLut;
  }
  // Every plane is cleared over the whole row, except what the table path writes afresh.
  for (int p = 0; p < row.planes; ++p) {
    if (table && p < n) {
      std::memset(row.plane[p], 0, sizeof(std::uint16_t) * first);
      std::memset(row.plane[p] + first + count, 0, sizeof(std::uint16_t) * (row.samples - first - count));
    } else {
      std::memset(row.plane[p], 0, sizeof(std::uint16_t) * row.samples);
    }
  }
  // The row goes through the table and the ink stage a stretch at a time, so that the planes of
  // a stretch stay in the first-level cache between the two; both work pixel by pixel. A
  // pixel's result depends on its colour alone when there is neither mask nor special plane and
  // the ink stage's kept row holds the same pixels (as in page processing, grey input aside):
  // such stretches go through the worker's memo, when it holds this generator's results.
  ColourScratch* memo = nullptr;
  const std::uint8_t* kept = nullptr;
  if (table && special == nullptr && alpha == nullptr && inks != nullptr && scratch != nullptr &&
      scratch->inks_ == inks && worker >= 0 && worker < kColourWorkers && row.planes <= kMaxChannels &&
      inks->totalPlanes() <= n && (!white_ || (kept = inks->KeptRow(worker)) != nullptr) && count <= inks->width())
    memo = scratch;
  for (int from = 0; from == 0 || from < count; from += kStretch) {
    const int len = std::min(kStretch, count - from);
    const std::uint8_t* px = rgb + 3 * static_cast<std::size_t>(from);
    const int at = first + from;
    if (memo != nullptr && memo->rest_ > 0) {
      --memo->rest_;
    } else if (memo != nullptr && len > 0 &&
               (!white_ ||
                std::memcmp(kept + 3 * static_cast<std::size_t>(from), px, 3 * static_cast<std::size_t>(len)) == 0)) {
      int made = 0;
      if (Status rc = MemoStretch(*memo, px, len, row, at, inks, made); !rc.ok()) return rc;
      if (made * 8 > len * 7) {
        memo->rest_ = std::min(kMemoRest << memo->idle_, kMemoRestMost);
        if ((kMemoRest << memo->idle_) < kMemoRestMost) ++memo->idle_;
      } else {
        memo->idle_ = 0;
      }
      continue;
    }
    if (simple)
      SimpleRow(px, len, row, at);
    else if (!table)
      GreyRow(px, len, row, at);
    else
      TableRow(px, len, row, at);
    if (special != nullptr && row.planes > 5)
      for (int x = 0; x < len; ++x) {
        row.plane[4][at + x] = static_cast<std::uint16_t>(special[static_cast<std::ptrdiff_t>(2 * (from + x))] * 16);
        row.plane[5][at + x] =
            static_cast<std::uint16_t>(special[static_cast<std::ptrdiff_t>(2 * (from + x)) + 1] * 16);
      }
    if (inks == nullptr) continue;
    const std::uint8_t* mask = alpha ? alpha + from : nullptr;
    const Status rc = white_ ? inks->GenerateInksWhite(px, row, at, len, mask, simple, worker, from)
                             : inks->GenerateInks(row, at, len, mask, simple);
    if (!rc.ok()) return rc;
  }
  return Status::Ok();
}

namespace {

// An RGB pixel as one number, the memo's key less one.
inline std::uint32_t PackedColour(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

}  // namespace

// The memo pass over a stretch for N channels (0: n of them, known only when running; the
// copies of a known count of results are straight-line code). planes[c]: plane c at the
// stretch's first pixel.
// Pixels found in the memo, or repeating the pixel before, take their results at once; the
// others are gathered: their colours, where they go, and pixels whose colour is still to be made
// (repeating the pixel before, or met earlier in the stretch), so that each colour of the stretch
// is made once. A gathered colour's slot is marked pending at once; the caller fills it, or clears
// it when making fails.
template <int N>
void ColourConverter::ScanStretch(ColourScratch& memo, const std::uint8_t* rgb, int count, std::uint16_t* const* planes,
                                  int n, std::uint8_t* missRgb, std::uint16_t* missAt, std::uint16_t* repeatAt,
                                  std::uint16_t* repeatOf, int& missCount, int& repeatCount) {
  const int channels = N > 0 ? N : n;
  int misses = 0, repeats = 0;
  std::uint32_t last = 0xFFFFFFFFu;
  int lastMiss = -1;
  for (int x = 0; x < count; ++x) {
    const std::uint8_t* p = rgb + static_cast<std::ptrdiff_t>(3 * x);
    const std::uint32_t colour = PackedColour(p);
    if (colour == last) {
      if (lastMiss >= 0) {
        repeatAt[repeats] = static_cast<std::uint16_t>(x);
        repeatOf[repeats++] = static_cast<std::uint16_t>(lastMiss);
      } else {
        for (int c = 0; c < channels; ++c) planes[c][x] = planes[c][x - 1];
      }
      continue;
    }
    last = colour;
    ColourScratch::MemoEntry& e = memo.entry_[MemoSlot(colour)];
    if (e.key == colour + 1) {
      for (int c = 0; c < channels; ++c) planes[c][x] = e.value[c];
      lastMiss = -1;
    } else if (e.key == ((colour + 1) | kMemoPending)) {
      lastMiss = e.value[0];
      repeatAt[repeats] = static_cast<std::uint16_t>(x);
      repeatOf[repeats++] = static_cast<std::uint16_t>(lastMiss);
    } else {
      std::memcpy(missRgb + static_cast<std::ptrdiff_t>(3 * misses), p, 3);
      missAt[misses] = static_cast<std::uint16_t>(x);
      e.key = (colour + 1) | kMemoPending;
      e.value[0] = static_cast<std::uint16_t>(misses);
      lastMiss = misses++;
    }
  }
  missCount = misses;
  repeatCount = repeats;
}

Status ColourConverter::MemoStretch(ColourScratch& memo, const std::uint8_t* rgb, int count, PlaneRow& row, int first,
                                    const InkGenerator* inks, int& made) const {
  const int n = lut_->channels();
  std::uint8_t missRgb[3 * kStretch];
  std::uint16_t missAt[kStretch], repeatAt[kStretch], repeatOf[kStretch];
  int misses = 0, repeats = 0;
  std::uint16_t* planes[kMaxChannels];
  for (int c = 0; c < n; ++c) planes[c] = row.plane[c] + first;
  // Four inks, or four and white: the page's usual sets.
  if (n == 4)
    ScanStretch<4>(memo, rgb, count, planes, n, missRgb, missAt, repeatAt, repeatOf, misses, repeats);
  else if (n == 5)
    ScanStretch<5>(memo, rgb, count, planes, n, missRgb, missAt, repeatAt, repeatOf, misses, repeats);
  else
    ScanStretch<0>(memo, rgb, count, planes, n, missRgb, missAt, repeatAt, repeatOf, misses, repeats);
  made = misses;
  if (misses == 0) return Status::Ok();
  std::uint16_t fresh[kMaxChannels][kStretch];
  PlaneRow m;
  m.planes = row.planes;
  m.samples = kStretch;
  for (int c = 0; c < row.planes; ++c) m.plane[c] = fresh[c];
  TableRow(missRgb, misses, m, 0);
  const Status rc = white_ ? inks->GenerateInksWhiteKept(missRgb, missRgb, m, 0, misses, nullptr, false)
                           : inks->GenerateInks(m, 0, misses, nullptr, false);
  if (!rc.ok()) {
    for (int i = 0; i < misses; ++i) {
      ColourScratch::MemoEntry& e = memo.entry_[MemoSlot(PackedColour(missRgb + static_cast<std::ptrdiff_t>(3 * i)))];
      if ((e.key & kMemoPending) != 0) e.key = 0;
    }
    return rc;
  }
  for (int i = 0; i < misses; ++i) {
    const std::uint8_t* p = missRgb + static_cast<std::ptrdiff_t>(3 * i);
    const std::uint32_t colour = PackedColour(p);
    ColourScratch::MemoEntry& e = memo.entry_[MemoSlot(colour)];
    e.key = colour + 1;
    for (int c = 0; c < n; ++c) row.plane[c][first + missAt[i]] = e.value[c] = fresh[c][i];
  }
  for (int i = 0; i < repeats; ++i)
    for (int c = 0; c < n; ++c) row.plane[c][first + repeatAt[i]] = fresh[c][repeatOf[i]];
  return Status::Ok();
}

}  // namespace kq::raster
