// Seeds (written trans files) and mutation (the format's record tags and run bytes) of the
// trans-file reader's fuzz target, for the shared replay driver.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/fuzz.h"

namespace kq::fuzz {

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

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  // Raw and packed rows, a row of the whole width, rows out of order and a gap.
  seeds.push_back(Header(8) + Row(6) + Data(2, 2, "\x09\x09\x09\x09") + Row(7) + Data(0, 0, "\xF9\x0A"));
  seeds.push_back(Header(16) + Row(0) + Data(0, 0, std::string(16, '\x40')) + Row(3) +
                  Data(4, 4, std::string("\x02\x01\x02\x03\xFB\x00", 6)) + Row(2) + Data(15, 0, "\x00"));
  seeds.push_back(Header(300) + Row(100) + Data(10, 20, std::string("\x81\x11\x81\x22\xA8\x33", 6)));
  seeds.push_back(Header(0));
  return seeds;
}

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& seeds) {
  static const char* const kTokens[] = {"##\0V", "##\0W", "\x7F", "\x80", "\x81", "\xFF\xFF", "\0\0\0\0"};
  const int steps = 1 + static_cast<int>(r.Below(4));
  for (int i = 0; i < steps; ++i) {
    switch (r.Below(6)) {
      case 0:
        if (!s.empty()) s[r.Below(s.size())] = static_cast<char>(r.Next());
        break;
      case 1: {
        const std::size_t t = r.Below(sizeof kTokens / sizeof kTokens[0]);
        const std::size_t len = t < 2 || t == 6 ? 4 : std::strlen(kTokens[t]);
        s.insert(r.Below(s.size() + 1), std::string(kTokens[t], len));
        break;
      }
      case 2:
        s.resize(r.Below(s.size() + 1));
        break;
      case 3:
        if (!s.empty()) s.erase(r.Below(s.size()), r.Below(16) + 1);
        break;
      case 4: {
        const std::string& o = seeds[r.Below(seeds.size())];
        s.insert(r.Below(s.size() + 1), o.substr(r.Below(o.size()), r.Below(64) + 1));
        break;
      }
      default:
        if (!s.empty()) {
          const std::size_t at = r.Below(s.size());
          s.insert(at, s.substr(at, r.Below(48) + 1));
        }
        break;
    }
  }
  return s;
}

}  // namespace kq::fuzz
