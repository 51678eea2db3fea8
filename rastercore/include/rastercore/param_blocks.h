// The fields of the two parameter blocks that every caller of the library fills alike: from a
// job's inks, platen, background and name, zeroed blocks with the stream options every job
// prints with. The caller then sets the fields its own job decides (resolution, layout, colour
// settings, the rest of the inks' codes).
//
// Header-only C++ for the callers of this tree: the rendering plug-in, which reaches the library
// through its C exports alone, and the programs that link the static library.
#ifndef RASTERCORE_PARAM_BLOCKS_H
#define RASTERCORE_PARAM_BLOCKS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "rastercore/rastercore.h"

namespace kq::raster {

// A platen: its name (cut to the field, with a terminator) and its geometry in 1/600 inch.
struct PlatenGeometry {
  std::string_view name;
  std::int32_t width = 0;
  std::int32_t length = 0;
  std::int32_t offsetX = 0;
  std::int32_t offsetY = 0;
};

struct JobBlockBasics {
  std::int32_t inkSet = 0;           // InkSet: 0 colour only, 1 white only, 2 colour and white, 3 black only
  bool specialInks = false;          // the PT ink pair
  std::int32_t blackBackground = 0;  // BlackBackground, as the job has it
  std::string_view documentName;     // at most the field's 128 characters are kept, without a terminator then
  PlatenGeometry platen;
};

inline void SetPlaten(QDPlatenParam& block, const PlatenGeometry& platen) {
  std::memset(block.PlatenName, 0, sizeof block.PlatenName);
  std::memcpy(block.PlatenName, platen.name.data(), std::min(platen.name.size(), sizeof block.PlatenName - 1));
  block.PlatenWidth = platen.width;
  block.PlatenLength = platen.length;
  block.PlatenOffsetX = platen.offsetX;
  block.PlatenOffsetY = platen.offsetY;
}

// The platen block, zero but for the inks, the platen, PackBits rows kept below 99 % of their
// raw size, the job name, head move mode 1, one white pass and the background.
inline QDPlatenParam MakePlatenParam(const JobBlockBasics& job) {
  QDPlatenParam p;
  std::memset(&p, 0, sizeof p);
  p.InkSet = job.inkSet;
  p.SpecialInkSet = job.specialInks ? 1 : 0;
  SetPlaten(p, job.platen);
  p.CompressionMode = 1;
  p.CompressionThreshold = 99;
  std::memcpy(p.DocumentName, job.documentName.data(), std::min(job.documentName.size(), sizeof p.DocumentName));
  p.HeadMoveMode = 1;
  p.WhitePasses = 1;
  p.BlackBackground = job.blackBackground;
  return p;
}

// The image-processing block, zero but for white ink used with the white-printing ink sets and
// the white levels taken at 95 % (OptionFlagA).
inline QDImgProcessParam MakeImageParam(const JobBlockBasics& job) {
  QDImgProcessParam p;
  std::memset(&p, 0, sizeof p);
  p.WhiteInkUsed = job.inkSet == 1 || job.inkSet == 2 ? 1 : 0;
  p.OptionFlagA = 1;
  return p;
}

}  // namespace kq::raster

#endif  // RASTERCORE_PARAM_BLOCKS_H
