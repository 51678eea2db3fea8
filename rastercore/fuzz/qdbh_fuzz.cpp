// Fuzz target of the `.qdbh` reader: each input is written as the parameter file named by the
// page settings below a private host root, read through the halftone stage's loader, and the
// parameters it gives drive a few rows of the diffusion engine, so that extreme
// values (shifts, wrapping sums, negative limits) run through the arithmetic as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "halftone/ed_engine.h"
#include "halftone/ed_params.h"
#include "platform/host.h"
#include "testkit/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kq::raster::halftone;
  {
    std::ofstream out(kq::fuzz::PrivateRoot("qdbh") / "input.qdbh", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::optional<EdParams> params = LoadEdParams(kEdKeyBuiltIn, true, "C:\\input.qdbh");
  if (!params) std::abort();  // the file exists: reading it cannot fail
  constexpr int kWidth = 37;
  std::vector<std::vector<std::uint16_t>> in(7, std::vector<std::uint16_t>(kWidth));
  std::vector<std::vector<std::uint8_t>> out(7, std::vector<std::uint8_t>(20));
  const std::uint16_t* inRows[7];
  std::uint8_t* outRows[7];
  for (int p = 0; p < 7; ++p) {
    for (int x = 0; x < kWidth; ++x) in[p][x] = static_cast<std::uint16_t>((x * 1777 + p * 9001) % 65536);
    inRows[p] = in[p].data();
    outRows[p] = out[p].data();
  }
  // Making an engine costs far more than reading the file, so only every eighth input (by size)
  // drives one; the size also picks the rule and the doubling.
  if (size % 8 != 0) return 0;
  const EdEngine::Rule rules[3] = {EdEngine::Rule::kOneBit, EdEngine::Rule::kTwoBit, EdEngine::Rule::kMixed};
  auto engine = EdEngine::Create(rules[(size / 8) % 3], *params, (size / 24) % 2 == 1, kWidth, 6);
  if (!engine) return 0;
  for (int row = 0; row < 3; ++row) {
    engine->Row({inRows, outRows, kWidth, 20, 0, 1});
    engine->Row({inRows, outRows, kWidth, 20, 2, 3});
    engine->Row({inRows, outRows, kWidth, 20, 4, 5});
    engine->Row({inRows, outRows, kWidth, 20, 6, 6});
  }
  return 0;
}
