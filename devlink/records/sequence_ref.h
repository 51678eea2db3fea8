// Reading the printer's reply records: a non-owning byte view and the field readers that every
// record decoder shares. All multi-byte fields on the wire are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KqBidi {

// A view of bytes owned elsewhere (the reply item's payload); it lives no longer than them.
class SequenceRef {
 public:
  SequenceRef() = default;
  SequenceRef(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}
  SequenceRef(const std::vector<std::uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

  const std::uint8_t* data() const noexcept { return data_; }
  std::uint64_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::uint8_t operator[](std::uint64_t index) const noexcept { return data_[index]; }

  // The bytes from pos to the end. pos == size() gives an empty view; pos > size() throws
  // std::out_of_range("SequenceRef::substr"), which the C interface reports as an unexpected
  // exception.
  SequenceRef substr(std::uint64_t pos) const;

 private:
  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
};

// A version field: major, minor, then a 16-bit build.
struct Version {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::uint16_t build = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

// Readers of a field at the start of a view. A number cut off by the end of the view reads as 0,
// so a field that lies partly beyond a short record never reads foreign bytes.
std::uint16_t ReadBigEndian16(const SequenceRef& view) noexcept;
std::uint32_t ReadBigEndian32(const SequenceRef& view) noexcept;
std::uint64_t ReadBigEndian64(const SequenceRef& view) noexcept;
// Major and minor need two bytes (fewer throw the SequenceRef range error); the build reads as 0
// when only two or three bytes remain.
Version ReadVersion(const SequenceRef& view);
// The bytes up to the first NUL within the first `width` bytes, or all of them when there is no
// NUL; a view shorter than the area gives the bytes present. No character-set conversion.
std::string ReadFixedText(const SequenceRef& view, std::uint64_t width);

// The same at an offset into a record: an offset at or past the end reads as an empty view.
// (Stages check a field's first byte against the record length before reading it; these forms
// keep a reader safe even when a table row gets that wrong.)
SequenceRef ViewAt(const SequenceRef& record, std::uint64_t offset) noexcept;

}  // namespace KqBidi
