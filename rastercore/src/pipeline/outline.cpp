#include "pipeline/outline.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kq::raster {
namespace {

// Whether all eight samples from p are non-zero; without a branch, so that it becomes one
// vector comparison.
bool AllNonZero8(const std::uint16_t* p) {
  unsigned zero = 0;
  for (int k = 0; k < 8; ++k) zero |= p[k] == 0 ? 1u : 0u;
  return zero == 0;
}

// state[x] = 1 where white[x] is zero, else 0. The pointers do not overlap, so the compiler can
// make a vector loop of it without checking.
void BlankStates(const std::uint16_t* __restrict white, std::uint8_t* __restrict state, int n) {
  for (int x = 0; x < n; ++x) state[x] = white[x] != 0 ? 0 : 1;
}

// white[x] = 0 where marks[x] is set.
void CutMarked(std::uint16_t* __restrict white, const std::uint8_t* __restrict marks, int n) {
  for (int x = 0; x < n; ++x) white[x] = marks[x] != 0 ? std::uint16_t{0} : white[x];
}

}  // namespace

CutWhiteOutline2Impl::CutWhiteOutline2Impl(int rx, int ry, int width, bool cutWhereColour)
    : rx_(rx), ry_(ry), m_(std::max(rx, ry)), width_(width), cutWhereColour_(cutWhereColour) {
  const int cols = 2 * rx_ + 1;
  const int rows = 2 * ry_ + 1;
  std::vector<std::uint8_t> e(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), 0);
  const std::int64_t rx2 = static_cast<std::int64_t>(rx_) * rx_;
  const std::int64_t ry2 = static_cast<std::int64_t>(ry_) * ry_;
  // The cell of offset (dx, dy), both within the radii.
  auto cell = [&](int dx, int dy) {
    return static_cast<std::size_t>(dy + ry_) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(dx + rx_);
  };
  auto inside = [&](int dx, int dy) {
    if (dx < -rx_ || dx > rx_ || dy < -ry_ || dy > ry_) return false;
    return e[cell(dx, dy)] != 0;
  };
  for (int dy = -ry_; dy <= ry_; ++dy)
    for (int dx = -rx_; dx <= rx_; ++dx)
      if (ry2 * rx2 >= static_cast<std::int64_t>(dy) * dy * rx2 + ry2 * dx * dx) e[cell(dx, dy)] = 1;
  for (int dy = -ry_; dy <= ry_; ++dy) {
    for (int dx = -rx_; dx <= rx_; ++dx) {
      if (!inside(dx, dy)) continue;
      full_.push_back({dx, dy});
      const bool rightEdge = dx == rx_ || !inside(dx + 1, dy);
      const bool lowerEdge = dy == ry_ || !inside(dx, dy + 1);
      if (dx >= 0 && rightEdge) right_.push_back({dx, dy});
      if (dy >= 0 && lowerEdge) bottom_.push_back({dx, dy});
      if (dx >= 0 && dy >= 0 && rightEdge && lowerEdge) corner_.push_back({dx, dy});
    }
  }
  stride_ = width_ + 2 * rx_;
  marks_.assign(static_cast<std::size_t>(2 * m_ + 1) * static_cast<std::size_t>(stride_), 1);
  blank_.assign(static_cast<std::size_t>(width_) + 2, 1);
  rowOf_.assign(2 * static_cast<std::size_t>(m_) + 1, nullptr);
}

std::uint8_t* CutWhiteOutline2Impl::MarksOf(int dy) {
  // base_ holds the newest row (pushed row + m); row pushed + dy lies m - dy rows before it.
  const int n = 2 * m_ + 1;
  const int pos = ((base_ - (m_ - dy)) % n + n) % n;
  return marks_.data() + static_cast<std::size_t>(pos) * static_cast<std::size_t>(stride_);
}

void CutWhiteOutline2Impl::Mark(const std::vector<Offset>& list, int x) {
  std::uint8_t* const* rows = rowOf_.data() + m_;
  // Through locals: the byte stores could otherwise be taken to change the list or the rows.
  const Offset* o = list.data();
  const Offset* const end = o + list.size();
  for (; o != end; ++o) rows[o->dy][x + o->dx] = 1;
}

void CutWhiteOutline2Impl::PushRow(const RasterRow* row) {
  const int n = 2 * m_ + 1;
  base_ = (base_ + 1) % n;
  // The new row m below: its inner columns open, the page's borders stay cut to depth rx.
  std::uint8_t* newest = MarksOf(m_);
  std::memset(newest, 1, static_cast<std::size_t>(stride_));
  const int inner = width_ - 2 * rx_;
  if (inner > 0) std::memset(newest + 2 * static_cast<std::ptrdiff_t>(rx_), 0, static_cast<std::size_t>(inner));
  if (row == nullptr || row->blank || !row->wide()) {
    for (int dy = -m_; dy <= m_; ++dy) std::memset(MarksOf(dy), 1, static_cast<std::size_t>(stride_));
    return;
  }
  // The ring positions of this push, worked out once rather than for every mark.
  std::uint8_t** ring = rowOf_.data() + m_;
  for (int dy = -m_; dy <= m_; ++dy) ring[dy] = MarksOf(dy) + rx_;
  const std::uint16_t* white = row->Samples(row->planes() - 1);
  const int w = std::min(width_, row->samplesPerPlane());
  // state[x]: column x was blank in the row pushed before (above); state[-1], the left border,
  // stays blank. A pixel's left neighbour has been updated for this row already, and a pixel is
  // blank in this row exactly when it has no white, so the marks are made from the old states
  // and the white of the pixel before, and the states are written afterwards in one pass.
  std::uint8_t* const state = blank_.data() + 1;
  auto hasWhite = [&](int x) { return x < w && white[x] != 0; };
  int x = 0;
  while (x < width_) {
    if (hasWhite(x)) {
      // Runs of white pass eight samples at a time.
      ++x;
      while (x + 8 <= w && AllNonZero8(white + x)) x += 8;
      continue;
    }
    const bool above = state[x] != 0;
    const bool left = x == 0 ? state[-1] != 0 : !hasWhite(x - 1);
    if (above && left)
      Mark(corner_, x);
    else if (above)
      Mark(bottom_, x);
    else if (left)
      Mark(right_, x);
    else
      Mark(full_, x);
    ++x;
  }
  BlankStates(white, state, w);
  if (w < width_) std::memset(state + w, 1, static_cast<std::size_t>(width_ - w));
}

void CutWhiteOutline2Impl::Flush(RasterRow& row) {
  if (row.blank || !row.wide() || row.planes() < 1) return;
  // The row leaving the ring is m rows above the row pushed last.
  const std::uint8_t* marks = MarksOf(-m_) + rx_;
  std::uint16_t* white = row.Samples(row.planes() - 1);
  const int colourPlanes = row.planes() - 1;
  const int w = std::min(width_, row.samplesPerPlane());
  if (!cutWhereColour_) {
    CutMarked(white, marks, w);
    return;
  }
  for (int x = 0; x < w; ++x) {
    if (white[x] == 0 || marks[x] == 0) continue;
    bool colour = false;
    for (int p = 0; p < colourPlanes && !colour; ++p) colour = row.Samples(p)[x] != 0;
    if (colour) white[x] = 0;
  }
}

std::unique_ptr<CutWhiteOutline2> MakeOutlineCutter(const QDImgProcessParam& param, int width) {
  // A negative radius cuts nothing on its own side; the other side keeps its cut (and the
  // pipeline its delay, which it works out from the same clamped radii).
  const int rx = std::max(param.ChokeX, 0);
  const int ry = std::max(param.ChokeY, 0);
  if (param.WhiteInkUsed != 0 && (rx != 0 || ry != 0))
    return std::make_unique<CutWhiteOutline2Impl>(rx, ry, width, param.CutWhereColour != 0);
  return std::make_unique<NullCutWhiteOutline2>();
}

}  // namespace kq::raster
