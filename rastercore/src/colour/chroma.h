// Chroma adjustment of grid colours: the colour model (RGB, XYZ, L*a*b*, LCh), the full-chroma
// reference colour and the Chroma file's curves.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "result.h"

namespace kq::raster {

using ChromaCurve = std::array<std::uint16_t, 256>;  // 0..1,020 scale, index x 4 is the identity

struct Lch {
  double L, C, h;
};

// RGB bytes to LCh, and back (clamped bytes).
Lch RgbToLch(int r, int g, int b);
void LchToRgb(const Lch& lch, int out[3]);

// One colour through a chroma curve: three values 0..1,020.
void AdjustChroma(int x0, int x1, int x2, const ChromaCurve& curve, int out[3]);

// The full-chroma colour of the same hue and weighted value (the reference of AdjustChroma).
void FullChromaColour(int x0, int x1, int x2, int out[3]);

// The four curves of the Chroma file for the levels 10, 20, 30, 40.
struct ChromaFile {
  ChromaCurve c[4];
};
// Reads the file into out: -712 (cannot open), -713 (header) or -714 (short curve).
Status ReadChromaFile(std::string_view path, ChromaFile& out);

// The curve for a level 1..40 (10, 20, 30, 40 give the file's curves unchanged).
ChromaCurve BuildChromaCurve(const ChromaFile& file, int level);

}  // namespace kq::raster
