// The two screens without error feedback: the random-threshold screen (type 0) and the
// quantiser that keeps the top bits of each sample (type 4).
#pragma once

#include <memory>

#include "engine.h"

namespace kq::raster::halftone {

// Type 0: one draw of the library's dither generator per sample; a dot where the draw's low 14
// bits (and, doubled, its top 14 bits for the second dot) lie below the sample. One-bit rows,
// first dot in the most significant bit; a partial last byte is stored with its dots from the top.
class DitherEngine final : public Engine {
 public:
  explicit DitherEngine(bool doubled) : doubled_(doubled) {}
  void Row(const RowJob& job) override;
  void Reset() override {}

 private:
  bool doubled_;
};

// Type 4: level = sample >> 12, at most 3, packed four two-bit levels to a byte (two equal
// levels per sample when doubled). Levels of an unfinished last byte are not stored.
class QuantiseEngine final : public Engine {
 public:
  QuantiseEngine(int width, bool doubled, int channelCount)
      : width_(width), doubled_(doubled), channelCount_(channelCount) {}
  void Row(const RowJob& job) override;
  void Reset() override {}

 private:
  int width_;
  bool doubled_;
  int channelCount_;
};

}  // namespace kq::raster::halftone
