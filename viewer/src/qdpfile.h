// One saved print-data file: the stream is checked command by command, the job's settings are
// collected for the details, and the raster data of every layer is summed into preview planes.
// The file stays open while the object lives: a layer whose planes were given up to save memory
// is decoded again from its place in the file when it is shown.
//
// Runs on the viewer's UI thread. Loads and decodings in the process are taken one at a time;
// each owns its block reader.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "planes.h"
#include "platform/win.h"
#include "preview.h"

namespace kq::viewer {

inline constexpr std::size_t kMessageChars = 1024;
inline constexpr std::size_t kTextField = 128;

// Settings the job's records carry, as the details and the send need them.
struct JobSettings {
  // NUL-terminated texts of at most 128 bytes (the bytes as they stand in the file).
  std::array<char, kTextField + 1> jobName{};
  std::array<char, kTextField + 1> jobComment{};
  std::array<char, kTextField + 1> platenName{};
  // Platen (0x04) in whole inches.
  bool platenSeen = false;
  int platenWidth = 0, platenHeight = 0, platenOffsetX = 0, platenOffsetY = 0;
  int printCount = 0;
  int headMoveMode = 0;
  int withRoll = 0;
  int fastMode = 0;
  bool platenHeightSet = false;
  int platenHeightValue = 0;  // 0xB5 byte 0
  // Kept bytes of the two settings records by their payload offset; the rest stay zero.
  // settings2 (0x2C): 6, 7, 8, 14, 15, 16, 21. settings (0x2D): 2-5 (job time), 6-31.
  std::array<std::uint8_t, 32> settings2{};
  std::array<std::uint8_t, 32> settings{};
  std::uint32_t jobTime = 0;  // seconds since 1970 (0x2D bytes 2-5, little-endian)

  int SettingsSigned(int index) const { return static_cast<std::int8_t>(settings[static_cast<std::size_t>(index)]); }
  int WhiteAmount() const { return (settings[23] << 8) | settings[24]; }
  // The job's garment colour (0x2D bytes 17-19) as 0x00BBGGRR.
  std::uint32_t JobColour() const { return settings[17] | (settings[18] << 8) | (settings[19] << 16); }
  // The job time in the machine's local time.
  SYSTEMTIME JobLocalTime() const;
};

struct InkEstimates {
  std::int64_t whiteInk = 0;
  std::int64_t colourInk = 0;
  std::uint32_t secondDotCount = 0;  // 0xA6
  bool AllZero() const { return whiteInk == 0 && colourInk == 0 && secondDotCount == 0; }
};

class CQdpFile {
 public:
  // Keeps the path (a Windows-form path below the host root); nothing is read.
  explicit CQdpFile(const WCHAR* path);
  virtual ~CQdpFile();
  CQdpFile(const CQdpFile&) = delete;
  CQdpFile& operator=(const CQdpFile&) = delete;

  // Parses the whole file and builds the preview planes. Returns 0 or a negative code; on
  // failure message holds the English detail (empty for some codes) and the object keeps
  // what was parsed so far. backgroundColour (0x00BBGGRR) is in/out: white for jobs without
  // white, the job's own colour when asked for and the job names one, else unchanged.
  int Load(WCHAR message[kMessageChars], int whitePlaneIndex, std::uint32_t* backgroundColour, bool useJobBackground);

  // The message category of a code: 0 success, 2 no path, 3 open failure, 5 blank file,
  // 1 every other failure.
  static int ErrorCategory(int code);

  // Upper bound of the plane memory of one load (see RasterPlanes; the machine's by default)
  // and how many layers keep their planes at once, both taken at the next load.
  void SetMemoryLimit(std::size_t bytes) { planes_.SetMemoryLimit(bytes); }
  void SetResidentLayers(int count) { planes_.SetResidentLayers(count); }

  int LayerCount() const { return static_cast<int>(planes_.Entries().size()); }
  // Kind word of a list entry (0 for an index out of range).
  std::uint16_t LayerKind(int index) const;
  const JobSettings& Settings() const { return job_.settings; }
  const InkEstimates& Inks() const { return job_.inks; }
  const RasterPlanes& Planes() const { return planes_; }
  std::uint8_t Flags() const { return job_.flags; }
  int WhiteKind() const { return job_.whiteKind; }
  int ChannelsPerPixel() const { return job_.channels; }
  bool StartSeen() const { return job_.startSeen; }
  bool EndSeen() const { return job_.endSeen; }
  const std::string& Detail() const { return detail_; }

  // The planes of layer `layer` (an index of Planes().Layers()), decoded again from the file
  // when they were given up; null when they cannot be made (memory, or a file that changed
  // since it was loaded).
  const Layer* DecodedLayer(int layer);
  // Every layer but the composite gives up its planes; they are decoded again when shown.
  void ReleaseLayers() { planes_.ReleaseLayers(); }

  // Renders list entry `index` into the preview bitmap with the view options and background
  // colour; false when there is nothing to render.
  bool Render(int index, const ViewOptions& view, std::uint32_t backgroundColour, PreviewBitmap& out);

 private:
  class Walk;
  // What the walk collects of the job, apart from the planes.
  struct JobState {
    bool startSeen = false;
    bool endSeen = false;
    std::uint8_t flags = 0;
    int whiteKind = 0;
    int channels = 4;
    int whitePlaneIndex = 0;
    JobSettings settings;
    InkEstimates inks;
    JobContext Context() const;
  };
  // Where a layer's decoding starts again: the offset of its first graphics start and the
  // walk's state just before it.
  struct ReplayPoint {
    std::uint64_t offset = 0;
    JobState job;
    PlaneCursor cursor;
  };
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void ResetJob();
  bool SameFileAsLoaded() const;

  std::u16string path_;
  JobState job_;
  RasterPlanes planes_;
  std::vector<ReplayPoint> replay_;  // one per layer slot
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::uint64_t fileSize_ = 0;  // at the load: a file cut or grown since is not decoded again
  std::string detail_;
};

}  // namespace kq::viewer
