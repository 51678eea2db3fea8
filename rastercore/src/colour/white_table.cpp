#include "colour/white_table.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "colour/calibration.h"
#include "colour/table_file.h"

namespace kq::raster {

std::string WhiteTable::FileName(int h, int resolutionXCode, int optionFlagB) {
  if (h < 1 || h > 13) return {};
  if (resolutionXCode == 3 && optionFlagB != 0) return "KQV6PT_HR_ECO.qdw" + std::to_string(std::min(h, 9));
  const std::string stem = resolutionXCode == 3 ? "KQV6PT_HR.qdw" : "KQV6PT.qdw";
  const int n = h <= 5 ? 5 : h <= 8 ? h : 9;
  return stem + std::to_string(n);
}

Result<std::unique_ptr<WhiteTable>> WhiteTable::Open(std::string_view path) {
  TableFile file;
  if (!file.Open(path)) return InkCode::WhiteTableCannotOpen;
  std::unique_ptr<WhiteTable> table(new (std::nothrow) WhiteTable);
  if (table) table->chromatic_.reset(new (std::nothrow) std::uint8_t[std::size_t{256} * kHues]);
  if (!table || !table->chromatic_) return InkCode::WhiteTableNoMemory;
  std::string line;
  bool tooLong = false;
  file.ReadLine(&line, 4096, &tooLong);  // the title line
  std::vector<long> values;
  while (table->rows_ < kMaxRows && file.ReadLine(&line, 4096, &tooLong)) {
    if (tooLong || !ParseIntegerList(line, &values)) continue;
    std::uint8_t* row = table->table_[table->rows_];
    for (int c = 0; c < 14 && c < static_cast<int>(values.size()); ++c)
      row[c] = static_cast<std::uint8_t>(std::clamp(values[c], 0L, 255L));
    row[14] = row[2];  // the last hue sector wraps round to the first
    ++table->rows_;
  }
  for (int L = 0; L < 256; ++L) {
    const Place at = table->PlaceOf(L);
    table->achromatic_[L] = table->Achromatic(at);
    for (int h = 0; h < kHues; ++h)
      table->chromatic_[static_cast<std::size_t>(L) * kHues + static_cast<std::size_t>(h)] = table->Chromatic(at, h);
  }
  return table;
}

WhiteTable::Place WhiteTable::PlaceOf(int L) const {
  Place at;
  if (rows_ > 0 && L > table_[0][0]) {
    for (int k = 0; k < rows_; ++k)
      if (table_[k][0] < L) at.i = k;
    if (at.i + 1 >= rows_) {
      at.single = true;  // L lies above the breakpoint of the last row: that row alone applies
    } else {
      at.e = L - table_[at.i][0];
      at.f = table_[at.i + 1][0] - table_[at.i][0];  // > e > 0: row i + 1 has a breakpoint at or above L
    }
  }
  at.next = at.single ? at.i : std::min(at.i + 1, kMaxRows - 1);
  return at;
}

std::uint8_t WhiteTable::Chromatic(const Place& at, int hueStep) const {
  const int s = std::min(hueStep / 30, 11), w = hueStep - s * 30;
  auto hue = [&](int row) { return (table_[row][s + 2] * (30 - w) + table_[row][s + 3] * w) / 30; };
  if (at.single) return static_cast<std::uint8_t>(hue(at.i));
  return static_cast<std::uint8_t>((at.e * hue(at.next) + (at.f - at.e) * hue(at.i)) / at.f);
}

std::uint8_t WhiteTable::Achromatic(const Place& at) const {
  if (at.single) return table_[at.i][1];
  return static_cast<std::uint8_t>(((at.f - at.e) * table_[at.i][1] + at.e * table_[at.next][1]) / at.f);
}

std::uint8_t WhiteTable::Percentage(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const int L = (mx + mn) / 2, C = mx - mn;
  int h = 45;
  if (C != 0) {
    if (r == mx)
      h = 45 + (g - b) * 60 / C;
    else if (g == mx)
      h = 165 + (b - r) * 60 / C;
    else
      h = 285 + (r - g) * 60 / C;
    if (h < 45) h += 360;
  }
  const Place at = PlaceOf(L);
  return static_cast<std::uint8_t>((Chromatic(at, h - 45) * C + Achromatic(at) * (255 - C)) / 255);
}

}  // namespace kq::raster
