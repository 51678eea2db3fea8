// The 17x17x17 colour table (.qdl): RGB to up to seven ink amounts by tetrahedral interpolation
// in integer arithmetic, with the improve, chroma and tone adjustments that rebuild the grid at
// open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "colour/chroma.h"
#include "colour/colour_tables.h"
#include "result.h"

namespace kq::raster {

// Codes of the colour tables and the colour stage.
enum class ColourCode : std::int32_t {
  Ok = 0,
  NoMemoryLut = -700,
  LutCannotOpen = -701,
  NoMemoryGrid = -702,
  GridShort = -703,
  LutBadHeader = -704,
  ImproveInvalidLut = -708,
  ChromaLevel = -711,
  ChromaCannotOpen = -712,
  ChromaBadHeader = -713,
  ChromaShort = -714,
  ToneLevel = -716,
  RowInvalidLut = -719,
  NoMemoryConverter = -900,
  CloseInvalid = -901,
  ConvertInvalid = -902,
};

constexpr int kGridNodes = 17 * 17 * 17;
constexpr int kMaxChannels = 7;

class ColourLut {
 public:
  // Reads the table at path for n channels (4..7): the header's table kind must be n - 2.
  // -700..-704; grid values above 4,080 (outside the sample range) are refused with -704.
  static Result<std::unique_ptr<ColourLut>> Open(std::string_view path, int n, bool whiteAndOff);
  // A table from grid values in memory (n x 4,913 values, node (i, j, k) at ((i*17+j)*17+k)*n).
  static std::unique_ptr<ColourLut> FromGrid(const std::uint16_t* grid, int n, bool whiteAndOff);

  // Interpolates one colour into channels() values. Read-only: any number of threads may call it.
  void LookUp(int r, int g, int b, std::uint16_t* out) const { lookUp_(grid_.get(), r, g, b, out); }
  // Interpolates count pixels (3 bytes each) into planes[c][first + x]. Runs of equal pixels
  // reuse one result; with marker, (254, 254, 254) gives 0 in every plane but the last, which
  // gets 4,080. Read-only like LookUp.
  void LookUpRow(const std::uint8_t* rgb, int count, std::uint16_t* const* planes, int first, bool marker) const {
    (marker ? rowMarker_ : rowPlain_)(grid_.get(), rgb, count, planes, first);
  }

  // Adjustments at open; each rebuilds the whole grid.
  Status ApplyImprove(const std::uint16_t (&curve)[256]);      // -708
  Status ApplyChroma(int level, std::string_view chromaPath);  // -711..-714
  Status ApplyTone(int level);                                 // -716

  int channels() const { return channels_; }
  std::int32_t headerValue() const { return headerValue_; }
  bool whiteAndOff() const { return whiteAndOff_; }
  const std::uint16_t* grid() const { return grid_.get(); }
  const std::uint16_t* improveCurve() const { return improve_; }
  const std::uint16_t* toneCurve() const { return tone_; }
  bool hasImprove() const { return improve_[255] != 0; }
  bool hasTone() const { return tone_[255] != 0; }

  using LookUpFn = void (*)(const std::uint16_t* grid, int r, int g, int b, std::uint16_t* out);
  using LookUpRowFn = void (*)(const std::uint16_t* grid, const std::uint8_t* rgb, int count,
                               std::uint16_t* const* planes, int first);

 private:
  ColourLut() = default;
  // Rebuilds the grid: every node's coordinates go through map and are looked up in the grid as
  // it stood before.
  template <class Map>
  bool Resample(Map map);

  std::unique_ptr<std::uint16_t[]> grid_;
  std::int32_t headerValue_ = 0;
  bool whiteAndOff_ = false;
  int channels_ = 0;
  LookUpFn lookUp_ = nullptr;  // picked by the channel count at open
  LookUpRowFn rowPlain_ = nullptr;
  LookUpRowFn rowMarker_ = nullptr;
  std::uint16_t improve_[256] = {};
  std::uint16_t tone_[256] = {};
};

// Coordinate of grid node i (0..16) on the byte scale.
constexpr int NodeCoordinate(int i) { return i < 16 ? 16 * i : 255; }

// The node values of the tone level (1..40), one byte per node.
void ToneNodes(int level, int out[17]);
// The tone curve of the level on the 0..1,020 scale.
void ToneCurve(int level, std::uint16_t out[256]);

}  // namespace kq::raster
