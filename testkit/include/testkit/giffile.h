// GIF files for the tests of image code, put together field by field: the logical screen, an
// optional graphic-control extension, one image descriptor and its LZW data as given, so that a
// test can state every byte that matters (and break any of them). The LZW helpers write code
// streams: codes packed at the widths given, or one literal code per pixel at the widths a
// decoder's growing table asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kq::testkit {

struct GifFile {
  std::string version = "89a";
  int screenWidth = 0, screenHeight = 0;
  std::string globalTable;  // red, green, blue per entry: 2, 4, ... 256 entries, or none
  int background = 0;
  std::optional<int> transparent;  // a graphic-control extension with this transparent index
  int left = 0, top = 0, width = 0, height = 0;
  std::string localTable;
  bool interlaced = false;
  int minimumCodeSize = 2;
  std::string lzw;  // the image data, cut into sub-blocks of at most 255 bytes
  bool trailer = true;
};

std::string GifBytes(const GifFile& gif);

// Codes, each with its width in bits, packed from the least significant bit on.
std::string PackCodes(const std::vector<std::pair<unsigned, unsigned>>& codes);

// A clear code, one literal code per index, then the end code; with `clearAfter`, a clear code
// again after every that many literals. Widths start at the minimum code size + 1 and grow by
// one each time the decoder's next free code reaches a power of two, up to 12 bits.
std::string LiteralLzw(int minimumCodeSize, const std::vector<std::uint8_t>& indexes, std::size_t clearAfter = 0);

}  // namespace kq::testkit
