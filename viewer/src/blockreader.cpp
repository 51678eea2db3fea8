/*
 * Hands out the bytes of an open file from one buffer: Read and Skip use up the current block,
 * then call Refill for the next.
 */
#include "blockreader.h"

#include <algorithm>
#include <cstring>

namespace kq::viewer {

BlockReader::BlockReader(std::FILE* file, std::uint64_t at)
    : file_(file), buffer_(new std::uint8_t[kBlockSize]), consumed_(at) {}

bool BlockReader::Refill() {
  if (ended_ || file_ == nullptr) return false;
  // Must come before fread overwrites fill_, or Consumed() would lose the finished block: in the
  // third block it gives 32768 + pos_.
  consumed_ += fill_;
  pos_ = 0;
  fill_ = std::fread(buffer_.get(), 1, kBlockSize, file_);
  // A file of exactly 16384 bytes ends one refill later, with a read of 0 bytes.
  if (fill_ < kBlockSize) ended_ = true;
  return fill_ > 0;
}

std::size_t BlockReader::Read(std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (pos_ == fill_ && !Refill()) break;
    std::size_t take = std::min(n - done, fill_ - pos_);
    std::memcpy(out + done, buffer_.get() + pos_, take);
    pos_ += take;
    done += take;
  }
  return done;
}

std::uint64_t BlockReader::Skip(std::uint64_t n) {
  std::uint64_t done = 0;
  while (done < n) {
    if (pos_ == fill_ && !Refill()) break;
    std::uint64_t take = std::min<std::uint64_t>(n - done, fill_ - pos_);
    pos_ += static_cast<std::size_t>(take);
    done += take;
  }
  return done;
}

}  // namespace kq::viewer
