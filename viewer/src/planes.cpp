#include "planes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <span>

#include "platform/host.h"
#include "qdpcodes.h"

namespace kq::viewer {

namespace {

// Where a raster opcode's row goes, and how its errors are named.
struct PlaneInfo {
  bool valid = false;
  bool white = false;
  int channel = -1;     // colour channel
  int whiteIndex = -1;  // white plane index, -2 for the four-channel records (every index)
  int errorOffset = 0;
  const char* name = "";
};

PlaneInfo PlaneOf(int opcode) {
  switch (opcode) {
    case 0x57: return {true, false, 3, -1, -1300, "K"};
    case 0x58: return {true, false, 2, -1, -1200, "Y"};
    case 0x59: return {true, false, 0, -1, -1000, "C"};
    case 0x5A: return {true, false, 1, -1, -1100, "M"};
    case 0xAB: return {true, false, 4, -1, 0, ""};
    case 0xAC: return {true, false, 5, -1, 0, ""};
    case 0xAD: return {true, false, 6, -1, 0, ""};
    case 0xAE: return {true, false, 7, -1, 0, ""};
    case 0x5B: return {true, true, -1, 3, -1400, "W1"};
    case 0x5C: return {true, true, -1, 2, -1700, "W4"};
    case 0x5D: return {true, true, -1, 0, -1600, "W3"};
    case 0x5E: return {true, true, -1, 1, -1500, "W2"};
    case 0x5F: return {true, true, -1, 3, -1800, "W5"};
    case 0x60: return {true, true, -1, 2, -2100, "W8"};
    case 0x61: return {true, true, -1, 0, -2000, "W7"};
    case 0x62: return {true, true, -1, 1, -1900, "W6"};
    case 0x63: return {true, true, -1, -2, -2200, "W4ch Normal"};
    case 0x64: return {true, true, -1, -2, -2300, "W4ch Reverse"};
    default: return {};
  }
}

struct WeightTables {
  std::array<std::uint16_t, 256> oneBit{};
  std::array<std::uint16_t, 256> twoBit{};
  WeightTables() {
    for (int b = 0; b < 256; ++b) {
      int bits = 0;
      for (int i = 0; i < 8; ++i) bits += (b >> i) & 1;
      oneBit[b] = static_cast<std::uint16_t>(256 * bits);
      int s = (b & 3) + ((b >> 2) & 3) + ((b >> 4) & 3) + ((b >> 6) & 3);
      twoBit[b] = static_cast<std::uint16_t>(s * 512 / 3);
    }
  }
};

const WeightTables& Weights() {
  static const WeightTables tables;
  return tables;
}

// White factor of the white-volume setting (settings byte 15) and of the density index; an
// index beyond a table takes the neutral 1.
constexpr double kVolumeFactor[] = {1, 1, 1, 1, 1, 1, 1, 1, 1.25, 1.5, 1.75, 1.25, 1.5};
constexpr double kDensityFactor[] = {1, 1, 1.25, 1.375, 1.5, 1.125, 1, 1.5, 2, 0.25, 0.75, 0.5, 1.25, 1.75};

std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint16_t SaturatingAdd(std::uint16_t a, std::uint32_t b) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(0xFFFFu, a + b));
}

int RoundUp4(int v) { return (v + 3) / 4 * 4; }

// Adds w to channel kChannel of count four-channel pixels from p, saturating. A pixel's channels
// are handled together, so that the compiler keeps them in one vector; the channel is a constant
// so that the vector of addends is made in registers (one built in memory a lane at a time
// stalls the first load of every run).
template <int kChannel>
void AddRun4(std::uint16_t* p, std::size_t count, std::uint16_t w) {
#if defined(__SSE2__)
  // Two pixels a vector, four a step, with the processor's own saturating addition.
  const __m128i add =
      _mm_set_epi16(kChannel == 3 ? static_cast<short>(w) : 0, kChannel == 2 ? static_cast<short>(w) : 0,
                    kChannel == 1 ? static_cast<short>(w) : 0, kChannel == 0 ? static_cast<short>(w) : 0,
                    kChannel == 3 ? static_cast<short>(w) : 0, kChannel == 2 ? static_cast<short>(w) : 0,
                    kChannel == 1 ? static_cast<short>(w) : 0, kChannel == 0 ? static_cast<short>(w) : 0);
  for (; count >= 4; count -= 4, p += 16) {
    auto* v = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(v, _mm_adds_epu16(_mm_loadu_si128(v), add));
    _mm_storeu_si128(v + 1, _mm_adds_epu16(_mm_loadu_si128(v + 1), add));
  }
#endif
  for (std::size_t i = 0; i < count; ++i, p += 4)
    for (int k = 0; k < 4; ++k) {
      const auto sum = static_cast<std::uint16_t>(p[k] + (k == kChannel ? w : 0));
      p[k] = sum < p[k] ? std::uint16_t{0xFFFF} : sum;
    }
}

void AddRun4(std::uint16_t* p, int channel, std::size_t count, std::uint16_t w) {
  switch (channel) {
    case 0: AddRun4<0>(p, count, w); break;
    case 1: AddRun4<1>(p, count, w); break;
    case 2: AddRun4<2>(p, count, w); break;
    default: AddRun4<3>(p, count, w); break;
  }
}

}  // namespace

double WhiteVolumeFactor(int index) {
  return index >= 0 && index < static_cast<int>(std::size(kVolumeFactor)) ? kVolumeFactor[index] : 1.0;
}

bool WhiteTypeScales(int whiteType) {
  return whiteType > 0 && whiteType != '#' && whiteType != ';' && whiteType != '<';
}

std::uint16_t DotWeight1Bit(std::uint8_t byte) { return Weights().oneBit[byte]; }
std::uint16_t DotWeight2Bit(std::uint8_t byte) { return Weights().twoBit[byte]; }

bool PlaneBuffer::Allocate(std::size_t n) {
  data.reset(static_cast<std::uint16_t*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(std::uint16_t))));
  count = data ? n : 0;
  return data != nullptr;
}

std::size_t RasterPlanes::MachineMemoryLimit() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status) || status.ullTotalPhys == 0) return kFallbackMemoryLimit;
  const std::uint64_t limit = std::min<std::uint64_t>(status.ullTotalPhys / 2, status.ullAvailVirtual);
  return static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX));
}

bool RasterPlanes::Reset(int channels, int layerCapacity, int listCapacity) {
  channels_ = channels;
  layerCapacity_ = layerCapacity;
  listCapacity_ = listCapacity;
  layers_.clear();
  entries_.clear();
  cur_ = PlaneCursor{};
  composite_ = -1;
  total_ = Layer{};
  totalFailed_ = false;
  parsed_ = false;
  replaying_ = -1;
  startedLayer_ = -1;
  useClock_ = 0;
  rowBuffer_.clear();
  rowBuffer_.shrink_to_fit();
  rowBufferMade_ = false;
  gridStride_ = gridHeight_ = 0;
  bitmapReserved_ = false;
  memoryLimit_ = memoryLimitSet_ != 0 ? memoryLimitSet_ : MachineMemoryLimit();
  memoryUsed_ = 0;
  memoryPeak_ = 0;
  try {
    layers_.reserve(static_cast<std::size_t>(layerCapacity));
    entries_.reserve(static_cast<std::size_t>(listCapacity));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool RasterPlanes::Reserve(std::size_t bytes) {
  if (bytes > memoryLimit_ || memoryUsed_ > memoryLimit_ - bytes) return false;
  memoryUsed_ += bytes;
  memoryPeak_ = std::max(memoryPeak_, memoryUsed_);
  return true;
}

void RasterPlanes::Release(PlaneBuffer& plane) {
  memoryUsed_ -= std::min(memoryUsed_, plane.count * sizeof(std::uint16_t));
  plane.data.reset();
  plane.count = 0;
}

int RasterPlanes::ResidentCount() const {
  int n = 0;
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (static_cast<int>(i) != composite_ && layers_[i].Resident()) ++n;
  return n;
}

bool RasterPlanes::EvictOne(int keep) {
  // Only a layer that the walk has left behind can be decoded again: during the walk those
  // before the one being built, after it every one.
  const int layers = static_cast<int>(layers_.size());
  const int decodable = parsed_ ? layers : std::min(cur_.nextLayer, layers);
  int victim = -1;
  for (int i = 0; i < decodable; ++i) {
    const Layer& layer = layers_[static_cast<std::size_t>(i)];
    if (i == keep || i == composite_ || i == replaying_ || !layer.Resident()) continue;
    if (victim < 0 || layer.used < layers_[static_cast<std::size_t>(victim)].used) victim = i;
  }
  if (victim < 0) return false;
  Layer& layer = layers_[static_cast<std::size_t>(victim)];
  Release(layer.colour);
  Release(layer.white);
  return true;
}

bool RasterPlanes::ReserveEvicting(std::size_t bytes, int keep) {
  while (!Reserve(bytes))
    if (!EvictOne(keep)) return false;
  return true;
}

bool RasterPlanes::AllocatePlane(PlaneBuffer& plane, std::size_t count, int keep) {
  if (!ReserveEvicting(count * sizeof(std::uint16_t), keep)) return false;
  if (plane.Allocate(count)) return true;
  memoryUsed_ -= count * sizeof(std::uint16_t);
  return false;
}

bool RasterPlanes::AllocateLayer(Layer& layer, int index, bool withWhite, int& code) {
  std::size_t pixels = static_cast<std::size_t>(gridStride_) * static_cast<std::size_t>(gridHeight_);
  layer.stride = gridStride_;
  layer.height = gridHeight_;
  layer.channels = channels_;
  layer.used = ++useClock_;
  if (!layer.colour) {
    while (ResidentCount() >= residentLimit_ && EvictOne(index)) {
    }
    if (!AllocatePlane(layer.colour, pixels * static_cast<std::size_t>(channels_), index)) {
      code = kErrAllocColourPlanes;
      return false;
    }
    layer.firstRow = INT_MAX;  // fresh planes hold nothing
    layer.lastRow = -1;
  }
  if (withWhite && !layer.white && !AllocatePlane(layer.white, pixels, index)) {
    code = kErrAllocWhitePlane;
    return false;
  }
  return true;
}

namespace {

// The resolution mode of a graphics start: 0 for 600 dpi across, 3 for 600 dpi down, 2 for 900,
// else by the print quality (settings-2 byte 6): 4 for 0, 5 for 2, 1 otherwise.
int ResolutionModeOf(int xResolution, int yResolution, int quality) {
  if (xResolution == 600) return 0;
  if (yResolution == 600) return 3;
  if (yResolution == 900) return 2;
  return quality == 0 ? 4 : quality == 2 ? 5 : 1;
}

// The white-volume class of a white pause interval.
int WhiteVolumeClassOf(int interval) {
  if (interval <= 25) return 1;
  if (interval <= 45) return 2;
  return interval <= 70 ? 3 : 4;
}

// The graphics start's values kept for the details and the renderer, apart from the layer's.
void KeepStartValues(const std::uint8_t p[16], const JobContext& job, int quality, bool previousColourOnly,
                     PlaneCursor& c) {
  LayerJobValues& values = c.values;
  const bool jobHasColour = (job.flags & 0x10) != 0;
  if (!jobHasColour || p[0] != 0) {
    int multipass = p[10];
    if (job.withRoll != 0 && ((multipass == 2 && quality == 0) || (multipass == 10 && quality == 2))) multipass = 0;
    values.multipass = multipass;
  }
  if (p[1] != 0 && !previousColourOnly) {
    values.whitePause = p[11];
    values.whitePauseInterval = p[12];
  } else {
    values.secondPause = p[11];
    values.secondPauseInterval = p[12];
  }
  c.colour2Bit = (p[13] & 0x03) != 0;
  c.white2Bit = (p[13] & 0x0C) != 0;
  if (p[14] & 1) values.whiteVolumeClass = WhiteVolumeClassOf(p[12]);
  values.densityIndex = (p[14] >> 1) & 0x0F;
  values.yResolution = c.yResolution;
  values.resolutionMode = c.resolutionMode;
  values.colour2Bit = c.colour2Bit;
  values.white2Bit = c.white2Bit;
}

}  // namespace

int RasterPlanes::GraphicsStart(const std::uint8_t p[16], const JobContext& job, std::string& text) {
  if (p[5] > 1) {
    text = "illegal raster direction command";
    return kErrRasterDirection;
  }
  // A layer of an extended mode that repeats the previous 1-bit layer: its rows are checked but
  // not summed.
  PlaneCursor& c = cur_;
  if (p[13] == 5 && p[1] == 0 && c.nextLayer >= 1 && !c.colour2Bit && !c.white2Bit) {
    c.skipping = true;
    c.inLayer = true;
    c.current = -1;
    return 0;
  }

  if (p[1] != 0) c.values.whiteType = p[2] < 0x80 ? p[2] : p[2] - 0x100;  // a signed character
  c.xResolution = Be16(p + 6);
  c.yResolution = Be16(p + 8);
  const int quality = job.settings2 ? job.settings2[6] : 1;
  c.resolutionMode = ResolutionModeOf(c.xResolution, c.yResolution, quality);
  c.row = 0;
  c.compression = 1;
  c.direction = p[5];
  c.inLayer = true;

  if (const int code = MakeBuffers(job); code != 0) {
    text = "alloc DIB memory";
    return code;
  }
  const bool previousColourOnly = !entries_.empty() && (entries_.back().kind & 0xF) == 1;
  if (const int code = StartLayer(p); code != 0) {
    text = "alloc DIB memory";
    return code;
  }
  KeepStartValues(p, job, quality, previousColourOnly, c);
  if (c.current >= 0) {
    Layer& layer = layers_[static_cast<std::size_t>(c.current)];
    const int size = static_cast<int>(rowBuffer_.size());
    layer.width = std::min(gridStride_, (c.colour2Bit || c.white2Bit) ? RoundUp4(size) : (size + 7) / 8 * 4);
    layer.colour2Bit = c.colour2Bit;
    layer.white2Bit = c.white2Bit;
    layer.densityIndex = c.values.densityIndex;
  }
  return 0;
}

int RasterPlanes::MakeBuffers(const JobContext& job) {
  if (!rowBufferMade_) {
    std::size_t size = static_cast<std::size_t>(std::max(0, job.platenWidthInches)) * 1200 / 4;
    if (!Reserve(size)) return kErrAllocRowBuffer;
    try {
      rowBuffer_.assign(size, 0);
    } catch (const std::bad_alloc&) {
      return kErrAllocRowBuffer;
    }
    rowBufferMade_ = true;
    // The preview grid is fixed for the file: wide enough for 2-bit rows, so that every
    // layer, 1-bit or 2-bit, fits the same planes and bitmap.
    gridStride_ = RoundUp4(static_cast<int>(size));
    gridHeight_ = std::max(0, job.platenHeightInches) * 1200 / 8;
  }
  if (!bitmapReserved_) {
    std::size_t rowBytes = (static_cast<std::size_t>(gridStride_) * 3 + 3) / 4 * 4;
    if (!Reserve(rowBytes * static_cast<std::size_t>(gridHeight_))) return kErrAllocBitmap;
    bitmapReserved_ = true;
  }
  return 0;
}

int RasterPlanes::StartLayer(const std::uint8_t p[16]) {
  PlaneCursor& c = cur_;
  // The last slot of the layer table and of the list is kept for the composite.
  const int index = c.nextLayer;
  if (index >= layerCapacity_ - 1 || (replaying_ >= 0 && index != replaying_)) {
    c.current = -1;
    return 0;
  }
  if (static_cast<int>(layers_.size()) <= index) {
    layers_.resize(static_cast<std::size_t>(index) + 1);
    startedLayer_ = index;
  }
  Layer& layer = layers_[static_cast<std::size_t>(index)];
  const int whiteMode = p[1];
  int code = 0;
  if (!AllocateLayer(layer, index, whiteMode != 0, code)) return code;
  std::copy(p, p + 16, layer.start);
  layer.whiteMode = whiteMode;
  layer.whiteType = c.values.whiteType;
  layer.xResolution = c.xResolution;
  layer.yResolution = c.yResolution;
  layer.resolutionMode = c.resolutionMode;
  c.current = index;
  // A replay lists nothing: the entries were made by the first walk.
  if (replaying_ >= 0) return 0;
  const auto kind = static_cast<std::uint16_t>(((p[15] * 16) & 0xFFF) + (p[0] != 0 ? 1 : 0) + (whiteMode != 0 ? 2 : 0));
  for (int i = 0; i < p[3] && static_cast<int>(entries_.size()) < listCapacity_ - 1; ++i) {
    entries_.push_back({index, kind});
    layer.listed = true;
  }
  return 0;
}

namespace {

// A raster record's fault: its code (before the plane's offset) and the start of its text.
struct RowFault {
  int code = 0;
  const char* message = nullptr;  // null: no fault
};

// Decodes a raster record's data into the row buffer, noting the runs it wrote. Runs are
// disjoint stretches of the row buffer: at most one a byte.
class RowDecoder {
 public:
  RowDecoder(BlockReader& reader, std::vector<std::uint8_t>& row, std::vector<RowRun>& runs)
      : reader_(reader), row_(row.data()), size_(row.size()) {
    if (runs.size() < size_ + 1) runs.resize(size_ + 1);
    runs_ = runs.data();
  }

  // n bytes as they stand, at left; right is the row's blank right margin.
  RowFault Raw(std::size_t left, std::size_t right, std::uint64_t n) {
    if (left + right + n > size_) return {kErrRawOverflow, "overflow raw raster. "};
    if (reader_.Read(row_ + left, static_cast<std::size_t>(n)) < n)
      return {kErrRawIncomplete, "incomplete raw raster. "};
    runs_[count_++] = {left, left + static_cast<std::size_t>(n), -1};
    return {};
  }

  // n bytes of packed data from pos: a control byte below 128 gives that many bytes plus one
  // as they stand, one above gives 257 minus it repeats of the next byte.
  RowFault Packed(std::size_t pos, std::uint64_t n) {
    while (n > 0) {
      std::uint8_t c;
      if (!reader_.Get(c)) return {kErrPackIncomplete, "incomplete compress raster. "};
      --n;
      if (c >= 128 && n == 0) break;  // a lone control byte at the end ends the row
      const RowFault fault = c < 128 ? Literal(pos, c + 1u, n) : Repeat(pos, 257u - c, n);
      if (fault.message) return fault;
    }
    return {};
  }

  std::span<const RowRun> Runs() const { return {runs_, count_}; }
  const std::uint8_t* Row() const { return row_; }

 private:
  RowFault Literal(std::size_t& pos, std::size_t count, std::uint64_t& n) {
    if (pos > size_ || count > size_ - pos) return {kErrPackRawOverflow, "overflow compress raw raster. "};
    // A literal run longer than what is left of the record would take bytes of the next record:
    // the record is incomplete.
    if (count > n || reader_.Read(row_ + pos, count) < count)
      return {kErrPackRawIncomplete, "incomplete compress raw raster. "};
    n -= count;
    if (count_ > 0 && runs_[count_ - 1].value < 0 && runs_[count_ - 1].to == pos)
      runs_[count_ - 1].to = pos + count;
    else
      runs_[count_++] = {pos, pos + count, -1};
    pos += count;
    return {};
  }
  RowFault Repeat(std::size_t& pos, std::size_t count, std::uint64_t& n) {
    std::uint8_t value;
    if (!reader_.Get(value)) return {kErrPackRepeatIncomplete, "incomplete compress repeat raster. "};
    --n;
    if (pos > size_ || count > size_ - pos) return {kErrPackRepeatOverflow, "overflow compress repeat raster. "};
    // The run is summed from its value: the row buffer need not hold it.
    runs_[count_++] = {pos, pos + count, value};
    pos += count;
    return {};
  }

  BlockReader& reader_;
  std::uint8_t* row_;
  std::size_t size_;
  RowRun* runs_ = nullptr;
  std::size_t count_ = 0;
};

// The layer a decoded row of the plane is summed into, or null: none is being built, it is
// skipped, it has no such plane (a white plane of another index) or no rows.
Layer* RowLayer(const PlaneCursor& cur, std::vector<Layer>& layers, int channels, const PlaneInfo& plane,
                const JobContext& job) {
  if (cur.current < 0 || cur.skipping) return nullptr;
  Layer& layer = layers[static_cast<std::size_t>(cur.current)];
  if (plane.white) {
    if (!layer.white) return nullptr;
    if (plane.whiteIndex != -2 && plane.whiteIndex != job.whitePlaneIndex) return nullptr;
  } else if (plane.channel >= channels) {
    return nullptr;
  }
  return layer.height > 0 ? &layer : nullptr;
}

// The preview row of the cursor's row in the layer (eight rows a preview row, counted from the
// bottom when the head moves the other way), or -1 beyond the layer; marks the row as reached.
int PreviewRowOf(const PlaneCursor& cur, Layer& layer) {
  int previewRow = cur.row / 8;
  if (previewRow >= layer.height) return -1;
  if (cur.direction == 0) previewRow = layer.height - 1 - previewRow;
  layer.firstRow = std::min(layer.firstRow, previewRow);
  layer.lastRow = std::max(layer.lastRow, previewRow);
  return previewRow;
}

// Sums the decoded runs' dot weights into the preview row of the plane, within the layer's
// columns.
void SumRuns(Layer& layer, const PlaneInfo& plane, int channels, int previewRow, bool twoBit,
             const RowDecoder& decoded) {
  const std::uint16_t* weight = twoBit ? Weights().twoBit.data() : Weights().oneBit.data();
  const std::uint8_t* row = decoded.Row();
  const std::size_t limit = static_cast<std::size_t>(layer.width);
  const std::size_t rowStart = static_cast<std::size_t>(previewRow) * static_cast<std::size_t>(layer.stride);
  const std::size_t step = plane.white ? 1 : static_cast<std::size_t>(channels);
  std::uint16_t* rowBase = plane.white ? layer.white.get() + rowStart : layer.colour.get() + rowStart * step;
  const int channel = plane.white ? 0 : plane.channel;
  std::uint16_t* dst = rowBase + channel;
  for (const RowRun& run : decoded.Runs()) {
    const std::size_t to = std::min(run.to, limit);
    if (run.from >= to) continue;
    if (run.value < 0) {
      for (std::size_t c = run.from; c < to; ++c) dst[c * step] = SaturatingAdd(dst[c * step], weight[row[c]]);
      continue;
    }
    const std::uint16_t w = weight[run.value];
    if (w == 0) continue;
    if (step == 4)
      AddRun4(rowBase + run.from * 4, channel, to - run.from, w);
    else
      for (std::size_t c = run.from; c < to; ++c) dst[c * step] = SaturatingAdd(dst[c * step], w);
  }
}

}  // namespace

int RasterPlanes::RasterRow(int opcode, std::uint32_t length, BlockReader& reader, const JobContext& job,
                            std::string& text) {
  const PlaneInfo plane = PlaneOf(opcode);
  const bool twoBit = plane.white ? cur_.white2Bit : cur_.colour2Bit;
  auto fail = [&](RowFault fault) {
    text = fault.message;
    text += plane.name;
    return fault.code + plane.errorOffset;
  };

  std::uint8_t head[4];
  const std::size_t headBytes = std::min<std::uint32_t>(length, 4);
  if (reader.Read(head, headBytes) < headBytes || length < 4)
    return fail({kErrRasterHeader, "incomplete start command"});
  std::size_t left = Be16(head) / 8;
  std::size_t right = Be16(head + 2) / 8;
  if (twoBit) {
    left *= 2;
    right *= 2;
  }
  const std::uint64_t n = length - 4;
  RowDecoder decoder(reader, rowBuffer_, runs_);
  RowFault fault;
  switch (cur_.compression) {
    case 0: fault = decoder.Raw(left, right, n); break;
    case 1: fault = decoder.Packed(left, n); break;
    default:
      // Rows of the other modes are not decoded; they add nothing to the preview.
      if (reader.Skip(n) < n) return fail({kErrUndefinedIncomplete, "incomplete undefine command"});
      return 0;
  }
  if (fault.message) return fail(fault);

  Layer* layer = RowLayer(cur_, layers_, channels_, plane, job);
  if (!layer) return 0;
  const int previewRow = PreviewRowOf(cur_, *layer);
  if (previewRow >= 0) SumRuns(*layer, plane, channels_, previewRow, twoBit, decoder);
  return 0;
}

namespace {

// The rows of a layer's plane as a lower resolution's rows are spread over the common grid. A row
// copied from a zero row onto a zero row changes nothing: only rows that may hold dots are
// copied, and the rows they reach may hold dots afterwards.
class RowSpread {
 public:
  RowSpread(Layer& layer, PlaneBuffer& plane, int perPixel)
      : layer_(layer),
        base_(plane.get()),
        stride_(static_cast<std::size_t>(layer.stride) * static_cast<std::size_t>(perPixel)),
        first_(layer.firstRow),
        last_(layer.lastRow) {}

  std::uint16_t* Row(int index) const { return base_ + static_cast<std::size_t>(index) * stride_; }
  // Whether row `to` is to be written from row `from`; notes that `to` may then hold dots.
  bool Copies(int from, int to) {
    if (!Holds(from) && !Holds(to)) return false;
    if (Holds(from)) {
      layer_.firstRow = std::min(layer_.firstRow, to);
      layer_.lastRow = std::max(layer_.lastRow, to);
    }
    return true;
  }

 private:
  bool Holds(int row) const { return row >= first_ && row <= last_; }

  Layer& layer_;
  std::uint16_t* base_;
  std::size_t stride_;
  int first_, last_;
};

// 600 x 600 dpi: content in the first half of the columns and the last half of the rows, counted
// from the top of the page: each pixel becomes 2 x 2. Bottom rows and right columns first, so
// that no source is overwritten before it is read.
void SpreadBoth(RowSpread& rows, int w, int h, int perPixel) {
  for (int t = h - 1; t >= 0; --t) {
    const int to = h - 1 - t, from = h - 1 - t / 2;
    if (!rows.Copies(from, to)) continue;
    std::uint16_t* dst = rows.Row(to);
    const std::uint16_t* src = rows.Row(from);
    for (int c = w - 1; c >= 0; --c)
      for (int k = 0; k < perPixel; ++k)
        dst[static_cast<std::size_t>(c) * perPixel + k] = src[static_cast<std::size_t>(c / 2) * perPixel + k];
  }
}

// 1200 x 600 dpi: each row becomes two.
void SpreadRows600(RowSpread& rows, int h, std::size_t rowValues) {
  for (int t = h - 1; t >= 1; --t) {
    const int to = h - 1 - t, from = h - 1 - t / 2;
    if (rows.Copies(from, to)) std::copy(rows.Row(from), rows.Row(from) + rowValues, rows.Row(to));
  }
}

// 1200 x 900 dpi: source row n (from the top of the content) goes to rows h - floor(4n/3) - 2
// and - 1.
void SpreadRows900(RowSpread& rows, int h, std::size_t rowValues) {
  const int sourceRows = h - h / 4;
  for (int n = sourceRows - 1; n >= 0; --n) {
    const int from = h - 1 - n;
    const std::uint16_t* src = rows.Row(from);
    const int top = h - 4 * n / 3 - 1;
    for (int d : {top - 1, top}) {
      if (d < 0 || d >= h || d == h - 1 - n) continue;
      if (rows.Copies(from, d)) std::copy(src, src + rowValues, rows.Row(d));
    }
  }
}

}  // namespace

void RasterPlanes::FitResolution(Layer& layer, PlaneBuffer& plane, int perPixel) {
  const int w = layer.width, h = layer.height;
  if (h <= 0 || w <= 0) return;
  const std::size_t rowValues = static_cast<std::size_t>(w) * static_cast<std::size_t>(perPixel);
  RowSpread rows(layer, plane, perPixel);
  if (layer.xResolution == 600 && layer.yResolution == 600)
    SpreadBoth(rows, w, h, perPixel);
  else if (layer.xResolution == 1200 && layer.yResolution == 600)
    SpreadRows600(rows, h, rowValues);
  else if (layer.xResolution == 1200 && layer.yResolution == 900)
    SpreadRows900(rows, h, rowValues);
}

void RasterPlanes::FinishWhite(Layer& layer, const JobContext& job) {
  const int w = layer.width, h = layer.height;
  // Rows outside the layer's reach are zero, which no step below changes.
  const int top = std::max(0, layer.firstRow), bottom = std::min(h, layer.lastRow + 1);
  const std::size_t stride = static_cast<std::size_t>(layer.stride);
  std::uint16_t* base = layer.white.get();
  auto each = [&](auto&& f) {
    for (int r = top; r < bottom; ++r) {
      std::uint16_t* row = base + static_cast<std::size_t>(r) * stride;
      for (int c = 0; c < w; ++c) row[c] = f(row[c]);
    }
  };
  if (layer.whiteMode == 2)
    each([](std::uint16_t v) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(kPlaneCeiling, 2u * v)); });
  else if (layer.whiteMode == 3)
    each([](std::uint16_t v) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(kPlaneCeiling, v)); });

  if (layer.whiteMode != 0 && layer.colour2Bit && !layer.white2Bit) {
    for (int r = top; r < bottom; ++r) {
      std::uint16_t* row = base + static_cast<std::size_t>(r) * stride;
      for (int c = w - 1; c >= 0; --c) row[c] = row[c / 2];
    }
  }

  double factor = (job.settings && (job.settings[30] & 1)) ? 20.0 / 19.0 : 1.0;
  if (WhiteTypeScales(layer.whiteType)) factor *= WhiteVolumeFactor(job.settings ? job.settings[15] : 0);
  if (layer.densityIndex > 0 && layer.densityIndex < static_cast<int>(std::size(kDensityFactor)))
    factor *= kDensityFactor[layer.densityIndex];
  each([factor](std::uint16_t v) {
    return static_cast<std::uint16_t>(std::min<double>(kPlaneCeiling, std::floor(v * factor)));
  });
}

void RasterPlanes::GraphicsEnd(const JobContext& job) {
  PlaneCursor& c = cur_;
  if (c.skipping) {
    c.skipping = false;
    c.inLayer = false;
    return;
  }
  if (!c.inLayer) return;
  if (c.current >= 0) {
    Layer& layer = layers_[static_cast<std::size_t>(c.current)];
    if (layer.white) {
      FitResolution(layer, layer.white, 1);
      FinishWhite(layer, job);
    }
    FitResolution(layer, layer.colour, channels_);
    if (replaying_ < 0 && layer.listed) AddToComposite(layer, c.current, job);
  }
  c.current = -1;
  c.inLayer = false;
  ++c.nextLayer;
}

void RasterPlanes::AddToComposite(Layer& layer, int index, const JobContext& job) {
  if (totalFailed_ || layer.composed || !layer.colour) return;
  layer.composed = true;
  const bool withWhite = job.whiteKind == 2 || job.whiteKind == 3;
  Layer& total = total_;
  if (!total.colour) {
    const std::size_t pixels = static_cast<std::size_t>(gridStride_) * static_cast<std::size_t>(gridHeight_);
    if (!AllocatePlane(total.colour, pixels * static_cast<std::size_t>(channels_), index) ||
        (withWhite && !AllocatePlane(total.white, pixels, index))) {
      Release(total.colour);
      Release(total.white);
      totalFailed_ = true;
      return;
    }
    total.stride = gridStride_;
    total.height = gridHeight_;
    total.channels = channels_;
    total.width = 0;
  }
  total.width = std::max(total.width, layer.width);
  const std::size_t ch = static_cast<std::size_t>(channels_);
  const std::size_t values = static_cast<std::size_t>(layer.width) * ch;
  // The layer's rows outside its reach are zero: they add nothing.
  for (int r = std::max(0, layer.firstRow); r < std::min(total.height, layer.lastRow + 1); ++r) {
    const std::size_t rowStart = static_cast<std::size_t>(r) * static_cast<std::size_t>(total.stride);
    const std::uint16_t* src = layer.colour.get() + rowStart * ch;
    std::uint16_t* dst = total.colour.get() + rowStart * ch;
    for (std::size_t i = 0; i < values; ++i)
      dst[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(kPlaneCeiling, std::uint32_t{dst[i]} + src[i]));
    if (withWhite && layer.white) {
      const std::uint16_t* ws = layer.white.get() + rowStart;
      std::uint16_t* wd = total.white.get() + rowStart;
      for (int col = 0; col < layer.width; ++col)
        wd[col] = static_cast<std::uint16_t>(std::min<std::uint32_t>(kPlaneCeiling, std::uint32_t{wd[col]} + ws[col]));
    }
  }
}

int RasterPlanes::Compose(const JobContext& job, std::string& text) {
  parsed_ = true;
  if (layers_.empty() || entries_.empty()) return 0;
  // A listed layer whose graphics end never came is summed as it stands.
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].listed) AddToComposite(layers_[i], static_cast<int>(i), job);
  if (totalFailed_ || !total_.colour) {
    text = "alloc DIB memory";
    return kErrAllocWhitePlane;
  }
  const bool withWhite = job.whiteKind == 2 || job.whiteKind == 3;
  Layer total = std::move(total_);
  total_ = Layer{};
  total.resolutionMode = cur_.resolutionMode;
  total.xResolution = cur_.xResolution;
  total.yResolution = cur_.yResolution;
  total.whiteMode = withWhite ? 1 : 0;
  total.used = ++useClock_;
  // The kind word of the composite: the special-ink set from the high flag bits, and colour
  // (bit 0x10) and white (low nibble) from the job's flags.
  const std::uint8_t flags = job.flags;
  const std::uint16_t kind =
      static_cast<std::uint16_t>((((flags / 2) & ~0xF) & 0xFFF) + ((flags & 0x10) ? 1 : 0) + ((flags & 0x0F) ? 2 : 0));
  layers_.push_back(std::move(total));
  composite_ = static_cast<int>(layers_.size()) - 1;
  entries_.push_back({composite_, kind});
  return 0;
}

void RasterPlanes::BeginReplay(int layer, const PlaneCursor& at) {
  saved_ = cur_;
  cur_ = at;
  replaying_ = layer;
}

bool RasterPlanes::EndReplay(bool ok) {
  const int layer = replaying_;
  cur_ = saved_;
  replaying_ = -1;
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return false;
  Layer& l = layers_[static_cast<std::size_t>(layer)];
  if (!ok || !l.Resident()) {
    Release(l.colour);
    Release(l.white);
    return false;
  }
  return true;
}

void RasterPlanes::Touch(int layer) {
  if (layer >= 0 && layer < static_cast<int>(layers_.size()))
    layers_[static_cast<std::size_t>(layer)].used = ++useClock_;
}

void RasterPlanes::ReleaseLayers() {
  if (!parsed_) return;
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (static_cast<int>(i) != composite_) {
      Release(layers_[i].colour);
      Release(layers_[i].white);
    }
}

}  // namespace kq::viewer
