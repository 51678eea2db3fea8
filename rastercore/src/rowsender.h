// The raster row sender: one per output group. It picks the planes its group prints, trims
// the blank bytes at both ends of each plane row, compresses the rest when that pays, writes
// a line feed and one raster record per non-empty plane into the group's stream, and counts
// the dots of every plane for the end-of-page ink estimate.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "jobsetup.h"
#include "result.h"
#include "rowset.h"

namespace kq::raster {

class CommandWriter;

// Seven channels (the six colour slots and white) by three drop kinds (large, medium, small).
using DotCountArray = std::array<std::array<std::int32_t, 3>, 7>;

struct RowSenderConfig {
  GroupRecord group;
  int halftoneRowBytes = 0;
  std::int32_t halftoneType = 0;
  std::int32_t compressionMode = 0;
  std::int32_t compressionThreshold = 99;
  std::int32_t channelMask = 0;
  std::int32_t dotValueMask = 0;
};

class RasterRowSender {
 public:
  // NoMemory for the sender, NoCompressionBuffer for its buffer.
  static Result<std::unique_ptr<RasterRowSender>> Create(CommandWriter* writer, const RowSenderConfig& config);
  ~RasterRowSender();
  RasterRowSender(const RasterRowSender&) = delete;
  RasterRowSender& operator=(const RasterRowSender&) = delete;

  // Sends one halftoned row (the masks may zero parts of it). The row counter always advances.
  Status SendRow(RasterRow& row, std::int32_t diagnosticRowFlag);
  // Page end: a group that never wrote a line feed gets one empty row, so every group has data.
  Status Flush(std::int32_t diagnosticRowFlag);

  const DotCountArray& dotCounts() const { return dots_; }
  std::uint32_t rowCounter() const { return rowCounter_; }
  std::int32_t lowestLineFeed() const { return lowestLineFeed_; }
  std::int32_t highestLineFeed() const { return highestLineFeed_; }
  const GroupRecord& group() const { return config_.group; }

 private:
  RasterRowSender(CommandWriter* writer, const RowSenderConfig& config);
  int PixelsPerByte(int slot) const;
  Status SendPlane(const std::uint8_t* data, int length, int slot, bool* lineFeedDone, std::int32_t diagnosticRowFlag);
  void CountDots(const RasterRow& row);

  struct Deflater;

  CommandWriter* writer_;
  RowSenderConfig config_;
  std::unique_ptr<Deflater> deflater_;
  std::vector<std::uint8_t> compressed_;
  int compressedState_ = 1;
  std::uint32_t rowCounter_ = 0;
  std::int32_t lowestLineFeed_ = std::numeric_limits<std::int32_t>::max();
  std::int32_t highestLineFeed_ = std::numeric_limits<std::int32_t>::min();
  DotCountArray dots_{};
};

}  // namespace kq::raster
