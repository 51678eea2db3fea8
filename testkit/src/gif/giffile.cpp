/*
 * Serialises a described GIF block by block, in the order a decoder reads it, without checking the
 * values. LiteralLzw turns pixel indexes into codes that never refer to a table entry and has
 * PackCodes pack them into bytes. Such a string can serve as the lzw data that GifBytes cuts into
 * sub-blocks.
 */
#include "testkit/giffile.h"

namespace kq::testkit {
namespace {

void Le16(std::string& s, int v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The packed field's size bits of a colour table: 2^(n + 1) entries.
int TableBits(const std::string& table) {
  // Rounds up to the next table size: 12 bytes give 1, 15 bytes give 2.
  int n = 0;
  while ((std::size_t{2} << n) * 3 < table.size()) ++n;
  return n;
}

}  // namespace

std::string GifBytes(const GifFile& g) {
  std::string s = "GIF" + g.version;
  Le16(s, g.screenWidth);
  Le16(s, g.screenHeight);
  s.push_back(static_cast<char>(g.globalTable.empty() ? 0 : 0x80 | TableBits(g.globalTable)));
  s.push_back(static_cast<char>(g.background));
  s.push_back(0);
  s += g.globalTable;
  if (g.transparent) {
    s += std::string("\x21\xF9\x04\x01\x00\x00", 6);
    s.push_back(static_cast<char>(*g.transparent));
    s.push_back(0);
  }
  s.push_back(0x2C);
  Le16(s, g.left);
  Le16(s, g.top);
  Le16(s, g.width);
  Le16(s, g.height);
  s.push_back(
      static_cast<char>((g.localTable.empty() ? 0 : 0x80 | TableBits(g.localTable)) | (g.interlaced ? 0x40 : 0)));
  s += g.localTable;
  s.push_back(static_cast<char>(g.minimumCodeSize));
  // 600 bytes become blocks of 255, 255 and 90; the zero length after the loop ends the chain,
  // even for empty data.
  for (std::size_t at = 0; at < g.lzw.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, g.lzw.size() - at);
    s.push_back(static_cast<char>(n));
    s += g.lzw.substr(at, n);
  }
  s.push_back(0);
  if (g.trailer) s.push_back(0x3B);
  return s;
}

std::string PackCodes(const std::vector<std::pair<unsigned, unsigned>>& codes) {
  std::string s;
  std::uint32_t bits = 0;
  unsigned held = 0;
  for (const auto& [code, width] : codes) {
    // Codes go in low bits first: {4, 3} then {1, 3} gives 4 | 1 << 3 = 12.
    bits |= code << held;
    held += width;
    while (held >= 8) {
      s.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      held -= 8;
    }
  }
  if (held) s.push_back(static_cast<char>(bits & 0xFF));
  return s;
}

std::string LiteralLzw(int minimumCodeSize, const std::vector<std::uint8_t>& indexes, std::size_t clearAfter) {
  const unsigned clear = 1u << minimumCodeSize;
  std::vector<std::pair<unsigned, unsigned>> codes;
  unsigned width = minimumCodeSize + 1, next = clear + 2;
  std::size_t sinceClear = 0;
  codes.push_back({clear, width});
  for (std::uint8_t index : indexes) {
    if (clearAfter && sinceClear == clearAfter) {
      // The clear code still has the old width, since the decoder resets only after reading it.
      codes.push_back({clear, width});
      width = minimumCodeSize + 1;
      next = clear + 2;
      sinceClear = 0;
    }
    codes.push_back({index, width});
    // From the second literal on, the decoder adds a table entry for each.
    if (sinceClear++ > 0 && next < 4096) {
      ++next;
      // With a minimum size of 2, next starts at 6 and reaches 8 on the third literal, so the
      // fourth takes 4 bits.
      if (next == (1u << width) && width < 12) ++width;
    }
  }
  codes.push_back({clear + 1, width});
  return PackCodes(codes);
}

}  // namespace kq::testkit
