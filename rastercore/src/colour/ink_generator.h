// The ink stage: calibration curves, white plane, white table, transparent-colour fade, alpha
// mask and total ink limit, applied to every row that the colour stage converts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "colour/calibration.h"
#include "colour/white_table.h"
#include "result.h"

namespace kq::raster {

// The 16-bit plane rows of one band row, in plane order (K, Y, C, M, specials, white).
struct PlaneRow {
  std::uint16_t* plane[8] = {};
  int planes = 0;   // TotalPlanes
  int samples = 0;  // samples in each plane row
};

// The parameter-block values the ink stage reads at open.
struct InkSettings {
  bool whiteInkUsed = false;
  std::string calibrationPath;  // the .qdc of the page
  std::string driverFolder;     // holds the gamma file and the white tables
  int adjust[6] = {};           // density adjustment -5..+5 by slot: K, Y, C, M, special 1, special 2
  int maskCurveLevel = 0;       // 0..40
  int inkSetCode = 0;
  bool plainWhiteCurve = false;  // white curve without the white floor
  int whiteScale = 0;            // white cap
  int whiteStepScale = 0;        // white floor
  int whiteUnits = 0;
  int whiteAmount = 0;
  int whiteRowAmount = 0;
  bool optionFlagA = false;  // white levels at 95 %
  int optionFlagB = 0;
  int inkLimitResult = 0;       // percent, 0..400
  float inkLevelResult = 1.0f;  // gamma of the ink limit, 1..1,000
  bool transparentColourOn = false;
  std::uint8_t transparentRgb[3] = {};
  int colourTolerance = 0;
  int highlight = 0;
  int resolutionXCode = 0;
  int curveOption = 0;
  bool improveSet = false;
};

// Number of colour workers that call the stage at once (worker numbers 0..3).
constexpr int kColourWorkers = 4;

class InkGenerator {
 public:
  // Opens the generator for a page: the calibration, gamma, limiter and white-table codes
  // (-100, -102..-105, -124, -540, -550, -553) or -67 for no memory.
  static Result<std::unique_ptr<InkGenerator>> Open(const InkSettings& settings, int colourPlanes, int width);

  // Keeps a copy of a worker's RGB row (count pixels, 3 bytes each, at most the page width) for
  // the transparent-colour rules of its next GenerateInksWhite call. No-op without white; -543
  // for a bad worker number or row.
  Status FilterRow(int worker, const std::uint8_t* rgb, int count);

  // The row after colour conversion, without white: curves, mask (one byte a pixel, may be
  // null), ink limit unless skipped. Thread-safe for different rows.
  Status GenerateInks(PlaneRow& row, int first, int count, const std::uint8_t* mask, bool skipLimit) const;

  // The same with a white plane: rgb is the converted row's input; worker picks the copy kept
  // by FilterRow, whose pixel keptFrom goes with the call's first pixel (a row may be handed on
  // a stretch at a time). Thread-safe for different workers.
  Status GenerateInksWhite(const std::uint8_t* rgb, PlaneRow& row, int first, int count, const std::uint8_t* mask,
                           bool skipLimit, int worker, int keptFrom = 0) const;
  // As GenerateInksWhite with the kept row given: kept holds the count pixels that the filter
  // kept for these, as FilterRow would have them.
  Status GenerateInksWhiteKept(const std::uint8_t* rgb, const std::uint8_t* kept, PlaneRow& row, int first, int count,
                               const std::uint8_t* mask, bool skipLimit) const;
  // The row a worker's last FilterRow kept (page width pixels of 3 bytes); null without white
  // or for a bad worker number.
  const std::uint8_t* KeptRow(int worker) const {
    return white_ && worker >= 0 && worker < kColourWorkers ? workerRow_[worker].data() : nullptr;
  }
  int width() const { return width_; }

  // Developer replay: fills the row from a plane-file row of four bytes a pixel (C, M, Y, K), or
  // clears it and reports it blank when fileRow is null. -66 for a row that does not fit.
  Status FillFromPlaneFile(const std::uint8_t* fileRow, int count, PlaneRow& row, int offset, bool* blank) const;

  const CalibrationCurves& curves() const { return curves_; }
  int colourPlanes() const { return colourPlanes_; }
  int totalPlanes() const { return totalPlanes_; }
  std::int32_t limit() const { return limit_; }
  float limitGamma() const { return gamma_; }
  std::uint16_t whiteCap() const { return cap_; }
  std::uint16_t whiteFloor() const { return floor_; }
  double whiteRatio() const { return ratio_; }
  const WhiteTable* whiteTable() const { return whiteTable_.get(); }

  // Total ink limit over the colour planes of samples [first, first + count).
  void LimitInk(PlaneRow& row, int first, int count) const;

 private:
  InkGenerator() = default;
  void ApplyColourCurves(PlaneRow& row, int first, int count) const;
  void ApplyMask(PlaneRow& row, int first, int count, const std::uint8_t* mask, bool white) const;
  void WhiteRows(const std::uint8_t* rgb, const std::uint8_t* kept, PlaneRow& row, int first, int count,
                 const std::uint8_t* mask, bool skipLimit) const;

  CalibrationCurves curves_;
  int colourPlanes_ = 4;
  int totalPlanes_ = 4;
  int width_ = 0;
  // Ink limit.
  std::int32_t limit_ = 0;
  float gamma_ = 1.0f;
  // White.
  bool white_ = false;
  bool transparency_ = false;
  int inkSetCode_ = 0;
  int curveOption_ = 0;
  bool improveSet_ = false;
  double ratio_ = 1.0;
  std::uint16_t cap_ = 0;
  std::uint16_t floor_ = 0;
  std::unique_ptr<WhiteTable> whiteTable_;
  // Transparent colour.
  int transparentRgb_[3] = {};
  std::int64_t tolerance2_ = 0;
  std::int64_t fadeT2_ = 0;
  std::vector<std::uint8_t> workerRow_[kColourWorkers];  // each worker writes only its own
};

}  // namespace kq::raster
