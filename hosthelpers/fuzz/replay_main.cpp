// Plain driver of the job-file sender's fuzz target, for compilers without libFuzzer:
//   hosthelpers_fuzz_replay FILE...          replays the given inputs
//   hosthelpers_fuzz_replay --iterations N   runs N deterministic mutations of the seed files
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

struct Random {
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }
};

void Run(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

// Small print-data files: a job-name record near the start, near a read-block edge, at the very
// end, none at all; zero tails and data tails around the 10,240-byte unit.
std::vector<std::string> Seeds() {
  auto name = [](std::uint8_t n) {
    std::string r = std::string("\x23\x23\x00\x22\x00\x00\x00", 7) + static_cast<char>(n) + std::string(n, 'j');
    r.resize((r.size() + 3) / 4 * 4, '\0');
    return r;
  };
  std::vector<std::string> seeds;
  std::string a(64, '\0');
  a += std::string("\x1B|10@\x0CP", 7) + std::string(25, '\x11') + name(5) + std::string(40, '\x33');
  a.resize(10240, '\0');
  seeds.push_back(a);
  std::string b(40954, '\x01');
  b += name(9);
  b.resize(45000, '\x02');
  seeds.push_back(b);
  seeds.push_back(std::string(3000, '\x5A'));
  seeds.push_back(std::string("\x03", 1) + std::string(90, '\0') + std::string("\x23\x23\x00\x22\x00\x00\x00\xFF", 8));
  seeds.push_back(std::string(20400, '\x7E') + name(3));
  seeds.push_back("");
  return seeds;
}

std::string Mutate(std::string s, Random& r) {
  for (int steps = 1 + static_cast<int>(r.Below(4)); steps > 0; --steps) {
    switch (r.Below(5)) {
      case 0:
        if (!s.empty()) s[r.Below(s.size())] = static_cast<char>(r.Next());
        break;
      case 1:  // a header of the job-name record somewhere
        s.insert(r.Below(s.size() + 1), std::string("\x23\x23\x00\x22\x00\x00\x00", 7) + static_cast<char>(r.Next()));
        break;
      case 2:
        s.resize(r.Below(s.size() + 1));
        break;
      case 3:  // grow or shrink around the unit
        s.resize(s.size() + r.Below(300), r.Below(2) ? '\0' : '\x44');
        break;
      default:
        if (!s.empty()) s.erase(r.Below(s.size()), r.Below(32) + 1);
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
    for (const std::string& s : seeds) Run(s);
    for (long i = 0; i < n; ++i) Run(Mutate(seeds[r.Below(seeds.size())], r));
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
