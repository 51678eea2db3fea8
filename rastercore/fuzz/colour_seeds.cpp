// Seeds and mutation of the colour tables' fuzz target (the first byte picks the reader), for
// the shared replay driver.
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/colourtables.h"
#include "testkit/fuzz.h"

namespace kq::fuzz {

namespace {

std::string Seed(char kind, const kq::testkit::Bytes& b) {
  return std::string(1, kind) + std::string(b.begin(), b.end());
}

}  // namespace

std::vector<std::string> Seeds() {
  using namespace kq::testkit;
  return {Seed(0, CalibrationFile(false)),
          Seed(1, CalibrationFile(true)),
          std::string(1, 2) + GammaFileText(),
          Seed(3, ImproveFile()),
          Seed(4, ChromaFile()),
          Seed(5, LutFile(4)),
          Seed(6, LutFile(5)),
          Seed(7, LutFile(6)),
          Seed(8, LutFile(7)),
          std::string(1, 9) + WhiteTableText(5)};
}

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& /*seeds*/) {
  const int steps = 1 + static_cast<int>(r.Below(4));
  for (int i = 0; i < steps; ++i) {
    if (s.size() < 2) break;
    const std::size_t at = 1 + r.Below(s.size() - 1);  // byte 0 keeps the reader
    switch (r.Below(6)) {
      case 0:  // a random byte
        s[at] = static_cast<char>(r.Next());
        break;
      case 1: {  // a boundary value, in the header's fields more often
        static const char kValues[] = {0,  1,    2,          3,          5,          6,   7,   10,
                                       16, 0x7F, char(0x80), char(0xFE), char(0xFF), ',', '-', '\n'};
        s[r.Below(3) == 0 ? 1 + r.Below(std::min<std::size_t>(s.size() - 1, 48)) : at] =
            kValues[r.Below(sizeof kValues)];
        break;
      }
      case 2:  // truncate
        s.resize(1 + r.Below(s.size()));
        break;
      case 3:  // delete a span
        s.erase(at, r.Below(32) + 1);
        break;
      case 4: {  // insert digits or bytes
        std::string ins(r.Below(6) + 1, '0');
        for (char& c : ins) c = r.Below(2) ? static_cast<char>('0' + r.Below(10)) : static_cast<char>(r.Next());
        s.insert(at, ins);
        break;
      }
      default:  // a high 16-bit value into a curve or grid
        if (at + 1 < s.size()) s[at] = char(0xFF), s[at + 1] = char(0xFF);
        break;
    }
  }
  return s;
}

}  // namespace kq::fuzz
