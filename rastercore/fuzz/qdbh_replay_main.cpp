// Plain driver of the `.qdbh` reader's fuzz target, for compilers without libFuzzer:
//   qdbh_fuzz_replay FILE...            replays the given inputs
//   qdbh_fuzz_replay --iterations N     runs N deterministic mutations of the seeds
//   qdbh_fuzz_replay --write-seeds DIR  writes the seed corpus for a libFuzzer run
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/qdbh.h"

// Feeds byte strings one at a time to the fuzz entry point, taken from named files or from seeds
// and their mutations, or else writes the seeds out as files. The entry point's return value is
// ignored, so a failure shows only when the process aborts or crashes. The generator starts from a
// fixed state and is handed by reference through every mutation, so a larger N repeats the inputs
// of a smaller one and then goes on.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// A xorshift generator; the state must never be zero, since zero would only yield zero again.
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

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (const auto& file : kq::testkit::QdbhFiles()) seeds.push_back(file.second);
  seeds.push_back("# comment\n:\n1,2,3\n-32768,32767,70000,-70000,0,0,0,-1\n\n\n\n32767,-32768,255,40\n");
  seeds.push_back("0,0,0,1023,1023,1023,0,388\r\n0,0,0,-30000,1023,1023,-2000,-30000\r\n");
  // A number too long for any integer type, then a line of 301 empty fields.
  seeds.push_back(std::string(300, '9') + "\n" + std::string(300, ',') + "\n");
  return seeds;
}

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& seeds) {
  static const char* const kTokens[] = {",", "-", "\n", "#", ":", "32767", "-32768", "2147483648", " ", "\r\n",
                                        "255", "0", "99999999999999999999"};
  // One to four edits, each on the result of the last, so a truncation can leave an empty string
  // for the next one; hence the empty checks below.
  const int steps = 1 + static_cast<int>(r.Below(4));
  for (int i = 0; i < steps; ++i) {
    switch (r.Below(6)) {
      case 0:  // flip a byte
        if (!s.empty()) s[r.Below(s.size())] = static_cast<char>(r.Next());
        break;
      case 1:  // a token of the format
      {
        const char* t = kTokens[r.Below(sizeof kTokens / sizeof kTokens[0])];
        // The + 1 allows insertion at the end, and position 0 in an empty string.
        s.insert(r.Below(s.size() + 1), t);
        break;
      }
      case 2:  // truncate
        s.resize(r.Below(s.size() + 1));
        break;
      case 3:  // delete a span
        if (!s.empty()) s.erase(r.Below(s.size()), r.Below(16) + 1);
        break;
      case 4:  // splice a piece of another seed
      {
        const std::string& o = seeds[r.Below(seeds.size())];
        s.insert(r.Below(s.size() + 1), o.substr(r.Below(o.size()), r.Below(64) + 1));
        break;
      }
      default:  // duplicate a span (repeated lines)
        if (!s.empty()) {
          const std::size_t at = r.Below(s.size());
          // substr makes a copy first, so s can be inserted into itself: "1\n2" with at 0 and
          // length 2 becomes "1\n1\n2".
          s.insert(at, s.substr(at, r.Below(48) + 1));
        }
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> seeds = Seeds();
  if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      std::ofstream(std::string(argv[2]) + "/seed" + std::to_string(i) + ".qdbh", std::ios::binary) << seeds[i];
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--iterations") == 0) {
    const long n = std::strtol(argv[2], nullptr, 10);
    Random r;
    for (const std::string& s : seeds) Run(s);
    // Each mutation starts from an unchanged seed, not from the previous mutant.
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
