// Plain driver of the parser's fuzz target, for compilers without libFuzzer:
//   viewer_fuzz_replay FILE...            replays the given inputs
//   viewer_fuzz_replay --iterations N     runs N deterministic mutations of the seed streams
//   viewer_fuzz_replay --write-seeds DIR  writes the seed corpus for a libFuzzer run
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

struct Random {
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

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& seeds) {
  const int steps = 1 + static_cast<int>(r.Below(4));
  for (int i = 0; i < steps; ++i) {
    switch (r.Below(7)) {
      case 0:  // flip a byte
        if (!s.empty()) s[r.Below(s.size())] = static_cast<char>(r.Next());
        break;
      case 1:  // a boundary value into a length or count field
        if (s.size() > 4) {
          static const char kValues[] = {0, 1, 3, 4, 7, 8, 15, 16, 31, 32, 0x7F, char(0x80), char(0xFE), char(0xFF)};
          s[r.Below(s.size())] = kValues[r.Below(sizeof kValues)];
        }
        break;
      case 2:  // truncate
        s.resize(r.Below(s.size() + 1));
        break;
      case 3:  // delete a span
        if (!s.empty()) {
          std::size_t at = r.Below(s.size());
          s.erase(at, r.Below(16) + 1);
        }
        break;
      case 4:  // insert random bytes
      {
        std::size_t at = r.Below(s.size() + 1);
        std::string ins(r.Below(8) + 1, '\0');
        for (char& c : ins) c = static_cast<char>(r.Next());
        s.insert(at, ins);
        break;
      }
      case 5:  // splice a piece of another seed
      {
        const std::string& o = seeds[r.Below(seeds.size())];
        std::size_t from = r.Below(o.size());
        std::size_t n = r.Below(64) + 1;
        s.insert(r.Below(s.size() + 1), o.substr(from, n));
        break;
      }
      default:  // duplicate a span (repeated records)
        if (!s.empty()) {
          std::size_t at = r.Below(s.size());
          s.insert(at, s.substr(at, r.Below(48) + 1));
        }
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> seeds = kq::viewer::testing::FuzzSeeds();
  if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      std::ofstream(std::string(argv[2]) + "/seed" + std::to_string(i) + ".qdv6", std::ios::binary) << seeds[i];
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--iterations") == 0) {
    const long n = std::strtol(argv[2], nullptr, 10);
    Random r;
    for (const std::string& s : seeds) Run(s);
    for (long i = 0; i < n; ++i) Run(Mutate(seeds[r.Below(seeds.size())], r, seeds));
    std::printf("%ld mutated inputs replayed\n", n);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Run(s);
  }
  return 0;
}
