#include "colour/white_table.h"

#include <algorithm>
#include <atomic>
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

std::unique_ptr<WhiteTable> WhiteTable::Open(std::string_view path, std::int32_t* status) {
  TableFile file;
  if (!file.Open(path)) {
    *status = Code(InkCode::WhiteTableCannotOpen);
    return nullptr;
  }
  std::unique_ptr<WhiteTable> table(new (std::nothrow) WhiteTable);
  if (table) table->cache_.reset(static_cast<std::uint16_t*>(std::calloc(std::size_t{1} << 24, 2)));
  if (!table || !table->cache_) {
    *status = Code(InkCode::WhiteTableNoMemory);
    return nullptr;
  }
  // Writing the whole cache once here, while one thread owns it, gives every page of it its own
  // memory now. Left to the colour threads, a page first read and then written would be
  // remapped while the other threads run, which stops them all once for every page. The stores
  // are volatile: a plain clear of memory that calloc has just zeroed is dropped by the compiler.
  volatile std::uint16_t* cache = table->cache_.get();
  for (std::size_t i = 0; i < (std::size_t{1} << 24); i += 1024) cache[i] = 0;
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
  *status = 0;
  return table;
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
  // The last row whose lightness breakpoint lies below L; e and f place L between it and the next.
  int i = 0, e = 0, f = 32;
  bool single = false;  // L lies above the breakpoint of the last row: that row alone applies
  if (rows_ > 0 && L > table_[0][0]) {
    for (int k = 0; k < rows_; ++k)
      if (table_[k][0] < L) i = k;
    if (i + 1 >= rows_) {
      single = true;
    } else {
      e = L - table_[i][0];
      f = table_[i + 1][0] - table_[i][0];  // > e > 0: row i + 1 has a breakpoint at or above L
    }
  }
  const int next = single ? i : std::min(i + 1, kMaxRows - 1);
  const int s = std::min((h - 45) / 30, 11), w = (h - 45) - s * 30;
  auto hue = [&](int row) { return (table_[row][s + 2] * (30 - w) + table_[row][s + 3] * w) / 30; };
  std::uint8_t chromatic, achromatic;
  if (single) {
    chromatic = static_cast<std::uint8_t>(hue(i));
    achromatic = table_[i][1];
  } else {
    chromatic = static_cast<std::uint8_t>((e * hue(next) + (f - e) * hue(i)) / f);
    achromatic = static_cast<std::uint8_t>(((f - e) * table_[i][1] + e * table_[next][1]) / f);
  }
  return static_cast<std::uint8_t>((chromatic * C + achromatic * (255 - C)) / 255);
}

std::uint8_t WhiteTable::CachedPercentage(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
  std::uint16_t& slot = cache_.get()[std::size_t{r} << 16 | std::size_t{g} << 8 | b];
  std::atomic_ref<std::uint16_t> entry(slot);
  const std::uint16_t v = entry.load(std::memory_order_relaxed);
  if (v & 0x100) return static_cast<std::uint8_t>(v);
  const std::uint8_t p = Percentage(r, g, b);
  entry.store(static_cast<std::uint16_t>(0x100 | p), std::memory_order_relaxed);
  return p;
}

}  // namespace kq::raster
