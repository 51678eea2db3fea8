/*
 * Picks an engine from a page's setup and feeds it one row at a time. OpenHalftoner stores what
 * MakeEngine returns, and HalftoneRow forwards the row flags, clamps the plane range and hands the
 * engine plain plane pointers. The fresh flag ties rows to ResetHalftoner, which calls the engine
 * only after a row has cleared it.
 */
#include "halftone/halftoner.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>

#include "halftone/ed_engine.h"
#include "halftone/ed_params.h"
#include "halftone/rt_engine.h"
#include "halftone/simple_engines.h"
#include "handle.h"

namespace kq::raster {
namespace {

using halftone::Engine;

constexpr int kMaxPlanes = 8;

std::unique_ptr<Engine> MakeEngine(const HalftonerSetup& s) {
  // In RtEngine a doubled sample takes two error positions, so 600 samples become 1,200 dots, or
  // 150 output bytes.
  const bool doubled = s.resolutionXCode == 3 && s.planeFileEnabled == 0;
  switch (s.type) {
    case 0: return std::unique_ptr<Engine>(new (std::nothrow) halftone::DitherEngine(doubled));
    case 1: return halftone::RtEngine::Create(halftone::LcgSet::kB, s.width, doubled, s.channelCount);
    case 4:
      return std::unique_ptr<Engine>(new (std::nothrow) halftone::QuantiseEngine(s.width, doubled, s.channelCount));
    case 6: return halftone::RtEngine::Create(halftone::LcgSet::kA, s.width, doubled, s.channelCount);
    case 2:
    case 3:
    case 5: {
      const int key = s.type == 2 ? halftone::kEdKeyBuiltIn
                                  : (s.whiteGroups ? halftone::kEdKeyHrWhiteColour : halftone::kEdKeyHrColour);
      const std::optional<halftone::EdParams> params =
          halftone::LoadEdParams(key, s.edParamFileEnabled != 0, s.edParamFilePath);
      if (!params) return nullptr;
      const auto rule = s.type == 2   ? halftone::EdEngine::Rule::kOneBit
                        : s.type == 3 ? halftone::EdEngine::Rule::kTwoBit
                                      : halftone::EdEngine::Rule::kMixed;
      return halftone::EdEngine::Create(rule, *params, doubled, s.width, s.colourChannelCount);
    }
    default: return nullptr;  // a type without an engine
  }
}

}  // namespace

Result<std::unique_ptr<Halftoner>> OpenHalftoner(const HalftonerSetup& setup) {
  std::unique_ptr<Halftoner> h(new (std::nothrow) Halftoner);
  if (!h) return HalftoneCode::NoMemory;
  h->type = setup.type;
  h->whiteGroups = setup.whiteGroups ? 1 : 0;
  h->channelCount = setup.channelCount;
  h->colourChannelCount = setup.colourChannelCount;
  try {
    // The nothrow form of new covers only the engine object itself; a container that allocates
    // inside a constructor can still throw, and both outcomes end as NoEngine.
    h->engine = MakeEngine(setup);
  } catch (const std::bad_alloc&) {
    h->engine = nullptr;
  }
  if (!h->engine) return HalftoneCode::NoEngine;
  return h;
}

Result<std::unique_ptr<Halftoner>> OpenHalftoner(std::int32_t type, std::int32_t resolutionXCode,
                                                 std::int32_t planeFileEnabled, std::int32_t width,
                                                 std::int32_t channelCount, std::int32_t colourChannelCount,
                                                 std::int32_t edParamFileEnabled, const char* edParamFilePath,
                                                 std::int32_t groupCount, const GroupRecord* groups) {
  HalftonerSetup setup{
      type, resolutionXCode, planeFileEnabled, width, channelCount, colourChannelCount, edParamFileEnabled, {}, false};
  if (edParamFilePath != nullptr) {
    std::size_t n = 0;
    while (n < 260 && edParamFilePath[n] != '\0') ++n;
    // The view points into the caller's buffer, which must stay unchanged until the open returns.
    setup.edParamFilePath = std::string_view(edParamFilePath, n);
  }
  for (std::int32_t g = 0; groups != nullptr && g < groupCount; ++g) {
    // Channel 0 counts as a white channel here; only a negative number means none.
    if (groups[g].whiteChannelA >= 0) setup.whiteGroups = true;
  }
  return OpenHalftoner(setup);
}

Status HalftoneRow(Halftoner* halftoner, const RasterRow& input, RasterRow& output, int first, int last) {
  // Every range of a row passes the same flags on, possibly on several threads at once: the
  // stores are atomic so that they do not race.
  std::atomic_ref<bool>(output.notToBeSent).store(input.notToBeSent, std::memory_order_relaxed);
  std::atomic_ref<bool>(output.blank).store(input.blank, std::memory_order_relaxed);
  // Returning before the engine runs means a blank row neither advances the engine's state nor
  // clears fresh.
  if (input.blank || !IsLiveHandle(halftoner)) return Status::Ok();
  if (!input.wide() || input.planes() <= 0 || output.wide() || output.planes() <= 0) {
    return HalftoneCode::NoSampleRows;
  }
  // The limit also keeps the loop inside the two pointer arrays. With 6 input planes, 4 output
  // planes and last = 7, planes is 4 and last becomes 3.
  const int planes = std::min({input.planes(), output.planes(), kMaxPlanes});
  first = std::max(first, 0);
  last = std::min(last, planes - 1);
  if (first <= last) {
    const std::uint16_t* in[kMaxPlanes] = {};
    std::uint8_t* out[kMaxPlanes] = {};
    for (int p = 0; p < planes; ++p) {
      in[p] = input.Samples(p);
      out[p] = output.Bytes(p);
    }
    // The pointer arrays are indexed by absolute plane number, so they are filled for planes
    // outside first..last too.
    halftoner->engine->Row({in, out, input.samplesPerPlane(), output.samplesPerPlane(), first, last});
  }
  // Concurrent ranges all store the same 0. The relaxed store orders nothing else, so row calls
  // must have finished before a reset.
  halftoner->fresh.store(0, std::memory_order_relaxed);
  return Status::Ok();
}

Status HalftoneRowSplit(Halftoner* halftoner, const RasterRow& input, RasterRow& output, int first, int last) {
  // The channel count cannot be read without a live handle, but HalftoneRow still copies the
  // flags.
  if (!IsLiveHandle(halftoner)) return HalftoneRow(halftoner, input, output, first, last);
  const int c = halftoner->colourChannelCount;
  // RtEngine recognises the white plane only when a range starts on it. With 5 channels and c = 4,
  // the range 2..4 becomes 2..3 and 4..4, so plane 4 gets its opposite scan direction.
  if (first < c && c <= last) {
    Status s = HalftoneRow(halftoner, input, output, first, c - 1);
    if (!s.ok()) return s;
    return HalftoneRow(halftoner, input, output, c, last);
  }
  return HalftoneRow(halftoner, input, output, first, last);
}

Status ResetHalftoner(Halftoner* halftoner) {
  if (!IsLiveHandle(halftoner)) return HalftoneCode::ResetInvalid;
  if (halftoner->fresh.load(std::memory_order_relaxed) != 0) return Status::Ok();
  halftoner->engine->Reset();
  halftoner->fresh.store(1, std::memory_order_relaxed);
  return Status::Ok();
}

// Ownership arrives by value, so the engine is destroyed along with the parameter.
Status CloseHalftoner(std::unique_ptr<Halftoner> halftoner) {
  if (!halftoner) return HalftoneCode::CloseInvalid;
  return Status::Ok();
}

}  // namespace kq::raster
