// Fuzz target of the `.qdbh` reader: each input is written as the parameter file named by the
// page settings below a private host root, read through the halftone stage's loader, and the
// parameters it gives drive a few rows of the diffusion engine, so that extreme
// values (shifts, wrapping sums, negative limits) run through the arithmetic as well.
//
// The reading is cheap and the engine is not: every input steps the rules directly, and only a
// few build an engine and run its rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "halftone/ed_engine.h"
#include "halftone/ed_params.h"
#include "halftone/ed_rules.h"
#include "platform/host.h"
#include "qdbh_choice.h"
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
  // Every input's parameters go through one step of each rule at the values where the
  // arithmetic turns: the threshold level of the table's extreme lookups, and the dot decisions
  // of every record at errors and samples on either side of zero and at the 16-bit ends.
  static constexpr std::int16_t kEdges[] = {INT16_MIN, -1024, -2, -1, 0, 1, 2, 255, 1020, INT16_MAX};
  for (std::int16_t b1 : kEdges)
    for (std::int16_t b2 : kEdges) (void)ed::ThresholdLevel(b1, b2, *params);
  static constexpr std::int16_t kEnds[] = {INT16_MIN, -1, 0, 1, INT16_MAX};
  for (const auto& record : params->records)
    for (std::int16_t m : {std::int16_t{2}, std::int16_t{300}})
      for (std::int16_t v : kEnds)
        for (std::int16_t e0 : kEnds)
          for (std::int16_t permission = 0; permission <= 2; ++permission) {
            std::int16_t e = e0;
            (void)ed::OneBitStep(e, v, ed::OneBitThreshold(m), permission, record.data());
            e = e0;
            (void)ed::TwoBitStep(e, v, ed::TwoBitThreshold(m), permission, record.data());
          }
  // Making an engine builds its tables (seven of 65,536 entries) and in the fuzz build costs
  // some five hundred times all of the above, so only one input in 512 drives one (qdbh_choice.h),
  // with the rule, the doubling and the kernel the choice gives.
  const auto choice = kq::raster::fuzz::ChooseEngine(data, size);
  if (!choice) return 0;
  const EdEngine::Rule rules[3] = {EdEngine::Rule::kOneBit, EdEngine::Rule::kTwoBit, EdEngine::Rule::kMixed};
  auto engine = EdEngine::Create(rules[choice->rule], *params, choice->doubled, kWidth, 6,
                                 choice->reference ? EdEngine::Kernel::kReference : EdEngine::Kernel::kFast);
  if (!engine) return 0;
  for (int row = 0; row < 3; ++row) {
    engine->Row({inRows, outRows, kWidth, 20, 0, 1});
    engine->Row({inRows, outRows, kWidth, 20, 2, 3});
    engine->Row({inRows, outRows, kWidth, 20, 4, 5});
    engine->Row({inRows, outRows, kWidth, 20, 6, 6});
  }
  return 0;
}
