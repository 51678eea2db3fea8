// Raster planes of a print-data file: every raster record of a layer is decoded into the row
// buffer and its dots summed into low-resolution 16-bit density planes (one preview pixel per
// raster byte, one preview row per 8 raster rows). At each graphics end the layer's planes are
// brought to the common grid; after the last layer a composite of all layers is added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "blockreader.h"
#include "platform/win.h"

namespace kq::viewer {

// Everything above this limit saturates while dots are summed; the planes' own ceiling is
// 16,384 (8 rows of full 2,048 bytes), applied where layers are fitted and composed.
inline constexpr std::uint32_t kPlaneCeiling = 16384;

// A zero-filled 16-bit buffer. Allocated with calloc so that a large, mostly empty plane costs
// no more than the pages that are touched.
struct PlaneBuffer {
  struct Free {
    void operator()(std::uint16_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint16_t[], Free> data;
  std::size_t count = 0;

  bool Allocate(std::size_t n);
  explicit operator bool() const { return data != nullptr; }
  std::uint16_t* get() const { return data.get(); }
};

// One layer: its colour plane set (channels interleaved per pixel) and, when its graphics
// start says it has white, its white plane.
struct Layer {
  int width = 0;   // preview columns this layer uses (at most the allocated width)
  int stride = 0;  // allocated columns per row
  int height = 0;
  int channels = 4;
  PlaneBuffer colour;
  PlaneBuffer white;
  std::uint8_t start[16] = {};  // the graphics-start payload
  int whiteMode = 0;            // graphics-start byte 1
  int whiteType = 0;            // graphics-start byte 2 (a signed character), when white is on
  int resolutionMode = 0;       // 0 = 600 dpi across (standard kernels), else high resolution
  int xResolution = 1200;
  int yResolution = 1200;
  bool colour2Bit = true;
  bool white2Bit = true;
  int densityIndex = 0;
};

// One entry of the layer list: the layer it shows and its kind word (bits 0-3: 1 colour,
// 2 white, 3 both; bits 4-11: the special-ink set).
struct LayerEntry {
  int layer = 0;
  std::uint16_t kind = 0;
};

// What the planes need of the job's other records.
struct JobContext {
  int platenWidthInches = 0;
  int platenHeightInches = 0;
  std::uint8_t flags = 0;  // start-command flags byte
  int whiteKind = 0;       // 1 colour only, 2 with white, 3 with white on a roll
  int withRoll = 0;
  int whitePlaneIndex = 0;                  // the white plane the viewer shows (0-3)
  const std::uint8_t* settings = nullptr;   // the kept 0x2D bytes (32)
  const std::uint8_t* settings2 = nullptr;  // the kept 0x2C bytes (32)
};

// Values of the graphics-start records kept for the details and the renderer.
struct LayerJobValues {
  int multipass = 0;
  int whitePause = 0, whitePauseInterval = 0;    // white/colour pause pair
  int secondPause = 0, secondPauseInterval = 0;  // the other pair
  int whiteVolumeClass = 0;
  int densityIndex = 0;
  int whiteType = 0;
  int yResolution = 1200;  // of the last graphics start
  int resolutionMode = 0;  // of the last graphics start: 0-5 (600 x 600 ... 1200 x 1200 PQ)
  bool colour2Bit = true;
  bool white2Bit = true;
};

class RasterPlanes {
 public:
  // Upper bound of the bytes that all planes, the row buffer and the preview bitmap of one file
  // may take; an allocation beyond it fails like one the system refuses.
  static constexpr std::size_t kDefaultMemoryLimit = std::size_t{2} << 30;

  // Forgets every layer; capacities come from the start command (layer table and list).
  [[nodiscard]] bool Reset(int channels, int layerCapacity, int listCapacity);
  void SetMemoryLimit(std::size_t bytes) { memoryLimit_ = bytes; }

  // Raster state records.
  void SetCompression(int mode) { compression_ = mode; }
  void SetRow(int row) { row_ = row; }
  void SetHeadMoveMode(int mode) { headMoveMode_ = mode; }

  // Graphics start (16-byte payload); 0 or a negative code with its text.
  [[nodiscard]] int GraphicsStart(const std::uint8_t payload[16], const JobContext& job, std::string& text);
  // Graphics end (16-byte payload).
  void GraphicsEnd(const JobContext& job);
  // Raster record of the given opcode with payload length L, read from the reader.
  [[nodiscard]] int RasterRow(int opcode, std::uint32_t length, BlockReader& reader, const JobContext& job,
                              std::string& text);
  // Adds the composite layer after a full parse; 0 or -62.
  [[nodiscard]] int Compose(const JobContext& job, std::string& text);

  int ChannelCount() const { return channels_; }
  const std::vector<Layer>& Layers() const { return layers_; }
  const std::vector<LayerEntry>& Entries() const { return entries_; }
  const LayerJobValues& JobValues() const { return values_; }
  // The composite layer, or null before Compose.
  const Layer* Composite() const { return composite_ < 0 ? nullptr : &layers_[composite_]; }
  int RowBufferSize() const { return static_cast<int>(rowBuffer_.size()); }

 private:
  bool Reserve(std::size_t bytes);
  [[nodiscard]] bool AllocateLayer(Layer& layer, bool withWhite, int& code);
  void FitResolution(Layer& layer, PlaneBuffer& plane, int perPixel);
  void FinishWhite(Layer& layer, const JobContext& job);

  int channels_ = 4;
  int layerCapacity_ = 0;
  int listCapacity_ = 0;
  std::vector<Layer> layers_;
  std::vector<LayerEntry> entries_;
  int current_ = -1;   // the layer being built, -1 when rows are not summed
  int nextLayer_ = 0;  // index the next graphics start builds
  int composite_ = -1;
  bool skipping_ = false;
  bool inLayer_ = false;  // between a graphics start and its end
  std::vector<std::uint8_t> rowBuffer_;
  // The runs the row's decoding wrote into the row buffer: a run of one repeated byte is summed
  // with one weight, and a run of empty bytes not at all.
  struct Run {
    std::size_t from, to;
    int value;  // the repeated byte, or -1 for bytes as they stand in the row buffer
  };
  std::vector<Run> runs_;
  bool rowBufferMade_ = false;
  int gridStride_ = 0;
  int gridHeight_ = 0;
  bool bitmapReserved_ = false;
  int compression_ = 1;
  int row_ = 0;
  int direction_ = 1;
  int headMoveMode_ = 0;
  int resolutionMode_ = 0;
  int xResolution_ = 1200;
  int yResolution_ = 1200;
  bool colour2Bit_ = true;
  bool white2Bit_ = true;
  LayerJobValues values_;
  std::size_t memoryLimit_ = kDefaultMemoryLimit;
  std::size_t memoryUsed_ = 0;
};

// Dot weight of one raster byte: 256 per set bit (1-bit data), floor(S * 512 / 3) with S the sum
// of the four 2-bit dot values (2-bit data).
std::uint16_t DotWeight1Bit(std::uint8_t byte);
// Factor of the white-volume setting (settings byte 15); 1 beyond the table.
double WhiteVolumeFactor(int index);
// Whether a white-type character takes the white-volume factor.
bool WhiteTypeScales(int whiteType);
std::uint16_t DotWeight2Bit(std::uint8_t byte);

}  // namespace kq::viewer
