// Fuzz target of the trans-file reader: each input is read as a mask file, and rows are asked
// for in bands of growing heights (with the file's width and, once, another width) until the
// reader fails or the rows run past the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pipeline/transfile.h"
#include "testkit/fuzz.h"

namespace {

std::string Be16(unsigned v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Be32(unsigned v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
std::string Header(unsigned width) { return std::string("##\0\0", 4) + Be32(8) + Be16(width) + std::string(6, '\0'); }
std::string Row(unsigned row) { return std::string("##\0V", 4) + Be32(8) + Be16(row) + std::string(6, '\0'); }
std::string Data(unsigned L, unsigned T, const std::string& bytes) {
  std::string d = std::string("##\0W", 4) + Be32(static_cast<unsigned>(bytes.size()) + 4) + Be16(L) + Be16(T) + bytes;
  while (d.size() % 4) d.push_back('\0');
  return d;
}

}  // namespace

// Raw and packed rows, a row of the whole width, rows out of order, a gap, and an empty width.
std::vector<std::string> kq::fuzz::Seeds() {
  std::vector<std::string> seeds;
  seeds.push_back(Header(8) + Row(6) + Data(2, 2, "\x09\x09\x09\x09") + Row(7) + Data(0, 0, "\xF9\x0A"));
  seeds.push_back(Header(16) + Row(0) + Data(0, 0, std::string(16, '\x40')) + Row(3) +
                  Data(4, 4, std::string("\x02\x01\x02\x03\xFB\x00", 6)) + Row(2) + Data(15, 0, std::string(1, '\0')));
  seeds.push_back(Header(300) + Row(100) + Data(10, 20, std::string("\x81\x11\x81\x22\xA8\x33", 6)));
  seeds.push_back(Header(0));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reader = kq::raster::MaskReader::FromBytes(std::span<const std::uint8_t>(data, size));
  if (!reader.ok()) {
    if (reader.code() != -852 && reader.code() != -853) std::abort();
    return 0;
  }
  const std::int32_t width = reader.value()->width();
  if (reader.value()->Fill(width + 1, 0, 1, std::vector<std::uint8_t>(static_cast<std::size_t>(width) + 1).data())
          .code() != -860)
    std::abort();
  std::vector<std::uint8_t> rows;
  std::int32_t y = 0;
  for (int band = 1; band <= 24 && y < 70000; ++band) {
    const int n = band * 7;
    rows.assign(static_cast<std::size_t>(width) * n, 0);
    kq::raster::Status s = reader.value()->Fill(width, y, n, rows.data());
    if (!s.ok()) {
      if (s.code() < -860 || s.code() > -855) std::abort();
      return 0;
    }
    y += n;
  }
  return 0;
}
