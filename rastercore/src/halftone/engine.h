// The engine interface of the halftone stage.
//
// An engine halftones one row of a range of planes per call: its parameters and tables are
// fixed when it is made (one engine per page), and its row function loops over samples without
// further decisions. Engines keep per-channel state, so calls on disjoint channel ranges of the
// same row may run on different threads; each engine says which state its ranges share.
#pragma once

#include <cstdint>

namespace kq::raster::halftone {

// One halftoning call: one input row of every plane and one output row of every plane.
struct RowJob {
  const uint16_t* const* in;  // in[c]: `width` samples of plane c
  uint8_t* const* out;        // out[c]: `outBytes` bytes of plane c; nothing is written past them
  int width;                  // samples per input row
  int outBytes;               // bytes per output row
  int first;                  // first plane of the range
  int last;                   // last plane of the range (inclusive)
};

class Engine {
 public:
  virtual ~Engine() = default;
  virtual void Row(const RowJob& job) = 0;
  virtual void Reset() = 0;
};

}  // namespace kq::raster::halftone
