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

// Each input goes in a heap block of exactly its size, so that AddressSanitizer sees any read
// past its end (a string's spare capacity would hide it).
void Run(const std::string& s) {
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[s.size()]);
  if (!s.empty()) std::memcpy(exact.get(), s.data(), s.size());
  LLVMFuzzerTestOneInput(exact.get(), s.size());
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
    kq::fuzz::Random r;
    for (const std::string& s : seeds) Run(s);
    for (long i = 0; i < n && !seeds.empty(); ++i) Run(kq::fuzz::Mutate(seeds[r.Below(seeds.size())], r, seeds));
    std::printf("%zu seeds and %ld mutated inputs replayed\n", seeds.size(), n);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    Run(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  return 0;
}
