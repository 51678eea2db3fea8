// The colour stage of one page: RGB rows to the 16-bit ink planes (0..4,080) through the colour
// table, the grey path or the simple path, then on to the ink stage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "colour/colour_lut.h"
#include "colour/ink_generator.h"
#include "result.h"

namespace kq::raster {

// The parameter-block values the colour stage reads at open.
struct ColourSettings {
  bool whiteInkUsed = false;
  int inkSet = 0;         // 3: black only (grey path)
  int specialInkSet = 0;  // 1 or 2: two special-ink planes
  int inkSetCode = 0;
  bool cmyOffTables = false;
  std::string lutPath;
  std::string improvePath;
  std::string chromaPath;  // the driver folder's "KQV6PT.qdcp"
  int contrast = 0;        // improve level
  int saturation = 0;      // chroma level
  int brightness = 0;      // tone level
};

// The scratch of one colour worker: what the table and the ink stage made of colours met before,
// so that a pixel of such a colour takes the kept result. A scratch serves the ink generator it is
// made for; rows converted with another generator pass it by. The band pipeline makes one per
// colour worker at page open, beside the converter and the generator, and drops it with them;
// only its own worker touches it.
class ColourScratch {
 public:
  // Null when memory runs short (rows then go without the memo).
  static std::unique_ptr<ColourScratch> Make(const InkGenerator* inks);

 private:
  friend class ColourConverter;
  static constexpr int kMemoBits = 11;
  struct MemoEntry {
    std::uint32_t key = 0;  // colour + 1; 0 for none
    std::uint16_t value[kMaxChannels] = {};
  };
  ColourScratch() = default;
  const InkGenerator* inks_ = nullptr;  // the generator the results come from
  int rest_ = 0;                        // stretches still to go without the memo
  int idle_ = 0;                        // stretches of mostly new colours in a row
  MemoEntry entry_[1 << kMemoBits];
};

class ColourConverter {
 public:
  // Opens the stage for n channels (4 + 2 x special + white): the first failing code
  // (-700..-716, -500..-506, -900).
  static Result<std::unique_ptr<ColourConverter>> Open(const ColourSettings& settings, int n);
  // A converter over a table already in memory (tests, benchmarks, the replay tools).
  static std::unique_ptr<ColourConverter> FromLut(std::unique_ptr<ColourLut> lut, bool white, bool grey);

  // Converts count pixels of rgb (3 bytes each) into the planes of row at sample first, then
  // hands the row to the ink stage (when inks is not null). alpha: 1 byte a pixel or null;
  // special: 2 bytes a pixel or null. simple selects the threshold path without table. worker
  // picks the ink generator's kept row (white); scratch, when given, is the worker's own memo.
  // -902 for a row that does not fit, -719 without table, or the ink stage's code.
  // Thread-safe: the converter is only read; each call writes only its own row and scratch.
  Status ConvertRow(const std::uint8_t* rgb, const std::uint8_t* alpha, const std::uint8_t* special, int count,
                    PlaneRow& row, int first, int rowNumber, bool simple, const InkGenerator* inks, int worker,
                    ColourScratch* scratch = nullptr) const;

  const ColourLut* lut() const { return lut_.get(); }
  bool white() const { return white_; }
  bool grey() const { return grey_; }

 private:
  ColourConverter() = default;
  void TableRow(const std::uint8_t* rgb, int count, PlaneRow& row, int first) const;
  void GreyRow(const std::uint8_t* rgb, int count, PlaneRow& row, int first) const;
  void SimpleRow(const std::uint8_t* rgb, int count, PlaneRow& row, int first) const;

  static constexpr int kStretch = 512;  // pixels handed on to the ink stage at a time
  // While a stretch is scanned, the slot of a colour to be made holds the colour + 1 with
  // kMemoPending set and, in value[0], the colour's place among the stretch's colours to be made.
  static constexpr std::uint32_t kMemoPending = 0x80000000u;
  // After a stretch of mostly new colours (more than 7 in 8 made), the next kMemoRest stretches
  // go straight through the table and the ink stage, twice as many after each further such
  // stretch in a row, up to kMemoRestMost: on photographs the memo costs more than it saves.
  // Either way a pixel gets the same result.
  static constexpr int kMemoRest = 3;
  static constexpr int kMemoRestMost = 24;
  static std::uint32_t MemoSlot(std::uint32_t colour) {
    return (colour * 0x9E3779B1u) >> (32 - ColourScratch::kMemoBits);
  }
  // One stretch through the memo: known colours from it, the others through the table and the
  // ink stage together, then into it. Only for the table path without mask or special plane.
  // `made`: how many colours of the stretch were not in the memo.
  Status MemoStretch(ColourScratch& memo, const std::uint8_t* rgb, int count, PlaneRow& row, int first,
                     const InkGenerator* inks, int& made) const;
  template <int N>
  static void ScanStretch(ColourScratch& memo, const std::uint8_t* rgb, int count, std::uint16_t* const* planes, int n,
                          std::uint8_t* missRgb, std::uint16_t* missAt, std::uint16_t* repeatAt,
                          std::uint16_t* repeatOf, int& missCount, int& repeatCount);

  std::unique_ptr<ColourLut> lut_;
  bool white_ = false;
  bool grey_ = false;
};

}  // namespace kq::raster
