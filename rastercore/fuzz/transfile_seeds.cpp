// Seeds (written trans files) and mutation (the format's record tags and run bytes) of the
// trans-file reader's fuzz target, for the shared replay driver.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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
                  Data(4, 4, std::string("\x02\x01\x02\x03\xFB\x00", 6)) + Row(2) + Data(15, 0, std::string(1, '\0')));
  seeds.push_back(Header(300) + Row(100) + Data(10, 20, std::string("\x81\x11\x81\x22\xA8\x33", 6)));
  seeds.push_back(Header(0));
  return seeds;
}

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& seeds) {
  using namespace std::string_view_literals;
  // The record tags and the zero word hold NUL bytes: their lengths come from the literals.
  static constexpr std::string_view kTokens[] = {"##\0V"sv, "##\0W"sv,  "\x7F",      "\x80",
                                                 "\x81",    "\xFF\xFF", "\0\0\0\0"sv};
  return MutateWithTokens(std::move(s), r, seeds, kTokens);
}

}  // namespace kq::fuzz
