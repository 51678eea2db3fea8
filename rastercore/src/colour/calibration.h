// Calibration curves of the ink stage: the calibration file (.qdc), the gamma file of the density
// adjustments and the expansion of 256-entry curves to the 4,081 colour-sample levels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "result.h"

namespace kq::raster {

// Codes of the ink generator, its curves and tables (the module's negative range).
enum class InkCode : std::int32_t {
  Ok = 0,
  InvalidGeneratorRelease = -61,
  InvalidGeneratorRow = -65,
  InvalidGeneratorPlaneFile = -66,
  NoMemoryGenerator = -67,
  NoMemoryRowBuffer = -68,
  InvalidGeneratorWhite = -69,
  InvalidCurves = -100,
  InvalidCurvesRelease = -101,
  CalibrationCannotOpen = -102,
  CalibrationBadHeader = -103,
  CalibrationShort = -104,
  NoMemoryCurves = -105,
  InvalidWhiteCurves = -106,
  InvalidLimiter = -120,
  NoMemoryLimiter = -122,
  InvalidLimiterUse = -123,
  LimitOutOfRange = -124,
  ImproveInvalid = -500,
  ImproveCannotOpen = -501,
  ImproveBadHeader = -502,
  ImproveShort = -503,
  ImproveInvalidApply = -504,
  ImproveNoMemory = -505,
  ImproveInvalidCurve = -506,
  FilterNoMemoryRow = -540,
  FilterNoMemory = -541,
  FilterInvalidRelease = -542,
  FilterInvalidHook = -543,
  FilterInvalidRowRule = -544,
  FilterInvalidWhiteRule = -545,
  FilterInvalidCurves = -547,
  WhiteTableNoMemory = -550,
  WhiteTableInvalidRelease = -551,
  WhiteTableInvalidUse = -552,
  WhiteTableCannotOpen = -553,
};

// Colour samples run 0..4,080 (an 8-bit amount times 16); curves map them to 0..65,280.
constexpr int kSampleMax = 4080;
constexpr int kCurveLevels = kSampleMax + 1;
constexpr std::uint16_t kInkMax = 65280;

using Curve256 = std::array<std::uint16_t, 256>;
using Curve4081 = std::array<std::uint16_t, kCurveLevels>;

// Curve slots: 0 K, 1 Y, 2 C, 3 M, 4 first special, 5 second special, 6 white, 7 second white.
enum CurveSlot : int { kSlotK = 0, kSlotY, kSlotC, kSlotM, kSlotS1, kSlotS2, kSlotWhite, kSlotWhite2 };

// The contents of a calibration file: the six colour curves in slot order and, in the white
// form, the five white curves for the mask curve levels 0, 10, 20, 30 and 40.
struct CalibrationFile {
  Curve256 colour[6];  // by slot 0..5
  Curve256 white[5];
};

// Reads a calibration file into out; whiteForm picks the form with white curves. -102 (cannot
// open), -103 (wrong header) or -104 (a curve is short).
Status ReadCalibrationFile(std::string_view path, bool whiteForm, CalibrationFile& out);

// The gamma file: eleven lines, one per density adjustment -5..+5; the first number of a line is
// the gamma applied to the curve of an ink whose adjustment selects the line.
struct GammaFile {
  double gamma[11];
};
// -102 (cannot open) or -104 (a line missing, malformed or out of range).
Status ReadGammaFile(std::string_view path, GammaFile& out);

// Resamples a 256-entry curve by the gamma g (g 1 leaves it unchanged), then smooths it.
void ApplyGamma(Curve256& curve, double g);

// Expands a 256-entry curve to the 4,081 sample levels, with an optional floor.
void ExpandCurve(const Curve256& c, Curve4081& out, std::uint16_t floor = 0);
// Stretches a curve so that level 4,064 reaches 65,280 (no change when that level is 0).
void NormaliseCurve(Curve4081& curve);

// Blends five curves (levels 0, 10, 20, 30, 40) for a level; a level outside 0..40 gives curve 0.
void BlendLevelCurves(const Curve256 (&w)[5], int level, Curve256& out);

// The eight expanded curves of a page.
struct CalibrationCurves {
  Curve4081 slot[8];
  int colourPlanes = 4;
};

}  // namespace kq::raster
