// libFuzzer's custom mutator for a target with a mutation of its own (OWN_MUTATION): every other
// input is the target's own mutation (which knows the format's records and tokens), the rest
// libFuzzer's byte-level one, so the run keeps both the structure and the surprises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/fuzz.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  if (seed & 1) return LLVMFuzzerMutate(data, size, maxSize);
  static const std::vector<std::string> seeds = kq::fuzz::Seeds();
  kq::fuzz::Random random;
  random.state ^= std::uint64_t{seed} << 32;  // the low half stays the constant: never zero, where xorshift would stay
  std::string out = kq::fuzz::Mutate(std::string(reinterpret_cast<const char*>(data), size), random, seeds);
  out.resize(std::min(out.size(), maxSize));
  if (!out.empty()) std::memcpy(data, out.data(), out.size());
  return out.size();
}
