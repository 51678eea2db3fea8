// Block reader of a print-data file: the file is read through one 16 KiB buffer, and the
// parser takes its bytes from there, so a stream walked a byte at a time costs one stdio call
// per block, not one per byte.
//
// One reader belongs to one load. End of file is a refill that returned less than a full block
// and whose bytes have all been consumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace kq::viewer {

class BlockReader {
 public:
  static constexpr std::size_t kBlockSize = 16384;

  // Reads from an open file, whose position is `at`; the caller keeps it open for the reader's
  // life and closes it.
  explicit BlockReader(std::FILE* file, std::uint64_t at = 0);

  // One byte; false at end of file.
  bool Get(std::uint8_t& byte) {
    if (pos_ == fill_ && !Refill()) return false;
    byte = buffer_[pos_++];
    return true;
  }

  // Up to n bytes into out; returns how many were read (fewer only at end of file).
  std::size_t Read(std::uint8_t* out, std::size_t n);

  // Skips up to n bytes; returns how many were skipped (fewer only at end of file).
  std::uint64_t Skip(std::uint64_t n);

  // Offset in the file of the next byte to be handed out.
  std::uint64_t Consumed() const { return consumed_ + pos_; }

 private:
  bool Refill();

  std::FILE* file_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t fill_ = 0;
  std::size_t pos_ = 0;
  std::uint64_t consumed_ = 0;  // bytes of the blocks before the current one
  bool ended_ = false;          // a refill came back short: no further block exists
};

}  // namespace kq::viewer
