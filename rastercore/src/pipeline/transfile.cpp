/*
 * Turns a page's colour bands into grey mask records and turns such records back into mask rows.
 * The writing side greys each row, drops the all-255 ones, trims the 255 ends of the rest and
 * packs what is left when that pays. The reading side checks the header once on opening, then
 * walks the record pairs forward and holds one decoded row until its number is asked for. Both
 * sides rest on one rule: data shorter than the row's middle are packed, data of equal length are
 * raw.
 */
#include "pipeline/transfile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "bytes.h"
#include "codes.h"
#include "packbits.h"
#include "platform/host.h"
#include "writer.h"

namespace kq::raster {

namespace {

bool Begins(const std::uint8_t* p, std::uint8_t opcode) {
  return p[0] == 0x23 && p[1] == 0x23 && p[2] == 0x00 && p[3] == opcode;
}

// The packed form is kept when it stays below 99 % of the raw size.
constexpr std::int64_t kPackThreshold = 99;

}  // namespace

Result<std::unique_ptr<TransFileWriter>> TransFileWriter::Open(CommandWriter* writer, std::int32_t width,
                                                               std::int32_t resolutionCode, std::int32_t platenCode) {
  if (writer == nullptr) return TransCode::WriterNoStream;
  std::unique_ptr<TransFileWriter> w(new (std::nothrow) TransFileWriter());
  if (!w) return TransCode::WriterNoMemory;
  // The header record stores the width in 16 bits, so a larger one could not be read back.
  if (width <= 0 || width > 0xFFFF) return TransCode::WriterNoRowBuffer;
  try {
    w->row_.assign(static_cast<std::size_t>(width), 255);
    w->packed_.assign(static_cast<std::size_t>(width) + 1, 0);
  } catch (const std::bad_alloc&) {
    return TransCode::WriterNoRowBuffer;
  }
  w->writer_ = writer;
  w->width_ = width;
  std::uint8_t h[16] = {0x23, 0x23, 0x00, 0x00};
  // The length field counts what follows it: 16 bytes in all less the 8 of tag and length.
  PutBE32(h + 4, 8);
  PutBE16(h + 8, static_cast<std::uint32_t>(width));
  h[10] = static_cast<std::uint8_t>(resolutionCode);
  h[11] = static_cast<std::uint8_t>(platenCode);
  (void)writer->TransRecord(h, {});
  return w;
}

Status TransFileWriter::WriteBand(const std::uint8_t* bits, const BITMAPINFOHEADER* header, std::int32_t y) {
  if (header == nullptr || header->biWidth != width_) return TransCode::WriterWidth;
  const std::int32_t rows = std::max<std::int32_t>(header->biHeight, 0);
  // Rows are padded to 4 bytes: a width of 5 takes 15 bytes of pixels and a stride of 16.
  const std::size_t stride = (static_cast<std::size_t>(width_) * 3 + 3) & ~std::size_t{3};
  for (std::int32_t i = 0; i < rows; ++i) {
    // A white band has no records at all.
    if (bits == nullptr) break;
    const std::uint8_t* src = bits + static_cast<std::size_t>(i) * stride;
    for (std::int32_t x = 0; x < width_; ++x) {
      const std::uint8_t* px = src + 3 * static_cast<std::size_t>(x);
      // The weights 3, 6 and 1 add up to 10, so pure white gives 2550 / 10 = 255, while one
      // channel at 254 already gives at most 254. Only pure white therefore counts as empty in the
      // trimming below.
      row_[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((3 * px[0] + 6 * px[1] + px[2]) / 10);
    }
    const auto first = std::find_if(row_.begin(), row_.end(), [](std::uint8_t v) { return v != 255; });
    // Leaving here on an all-255 row also guarantees that the search from the right finds a byte
    // and that n is at least 1.
    if (first == row_.end()) continue;
    const auto L = static_cast<std::uint32_t>(first - row_.begin());
    const auto last = std::find_if(row_.rbegin(), row_.rend(), [](std::uint8_t v) { return v != 255; });
    const auto T = static_cast<std::uint32_t>(last - row_.rbegin());
    // A row of 10 with three 255 bytes in front and two behind gives L = 3, T = 2 and n = 5.
    // Values of 255 inside the middle are kept as data.
    const std::size_t n = static_cast<std::size_t>(width_) - L - T;

    std::uint8_t rowRecord[16] = {0x23, 0x23, 0x00, 0x56};
    PutBE32(rowRecord + 4, 8);
    PutBE16(rowRecord + 8, static_cast<std::uint32_t>(y + i));
    (void)writer_->TransRecord(rowRecord, {});

    std::span<const std::uint8_t> middle(row_.data() + L, n);
    std::span<const std::uint8_t> data = middle;
    const auto p = PackBits(middle, packed_.data(), n);
    // With n = 200 the limit is 198, so a packed size up to 196 is taken. The test also keeps
    // packed data strictly shorter than n, which is the only sign by which the reader tells them
    // from raw data.
    if (p.has_value() && static_cast<std::int64_t>(*p) + 1 < static_cast<std::int64_t>(n) * kPackThreshold / 100)
      data = std::span<const std::uint8_t>(packed_.data(), *p);
    std::uint8_t dataHeader[12] = {0x23, 0x23, 0x00, 0x57};
    PutBE32(dataHeader + 4, static_cast<std::uint32_t>(data.size() + 4));
    PutBE16(dataHeader + 8, L);
    PutBE16(dataHeader + 10, T);
    (void)writer_->TransRecord(dataHeader, data);
  }
  return Status::Ok();
}

// A header byte of 2 copies the next 3 bytes, and 0xFE, which is -2, repeats the next byte 3
// times. Both counts are checked before any write, so o never passes expected and the subtractions
// cannot wrap.
bool UnpackBitsExactly(std::span<const std::uint8_t> packed, std::uint8_t* out, std::size_t expected) {
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < packed.size()) {
    const auto h = static_cast<std::int8_t>(packed[i++]);
    if (h >= 0) {
      const std::size_t count = static_cast<std::size_t>(h) + 1;
      if (count > packed.size() - i || count > expected - o) return false;
      std::memcpy(out + o, packed.data() + i, count);
      i += count;
      o += count;
    } else {
      const std::size_t count = static_cast<std::size_t>(1 - h);
      if (i >= packed.size() || count > expected - o) return false;
      std::memset(out + o, packed[i++], count);
      o += count;
    }
  }
  return o == expected;
}

MaskReader::~MaskReader() {
  if (file_) std::fclose(file_);
}

std::size_t MaskReader::Read(std::uint8_t* out, std::size_t n) {
  if (file_) return std::fread(out, 1, n, file_);
  // Memory input behaves like fread: near the end it gives a short count, then 0.
  const std::size_t k = std::min(n, bytes_.size() - offset_);
  if (k > 0) std::memcpy(out, bytes_.data() + offset_, k);
  offset_ += k;
  return k;
}

// Shared by both ways of opening. The reader is owned here, so a failed return destroys it and
// closes its file.
Result<std::unique_ptr<MaskReader>> MaskReader::Start(std::unique_ptr<MaskReader> reader) {
  std::uint8_t h[16];
  if (reader->Read(h, 16) != 16 || !Begins(h, 0x00) || GetBE32(h + 4) != 8) return MaskCode::BadHeader;
  reader->width_ = static_cast<std::int32_t>(GetBE16(h + 8));
  try {
    reader->row_.assign(static_cast<std::size_t>(reader->width_), 255);
    reader->data_.assign(static_cast<std::size_t>(reader->width_), 0);
  } catch (const std::bad_alloc&) {
    return MaskCode::NoRowBuffer;
  }
  return reader;
}

Result<std::unique_ptr<MaskReader>> MaskReader::Open(std::string_view windowsPath) {
  std::unique_ptr<MaskReader> reader(new (std::nothrow) MaskReader());
  if (!reader) return MaskCode::NoMemory;
  if (windowsPath.empty()) return MaskCode::CannotOpen;
  const std::filesystem::path path = kq::host::MapPath(windowsPath);
  std::error_code ec;
  // On POSIX systems fopen can succeed on a directory, so that case is turned away first. An error
  // in the test itself is ignored and left for fopen to find.
  if (std::filesystem::is_directory(path, ec)) return MaskCode::CannotOpen;
  reader->file_ = std::fopen(path.c_str(), "rb");
  if (!reader->file_) return MaskCode::CannotOpen;
  return Start(std::move(reader));
}

Result<std::unique_ptr<MaskReader>> MaskReader::FromBytes(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<MaskReader> reader(new (std::nothrow) MaskReader());
  if (!reader) return MaskCode::NoMemory;
  // Only a view is kept, so the caller's bytes must outlive the reader.
  reader->bytes_ = bytes;
  return Start(std::move(reader));
}

Status MaskReader::ReadPair() {
  std::uint8_t r[16];
  const std::size_t got = Read(r, 16);
  if (got == 0) {
    // The end between two pairs is the normal end of the mask. INT_MAX lies above the row numbers
    // asked for, so later rows come out as 255 without another read.
    current_ = INT_MAX;
    return Status::Ok();
  }
  if (got < 16 || !Begins(r, 0x56)) return MaskCode::BadRowRecord;
  current_ = static_cast<std::int32_t>(GetBE16(r + 8));
  std::uint8_t d[12];
  if (Read(d, 12) != 12 || !Begins(d, 0x57)) return MaskCode::BadDataRecord;
  const std::uint32_t length = GetBE32(d + 4);
  const std::uint32_t L = GetBE16(d + 8);
  const std::uint32_t T = GetBE16(d + 10);
  const auto w = static_cast<std::uint32_t>(width_);
  // A crafted length or margins that leave no room for the data are refused before any read.
  if (length < 4 || L + T > w) return MaskCode::DataTooLong;
  const std::uint32_t n = length - 4;
  const std::uint32_t middle = w - L - T;
  if (n > middle) return MaskCode::DataTooLong;
  // Both margins are set by this fill, since the reads below write only the middle.
  std::fill(row_.begin(), row_.end(), std::uint8_t{255});
  if (n < middle) {
    // Packed: read into the scratch row, unpack into the row's middle.
    if (Read(data_.data(), n) != n) return MaskCode::DataShort;
    if (!UnpackBitsExactly(std::span<const std::uint8_t>(data_.data(), n), row_.data() + L, middle))
      return MaskCode::Invalid;
  } else if (Read(row_.data() + L, n) != n) {
    return MaskCode::DataShort;
  }
  std::uint8_t pad[3];
  // With n = 5 the record is 17 bytes long and 3 are skipped. The count read is ignored, so a last
  // record without its padding is still accepted.
  const std::size_t padding = (4 - (12 + n) % 4) % 4;
  (void)Read(pad, padding);
  return Status::Ok();
}

Status MaskReader::Fill(std::int32_t width, std::int32_t y, std::int32_t rows, std::uint8_t* buffer) {
  if (buffer == nullptr && rows > 0) return MaskCode::Invalid;
  if (width != width_) return MaskCode::WidthDiffers;
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::int64_t r = static_cast<std::int64_t>(y) + i;
    // Records for rows above the one asked for are read and passed over. There is no way back, so
    // a row already passed would come out as 255.
    while (current_ < r) {
      Status s = ReadPair();
      if (!s.ok()) return s;
    }
    std::uint8_t* out = buffer + static_cast<std::size_t>(i) * static_cast<std::size_t>(width);
    // With records for rows 2 and 5, a request for rows 0 to 3 copies row 2 and fills the rest
    // with 255. Row 5 is then already decoded and stays in row_ for the next call.
    if (current_ == r)
      std::memcpy(out, row_.data(), static_cast<std::size_t>(width));
    else
      std::memset(out, 255, static_cast<std::size_t>(width));
  }
  return Status::Ok();
}

}  // namespace kq::raster
