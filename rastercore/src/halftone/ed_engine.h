// The parameter-file diffusion (halftone types 2, 3 and 5).
//
// Up to seven planes are diffused with a pull filter over the current and the two previous rows,
// kept interleaved in one error line per channel record; rows alternate direction; a threshold
// that two 256x256 tables modulate (each record sees them in its own orientation) decides the
// dot or dot size, with a second-chance dot for strongly negative error where the permission
// table allows it. Plane p uses record map(p); the record of a range's first plane carries the
// range's position counters (ring, table row and column, rows done), every record its own
// parameters, tables and line, so disjoint ranges share nothing.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "ed_params.h"
#include "engine.h"

namespace kq::raster::halftone {

class EdEngine final : public Engine {
 public:
  enum class Rule {
    kOneBit,  // type 2: one dot size, 8 samples a byte
    kTwoBit,  // type 3: three dot sizes, 4 samples a byte
    kMixed,   // type 5: two-bit for ranges that start below the last colour plane, else one-bit
  };

  // How rows are made: kFast (what pages use) gives exactly the dots, errors and record state of
  // kReference, the rules applied one position at a time, kept so that tests can compare them.
  enum class Kernel { kFast, kReference };

  // Null when memory runs out or the width is negative.
  static std::unique_ptr<EdEngine> Create(Rule rule, const EdParams& params, bool doubled, int width, int colourCount,
                                          Kernel kernel = Kernel::kFast);

  void Row(const RowJob& job) override;
  // Ring and rows done of every record back to 0; lines, table positions and parameters stay.
  void Reset() override;

  // The record that plane p uses.
  int RecordOf(int plane) const { return map_[static_cast<std::size_t>(plane)]; }

  struct Record {
    int16_t v = 0;
    uint8_t acc = 0;
    std::array<int16_t, kEdParamCount> p{};
    std::vector<int16_t> permission;  // A: 256x256 in the record's orientation
    std::vector<int16_t> level;       // threshold level m of every table position
    std::vector<int16_t> line;        // 3 x (e + 4) interleaved errors
    std::vector<int16_t> scaled;      // the working values of the row being made (fast rows): of two
                                      // planes side by side where the record leads a pair
    int ring = 0;
    int col = 0;
    int row = 0;
    int rows = 0;
  };
  const Record& record(int r) const { return records_[static_cast<std::size_t>(r)]; }

 private:
  EdEngine() = default;
  template <bool kTwoBit, bool kRtl, bool kDoubled>
  void RunRow(const RowJob& job, Record& f);
  template <bool kTwoBit, bool kRtl, bool kDoubled>
  void FastRow(const RowJob& job, Record& f);
  // The plane rows of kLanes (1 or 2) records of the range, their steps side by side: record i's
  // dots into out[i], its errors into its line.
  template <bool kTwoBit, bool kRtl, bool kDoubled, int kRing, int kLanes>
  void FastPlanes(Record* const* recs, const uint16_t* const* in, uint8_t* const* out, const Record& f, int n,
                  int outBytes) const;

  Rule rule_ = Rule::kOneBit;
  Kernel kernel_ = Kernel::kFast;
  bool doubled_ = false;
  int width_ = 0;
  int colourCount_ = 0;
  std::array<int, kEdRecords> map_{};
  std::array<Record, kEdRecords> records_;
};

}  // namespace kq::raster::halftone
