// Raster planes of a print-data file: every raster record of a layer is decoded into the row
// buffer and its dots summed into low-resolution 16-bit density planes (one preview pixel per
// raster byte, one preview row per 8 raster rows). At each graphics end the layer's planes are
// brought to the common grid and summed into the composite, which is added to the layers after
// the last one.
//
// Memory grows with what is shown, not with the number of layers: the composite stays, and of
// the layers only the few used last keep their planes (kResidentLayers). A layer whose planes
// were given up is decoded again from the file when it is shown: the walk is replayed from the
// layer's first graphics start with the cursor it had there (BeginReplay), and because the walk
// is deterministic the replayed planes are the ones the first walk made.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "blockreader.h"
#include "platform/win.h"

namespace kq::viewer {

// Everything above this limit saturates while dots are summed; the planes' own ceiling is
// 16,384 (8 rows of full 2,048 bytes), applied where layers are fitted and composed.
inline constexpr std::uint32_t kPlaneCeiling = 16384;

// The largest platen side, in inches, a print file may give: the printer's platens are at most
// 16 x 21 inches, so no job of it comes near; the bound keeps a layer's planes and the preview
// of a hostile file to some 70 million values (a 32 x 32 inch grid of 9,600 x 4,800).
inline constexpr int kLargestPlatenInches = 32;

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
  // The rows of the planes that may hold dots (the others are still zero; none when first is
  // past last), so that finishing and summing a layer of a few rows costs those rows, not the
  // whole platen.
  int firstRow = INT_MAX;
  int lastRow = -1;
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
  bool listed = false;     // a list entry shows it, so the composite sums it
  bool composed = false;   // summed into the composite
  std::uint64_t used = 0;  // when it was last built or shown, for giving up planes
  // Whether its planes are in memory (a layer that gave them up is decoded again to be shown).
  bool Resident() const { return static_cast<bool>(colour); }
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

// Where the walk stands in the planes' part of the grammar: everything a graphics start, a
// raster row and a graphics end read and change, apart from the layers themselves. A copy taken
// before a layer's first graphics start lets that layer be decoded again.
struct PlaneCursor {
  int current = -1;   // the layer being built, -1 when rows are not summed
  int nextLayer = 0;  // index the next graphics start builds
  bool skipping = false;
  bool inLayer = false;  // between a graphics start and its end
  int compression = 1;
  int row = 0;
  int direction = 1;
  int headMoveMode = 0;
  int resolutionMode = 0;
  int xResolution = 1200;
  int yResolution = 1200;
  bool colour2Bit = true;
  bool white2Bit = true;
  LayerJobValues values;
};

// A run the decoding of a raster row wrote into the row buffer: a run of one repeated byte is
// summed with one weight, and a run of empty bytes not at all.
struct RowRun {
  std::size_t from, to;
  int value;  // the repeated byte, or -1 for bytes as they stand in the row buffer
};

class RasterPlanes {
 public:
  // Layers, besides the composite, that keep their planes at once: a job of up to three layers
  // switches between them without decoding, and a job of more takes no more memory than that.
  static constexpr int kResidentLayers = 3;
  // The bound when the machine's memory cannot be asked.
  static constexpr std::size_t kFallbackMemoryLimit = std::size_t{2} << 30;

  // Upper bound of the bytes that all planes, the row buffer and the preview bitmap of one file
  // may take: half the machine's physical memory, no more than the address space left. An
  // allocation beyond it fails like one the system refuses.
  static std::size_t MachineMemoryLimit();

  // Forgets every layer; capacities come from the start command (layer table and list).
  [[nodiscard]] bool Reset(int channels, int layerCapacity, int listCapacity);
  // A fixed upper bound in place of the machine's (0 goes back to the machine's); taken at the
  // next reset.
  void SetMemoryLimit(std::size_t bytes) { memoryLimitSet_ = bytes; }
  void SetResidentLayers(int count) { residentLimit_ = count < 1 ? 1 : count; }

  // Raster state records.
  void SetCompression(int mode) { cur_.compression = mode; }
  void SetRow(int row) { cur_.row = row; }
  void SetHeadMoveMode(int mode) { cur_.headMoveMode = mode; }

  // Graphics start (16-byte payload); 0 or a negative code with its text.
  [[nodiscard]] int GraphicsStart(const std::uint8_t payload[16], const JobContext& job, std::string& text);
  // Graphics end (16-byte payload).
  void GraphicsEnd(const JobContext& job);
  // Raster record of the given opcode with payload length L, read from the reader.
  [[nodiscard]] int RasterRow(int opcode, std::uint32_t length, BlockReader& reader, const JobContext& job,
                              std::string& text);
  // Adds the composite layer after a full parse; 0 or -62.
  [[nodiscard]] int Compose(const JobContext& job, std::string& text);

  // The walk's cursor, and the layer the last graphics start made a new slot for (-1 when it made
  // none); taking it clears it.
  const PlaneCursor& Cursor() const { return cur_; }
  int TakeStartedLayer() { return std::exchange(startedLayer_, -1); }

  // Decoding one layer again: the walk is replayed from the layer's first graphics start with
  // the cursor it had there; graphics starts of other layers sum nothing, and no entry, composite
  // or job value changes; other layers give up their planes to make room. Done once the layer's
  // graphics end is read (or the walk's end command); EndReplay puts the walk's cursor back and,
  // when the replay failed, gives up what it built.
  void BeginReplay(int layer, const PlaneCursor& at);
  bool ReplayDone() const { return replaying_ >= 0 && cur_.nextLayer > replaying_; }
  bool EndReplay(bool ok);
  // Marks a resident layer as just shown.
  void Touch(int layer);
  // Every layer but the composite gives up its planes (a job about to be replaced keeps only
  // what it cannot decode again).
  void ReleaseLayers();

  int ChannelCount() const { return channels_; }
  const std::vector<Layer>& Layers() const { return layers_; }
  const std::vector<LayerEntry>& Entries() const { return entries_; }
  const LayerJobValues& JobValues() const { return cur_.values; }
  // The composite layer, or null before Compose.
  const Layer* Composite() const { return composite_ < 0 ? nullptr : &layers_[composite_]; }
  int RowBufferSize() const { return static_cast<int>(rowBuffer_.size()); }
  // The bytes the planes, the row buffer and the bitmap take now, the most they took since the
  // last reset, and the bound.
  std::size_t MemoryUsed() const { return memoryUsed_; }
  std::size_t MemoryPeak() const { return memoryPeak_; }
  std::size_t MemoryLimit() const { return memoryLimit_; }
  int ResidentCount() const;

 private:
  bool Reserve(std::size_t bytes);
  void Release(PlaneBuffer& plane);
  // Gives up the planes of the least recently used layer that can be decoded again, other than
  // keep; false when there is none.
  bool EvictOne(int keep);
  // Reserves bytes, giving up other layers' planes (never keep's) while that helps.
  bool ReserveEvicting(std::size_t bytes, int keep);
  // Reserves and allocates a zeroed plane of count values.
  bool AllocatePlane(PlaneBuffer& plane, std::size_t count, int keep);
  [[nodiscard]] bool AllocateLayer(Layer& layer, int index, bool withWhite, int& code);
  // The row buffer and the preview grid at the file's first graphics start, and the bitmap's
  // reservation; 0 or the allocation's code.
  [[nodiscard]] int MakeBuffers(const JobContext& job);
  // The layer slot a graphics start builds (none past the table, or in a replay of another
  // layer), its planes and list entries; 0 or the allocation's code.
  [[nodiscard]] int StartLayer(const std::uint8_t payload[16]);
  void FitResolution(Layer& layer, PlaneBuffer& plane, int perPixel);
  void FinishWhite(Layer& layer, const JobContext& job);
  // Sums a built layer into the composite, made at the first; a composite that cannot be made
  // fails the load at Compose.
  void AddToComposite(Layer& layer, int index, const JobContext& job);

  int channels_ = 4;
  int layerCapacity_ = 0;
  int listCapacity_ = 0;
  std::vector<Layer> layers_;
  std::vector<LayerEntry> entries_;
  PlaneCursor cur_;
  int composite_ = -1;
  Layer total_;  // the composite while the layers are walked
  bool totalFailed_ = false;
  bool parsed_ = false;  // the whole file was walked: every layer can be decoded again
  int replaying_ = -1;   // the layer being decoded again
  PlaneCursor saved_;    // the walk's cursor during a replay
  int startedLayer_ = -1;
  int residentLimit_ = kResidentLayers;
  std::uint64_t useClock_ = 0;
  std::vector<std::uint8_t> rowBuffer_;
  std::vector<RowRun> runs_;  // the runs of the row being decoded
  bool rowBufferMade_ = false;
  int gridStride_ = 0;
  int gridHeight_ = 0;
  bool bitmapReserved_ = false;
  std::size_t memoryLimitSet_ = 0;  // 0: the machine's
  std::size_t memoryLimit_ = kFallbackMemoryLimit;
  std::size_t memoryUsed_ = 0;
  std::size_t memoryPeak_ = 0;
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
