// The arithmetic of one step of the parameter-file diffusion, kept apart so that its 16-bit
// wrapping and its arithmetic shifts can be checked on their own.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ed_params.h"

namespace kq::raster::halftone::ed {

// The filtered error at the cursor plus the working value: the weighted neighbours (the row
// above twice, the sample before twice, the upper corners, two rows up and two samples back, in
// eighths) in 16-bit arithmetic that wraps, shifted arithmetically.
inline int16_t ErrorSum(int16_t v, int16_t u, int16_t u2, int16_t ul, int16_t ur, int16_t l1, int16_t l2) {
  const auto sum = static_cast<int16_t>(2 * (u + l1) + ul + ur + u2 + l2);
  return static_cast<int16_t>(v + (sum >> 3));
}

// Shifting a 16-bit value by 15 or more leaves only its sign; larger counts from a parameter file
// give that same result.
inline int Shift(int16_t value, uint8_t count) { return value >> std::min<int>(count, 15); }

// The threshold level m of a table position from its two threshold-source lookups.
inline int16_t ThresholdLevel(int16_t b1, int16_t b2, const EdParams& g) {
  if (b1 < g.mSplit) return static_cast<int16_t>(Shift(b2, g.sLo) + 2);
  const auto m = static_cast<int16_t>(Shift(b2, g.sHi) + g.mAdd + 2);
  return std::max<int16_t>(m, 2);
}

inline int OneBitThreshold(int16_t m) { return 4 * std::min<int>(m, 255); }
inline int TwoBitThreshold(int16_t m) {
  if (m >= 255) return 1020;
  const int t = 4 * m;
  return t <= 2 ? 2 : t;
}

// One step of the one-bit rule: the dot (0 or 1) and the error that is stored.
inline int OneBitStep(int16_t& e, int16_t v, int t, int16_t permission, const int16_t* p) {
  int dot = 0;
  if (v != 0) {
    if (e >= t + p[kT3]) {
      dot = 1;
      e = static_cast<int16_t>(e - p[kV3]);
    } else if (permission >= 2) {
      dot = 0;
    } else if (e < -(p[kN] / 4)) {
      dot = 1;
      e = static_cast<int16_t>(e - p[kN]);
    } else if (e < -(p[kN] / 16)) {
      dot = 1;
      e = static_cast<int16_t>(e - p[kV1]);
    }
    e = std::min(e, v);
  } else {
    e = static_cast<int16_t>(e + 1);
    if (e >= t + p[kZ]) e = static_cast<int16_t>(e - p[kN]);
  }
  return dot;
}

// One step of the two-bit rule: the level (3 largest dot .. 0 none) and the stored error.
inline int TwoBitStep(int16_t& e, int16_t v, int t, int16_t permission, const int16_t* p) {
  int level = 0;
  if (v != 0) {
    if (e >= t + p[kT3]) {
      level = 3;
      e = static_cast<int16_t>(e - p[kV3]);
    } else if (e >= t + p[kT2]) {
      level = 2;
      e = static_cast<int16_t>(e - p[kV2]);
    } else if (e >= t + p[kT1]) {
      level = 1;
      e = static_cast<int16_t>(e - p[kV1]);
    } else if (permission >= 1) {
      level = 0;
    } else if (e < -(p[kN] / 4)) {
      level = 1;
      e = static_cast<int16_t>(e - p[kN]);
    } else if (e < -(p[kN] / 16)) {
      level = 1;
      e = static_cast<int16_t>(e - p[kV1]);
    }
    e = std::min(e, v);
  } else {
    e = static_cast<int16_t>(e + 1);
    if (e >= t + p[kZ]) e = static_cast<int16_t>(e - p[kN]);
  }
  return level;
}

}  // namespace kq::raster::halftone::ed
