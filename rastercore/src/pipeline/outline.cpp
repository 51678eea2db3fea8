#include "pipeline/outline.h"

#include <algorithm>
#include <cstring>

namespace kq::raster {

CutWhiteOutline2Impl::CutWhiteOutline2Impl(int rx, int ry, int width, bool cutWhereColour)
    : rx_(rx), ry_(ry), m_(std::max(rx, ry)), width_(width), cutWhereColour_(cutWhereColour) {
  const int cols = 2 * rx_ + 1;
  const int rows = 2 * ry_ + 1;
  std::vector<std::uint8_t> e(static_cast<std::size_t>(cols * rows), 0);
  const std::int64_t rx2 = static_cast<std::int64_t>(rx_) * rx_;
  const std::int64_t ry2 = static_cast<std::int64_t>(ry_) * ry_;
  auto inside = [&](int dx, int dy) {
    if (dx < -rx_ || dx > rx_ || dy < -ry_ || dy > ry_) return false;
    return e[static_cast<std::size_t>((dy + ry_) * cols + (dx + rx_))] != 0;
  };
  for (int dy = -ry_; dy <= ry_; ++dy)
    for (int dx = -rx_; dx <= rx_; ++dx)
      if (ry2 * rx2 >= static_cast<std::int64_t>(dy) * dy * rx2 + ry2 * dx * dx)
        e[static_cast<std::size_t>((dy + ry_) * cols + (dx + rx_))] = 1;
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
  rowOf_.assign(static_cast<std::size_t>(2 * m_ + 1), nullptr);
}

std::uint8_t* CutWhiteOutline2Impl::MarksOf(int dy) {
  // base_ holds the newest row (pushed row + m); row pushed + dy lies m - dy rows before it.
  const int n = 2 * m_ + 1;
  const int pos = ((base_ - (m_ - dy)) % n + n) % n;
  return marks_.data() + static_cast<std::size_t>(pos) * static_cast<std::size_t>(stride_);
}

void CutWhiteOutline2Impl::Mark(const std::vector<Offset>& list, int x) {
  std::uint8_t* const* rows = rowOf_.data() + m_;
  for (const Offset& o : list) rows[o.dy][x + o.dx] = 1;
}

void CutWhiteOutline2Impl::PushRow(const RasterRow* row) {
  const int n = 2 * m_ + 1;
  base_ = (base_ + 1) % n;
  // The new row m below: its inner columns open, the page's borders stay cut to depth rx.
  std::uint8_t* newest = MarksOf(m_);
  std::memset(newest, 1, static_cast<std::size_t>(stride_));
  if (width_ > 2 * rx_) std::memset(newest + 2 * rx_, 0, static_cast<std::size_t>(width_ - 2 * rx_));
  if (row == nullptr || row->blank || !row->wide()) {
    for (int dy = -m_; dy <= m_; ++dy) std::memset(MarksOf(dy), 1, static_cast<std::size_t>(stride_));
    return;
  }
  // The ring positions of this push, worked out once rather than for every mark.
  for (int dy = -m_; dy <= m_; ++dy) rowOf_[static_cast<std::size_t>(dy + m_)] = MarksOf(dy) + rx_;
  const std::uint16_t* white = row->Samples(row->planes() - 1);
  const int w = std::min(width_, row->samplesPerPlane());
  for (int x = 0; x < width_; ++x) {
    std::uint8_t& state = blank_[static_cast<std::size_t>(x) + 1];
    if (x < w && white[x] != 0) {
      state = 0;
      continue;
    }
    const bool above = state != 0;
    const bool left = blank_[static_cast<std::size_t>(x)] != 0;
    if (above && left)
      Mark(corner_, x);
    else if (above)
      Mark(bottom_, x);
    else if (left)
      Mark(right_, x);
    else
      Mark(full_, x);
    state = 1;
  }
}

void CutWhiteOutline2Impl::Flush(RasterRow& row) {
  if (row.blank || !row.wide() || row.planes() < 1) return;
  // The row leaving the ring is m rows above the row pushed last.
  const std::uint8_t* marks = MarksOf(-m_) + rx_;
  std::uint16_t* white = row.Samples(row.planes() - 1);
  const int colourPlanes = row.planes() - 1;
  const int w = std::min(width_, row.samplesPerPlane());
  for (int x = 0; x < w; ++x) {
    if (white[x] == 0 || marks[x] == 0) continue;
    if (cutWhereColour_) {
      bool colour = false;
      for (int p = 0; p < colourPlanes && !colour; ++p) colour = row.Samples(p)[x] != 0;
      if (!colour) continue;
    }
    white[x] = 0;
  }
}

std::unique_ptr<CutWhiteOutline2> MakeOutlineCutter(const QDImgProcessParam& param, int width) {
  if (param.WhiteInkUsed != 0 && (param.ChokeX != 0 || param.ChokeY != 0) && param.ChokeX >= 0 && param.ChokeY >= 0)
    return std::make_unique<CutWhiteOutline2Impl>(param.ChokeX, param.ChokeY, width, param.CutWhereColour != 0);
  return std::make_unique<NullCutWhiteOutline2>();
}

}  // namespace kq::raster
