// Reading the driver's table files: binary files with the 116-byte "Quodrini" header and
// little-endian 16-bit curves or grids, and text files of comma-separated integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"

namespace kq::raster {

// An open table file. Paths are the package's own Windows-form paths (as the parameter block
// carries them); they are mapped below the host root before opening.
class TableFile {
 public:
  // Opens for binary reading; false when the file cannot be opened.
  bool Open(std::string_view windowsPath);
  // Reads up to size bytes; returns the number read (short at the end of the file).
  std::size_t Read(void* data, std::size_t size);
  // Reads the next text line without its line end; false at the end of the file. A line longer
  // than maxLength characters sets *tooLong (the rest of the line is consumed).
  bool ReadLine(std::string* line, std::size_t maxLength, bool* tooLong);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

// A signed 32-bit little-endian field of a table header.
inline std::int32_t ReadLe32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetLE32(p)); }

// The 116-byte header that begins the binary table files.
constexpr std::size_t kTableHeaderSize = 116;

// True when the header's text, up to its terminating zero within the header, equals name.
bool HeaderNameIs(const std::uint8_t (&header)[kTableHeaderSize], std::string_view name);

// Reads count little-endian 16-bit values; false when the file ends first.
bool ReadCurve16(TableFile& file, std::uint16_t* out, std::size_t count);

// Splits a text line at commas and parses each field as a decimal integer (surrounding blanks
// allowed). A field that is not a number gives false.
bool ParseIntegerList(std::string_view line, std::vector<long>* values);

// The driver folder as the package builds it: the system directory + "/spool/drivers/x64/3/".
std::string DriverFolder();

}  // namespace kq::raster
