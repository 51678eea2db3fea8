// Plain driver of the job-setup fuzz target, for compilers without libFuzzer:
//   autosetting_fuzz_replay FILE...          replays the given inputs (first byte: the case)
//   autosetting_fuzz_replay --iterations N   runs N deterministic mutations of plain inputs
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rastercore/rastercore.h"
#include "testkit/tables.h"

// Feeds the fuzz target from an ordinary main, either with the contents of given files or with
// seeds mutated by a fixed-state generator. Each input is one string whose first byte picks the
// target's case, and the mutations leave that byte alone. One generator is passed by reference
// through the whole run, so each input depends on the draws before it and a run repeats exactly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

struct Random {
  // Must stay non-zero: the shifts and xors in Next would turn zero into zero forever.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }
};

void Run(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

std::string PlainBlocks() {
  QDPlatenParam platen{};
  QDImgProcessParam param{};
  platen.InkSet = 2;
  platen.CompressionMode = 1;
  platen.CompressionThreshold = 99;
  platen.Copies = 1;
  platen.WhitePasses = 1;
  param.WhiteInkUsed = 1;
  param.WhiteAmount = 200;
  param.WhiteDitherMode = 2;
  param.AutoSettingEnabled = 1;
  // The odd first byte selects the parameter-block case; the target then reads platen, param and
  // width in just this order.
  std::string s(1, 1);
  s.append(reinterpret_cast<const char*>(&platen), sizeof platen);
  s.append(reinterpret_cast<const char*>(&param), sizeof param);
  const std::int32_t width = 64;
  s.append(reinterpret_cast<const char*>(&width), 4);
  return s;
}

std::vector<std::string> Seeds() {
  return {std::string(1, 0) + kq::testkit::AutoSettingRecord({}), PlainBlocks()};
}

std::string Mutate(std::string s, Random& r) {
  const int steps = 1 + static_cast<int>(r.Below(6));
  for (int i = 0; i < steps; ++i) {
    if (s.size() < 2) break;
    const std::size_t at = 1 + r.Below(s.size() - 1);  // byte 0 keeps the case
    switch (r.Below(5)) {
      case 0:
        s[at] = static_cast<char>(r.Next());
        break;
      case 1: {  // a small or boundary value into an aligned int32 field
        static const std::int32_t kValues[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, -1, 128, 999, 1000, 9999, 0x7FFFFFFF};
        // Fields start after the case byte: with 14 bytes, 13 / 4 = 3 gives offsets 1, 5 or 9.
        // Under five bytes the offset is 1 and the check below skips the write.
        const std::size_t field = 1 + 4 * r.Below((s.size() - 1) / 4);
        if (field + 4 <= s.size()) {
          const std::int32_t v = kValues[r.Below(sizeof kValues / sizeof kValues[0])];
          std::memcpy(&s[field], &v, 4);
        }
        break;
      }
      case 2:
        // Keeps at least one byte, so the case survives; the next step then stops at the size
        // check.
        s.resize(1 + r.Below(s.size()));
        break;
      case 3:
        s.erase(at, r.Below(16) + 1);
        break;
      default:  // a run of non-zero bytes over a name or path field
        // The limit is drawn anew on each pass, so the run covers at least 40 bytes unless the
        // string ends first.
        for (std::size_t k = at; k < s.size() && k < at + 40 + r.Below(200); ++k) s[k] = 'A';
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> seeds = Seeds();
  if (argc == 3 && std::strcmp(argv[1], "--iterations") == 0) {
    const long n = std::strtol(argv[2], nullptr, 10);
    Random r;
    // The unchanged seeds run first, even when N is 0.
    for (const std::string& s : seeds) Run(s);
    for (long i = 0; i < n; ++i) Run(Mutate(seeds[r.Below(seeds.size())], r));
    std::printf("%ld mutated inputs replayed\n", n);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    // A file that can't be opened gives an empty string, which the target ignores.
    Run(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  return 0;
}
