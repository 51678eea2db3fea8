// Fuzz target of the trans-file reader: each input is read as a mask file, and rows are asked
// for in bands of growing heights (with the file's width and, once, another width) until the
// reader fails or the rows run past the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pipeline/transfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reader = kq::raster::MaskReader::FromBytes(std::span<const std::uint8_t>(data, size));
  if (!reader.ok()) {
    if (reader.code() != -852 && reader.code() != -853) std::abort();
    return 0;
  }
  const std::int32_t width = reader.value()->width();
  if (reader.value()
          ->Fill(width + 1, 0, 1, std::vector<std::uint8_t>(static_cast<std::size_t>(width) + 1).data())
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
