/*
 * Gives loaders a sequential reader over one open file, in raw blocks or text lines, and turns
 * what was read into header names, 16-bit curves or integer lists. A path has to open first;
 * without a file, reads yield zero bytes or no line. Block and line reads advance the same file
 * position, so a header must be taken before the data behind it.
 */
#include "colour/table_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"

namespace kq::raster {

bool TableFile::Open(std::string_view windowsPath) {
  if (windowsPath.empty()) return false;
  const std::filesystem::path path = kq::host::MapPath(windowsPath);
  std::error_code ec;
  // fopen can succeed on a directory opened for reading, so directories are refused first; the
  // error_code overload keeps a failed lookup from throwing.
  if (std::filesystem::is_directory(path, ec)) return false;
  file_.reset(std::fopen(path.c_str(), "rb"));
  return file_ != nullptr;
}

std::size_t TableFile::Read(void* data, std::size_t size) {
  if (!file_) return 0;
  return std::fread(data, 1, size, file_.get());
}

bool TableFile::ReadLine(std::string* line, std::size_t maxLength, bool* tooLong) {
  line->clear();
  *tooLong = false;
  if (!file_) return false;
  int c = std::fgetc(file_.get());
  // The end of the file counts only before the first character, so a last line without a newline
  // is still returned.
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (c != '\r') {
      if (line->size() < maxLength)
        line->push_back(static_cast<char>(c));
      else
        *tooLong = true;
    }
    c = std::fgetc(file_.get());
  }
  return true;
}

bool HeaderNameIs(const std::uint8_t (&header)[kTableHeaderSize], std::string_view name) {
  const void* end = std::memchr(header, 0, kTableHeaderSize);
  if (end == nullptr) return false;  // no terminator inside the header
  const std::size_t length = static_cast<const std::uint8_t*>(end) - header;
  return std::string_view(reinterpret_cast<const char*>(header), length) == name;
}

bool ReadCurve16(TableFile& file, std::uint16_t* out, std::size_t count) {
  std::vector<std::uint8_t> bytes(count * 2);
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  for (std::size_t i = 0; i < count; ++i) out[i] = GetLE16(&bytes[i * 2]);
  return true;
}

bool ParseIntegerList(std::string_view line, std::vector<long>* values) {
  values->clear();
  std::size_t pos = 0;
  // Letting pos equal the size makes the end of the line one more field: "5,7," gives 5 and 7,
  // while "5,,7" and an empty line fail.
  while (pos <= line.size()) {
    std::size_t comma = line.find(',', pos);
    if (comma == std::string_view::npos) comma = line.size();
    std::string field(line.substr(pos, comma - pos));
    const char* p = field.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') {
      // An empty field at the end of a line (a trailing comma) is allowed; elsewhere it is not.
      if (comma == line.size() && !values->empty()) break;
      return false;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an older ERANGE would reject a good
    // number.
    errno = 0;
    long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return false;
    values->push_back(v);
    pos = comma + 1;
  }
  return true;
}

std::string DriverFolder() {
  char system[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryA(system, MAX_PATH);
  std::string folder(system, n < MAX_PATH ? n : 0);
  folder += "/spool/drivers/x64/3/";
  return folder;
}

}  // namespace kq::raster
