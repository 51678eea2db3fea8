// A transport stream over a fuzz input that hands it out in reads of varying sizes, so the
// readers' refills fall at every position.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "transport/stream.h"

namespace KqBidi::fuzz {

class ChunkedStream : public communications::Stream {
 public:
  ChunkedStream(const std::uint8_t* data, std::size_t size, std::size_t step)
      : data_(data), size_(size), step_(step == 0 ? 1 : step) {}
  void Write(const std::uint8_t*, std::size_t) override {}
  std::size_t Read(std::vector<std::uint8_t>& buffer) override {
    std::size_t n = std::min({buffer.size(), size_ - at_, step_ + (reads_++ % 3)});
    if (n != 0) std::memcpy(buffer.data(), data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t step_;
  std::size_t at_ = 0;
  std::size_t reads_ = 0;
};

}  // namespace KqBidi::fuzz
