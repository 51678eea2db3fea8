// Firmware update files (.vwf) for tests, built from a description: the header words the
// updater reads, the part images after the header, and the CRC-16/GENIBUS of the checksummed
// area, computed here bit by bit on its own, apart from the updater's byte-wise reader, so that
// one mistake cannot hide itself on both sides.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kq::testkit {

// The six parts in the file's order: main PCB, actuator, message data, test print data, head,
// LCD firmware.
inline constexpr std::size_t kUpdateFileParts = 6;

struct UpdateFilePart {
  std::uint32_t version = 0;
  std::string image;  // laid out after the header, in part order
};

struct UpdateFileSpec {
  // Stored bitwise complemented at bytes 116-122 (the first seven characters; shorter tags
  // leave the rest of the field 0xFF, which complements to 0).
  std::string model_tag = "VKQV64PT0000000000";
  std::uint8_t format[2] = {0x04, 0x00};  // bytes 114-115
  std::array<UpdateFilePart, kUpdateFileParts> parts;
  // Bytes of filler after the images; the checksummed area covers the images and the filler.
  std::string tail;
  // Every byte of the header that the updater does not read.
  std::uint8_t header_fill = 0x00;
};

// The whole file: a 960-byte header, then the images, then the tail. The checksummed area starts
// at byte 960 and runs to the end of the file; its CRC is written at bytes 384-385.
std::string MakeUpdateFile(const UpdateFileSpec& spec);

// The big-endian word at byte 4 x index (0 where the file ends earlier), and writing one (the
// file grows with zeros when it is shorter).
std::uint32_t UpdateFileWord(std::string_view file, std::size_t index);
void PutUpdateFileWord(std::string& file, std::size_t index, std::uint32_t value);

// Recomputes the CRC of the area that words 71 (offset) and 83 (length) name and stores it at
// bytes 384-385; an area outside the file leaves the file unchanged and returns false.
bool SealUpdateFile(std::string& file);

// CRC-16/GENIBUS (polynomial 0x1021, initial 0xFFFF, no reflection, final XOR 0xFFFF).
std::uint16_t Crc16Genibus(std::string_view bytes);

}  // namespace kq::testkit
