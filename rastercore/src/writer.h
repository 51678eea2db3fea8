// The command writer: one per output stream of a page. It frames every record of the print
// stream (start command, sharp commands, end command, zero runs), sends it through the caller's
// WriteCallback, and accounts it: the stream's running length, the length and line feeds since
// the last graphics start, and in checksum mode the block-checksum record and the record copy
// file.
//
// Every operation returns 0 or its own negative code; a failed callback call leaves the record
// unaccounted. The writer never frees the callback's context.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "pagesetup.h"
#include "rastercore/rastercore.h"
#include "result.h"

namespace kq::raster {

// Raster record opcodes by slot.
constexpr std::uint16_t kRasterOpcodes[8] = {0x57, 0x58, 0x59, 0x5A, 0xAB, 0xAC, 0x63, 0x64};
constexpr std::uint16_t kDiagnosticRasterOpcodes[4] = {0x5B, 0x5C, 0x5D, 0x5E};
constexpr std::uint32_t kLeadInBytes = 2432;
constexpr std::uint32_t kPaddingBlock = 2048;

class CommandWriter {
 public:
  // A writer for one stream, or none when memory runs out (NoMemory).
  static Result<std::unique_ptr<CommandWriter>> Create(WriteCallback callback, void* context, int streamIndex,
                                                       const PageSetup& setup);

  int streamIndex() const { return streamIndex_; }
  std::uint64_t runningLength() const { return runningLength_; }
  std::uint32_t jobTime() const { return jobTime_; }
  std::uint32_t lengthSinceGraphicsStart() const { return sinceGraphics_; }
  std::uint32_t lineFeedsSinceGraphicsStart() const { return lineFeeds_; }
  std::uint16_t capturedFirstRow() const { return capturedRow_; }
  const std::array<std::uint8_t, 16>& graphicsStartPayload() const { return graphicsStart_; }

  // The page-start sequence of this stream; group is the stream's group (null for the header
  // stream of the split layout).
  Status PageStart(const GroupRecord* group);

  Status WriteZeros(std::uint32_t n);
  Status StartCommand();
  Status LayoutFlag();
  Status SoftwareVersions();
  Status HostInformation();
  Status DirectionSettings();
  Status Settings();
  Status SettingsSecondPart();
  Status PlatenSize();
  Status PlatenName();
  Status Film();
  Status WhiteInkVersion();
  Status PlatenHeight();
  Status PrintCount();
  Status JobName();
  Status FastMode();
  Status HeadMoveMode();
  Status CompressionMode(std::int32_t mode);
  Status GraphicsStart(const GroupRecord& group);
  Status LineFeed(std::uint32_t row);
  Status Raster(std::uint16_t opcode, std::uint32_t left, std::uint32_t right, std::span<const std::uint8_t> data);
  Status GraphicsEnd();
  Status SummaryHeader(int groupCount);
  Status SummaryEntry(const CommandWriter& group);
  Status DotCounts(std::span<const std::uint8_t, 136> payload);
  Status SpecialDotCounts(std::span<const std::uint8_t, 40> payload);
  // The PNG thumbnail; *recordSize receives the record's padded size.
  Status Thumbnail(std::span<const std::uint8_t> png, std::uint32_t* recordSize);
  Status CopyRequest();
  // A trans-file record (header, then data when there are any); accounted by length only.
  Status TransRecord(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data);
  Status EndCommand(std::uint32_t jobTime, std::uint16_t summaryLength);
  // Zero bytes up to the next multiple of 2,048 of totalLength, then 2,048 more.
  Status FinalPadding(std::uint64_t totalLength);

 private:
  CommandWriter(WriteCallback callback, void* context, int streamIndex, const PageSetup& setup);

  enum class Accounting { Checksummed, LengthOnly };
  // Sends a record in one call (data empty) or as header then data, then accounts it.
  Status Send(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data, std::int32_t headerFail,
              std::int32_t dataFail, Accounting accounting);
  Status SendRecord(std::uint16_t opcode, std::span<const std::uint8_t> payload, std::int32_t fail);
  Status Account(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data, Accounting accounting);
  void AppendToCopyFile(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data) const;

  WriteCallback callback_;
  void* context_;
  int streamIndex_;
  const PageSetup& setup_;
  std::uint32_t blockCounter_ = 0;
  std::uint64_t runningLength_ = 0;
  std::uint32_t sinceGraphics_ = 0;
  std::uint32_t lineFeeds_ = 0;
  bool captureFirstRow_ = false;
  std::uint16_t capturedRow_ = 0;
  std::uint32_t jobTime_ = 0;
  std::array<std::uint8_t, 16> graphicsStart_{};
};

// The record copy file of the checksum mode is removed at the page start of stream 0.
void DeleteRecordCopyFile();

}  // namespace kq::raster
