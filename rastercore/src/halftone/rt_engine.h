// The randomised-threshold diffusion (halftone types 6 and 1).
//
// Each plane is diffused on its own with a two-neighbour filter (the sample before in scan order
// and the sample above) in 16.16 fixed point. The threshold comes from the 4,096-entry offset
// table at a position that every row of every plane starts at a random point; rows run
// serpentine, the white plane in the opposite phase to the colour planes. Set A (type 6, the
// production path) weighs the neighbours by the sample value and adds the sample to the
// threshold; set B (type 1) uses plain halves and reloads empty samples from the seeds.
//
// The random start points come from the engine's own generators (generators.h), at 1 when it is
// made: a range starting at plane 0, 2, 4 or 6 draws from G1..G4, any other from the calling
// thread's own.
#pragma once

#include <memory>
#include <vector>

#include "engine.h"
#include "generators.h"

namespace kq::raster::halftone {

class RtEngine final : public Engine {
 public:
  inline static constexpr int kMaxChannels = 7;

  // How set A's rows are made: kFast (what pages use) gives exactly the dots and errors of
  // kReference, the rules applied one position at a time, kept so that tests can compare them.
  // kFast uses AVX2 where the processor has it; kFastPortable is kFast without it, what other
  // processors run. Set B always runs the per-position rules.
  enum class Kernel { kFast, kFastPortable, kReference };

  // Null when memory runs out, the width is negative or the channel count is outside 0..7.
  static std::unique_ptr<RtEngine> Create(LcgSet set, int width, bool doubled, int channelCount,
                                          Kernel kernel = Kernel::kFast);

  void Row(const RowJob& job) override;
  // Lines re-seeded, halves, phase and seed index back to their start; generators untouched.
  void Reset() override;

  struct Record {
    std::vector<int32_t> line;  // 2 x e + 16 entries: two rows interleaved, edges at both ends
    int cur = 4;                // half of the row being made
    int prev = 5;               // half of the previous row
    int phase = 1;              // 1: colour rows run left to right next (white right to left)
    int seedIndex = 0;          // next seed of set B's empty samples
  };
  const Record& record(int c) const { return records_[static_cast<std::size_t>(c)]; }
  const LcgGenerators& generators() const { return generators_; }

 private:
  RtEngine() = default;
  void Seed(Record& r) const;

  LcgSet set_ = LcgSet::kA;
  Kernel kernel_ = Kernel::kFast;
  int width_ = 0;
  bool doubled_ = false;
  int channelCount_ = 0;
  std::vector<Record> records_;
  LcgGenerators generators_;
};

}  // namespace kq::raster::halftone
