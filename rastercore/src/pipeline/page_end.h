// The ink-use estimate of the page end: dot counts of every group weighted by its tag (and the
// white channels by the group's level), the ink volume per channel, and the payloads of the
// dot-count records.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kq::raster {

class RasterRowSender;

struct InkUse {
  // Eight channels (K, Y, C, M, first and second special, white, second white) by drop kind
  // (large, medium, small).
  std::int64_t dots[8][3] = {};
  float estimate[8] = {};
};

InkUse ComputeInkUse(const std::vector<const RasterRowSender*>& senders, std::int32_t resolutionXCode,
                     bool optionFlagA);
// The dot-count record: eight entries (white totals in 0-3 and K, M, C, Y in 4-7; with the
// diagnostic flag K, M, C, Y in 0-3 and empty 4-7), then the white and colour values.
std::array<std::uint8_t, 136> DotCountPayload(const InkUse& use, std::int32_t diagnosticRowFlag);
// The special-ink dot-count record of ink sets 1 and 2.
std::array<std::uint8_t, 40> SpecialDotCountPayload(const InkUse& use, std::int32_t specialInkSet,
                                                    std::int32_t diagnosticRowFlag);

}  // namespace kq::raster
