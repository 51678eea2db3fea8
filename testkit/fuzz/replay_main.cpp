// Plain driver of a fuzz target, for compilers without libFuzzer (built by kq_add_fuzz_target):
//   <target>_replay FILE...            replays the given inputs
//   <target>_replay --iterations N     runs the seeds and N deterministic mutations of them
//   <target>_replay --write-seeds DIR  writes the seed corpus for a libFuzzer run
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "testkit/fuzz.h"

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

// Each input goes in a heap block of exactly its size, so that AddressSanitizer sees any read
// past its end.
void Run(const std::string& s) {
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[s.size()]);
  if (!s.empty()) std::memcpy(exact.get(), s.data(), s.size());
  LLVMFuzzerTestOneInput(exact.get(), s.size());
}

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& seeds) {
  const int steps = 1 + static_cast<int>(r.Below(4));
  for (int i = 0; i < steps; ++i) {
    switch (r.Below(7)) {
      case 0:  // a random byte
        if (!s.empty()) s[r.Below(s.size())] = static_cast<char>(r.Next());
        break;
      case 1: {  // a byte that text formats care about
        static const char kValues[] = {'\0', '\n', '\r', ' ', '\t', ',', '-', '+', '0', '9', ':', 'N', '\x7F', '\xFF'};
        if (!s.empty()) s[r.Below(s.size())] = kValues[r.Below(sizeof kValues)];
        break;
      }
      case 2:  // truncate
        s.resize(r.Below(s.size() + 1));
        break;
      case 3:  // cut a few bytes off the end
        s.resize(s.size() - r.Below(s.size() < 8 ? s.size() + 1 : 8));
        break;
      case 4: {  // insert random bytes
        std::string ins(r.Below(8) + 1, '\0');
        for (char& c : ins) c = static_cast<char>(r.Next());
        s.insert(r.Below(s.size() + 1), ins);
        break;
      }
      case 5: {  // repeat a piece (longer fields, more lines)
        if (s.empty()) break;
        const std::size_t at = r.Below(s.size());
        s.insert(at, s.substr(at, r.Below(48) + 1));
        break;
      }
      default: {  // splice a piece of another seed
        const std::string& o = seeds[r.Below(seeds.size())];
        if (!o.empty()) s.insert(r.Below(s.size() + 1), o.substr(r.Below(o.size()), r.Below(64) + 1));
        break;
      }
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> seeds = kq::fuzz::Seeds();
  if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
    for (std::size_t i = 0; i < seeds.size(); ++i)
      std::ofstream(std::string(argv[2]) + "/seed" + std::to_string(i), std::ios::binary) << seeds[i];
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--iterations") == 0) {
    const long n = std::strtol(argv[2], nullptr, 10);
    Random r;
    for (const std::string& s : seeds) Run(s);
    for (long i = 0; i < n && !seeds.empty(); ++i) Run(Mutate(seeds[r.Below(seeds.size())], r, seeds));
    std::printf("%zu seeds and %ld mutated inputs replayed\n", seeds.size(), n);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    Run(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  return 0;
}
