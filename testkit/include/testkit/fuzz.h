// What a fuzz target gives the shared replay driver (testkit/fuzz/replay_main.cpp, built by
// kq_add_fuzz_target): its seed inputs and, where its format needs its own, its mutation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kq::fuzz {

// The replay driver's deterministic generator: the same mutations on every run.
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

// Defined by every target.
std::vector<std::string> Seeds();

// One mutated input made from an input (one of the seeds), drawing on the random source and the
// other seeds. The generic mutation (testkit/fuzz/mutate.cpp: byte values, truncations,
// insertions, deletions, repeats and splices of other seeds) unless the target is added with
// OWN_MUTATION and defines its own. The parameters are unnamed here, as each target's definition
// names them in its own words.
std::string Mutate(std::string, Random&, const std::vector<std::string>&);

// A mutation over a text or record format's tokens, for a target's own Mutate: one to four
// steps, each a random byte, an inserted token, a truncation, a deleted span, a piece of another
// seed or a repeated span (more lines, more records).
std::string MutateWithTokens(std::string s, Random& r, const std::vector<std::string>& seeds,
                             std::span<const std::string_view> tokens);

// The target's private host root, a new folder kq<name>-fuzz-XXXXXX (in /dev/shm where the
// machine has one, else in /tmp) made and set as the host root on the first call and removed at
// exit; the same root for the whole process (`name` counts on the first call only). When no
// folder can be made the root is the temporary folder itself, which is then left alone.
const std::filesystem::path& PrivateRoot(const char* name);

}  // namespace kq::fuzz
