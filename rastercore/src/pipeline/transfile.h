// The trans file: a grey mask of a page. One job writes it through the trans-file writer on
// its job stream (a header, then a row record and a data record for every row that is not all
// 255); a later job reads it back as the mask of every band.
//
// Records use the sharp-command envelope, big-endian, zero-padded to 4 bytes:
//   header  23 23 00 00 | u32 8   | u16 width | u8 resolution | u8 platen | 4 zero bytes
//   row     23 23 00 56 | u32 8   | u16 row number | 6 zero bytes
//   data    23 23 00 57 | u32 n+4 | u16 L | u16 T | n bytes (PackBits when n < width - L - T)
// L and T count the 255 bytes before and after the data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/win.h"
#include "result.h"

namespace kq::raster {

class CommandWriter;

class TransFileWriter {
 public:
  // -873 no memory, -870 no row buffer (also a width outside 1..65,535), -871 without a writer.
  // The header is written at once; a write failure there is not reported.
  static Result<std::unique_ptr<TransFileWriter>> Open(CommandWriter* writer, std::int32_t width,
                                                       std::int32_t resolutionCode, std::int32_t platenCode);
  // The band's 24-bit rows (stride: width x 3 rounded up to 4) or null for a white band. -875
  // when the band's width differs; write failures are not reported.
  Status WriteBand(const std::uint8_t* bits, const BITMAPINFOHEADER* header, std::int32_t y);

 private:
  TransFileWriter() = default;
  CommandWriter* writer_ = nullptr;
  std::int32_t width_ = 0;
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> packed_;
};

// Reader failure codes.
enum class MaskCode : std::int32_t {
  NoMemory = -850,
  CannotOpen = -851,
  BadHeader = -852,
  NoRowBuffer = -853,
  BadRowRecord = -855,
  BadDataRecord = -856,
  DataTooLong = -857,
  DataShort = -858,
  Invalid = -859,  // also: packed data that do not unpack to the row's middle
  WidthDiffers = -860,
};

class MaskReader {
 public:
  // The file at a Windows-form path. -851 cannot open, -852 bad header, -850 / -853 memory.
  static Result<std::unique_ptr<MaskReader>> Open(std::string_view windowsPath);
  // The same over bytes in memory (the replay of stored files).
  static Result<std::unique_ptr<MaskReader>> FromBytes(std::span<const std::uint8_t> bytes);
  ~MaskReader();
  MaskReader(const MaskReader&) = delete;
  MaskReader& operator=(const MaskReader&) = delete;

  // Rows y .. y + rows - 1 of the mask into buffer (width bytes a row); rows without records
  // are all 255. Rows must be asked for in increasing order.
  Status Fill(std::int32_t width, std::int32_t y, std::int32_t rows, std::uint8_t* buffer);
  std::int32_t width() const { return width_; }

 private:
  MaskReader() = default;
  static Result<std::unique_ptr<MaskReader>> Start(std::unique_ptr<MaskReader> reader);
  std::size_t Read(std::uint8_t* out, std::size_t n);
  Status ReadPair();

  std::FILE* file_ = nullptr;
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
  std::int32_t width_ = 0;
  std::int32_t current_ = -1;
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> data_;
};

// PackBits unpacking to exactly expected bytes into out (room for expected bytes); false when
// the data end early, run past expected or leave it short.
bool UnpackBitsExactly(std::span<const std::uint8_t> packed, std::uint8_t* out, std::size_t expected);

}  // namespace kq::raster
