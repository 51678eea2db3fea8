/*
 * Builds the records of the print stream and hands them to the caller's callback. Most builders go
 * through SendRecord, which puts an 8-byte envelope before the payload; records with their own
 * framing, separate data or length-only accounting call Send. Send delivers the bytes and then
 * calls Account, which advances the length counters and in checksum mode emits a further checksum
 * block. PageStart runs the opening records in stream order. GraphicsStart resets the per-group
 * state that LineFeed and Raster update and that GraphicsEnd and SummaryEntry report.
 */
#include "writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bytes.h"
#include "codes.h"
#include "hostinfo.h"
#include "platform/host.h"

namespace kq::raster {

namespace {

// Serves both the zero runs and the copy file's padding; its size is the longest run WriteZeros
// can send.
constexpr std::uint8_t kZeros[kLeadInBytes] = {};

// 13 becomes 16, while 16 stays 16.
constexpr std::uint64_t RoundUp4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

std::int32_t Code(WriterCode c) { return static_cast<std::int32_t>(c); }

// dpi by resolution code: 3 is 1,200, 4 is 900, anything else 600.
std::uint16_t Dpi(std::int32_t code) { return code == 3 ? 1200 : code == 4 ? 900 : 600; }

// A name field of a block, read up to the next zero byte of the block (a name may fill its
// field without a terminator; the block's end bounds it).
template <class Block>
std::string_view NameInBlock(const Block& block, const char* field) {
  // The search is bounded by the block, so a name that fills its field runs on into the members
  // behind it. Callers check the length of the result before they use it.
  const char* base = reinterpret_cast<const char*>(&block);
  const std::size_t offset = static_cast<std::size_t>(field - base);
  const std::size_t room = sizeof(Block) - offset;
  const void* zero = std::memchr(field, 0, room);
  return std::string_view(field, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : room);
}

// Two 0x23 bytes, then opcode and length, both big-endian. The length counts the payload only,
// without envelope or padding: opcode 0x56 with 8 bytes gives 23 23 00 56 00 00 00 08.
std::array<std::uint8_t, 8> Envelope(std::uint16_t opcode, std::uint32_t length) {
  std::array<std::uint8_t, 8> h{0x23, 0x23};
  PutBE16(h.data() + 2, opcode);
  PutBE32(h.data() + 4, length);
  return h;
}

}  // namespace

void DeleteRecordCopyFile() {
  // This overload reports failures through ec, which is dropped, so a file that does not exist is
  // no error.
  std::error_code ec;
  std::filesystem::remove(kq::host::MapPath(RecordCopyFilePath()), ec);
}

// The setup is held by reference, so it must outlive the writer.
CommandWriter::CommandWriter(WriteCallback callback, void* context, int streamIndex, const PageSetup& setup)
    : callback_(callback), context_(context), streamIndex_(streamIndex), setup_(setup) {}

Result<std::unique_ptr<CommandWriter>> CommandWriter::Create(WriteCallback callback, void* context, int streamIndex,
                                                             const PageSetup& setup) {
  // The constructor is private, which rules out make_unique; the nothrow form lets a failed
  // allocation come back as a code.
  CommandWriter* w = new (std::nothrow) CommandWriter(callback, context, streamIndex, setup);
  if (!w) return WriterCode::NoMemory;
  return std::unique_ptr<CommandWriter>(w);
}

// Opens in append mode and closes again for each record, so no file handle is held between
// records. The padding matches the length that Account counts.
void CommandWriter::AppendToCopyFile(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data) const {
  // Failures to open or write the copy are ignored: it is a diagnostic record, never a reason
  // to fail the page.
  std::FILE* f = std::fopen(kq::host::MapPath(RecordCopyFilePath()).c_str(), "ab");
  if (!f) return;
  std::fwrite(header.data(), 1, header.size(), f);
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  const std::size_t total = header.size() + data.size();
  const std::size_t pad = static_cast<std::size_t>(RoundUp4(total) - total);
  if (pad) std::fwrite(kZeros, 1, pad, f);
  std::fclose(f);
}

// Runs only after the callback has accepted the record. It counts the padded length because the
// last callback call of a record asks the receiver to pad to 4 bytes: an 8-byte header with 5 data
// bytes counts as 16.
Status CommandWriter::Account(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data,
                              Accounting accounting) {
  const std::uint64_t padded = RoundUp4(header.size() + data.size());
  runningLength_ += padded;
  sinceGraphics_ += static_cast<std::uint32_t>(padded);
  const std::int32_t mode = setup_.platen.ChecksumMode;
  // Length-only records get no checksum block, but they still enter the copy file in every
  // non-zero mode.
  if (accounting == Accounting::LengthOnly) {
    if (mode != 0) AppendToCopyFile(header, data);
    return Status::Ok();
  }
  if (mode == 0) return Status::Ok();
  // The record has already been sent and counted here, so this result does not undo it.
  if (mode != 1) return WriterCode::ChecksumModeBad;

  // The block checksum: the record read as big-endian 32-bit words, a last partial word filled
  // with zero bytes on the right, summed modulo 2^32.
  std::uint32_t sum = 0;
  // Word and byte count carry over from header to data, so both parts are summed as one continuous
  // run of bytes.
  std::uint32_t word = 0;
  std::size_t at = 0;
  auto feed = [&](std::span<const std::uint8_t> part) {
    for (std::uint8_t b : part) {
      word = (word << 8) | b;
      if (++at % 4 == 0) {
        sum += word;
        word = 0;
      }
    }
  };
  feed(header);
  feed(data);
  // With three bytes 01 02 03 left over, word is 0x010203 and the shift by 8 makes it 0x01020300.
  if (at % 4) sum += word << (8 * (4 - at % 4));
  AppendToCopyFile(header, data);

  // Counted up before use, so the first block of a stream carries 1. The block holds the counter
  // at bytes 6 to 9, the sum at 10 to 13 and two zero bytes at the end; at 16 bytes it needs no
  // padding.
  ++blockCounter_;
  std::uint8_t block[16] = {0x23, 0x23, 0x00, 0x31};
  PutBE16(block + 4, 8);
  PutBE32(block + 6, blockCounter_);
  PutBE32(block + 10, sum);
  // Goes straight to the callback: Send would account this block too, and each checksum block
  // would then call for another.
  if (callback_(block, sizeof block, context_, 1, streamIndex_, 0) < 0) return WriterCode::ChecksumWrite;
  runningLength_ += sizeof block;
  sinceGraphics_ += sizeof block;
  AppendToCopyFile(block, {});
  return Status::Ok();
}

Status CommandWriter::Send(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data,
                           std::int32_t headerFail, std::int32_t dataFail, Accounting accounting) {
  const std::uint32_t headerSize = static_cast<std::uint32_t>(header.size());
  if (data.empty()) {
    if (callback_(header.data(), headerSize, context_, 1, streamIndex_, 0) < 0) return Status::FromCode(headerFail);
  } else {
    // The padding flag is 0 here because data follows; padding between header and data would break
    // the record apart. If the data call then fails, the header is already out but nothing is
    // counted.
    if (callback_(header.data(), headerSize, context_, 0, streamIndex_, 0) < 0) return Status::FromCode(headerFail);
    if (callback_(data.data(), static_cast<std::uint32_t>(data.size()), context_, 1, streamIndex_, 0) < 0)
      return Status::FromCode(dataFail);
  }
  // The result can be a checksum code instead of headerFail or dataFail, although the record
  // itself was delivered.
  return Account(header, data, accounting);
}

// Joins envelope and payload so that the callback receives the record in one call. The same code
// serves for an oversized payload, which is refused before anything is sent.
Status CommandWriter::SendRecord(std::uint16_t opcode, std::span<const std::uint8_t> payload, std::int32_t fail) {
  std::uint8_t record[8 + 64];  // the largest single-call payload is the 64-byte host information
  if (payload.size() > 64) return Status::FromCode(fail);
  const auto h = Envelope(opcode, static_cast<std::uint32_t>(payload.size()));
  std::memcpy(record, h.data(), 8);
  std::memcpy(record + 8, payload.data(), payload.size());
  return Send(std::span<const std::uint8_t>(record, 8 + payload.size()), {}, fail, fail, Accounting::Checksummed);
}

Status CommandWriter::WriteZeros(std::uint32_t n) {
  // A longer request is cut to the size of kZeros, which keeps the span inside the array.
  n = std::min(n, kLeadInBytes);
  return Send(std::span<const std::uint8_t>(kZeros, n), {}, Code(WriterCode::ZerosWrite), Code(WriterCode::ZerosWrite),
              Accounting::LengthOnly);
}

Status CommandWriter::StartCommand() {
  const QDPlatenParam& pl = setup_.platen;
  std::uint8_t cmd[32] = {0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 0x50, 0x00};
  // Kept as well as sent, so that jobTime() can supply it later; EndCommand takes its time as an
  // argument.
  jobTime_ = NowUnixSeconds();
  PutLE32(cmd + 8, jobTime_);
  // InkSet 1 gives 0x04, 2 gives 0x14 and other values 0x10; a non-zero NoLayerFlags forces the
  // 0x10 case. The special inks add to this: InkSet 2 with SpecialInkSet 2 gives 0x74.
  const std::int32_t a = pl.NoLayerFlags != 0 ? 0 : pl.InkSet;
  std::uint8_t flags = 0;
  if (a == 1 || a == 2) flags |= 0x04;
  if (a != 1) flags |= 0x10;
  if (pl.SpecialInkSet == 1) flags |= 0x40;
  if (pl.SpecialInkSet == 2) flags |= 0x60;
  cmd[12] = flags;
  cmd[13] = Low(setup_.mode.groupCount);
  cmd[14] = setup_.mode.tagTotal;
  cmd[15] = Low(setup_.param.OutputLayout);
  const std::int32_t fail = Code(WriterCode::StartCommandWrite);
  return Send(cmd, {}, fail, fail, Accounting::Checksummed);
}

// Reduces OutputLayout to 1 or 0, with 1 only for the value 1.
Status CommandWriter::LayoutFlag() {
  std::uint8_t p[4] = {static_cast<std::uint8_t>(setup_.param.OutputLayout == 1 ? 1 : 0)};
  return SendRecord(0x6F, p, Code(WriterCode::LayoutFlagWrite));
}

Status CommandWriter::SoftwareVersions() {
  std::uint8_t info[sizeof(QDSystemInfoBlock)];
  std::memcpy(info, &setup_.param.SystemInfoBlock, sizeof info);
  std::uint8_t p[16] = {info[0]};
  // The words at offsets 4, 8 and 12 keep their places but change byte order: stored 01 00 00 00
  // goes out as 00 00 00 01.
  for (std::ptrdiff_t i = 0; i < 3; ++i) PutBE32(p + 4 + 4 * i, GetLE32(info + 4 + 4 * i));
  return SendRecord(0x70, p, Code(WriterCode::SoftwareVersionsWrite));
}

Status CommandWriter::HostInformation() {
  std::uint8_t info[sizeof(QDSystemInfoBlock)];
  std::memcpy(info, &setup_.param.SystemInfoBlock, sizeof info);
  std::uint8_t p[64] = {};
  std::memcpy(p, info + 16, 4);  // as stored
  std::memcpy(p + 4, info + 20, 48);
  // Three 16-bit values from offsets 68, 70 and 72 land at 52, 54 and 56 with their bytes swapped;
  // the 48 bytes copied before them end exactly at 52.
  for (std::ptrdiff_t i = 0; i < 3; ++i) PutBE16(p + 52 + 2 * i, GetLE16(info + 68 + 2 * i));
  p[58] = 1;
  return SendRecord(0x71, p, Code(WriterCode::HostInformationWrite));
}

Status CommandWriter::DirectionSettings() {
  std::uint8_t p[32] = {};
  p[0] = setup_.platen.UniDirectional != 0 ? 1 : 0;
  p[1] = setup_.platen.SecondaryFlag != 0 ? 1 : 0;
  p[2] = 1;
  return SendRecord(0x33, p, Code(WriterCode::DirectionWrite));
}

Status CommandWriter::Settings() {
  const QDImgProcessParam& q = setup_.param;
  const QDPlatenParam& pl = setup_.platen;
  std::uint8_t p[32] = {};
  p[0] = 0x00;
  p[1] = 0x07;
  // Reads the clock again, so this time can be later than the one in the start command. It is
  // little-endian, unlike the 16-bit field further down.
  PutLE32(p + 2, NowUnixSeconds());
  p[6] = Low(q.Saturation);
  p[7] = Low(q.Contrast);
  // Widened to 64 bits so that the subtraction cannot overflow; an InkReduction of 3 is sent as 7.
  p[8] = Low(10 - static_cast<std::int64_t>(q.InkReduction));
  p[9] = Low(q.AutoSettingFixed);
  p[10] = Low(pl.UniDirectional);
  // Sent inverted: BlackBackground 0 gives 1.
  p[11] = pl.BlackBackground == 0 ? 1 : 0;
  // Bit 0 stands for CmyOffTables and bit 1 for InkSet 3, so both together give 3.
  p[12] = static_cast<std::uint8_t>((q.CmyOffTables != 0 ? 1 : 0) | (pl.InkSet == 3 ? 2 : 0));
  p[13] = Low(q.MaskLevel);
  p[14] = Low(q.MaskDerivedValue);
  p[15] = Low(q.Highlight);
  p[16] = Low(q.TransparentColourOn);
  p[17] = q.TransparentColourRGB[0];
  p[18] = q.TransparentColourRGB[1];
  p[19] = q.TransparentColourRGB[2];
  // Shifted down by one, so a tolerance of 1 is sent as 0; WhitePasses below is shifted the other
  // way, so 0 is sent as 1.
  p[20] = Low(static_cast<std::int64_t>(q.ColourTolerance) - 1);
  p[21] = Low(q.ChokeX);
  p[22] = Low(static_cast<std::int64_t>(pl.WhitePasses) + 1);
  // Takes bytes 23 and 24, which is why the next field starts at 25.
  PutBE16(p + 23, static_cast<std::uint32_t>(q.WhiteAmount));
  p[25] = Low(q.CyanAdjust);
  p[26] = Low(q.MagentaAdjust);
  p[27] = Low(q.YellowAdjust);
  p[28] = Low(q.Brightness);
  p[29] = Low(q.WhiteStepIndex);
  // Three flags in one byte: NonBleed and OptionFlagA without OptionFlagB give 4 + 1 = 5.
  p[30] = static_cast<std::uint8_t>((q.NonBleed != 0 ? 4 : 0) | (q.OptionFlagB != 0 ? 2 : 0) |
                                    (q.OptionFlagA != 0 ? 1 : 0));
  p[31] = Low(q.BlackAdjust);
  return SendRecord(0x2D, p, Code(WriterCode::SettingsWrite));
}

Status CommandWriter::SettingsSecondPart() {
  const QDImgProcessParam& q = setup_.param;
  const QDPlatenParam& pl = setup_.platen;
  std::uint8_t p[32];
  // Positions not assigned below go out as 0xFE, not 0. These are bytes 16 to 20 and 22 to 31, and
  // also byte 5 when FilmMode is 0.
  std::memset(p, 0xFE, sizeof p);
  p[0] = Low(q.TwoLayerWhiteOn);
  p[1] = Low(q.TwoLayerWhiteSeconds);
  p[2] = Low(q.PauseOn);
  p[3] = Low(q.PauseSeconds);
  p[4] = Low(pl.ColourMultiPass);
  if (pl.FilmMode != 0) p[5] = 0;
  p[6] = Low(q.QualityMode);
  p[7] = Low(q.Special1Adjust);
  p[8] = Low(q.Special2Adjust);
  p[9] = Low(pl.DoublePrinting);
  PutBE16(p + 10, Dpi(q.ResolutionXCode));
  PutBE16(p + 12, Dpi(q.ResolutionYCode));
  // Only FilmMode 2 is passed on; FilmMode 1 gives 0 here, although it does set byte 5.
  p[14] = pl.FilmMode == 2 ? 2 : 0;
  p[15] = Low(q.NaturalColour);
  p[21] = Low(q.WhiteInkVersion);
  return SendRecord(0x2C, p, Code(WriterCode::SettingsWrite));
}

Status CommandWriter::PlatenSize() {
  const QDPlatenParam& pl = setup_.platen;
  std::uint8_t p[32] = {1};
  PutBE16(p + 2, static_cast<std::uint32_t>(pl.PlatenWidth));
  PutBE16(p + 4, static_cast<std::uint32_t>(pl.PlatenLength));
  PutBE16(p + 6, static_cast<std::uint32_t>(pl.PlatenOffsetX));
  PutBE16(p + 8, static_cast<std::uint32_t>(pl.PlatenOffsetY));
  return SendRecord(0x04, p, Code(WriterCode::PlatenWrite));
}

// An empty name sends no record and counts as success; one over 32 bytes is refused before
// sending. The name goes without a terminator: 5 characters make a length of 5 and a padded record
// of 16 bytes.
Status CommandWriter::PlatenName() {
  const std::string_view name = NameInBlock(setup_.platen, setup_.platen.PlatenName);
  if (name.empty()) return Status::Ok();
  if (name.size() > 32) return WriterCode::PlatenNameHeader;
  const auto h = Envelope(0x34, static_cast<std::uint32_t>(name.size()));
  return Send(h, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()),
              Code(WriterCode::PlatenNameHeader), Code(WriterCode::PlatenNameWrite), Accounting::Checksummed);
}

Status CommandWriter::Film() {
  if (setup_.platen.FilmMode == 0) return Status::Ok();
  std::uint8_t p[8] = {1, 1};
  return SendRecord(0x2B, p, Code(WriterCode::FilmWrite));
}

Status CommandWriter::WhiteInkVersion() {
  if (setup_.param.WhiteInkVersion == 0) return Status::Ok();
  // With two payload bytes the record is 10 bytes long and is counted as 12.
  std::uint8_t p[2] = {4, Low(setup_.param.WhiteInkVersion)};
  return SendRecord(0x24, p, Code(WriterCode::WhiteInkVersionWrite));
}

Status CommandWriter::PlatenHeight() {
  // PlatenHeightSet alone decides whether the record is sent, so a height value of 0 can be sent
  // too.
  if (setup_.platen.PlatenHeightSet == 0) return Status::Ok();
  std::uint8_t p[8] = {Low(setup_.platen.PlatenHeightValue)};
  return SendRecord(0xB5, p, Code(WriterCode::PlatenHeightWrite));
}

Status CommandWriter::PrintCount() {
  std::uint8_t p[8] = {};
  PutBE16(p, static_cast<std::uint32_t>(std::min<std::int32_t>(setup_.platen.Copies, 999)));
  return SendRecord(0x05, p, Code(WriterCode::PrintCountWrite));
}

Status CommandWriter::JobName() {
  const std::string_view ansi = NameInBlock(setup_.platen, setup_.platen.DocumentName);
  if (ansi.empty()) return Status::Ok();
  // This limit applies to the name before conversion. The UTF-8 form can be longer, and the cut
  // below limits that one.
  if (ansi.size() > 128) return WriterCode::JobNameHeader;
  std::vector<std::uint8_t> name;
  try {
    const std::string utf8 = AnsiToUtf8(ansi);
    // Cut to 127 bytes even inside a multi-byte character, then the terminating zero.
    const std::size_t cut = std::min<std::size_t>(utf8.size(), 127);
    name.assign(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(cut));
    name.push_back(0);
  } catch (const std::bad_alloc&) {
    return WriterCode::JobNameNoMemory;
  }
  // The length includes the terminating zero: 10 bytes of UTF-8 give 11, and the longest name
  // gives 128.
  const auto h = Envelope(0x22, static_cast<std::uint32_t>(name.size()));
  return Send(h, name, Code(WriterCode::JobNameHeader), Code(WriterCode::JobNameWrite), Accounting::Checksummed);
}

Status CommandWriter::FastMode() {
  if (setup_.param.FastMode == 0) return Status::Ok();
  std::uint8_t p[8] = {1};
  return SendRecord(0x90, p, Code(WriterCode::FastModeWrite));
}

Status CommandWriter::HeadMoveMode() {
  const std::int32_t mode = setup_.platen.HeadMoveMode;
  // Any other value is rejected without sending a record.
  if (mode != 0 && mode != 1) return WriterCode::HeadMoveBadValue;
  std::uint8_t p[8] = {static_cast<std::uint8_t>(mode)};
  return SendRecord(0x08, p, Code(WriterCode::HeadMoveWrite));
}

// Raw mode 0 and the packed modes 1 and 2 share one record but report a failed write with
// different codes.
Status CommandWriter::CompressionMode(std::int32_t mode) {
  if (mode < 0 || mode > 2) return WriterCode::CompressionBadMode;
  std::uint8_t p[8] = {static_cast<std::uint8_t>(mode)};
  return SendRecord(0x0B, p, Code(mode == 0 ? WriterCode::CompressionRawWrite : WriterCode::CompressionPackedWrite));
}

Status CommandWriter::GraphicsStart(const GroupRecord& g) {
  const QDImgProcessParam& q = setup_.param;
  const QDPlatenParam& pl = setup_.platen;
  std::array<std::uint8_t, 16> p{};
  // Without layer flags the group's own values are ignored. The later tests on p[0] then fail and
  // those on p[1] pass, whatever the group holds.
  if (pl.NoLayerFlags != 0) {
    p[0] = 0;
    p[1] = 1;
  } else {
    p[0] = Low(g.colourGroup);
    p[1] = q.WhiteInkUsed != 0 ? Low(WhiteKind(g)) : 0;
  }
  // Guards the index into both five-entry dither tables below.
  const bool levelInTable = g.groupLevel >= 0 && g.groupLevel <= 4;
  if (pl.FilmMode == 0) {
    static constexpr std::uint8_t kDither4[5] = {0x00, 0x0B, 0x08, 0x0C, 0x09};
    if (p[1] != 0 && q.WhiteDitherMode == 4 && levelInTable) p[2] = kDither4[g.groupLevel];
    // Must follow the table lookup, because at level 0 it replaces the value just looked up. At
    // level 3 with WhiteDitherMode 4 the table's 0x0C stays.
    if (g.groupLevel == 0 && q.QualityMode == 0) p[2] = (setup_.setupMode & 0x4) ? 0x3B : 0x3C;
  } else if (q.QualityMode == 1 && pl.ColourMultiPass == 0) {
    p[2] = 0x3B;
  }
  p[3] = Low(g.groupTag);
  p[4] = pl.CompressionMode == 1 ? 1 : 0;
  p[5] = 0;
  PutBE16(p.data() + 6, Dpi(q.ResolutionXCode));
  PutBE16(p.data() + 8, Dpi(q.ResolutionYCode));
  const bool colourOrWhiteOnly = g.colourGroup != 0 || pl.InkSet == 1;
  if (pl.FilmMode == 0) {
    p[10] = Low(g.whitePairFlag);
    // Replaces the pair flag set just before.
    if (colourOrWhiteOnly && pl.ColourMultiPass != 0) p[10] = 2;
  } else {
    if (colourOrWhiteOnly && pl.ColourMultiPass != 0) p[10] = 3;
    if (q.QualityMode == 2 && pl.ColourMultiPass == 0)
      p[10] = 10;
    else if (q.QualityMode == 0 && pl.ColourMultiPass == 0)
      p[10] = 2;
  }
  // In the split layout stream 0 carries only the header, so stream 1 is group 0. The first group
  // thus gets no two-layer wait below.
  const int groupIndex = streamIndex_ - (q.OutputLayout == 1 ? 1 : 0);
  // The pause takes precedence: when it applies, the two-layer seconds are not looked at.
  if (q.PauseOn != 0 && p[0] != 0) {
    p[11] = 1;
    p[12] = Low(q.PauseSeconds);
  } else if (q.TwoLayerWhiteOn != 0 && p[1] != 0 && groupIndex > 0) {
    p[11] = 1;
    p[12] = Low(q.TwoLayerWhiteSeconds);
  }
  p[13] = q.HalftoneType == 5 ? 1 : (q.HalftoneType == 3 || q.HalftoneType == 4) ? 5 : 0;
  // Stands after the pause choice because it overwrites those seconds: DoublePrinting 2 sends 45
  // whatever was set above.
  if ((pl.InkSet == 0 || pl.InkSet == 3) && pl.DoublePrinting >= 1 && pl.DoublePrinting <= 3) {
    static constexpr std::uint8_t kDouble[3] = {20, 45, 70};
    p[12] = kDouble[pl.DoublePrinting - 1];
    p[14] = 1;
    p[11] = 1;
  }
  // Overwrites the 1 that double printing may have put in p[14]; level 1 gives 2 * 5 = 10, level 0
  // gives 0.
  if (p[1] != 0 && q.WhiteDitherMode == 3 && levelInTable) {
    static constexpr std::uint8_t kDither3[5] = {0, 5, 2, 3, 4};
    p[14] = static_cast<std::uint8_t>(2 * kDither3[g.groupLevel]);
  }
  if (p[0] != 0) {
    if (pl.SpecialInkSet == 1) p[15] = 2;
    if (pl.SpecialInkSet == 2) p[15] = 3;
  }
  // Kept for SummaryEntry, which repeats these 16 bytes. The counters are reset before the send so
  // that this record counts towards its own group: 24 bytes, or 40 with a checksum block.
  graphicsStart_ = p;
  sinceGraphics_ = 0;
  lineFeeds_ = 0;
  captureFirstRow_ = true;
  capturedRow_ = 0;
  return SendRecord(0x50, p, Code(WriterCode::GraphicsStartWrite));
}

Status CommandWriter::LineFeed(std::uint32_t row) {
  std::uint8_t p[8] = {};
  PutBE16(p, row);
  Status s = SendRecord(0x56, p, Code(WriterCode::LineFeedWrite));
  // Compares with its own code instead of testing for any failure. A checksum failure arises after
  // the line feed was delivered, so the feed still has to be counted.
  if (s.code() == Code(WriterCode::LineFeedWrite)) return s;
  ++lineFeeds_;
  // Each feed overwrites the row until the first raster record is out. Feeds to 10 and 25 followed
  // by a raster leave 25, and a later feed to 40 changes nothing.
  if (captureFirstRow_) capturedRow_ = static_cast<std::uint16_t>(row);
  return s;
}

Status CommandWriter::Raster(std::uint16_t opcode, std::uint32_t left, std::uint32_t right,
                             std::span<const std::uint8_t> data) {
  std::uint8_t header[12];
  // The two 16-bit bounds belong to the payload, so 100 data bytes give a length of 104.
  const auto h = Envelope(opcode, static_cast<std::uint32_t>(4 + data.size()));
  std::memcpy(header, h.data(), 8);
  PutBE16(header + 8, left);
  PutBE16(header + 10, right);
  const std::int32_t fail = Code(WriterCode::RasterWrite);
  Status s = data.empty() ? Send(header, {}, fail, fail, Accounting::Checksummed)
                          : Send(header, data, fail, fail, Accounting::Checksummed);
  // The first delivered raster record fixes the captured row, even if its checksum block failed.
  if (s.code() != fail) captureFirstRow_ = false;
  return s;
}

// Reports the row of the last line feed before the group's first raster record, or 0 when there
// was no line feed.
Status CommandWriter::GraphicsEnd() {
  std::uint8_t p[16] = {};
  PutBE16(p + 2, capturedRow_);
  return SendRecord(0x51, p, Code(WriterCode::GraphicsEndWrite));
}

Status CommandWriter::SummaryHeader(int groupCount) {
  // Announces 32 bytes per group, so exactly groupCount SummaryEntry calls must follow; 3 groups
  // give 96.
  const auto h = Envelope(0x54, static_cast<std::uint32_t>(32 * groupCount));
  const std::int32_t fail = Code(WriterCode::SummaryWrite);
  return Send(h, {}, fail, fail, Accounting::LengthOnly);
}

// Sends through this writer but reads the state of the group's writer as it stands now, so the
// group's records must be finished first. The entry has no envelope, since SummaryHeader's length
// covers it.
Status CommandWriter::SummaryEntry(const CommandWriter& group) {
  std::uint8_t e[32] = {};
  std::memcpy(e, group.graphicsStart_.data(), 16);
  PutBE32(e + 16, group.sinceGraphics_);
  PutBE16(e + 22, group.capturedRow_);
  PutBE32(e + 24, group.lineFeeds_);
  const std::int32_t fail = Code(WriterCode::SummaryEntryWrite);
  return Send(e, {}, fail, fail, Accounting::LengthOnly);
}

// Builds its own buffer because SendRecord stops at 64 payload bytes and would also add a checksum
// block.
Status CommandWriter::DotCounts(std::span<const std::uint8_t, 136> payload) {
  std::uint8_t r[8 + 136];
  const auto h = Envelope(0x53, 136);
  std::memcpy(r, h.data(), 8);
  std::memcpy(r + 8, payload.data(), 136);
  const std::int32_t fail = Code(WriterCode::SummaryWrite);
  return Send(r, {}, fail, fail, Accounting::LengthOnly);
}

// The payload would fit SendRecord, but that always uses checksummed accounting.
Status CommandWriter::SpecialDotCounts(std::span<const std::uint8_t, 40> payload) {
  std::uint8_t r[8 + 40];
  const auto h = Envelope(0xA6, 40);
  std::memcpy(r, h.data(), 8);
  std::memcpy(r + 8, payload.data(), 40);
  const std::int32_t fail = Code(WriterCode::SummaryWrite);
  return Send(r, {}, fail, fail, Accounting::LengthOnly);
}

Status CommandWriter::Thumbnail(std::span<const std::uint8_t> png, std::uint32_t* recordSize) {
  const auto h = Envelope(0x65, static_cast<std::uint32_t>(png.size()));
  const std::int32_t fail = Code(WriterCode::ThumbnailWrite);
  Status s = png.empty() ? Send(h, {}, fail, fail, Accounting::Checksummed)
                         : Send(h, png, fail, fail, Accounting::Checksummed);
  // Set even when the send failed, and without the checksum block: 101 bytes of PNG give 109,
  // rounded up to 112.
  if (recordSize) *recordSize = static_cast<std::uint32_t>(RoundUp4(8 + png.size()));
  return s;
}

Status CommandWriter::TransRecord(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data) {
  const std::int32_t fail = Code(WriterCode::RasterWrite);
  return Send(header, data, fail, fail, Accounting::LengthOnly);
}

Status CommandWriter::CopyRequest() {
  // Sends no bytes and sets the last argument, copyStream, to 1. It bypasses Send, so no length is
  // counted, and a negative answer is returned unchanged.
  const std::int32_t r = callback_(nullptr, 0, context_, 0, streamIndex_, 1);
  return r < 0 ? Status::FromCode(r) : Status::Ok();
}

Status CommandWriter::EndCommand(std::uint32_t jobTime, std::uint16_t summaryLength) {
  std::uint8_t cmd[16] = {0x1B, 0x7C, 0x31, 0x30, 0x24, 0x00, 0x00, 0x00};
  // The time is little-endian as in the start command, while the summary length is big-endian.
  PutLE32(cmd + 8, jobTime);
  PutBE16(cmd + 14, summaryLength);
  const std::int32_t fail = Code(WriterCode::EndCommandWrite);
  return Send(cmd, {}, fail, fail, Accounting::LengthOnly);
}

Status CommandWriter::FinalPadding(std::uint64_t totalLength) {
  // For 5,000 bytes rest is 904, so 1,144 zeros reach 6,144 and the second run ends at 8,192. Both
  // runs stay below the WriteZeros limit.
  const std::uint64_t rest = totalLength % kPaddingBlock;
  if (rest != 0) {
    Status s = WriteZeros(static_cast<std::uint32_t>(kPaddingBlock - rest));
    if (!s.ok()) return s;
  }
  return WriteZeros(kPaddingBlock);
}

// Stream 0 opens with the page-wide records; other streams send only graphics start and
// compression mode. In the split layout stream 0 leaves those two out.
Status CommandWriter::PageStart(const GroupRecord* group) {
  const bool stream0 = streamIndex_ == 0;
  const bool headerOnly = stream0 && setup_.param.OutputLayout == 1;
  Status leadIn, start, r6F, r70, r71, r33, r2D, r2C, r04, r34, r2B, r24, rB5, r05, r22, r90, r08, r50, r0B;
  if (stream0) {
    // Must come before the lead-in, which is already appended to the copy file.
    if (setup_.platen.ChecksumMode != 0) DeleteRecordCopyFile();
    leadIn = WriteZeros(kLeadInBytes);
    start = StartCommand();
    r6F = LayoutFlag();
    r70 = SoftwareVersions();
    r71 = HostInformation();
    r33 = DirectionSettings();
    r2D = Settings();
    r2C = SettingsSecondPart();
    r04 = PlatenSize();
    r34 = PlatenName();
    r2B = Film();
    r24 = WhiteInkVersion();
    rB5 = PlatenHeight();
    r05 = PrintCount();
    r22 = JobName();
    r90 = FastMode();
    r08 = HeadMoveMode();
  }
  if (!headerOnly) {
    const GroupRecord none;
    r50 = GraphicsStart(group ? *group : none);
    r0B = CompressionMode(setup_.platen.CompressionMode);
  }
  // Every record is attempted; the first failure in this order is the result. The settings
  // second part and the white-ink version are reported beside their neighbours.
  FirstFailure first;
  // This order is not the sending order: if both lead-in and compression mode fail, the
  // compression code is returned.
  for (const Status& s :
       {rB5, r0B, r50, r08, r90, r22, r2B, r24, r05, r34, r04, r2D, r2C, r33, r71, r70, r6F, start, leadIn})
    first.Note(s);
  return first.result();
}

}  // namespace kq::raster
