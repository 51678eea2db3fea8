// White tables (.qdw1-.qdw9): white amount in percent by lightness and hue of the printed colour.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace kq::raster {

class WhiteTable {
 public:
  static constexpr int kMaxRows = 64;
  static constexpr int kColumns = 15;

  // Reads a white table file: the first line is skipped, then up to 64 lines of 14 comma-separated
  // integers. Values outside 0..255 are clamped (the file format has no other error); a line
  // that holds no number list is skipped, missing numbers count as 0. Returns null with *status
  // -553 (cannot open) or -550 (no memory for the colour cache).
  static std::unique_ptr<WhiteTable> Open(std::string_view path, std::int32_t* status);

  // The file name for a highlight setting (1..13); empty when the setting names no table.
  static std::string FileName(int highlight, int resolutionXCode, int optionFlagB);

  // Percentage (0..255) for a colour, computed from the table; no cache.
  std::uint8_t Percentage(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;

  // Percentage through the page's cache of one value per 24-bit colour. Safe to call from
  // several threads at once: an entry is one atomic 16-bit word (value and a present bit), and
  // every thread that fills it stores the same value.
  std::uint8_t CachedPercentage(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;

  // Scales one white sample by the percentage.
  static std::uint16_t Scale(std::uint16_t sample, std::uint8_t percentage) {
    const std::uint32_t product = std::uint32_t{percentage} * sample;
    return product >= 6528001u ? std::uint16_t{65280} : static_cast<std::uint16_t>(product / 100);
  }

  int rows() const { return rows_; }
  std::uint8_t at(int row, int column) const { return table_[row][column]; }

 private:
  WhiteTable() = default;
  struct Free {
    void operator()(std::uint16_t* p) const { std::free(p); }
  };
  std::uint8_t table_[kMaxRows][kColumns] = {};
  int rows_ = 0;
  std::unique_ptr<std::uint16_t, Free> cache_;  // 2^24 entries; bit 8 marks a present value
};

}  // namespace kq::raster
