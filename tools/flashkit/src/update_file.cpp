/*
 * Validates a firmware update file and reads words and byte ranges from it. CheckUpdateFile stores
 * the path first and then tests in order the attributes, the model tag, the format bytes, the
 * length of the checksummed area and its CRC, stopping at the first failure. The other reads use
 * the stored path, so a check has to come before them. Each read goes through a short-lived
 * OpenedFile, which closes its handle on every way out.
 */
#include "update_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/shell.h"

namespace flashkit {
namespace {

// The current file opened for one read: exclusive, sequential scan; closed on destruction.
class OpenedFile {
 public:
  explicit OpenedFile(const std::u16string& path) {
    if (!path.empty())
      handle_ = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  }
  ~OpenedFile() {
    if (ok()) CloseHandle(handle_);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

  bool Size(std::uint64_t& size) const {
    DWORD high = 0;
    const DWORD low = GetFileSize(handle_, &high);
    // 0xFFFFFFFF is also a valid low half, as in a size of 0x1FFFFFFFF, so the last error decides.
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return false;
    size = (static_cast<std::uint64_t>(high) << 32) | low;
    return true;
  }

  // Reads up to count bytes at offset; the number read.
  std::uint64_t ReadAt(std::uint64_t offset, std::uint64_t count, std::uint8_t* out) const {
    LONG high = static_cast<LONG>(offset >> 32);
    if (SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER &&
        GetLastError() != ERROR_SUCCESS)
      return 0;
    std::uint64_t done = 0;
    while (done < count) {
      // ReadFile counts in 32 bits, so large reads go in pieces of at most 1 GiB. Zero bytes read
      // means the end of the file, and the caller gets the shorter count.
      const DWORD ask = static_cast<DWORD>(std::min<std::uint64_t>(count - done, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(handle_, out + done, ask, &got, nullptr) || got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace

std::uint16_t Crc16Genibus(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    // The swap and the three shifts do the work of eight single-bit steps with polynomial 0x1021.
    // One byte 0x00 takes 0xFFFF through 0xFFF0 to 0xE1F0, and the final complement gives 0x1E0F.
    // Empty input gives 0.
    crc = static_cast<std::uint16_t>((crc >> 8) | (crc << 8));
    crc ^= data[i];
    crc ^= static_cast<std::uint16_t>((crc & 0xFF) >> 4);
    crc ^= static_cast<std::uint16_t>(crc << 12);
    crc ^= static_cast<std::uint16_t>((crc & 0xFF) << 5);
  }
  return static_cast<std::uint16_t>(~crc);
}

std::u16string VersionText(std::uint32_t version) {
  // The longest text, "ff.ff.ffff", needs 11 bytes with its end mark.
  char text[16];
  std::snprintf(text, sizeof(text), "%01x.%02x.%04x", static_cast<unsigned>(version >> 24),
                static_cast<unsigned>((version >> 16) & 0xFF), static_cast<unsigned>(version & 0xFFFF));
  return kq::host::Utf8ToWide(text);
}

bool UpdateFile::ValidateUpdateFile(std::u16string_view path) { return CheckUpdateFile(path) == FileCheck::Valid; }

FileCheck UpdateFile::CheckUpdateFile(std::u16string_view path) {
  path_.assign(path);
  if (path_.empty()) return FileCheck::EmptyPath;
  const DWORD attributes = GetFileAttributesW(path_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return FileCheck::NotAFile;

  // Bytes left unread stay 0, which complement to 0xFF and match no tag.
  std::uint8_t tag[kModelTagCompared] = {};
  {
    // The block closes this handle before the next opening; with share mode 0 a second one would
    // be refused, even within this process.
    OpenedFile file(path_);
    if (file.ok()) file.ReadAt(kModelTagByte, kModelTagCompared, tag);
  }
  bool tagMatches = false;
  // The seventh character, P or J, is what tells the two tags apart.
  for (const char* accepted : kModelTags) {
    // The file holds the tag complemented: 'V' (0x56) is stored as 0xA9.
    bool same = true;
    for (std::size_t i = 0; i < kModelTagCompared; ++i)
      same = same && static_cast<std::uint8_t>(~tag[i]) == static_cast<std::uint8_t>(accepted[i]);
    tagMatches = tagMatches || same;
  }
  if (!tagMatches) return FileCheck::WrongModelTag;

  std::uint8_t format[2] = {};
  {
    OpenedFile file(path_);
    if (!file.ok() || file.ReadAt(kFormatByte, 2, format) != 2 || format[0] != 0x04 || format[1] != 0x00)
      return FileCheck::WrongFormat;
  }

  const std::uint32_t length = ReadFileWord(kAreaLengthWord);
  std::uint64_t size = 0;
  if (!ReadFileSize(size) || length >= size) return FileCheck::AreaNotShorter;

  const std::uint16_t expected = static_cast<std::uint16_t>(ReadFileWord(kCrcWord) >> 16);
  const std::uint32_t offset = ReadFileWord(kAreaOffsetWord);
  // The length is below the file's size, so the buffer is bounded by the file.
  std::vector<std::uint8_t> area(length);
  if (!ReadFileBytes(offset, length, area.data())) return FileCheck::AreaUnreadable;
  return Crc16Genibus(area.data(), area.size()) == expected ? FileCheck::Valid : FileCheck::ChecksumMismatch;
}

std::uint32_t UpdateFile::ReadFileWord(std::uint32_t index) const {
  std::uint8_t b[4];
  // The limit keeps index * 4 within 32 bits; 0x40000000 would wrap to offset 0. Word 104 lies at
  // byte 416.
  if (index > 0x3FFFFFFFu || !ReadFileBytes(index * 4u, 4, b)) return 0;
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

bool UpdateFile::ReadFileBytes(std::uint32_t offset, std::uint32_t count, std::uint8_t* buffer) const {
  OpenedFile file(path_);
  std::uint64_t size = 0;
  if (!file.ok() || !file.Size(size)) return false;
  // An empty read needs only a file that opens; the offset isn't checked and the buffer isn't
  // touched.
  if (count == 0) return true;
  // Added in 64 bits, so an offset near 4 GiB can't wrap round and pass.
  if (std::uint64_t{offset} + count > size) return false;
  return file.ReadAt(offset, count, buffer) == count;
}

std::uint32_t UpdateFile::FileMainVersion() const { return ReadFileWord(kMainVersionWord); }

bool UpdateFile::ReadFileSize(std::uint64_t& size) const {
  OpenedFile file(path_);
  return file.ok() && file.Size(size);
}

}  // namespace flashkit
