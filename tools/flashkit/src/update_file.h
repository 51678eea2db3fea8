// The firmware update file (.vwf): its header words, the validation that tells whether a file
// belongs to this printer, and the reads of its words and part images.
//
// The reader keeps only the path of the current file: every call opens the file for reading
// (exclusively, sequential scan), reads and closes it again, so each read sees the file as it is
// at that moment. Calls run on the caller's thread (the wizard's); failures are quiet and
// reported by value, as the operations below state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win.h"

namespace flashkit {

inline constexpr std::size_t kPartCount = 6;

// One part of the file: the part type the update request carries, the header words of its
// version, image offset and image size, and the string id of its display name.
struct PartLayout {
  std::uint32_t type;
  std::uint32_t versionWord;
  std::uint32_t offsetWord;
  std::uint32_t sizeWord;
  UINT nameId;
};

// In the order main PCB, actuator, message data, test print data, head, LCD firmware.
inline constexpr PartLayout kParts[kPartCount] = {
    {1, 104, 151, 162, 148}, {2, 109, 168, 173, 149}, {3, 121, 179, 184, 150},
    {5, 132, 189, 204, 152}, {6, 139, 215, 224, 153}, {7, 145, 229, 239, 154},
};

inline constexpr std::uint32_t kMainVersionWord = 104;
inline constexpr std::uint32_t kAreaOffsetWord = 71;
inline constexpr std::uint32_t kAreaLengthWord = 83;
inline constexpr std::uint32_t kCrcWord = 96;  // the CRC in its high half
inline constexpr std::uint32_t kFormatByte = 114;
inline constexpr std::uint32_t kModelTagByte = 116;
inline constexpr std::size_t kModelTagCompared = 7;
// The accepted model tags; only their first seven characters are compared.
inline constexpr const char* kModelTags[] = {"VKQV64PT0000000000", "VKQV64JN0000000000"};

// The first validation step that a file fails, or Valid.
enum class FileCheck {
  Valid,
  EmptyPath,
  NotAFile,        // a folder, or attributes that can't be read (a missing file)
  WrongModelTag,   // also a file that can't be opened or ends before byte 123
  WrongFormat,     // bytes 114-115 are not 0x04 0x00, or can't be read
  AreaNotShorter,  // the checksummed area's length is not less than the file size
  AreaUnreadable,  // the area can't be read whole
  ChecksumMismatch,
};

// CRC-16/GENIBUS, byte by byte without a table.
std::uint16_t Crc16Genibus(const std::uint8_t* data, std::size_t size);

// A version word as "%01x.%02x.%04x" (major bits 31-24, minor 23-16, build 15-0).
std::u16string VersionText(std::uint32_t version);

class UpdateFile {
 public:
  // Stores the path as the current file (also when the answer is false) and tells whether the
  // file is a valid firmware update file for this printer.
  bool ValidateUpdateFile(std::u16string_view path);
  // The same, naming the first failing step.
  FileCheck CheckUpdateFile(std::u16string_view path);

  // The big-endian word at byte 4 x index of the current file; 0 when the file can't be opened
  // or fewer than 4 bytes can be read there.
  std::uint32_t ReadFileWord(std::uint32_t index) const;
  // Reads count bytes from offset into buffer; true exactly when all of them were read (false
  // when the file can't be opened or is shorter; nothing is read then).
  bool ReadFileBytes(std::uint32_t offset, std::uint32_t count, std::uint8_t* buffer) const;
  // Word 104, the version shown on the first page.
  std::uint32_t FileMainVersion() const;
  // The current file's size; false when it can't be opened.
  bool ReadFileSize(std::uint64_t& size) const;

  const std::u16string& FilePath() const { return path_; }

 private:
  std::u16string path_;
};

}  // namespace flashkit
