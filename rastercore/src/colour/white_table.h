// White tables (.qdw1-.qdw9): white amount in percent by lightness and hue of the printed colour.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "result.h"

namespace kq::raster {

class WhiteTable {
 public:
  static constexpr int kMaxRows = 64;
  static constexpr int kColumns = 15;

  // Reads a white table file: the first line is skipped, then up to 64 lines of 14 comma-separated
  // integers. Values outside 0..255 are clamped (the file format has no other error); a line
  // that holds no number list is skipped, missing numbers count as 0. -553 (cannot open) or -550
  // (no memory for the colour cache).
  static Result<std::unique_ptr<WhiteTable>> Open(std::string_view path);

  // The file name for a highlight setting (1..13); empty when the setting names no table.
  static std::string FileName(int highlight, int resolutionXCode, int optionFlagB);

  // Percentage (0..255) for a colour, computed from the table row by row.
  std::uint8_t Percentage(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;

  // The same percentage through what the table gives every lightness and hue, worked out once
  // when the table opens: per colour only the lightness, chroma and hue remain to be found.
  // Read-only, so any number of threads may call it at once.
  std::uint8_t CachedPercentage(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const int L = (mx + mn) >> 1, C = mx - mn;
    const int chromatic = chromatic_.get()[L * kHues + HueStep(r, g, b, mx, C)];
    return static_cast<std::uint8_t>((chromatic * C + achromatic_[L] * (255 - C)) / 255);
  }

  // Every sample of a row scaled by the percentage of its pixel's colour (three bytes a pixel);
  // a pixel of the marker colour (254, 254, 254) leaves its sample as it is. The same results as
  // Scale and CachedPercentage pixel by pixel, eight pixels at a time in AVX2 vectors where the
  // processor has them.
  void ScaleRow(const std::uint8_t* rgb, std::uint16_t* samples, int count) const;

  // Scales one white sample by the percentage.
  static std::uint16_t Scale(std::uint16_t sample, std::uint8_t percentage) {
    const std::uint32_t product = std::uint32_t{percentage} * sample;
    return product >= 6528001u ? std::uint16_t{65280} : static_cast<std::uint16_t>(product / 100);
  }

  int rows() const { return rows_; }
  std::uint8_t at(int row, int column) const { return table_[row][column]; }

 private:
  static constexpr int kHues = 360;

  int ScaleRowAvx2(const std::uint8_t* rgb, std::uint16_t* samples, int count) const;

  // Where a lightness lies among the rows: the last row i whose breakpoint is below it, e and f
  // placing it between row i and the next, or row i alone (single).
  struct Place {
    int i = 0, next = 0, e = 0, f = 32;
    bool single = false;
  };
  Place PlaceOf(int lightness) const;
  // The hue-sector value of a row blend and the achromatic value at a place; hue step 0..359 is
  // the hue in degrees less 45.
  std::uint8_t Chromatic(const Place& at, int hueStep) const;
  std::uint8_t Achromatic(const Place& at) const;

  // Hue in degrees less 45 (0..359) of a colour whose largest byte is mx and chroma C; the
  // division by the chroma goes through an exact reciprocal (|numerator| <= 15,300). Which byte
  // is the largest follows the picture, so it is chosen by selects, not branches; a grey (C = 0)
  // gives 0 through the reciprocal 0.
  static int HueStep(int r, int g, int b, int mx, int C) {
    // Masks of the largest byte (red before green before blue), then sums and signs by masks:
    // selects that the compiler keeps as arithmetic.
    const int red = -static_cast<int>(r == mx);
    const int green = -static_cast<int>(g == mx) & ~red;
    const int blue = ~(red | green);
    const int base = (120 & green) | (240 & blue);
    const int d = ((g - b) & red) | ((b - r) & green) | ((r - g) & blue);
    const int sign = d >> 31;  // 0 or -1
    const auto magnitude = static_cast<std::uint64_t>((d ^ sign) - sign);
    const int q = static_cast<int>((magnitude * 60u * kReciprocal[C]) >> kReciprocalShift);
    const int h = base + ((q ^ sign) - sign);
    return h + (360 & (h >> 31));
  }
  static constexpr int kReciprocalShift = 22;
  // ceil(2^22 / C): floor(n / C) is (n x that) >> 22 for n x (C - 1) < 2^22, true for n <= 15,300;
  // 0 for C = 0.
  static constexpr std::array<std::uint32_t, 256> kReciprocal = [] {
    std::array<std::uint32_t, 256> r{};
    for (std::uint32_t c = 1; c < 256; ++c) r[c] = ((std::uint32_t{1} << kReciprocalShift) + c - 1) / c;
    return r;
  }();

  WhiteTable() = default;
  std::uint8_t table_[kMaxRows][kColumns] = {};
  int rows_ = 0;
  // Both tables keep three bytes after their last entry, so that a vector can read any entry as
  // the low byte of four.
  std::unique_ptr<std::uint8_t[]> chromatic_;  // [lightness][hue step]
  std::uint8_t achromatic_[256 + 3] = {};      // by lightness
};

}  // namespace kq::raster
