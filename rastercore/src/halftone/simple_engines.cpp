/*
 * Turns rows of samples into packed dots or two-bit levels, with no error carried from one sample
 * or row to the next. Each Row picks the single or doubled template once, then runs it on planes
 * first to last inclusive.
 */
#include "simple_engines.h"

#include <algorithm>

#include "generators.h"

namespace kq::raster::halftone {
namespace {

// Draws are taken from the process-wide generator in blocks, one lock per block.
constexpr int kDrawBlock = 256;

template <bool kDoubled>
void DitherPlane(const uint16_t* in, uint8_t* out, int width, int outBytes) {
  uint32_t draws[kDrawBlock];
  unsigned acc = 0;
  int bits = 0;
  int byte = 0;
  // Bytes past outBytes are dropped but still counted, so the final partial store is suppressed
  // too.
  auto put = [&](unsigned dot) {
    acc = (acc << 1) | dot;
    if (++bits == 8) {
      if (byte < outBytes) out[byte] = static_cast<uint8_t>(acc);
      ++byte;
      acc = 0;
      bits = 0;
    }
  };
  // A width of 600 takes blocks of 256, 256 and 88, so a plane uses exactly one draw per sample,
  // doubled or not.
  for (int x0 = 0; x0 < width; x0 += kDrawBlock) {
    const int n = std::min(kDrawBlock, width - x0);
    DrawDither(draws, static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const uint32_t s = in[x0 + i];
      const uint32_t r = draws[i];
      // The masked draw is at most 16,383, so sample 0 never gives a dot and 16,384 or more always
      // does.
      put((r & 0x3FFFu) < s ? 1u : 0u);
      if constexpr (kDoubled) put((r >> 18) < s ? 1u : 0u);
    }
  }
  // Three leftover dots 101 are stored as 10100000.
  if (bits > 0 && byte < outBytes) out[byte] = static_cast<uint8_t>(acc << (8 - bits));
}

template <bool kDoubled>
void QuantisePlane(const uint16_t* in, uint8_t* out, int width, int outBytes) {
  unsigned acc = 0;
  int fields = 0;
  int byte = 0;
  auto put = [&](unsigned level) {
    // The mask pushes out older levels, so acc needs no reset: levels 0, 1, 2, 3 give 0x1B.
    acc = ((acc << 2) | level) & 0xFFu;
    if (++fields == 4) {
      if (byte < outBytes) out[byte] = static_cast<uint8_t>(acc);
      ++byte;
      fields = 0;
    }
  };
  for (int x = 0; x < width; ++x) {
    // Samples of 16,384 and more are full dots: the field has two bits.
    const unsigned level = std::min(in[x] >> 12, 3);
    put(level);
    if constexpr (kDoubled) put(level);
  }
}

}  // namespace

void DitherEngine::Row(const RowJob& job) {
  auto plane = doubled_ ? DitherPlane<true> : DitherPlane<false>;
  for (int c = job.first; c <= job.last; ++c) plane(job.in[c], job.out[c], job.width, job.outBytes);
}

void QuantiseEngine::Row(const RowJob& job) {
  auto plane = doubled_ ? QuantisePlane<true> : QuantisePlane<false>;
  for (int c = job.first; c <= job.last; ++c) plane(job.in[c], job.out[c], job.width, job.outBytes);
}

}  // namespace kq::raster::halftone
