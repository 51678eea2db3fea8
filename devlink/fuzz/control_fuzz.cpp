// Fuzz target of the network-control frame readers: the input is the channel's byte stream,
// handed out in reads of varying sizes, read as control frames and as a streamed parts log.
// The only refusal allowed is the library's error (1006).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/error.h"
#include "checks.h"
#include "chunked_stream.h"
#include "command/reply.h"
#include "testkit/fuzz.h"

namespace {

using KqBidi::fuzz::CheckRead;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t step = size == 0 ? 1 : 1 + data[0] % 11;
  {
    KqBidi::fuzz::ChunkedStream s(data, size, step);
    KqBidi::BasicInputStream in(s, 5);
    CheckRead([&] {
      for (int i = 0; i < 4; ++i) {
        KqBidi::Command c = KqBidi::ReadControlFrame(in);
        if (c.payload.size() > size) std::abort();
      }
    });
  }
  {
    KqBidi::fuzz::ChunkedStream s(data, size, step);
    KqBidi::BasicInputStream in(s, 100);
    std::uint64_t total = 0;
    CheckRead([&] {
      KqBidi::ReadControlPartsLog(in, [&](std::uint32_t, const std::uint8_t* d, std::uint64_t n) {
        if (n > 1024 || (d == nullptr && n != 0)) std::abort();
        total += n;
        if (total > size) std::abort();
      });
    });
  }
  return 0;
}

std::vector<std::string> kq::fuzz::Seeds() {
  return {std::string("@@\x01\x07\x00\x00\x00\x03\x09\x08\x07", 11), std::string("@@\x00\x07\x00\x00\x00\x00", 8),
          std::string("x@x@@\x01\x0b\x00\x00\x04\x06", 11) + std::string(1030, '\x11'),
          std::string("@@\x01\x0b\xff\xff\xff\xff\x01", 9)};
}
