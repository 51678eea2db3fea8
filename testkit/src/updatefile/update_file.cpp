/*
 * Builds update files in memory: a fixed-size header, the part images one after another, then a
 * tail. MakeUpdateFile fills the header through PutUpdateFileWord, which stores big-endian words,
 * and finishes with SealUpdateFile. Sealing reads the area's offset and length back from the
 * header, so both words must be in place first. Bytes of the area changed afterwards need a new
 * seal for the checksum to match.
 */
#include "testkit/update_file.h"

namespace kq::testkit {
namespace {

constexpr std::size_t kHeaderBytes = 960;
// Header words of each part: version, image offset, image size.
constexpr std::size_t kPartWords[kUpdateFileParts][3] = {
    {104, 151, 162}, {109, 168, 173}, {121, 179, 184}, {132, 189, 204}, {139, 215, 224}, {145, 229, 239},
};
// Word indexes, unlike kCrcByte, which is a byte offset: word 71 starts at byte 284.
constexpr std::size_t kAreaOffsetWord = 71;
constexpr std::size_t kAreaLengthWord = 83;
constexpr std::size_t kCrcByte = 384;

}  // namespace

// Works bit by bit, highest bit first. The final inversion makes the CRC of empty input 0.
std::uint16_t Crc16Genibus(std::string_view bytes) {
  std::uint16_t crc = 0xFFFF;
  for (char c : bytes) {
    crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return static_cast<std::uint16_t>(crc ^ 0xFFFF);
}

std::uint32_t UpdateFileWord(std::string_view file, std::size_t index) {
  if (file.size() < 4 * index + 4) return 0;
  std::uint32_t v = 0;
  // The cast to an unsigned byte keeps a char above 0x7F from sign-extending over the bytes
  // already gathered.
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(file[4 * index + i]);
  return v;
}

void PutUpdateFileWord(std::string& file, std::size_t index, std::uint32_t value) {
  if (file.size() < 4 * index + 4) file.resize(4 * index + 4, '\0');
  for (std::size_t i = 0; i < 4; ++i) file[4 * index + i] = static_cast<char>(value >> (24 - 8 * i));
}

// Returns false and leaves the file as it was when the area runs past the end or the CRC bytes do
// not exist. The 64-bit sum cannot wrap for two 32-bit words.
bool SealUpdateFile(std::string& file) {
  const std::uint64_t offset = UpdateFileWord(file, kAreaOffsetWord);
  const std::uint64_t length = UpdateFileWord(file, kAreaLengthWord);
  if (offset + length > file.size() || file.size() < kCrcByte + 2) return false;
  const std::uint16_t crc = Crc16Genibus(std::string_view(file).substr(offset, length));
  file[kCrcByte] = static_cast<char>(crc >> 8);
  file[kCrcByte + 1] = static_cast<char>(crc);
  return true;
}

std::string MakeUpdateFile(const UpdateFileSpec& spec) {
  std::string file(kHeaderBytes, static_cast<char>(spec.header_fill));
  file[114] = static_cast<char>(spec.format[0]);
  file[115] = static_cast<char>(spec.format[1]);
  for (std::size_t i = 0; i < 7; ++i) {
    const std::uint8_t c = i < spec.model_tag.size() ? static_cast<std::uint8_t>(spec.model_tag[i]) : 0;
    // The tag is stored complemented: 'A' (0x41) becomes 0xBE, and positions past the tag's end
    // become 0xFF.
    file[116 + i] = static_cast<char>(0xFF - c);
  }
  for (std::size_t p = 0; p < kUpdateFileParts; ++p) {
    const UpdateFilePart& part = spec.parts[p];
    PutUpdateFileWord(file, kPartWords[p][0], part.version);
    // The size before the append is the image's offset: 960 for the first part, 1060 for the
    // second if the first has 100 bytes. The highest word used, 239, ends at byte 960, so these
    // writes never lengthen the file.
    PutUpdateFileWord(file, kPartWords[p][1], static_cast<std::uint32_t>(file.size()));
    PutUpdateFileWord(file, kPartWords[p][2], static_cast<std::uint32_t>(part.image.size()));
    file += part.image;
  }
  file += spec.tail;
  // Written only after the tail is appended, because the area's length counts it.
  PutUpdateFileWord(file, kAreaOffsetWord, static_cast<std::uint32_t>(kHeaderBytes));
  PutUpdateFileWord(file, kAreaLengthWord, static_cast<std::uint32_t>(file.size() - kHeaderBytes));
  SealUpdateFile(file);
  return file;
}

}  // namespace kq::testkit
