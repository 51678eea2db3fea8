// The halftone stage: one Halftoner per page turns rows of 16-bit ink planes into rows of one- or
// two-bit dots with the engine of the page's halftone type.
//
//   type 0  random-threshold screen, 1 bit        type 4  top bits of each sample, 2 bits
//   type 1  randomised-threshold diffusion, set B  type 5  parameter-file diffusion, 2 bits for
//   type 2  parameter-file diffusion, 1 bit                colour ranges, 1 bit for the rest
//   type 3  parameter-file diffusion, 2 bits       type 6  randomised-threshold diffusion, set A
//
// Threads: HalftoneRow may run on several threads at once for disjoint channel ranges of the same
// rows (the band pipeline's pairs 0-1, 2-3, 4-5 and the white channels); open, reset and close
// belong to the page's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "halftone/engine.h"
#include "jobsetup.h"
#include "result.h"
#include "rowset.h"

namespace kq::raster {

// Halftone stage (-140 .. -160).
enum class HalftoneCode : std::int32_t {
  NoMemory = -140,      // no memory for the halftoner
  NoEngine = -141,      // no engine was made (no memory, no parameter file, unknown type)
  NoSampleRows = -142,  // a row without sample rows
  ResetInvalid = -144,
  CloseInvalid = -149,
  DitherInvalid = -160,
};

struct Halftoner {
  std::int32_t type = 0;
  std::unique_ptr<halftone::Engine> engine;
  std::atomic<std::int32_t> fresh{1};  // 1 after creation and reset, 0 once a row was halftoned
  std::int32_t whiteGroups = 0;        // some output group prints a white channel
  std::int32_t channelCount = 0;       // every plane, white included
  std::int32_t colourChannelCount = 0;
};

struct HalftonerSetup {
  std::int32_t type = 6;
  std::int32_t resolutionXCode = 0;
  std::int32_t planeFileEnabled = 0;
  std::int32_t width = 0;  // samples of an input plane row
  std::int32_t channelCount = 0;
  std::int32_t colourChannelCount = 0;
  std::int32_t edParamFileEnabled = 0;
  std::string_view edParamFilePath;  // Windows-form full path
  bool whiteGroups = false;
};

// Opens the halftoner of a page: -140 (no memory) or -141 (no engine: no memory, a parameter
// file that cannot be read, or a halftone type outside 0..6).
Result<std::unique_ptr<Halftoner>> OpenHalftoner(const HalftonerSetup& setup);

// The same from the page's blocks: the output groups say whether white is printed, the
// parameter path is read up to its terminator within its 260 bytes.
Result<std::unique_ptr<Halftoner>> OpenHalftoner(std::int32_t type, std::int32_t resolutionXCode,
                                                 std::int32_t planeFileEnabled, std::int32_t width,
                                                 std::int32_t channelCount, std::int32_t colourChannelCount,
                                                 std::int32_t edParamFileEnabled, const char* edParamFilePath,
                                                 std::int32_t groupCount, const GroupRecord* groups);

// Halftones planes first..last (inclusive) of one row into the output row. The input's
// not-to-be-sent tag and blank flag are copied to the output first; a blank input row (or an
// invalid halftoner) leaves the output planes untouched and gives 0. -142 when the input row has
// no 16-bit planes or the output row no byte planes. Planes outside both rows are ignored.
Status HalftoneRow(Halftoner* halftoner, const RasterRow& input, RasterRow& output, int first, int last);

// As HalftoneRow, but a range that holds the colour channel count c and a lower plane is done as
// two calls, first..c-1 and c..last.
Status HalftoneRowSplit(Halftoner* halftoner, const RasterRow& input, RasterRow& output, int first, int last);

// Puts the engine back to its start of page (nothing when no row was halftoned since). -144 for
// an invalid halftoner.
Status ResetHalftoner(Halftoner* halftoner);

// Releases the halftoner and its engine. -149 for none.
Status CloseHalftoner(std::unique_ptr<Halftoner> halftoner);

}  // namespace kq::raster
