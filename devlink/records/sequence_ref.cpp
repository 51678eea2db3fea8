/*
 * Cuts and reads fields from borrowed bytes without copying them, except for text. A position past
 * the end throws in substr but gives an empty view in ViewAt, and the number readers turn a view
 * that is too short into 0. ReadVersion mixes both rules.
 */
#include "records/sequence_ref.h"

#include <cstring>
#include <stdexcept>

namespace KqBidi {

SequenceRef SequenceRef::substr(std::uint64_t pos) const {
  if (pos > size_) throw std::out_of_range("SequenceRef::substr");
  return SequenceRef(size_ == pos ? nullptr : data_ + pos, size_ - pos);
}

namespace {

template <int N>
std::uint64_t ReadBig(const SequenceRef& view) noexcept {
  // All or nothing: three bytes of a 32-bit field give 0, not a partial number.
  if (view.size() < N) return 0;
  std::uint64_t value = 0;
  for (int i = 0; i < N; ++i) value = (value << 8) | view[i];
  return value;
}

}  // namespace

std::uint16_t ReadBigEndian16(const SequenceRef& view) noexcept { return static_cast<std::uint16_t>(ReadBig<2>(view)); }

std::uint32_t ReadBigEndian32(const SequenceRef& view) noexcept { return static_cast<std::uint32_t>(ReadBig<4>(view)); }

std::uint64_t ReadBigEndian64(const SequenceRef& view) noexcept { return ReadBig<8>(view); }

Version ReadVersion(const SequenceRef& view) {
  SequenceRef build = view.substr(2);  // throws when major and minor are not both present
  Version version;
  version.major = view[0];
  version.minor = view[1];
  version.build = ReadBigEndian16(build);
  return version;
}

std::string ReadFixedText(const SequenceRef& view, std::uint64_t width) {
  std::uint64_t n = view.size() < width ? view.size() : width;
  // Returns before memchr, because an empty view may hold a null pointer.
  if (n == 0) return std::string();
  const void* nul = std::memchr(view.data(), 0, n);
  if (nul != nullptr) n = static_cast<const std::uint8_t*>(nul) - view.data();
  return std::string(reinterpret_cast<const char*>(view.data()), n);
}

SequenceRef ViewAt(const SequenceRef& record, std::uint64_t offset) noexcept {
  // Tested before the subtraction, which is unsigned and would wrap to a huge size.
  if (offset >= record.size()) return SequenceRef();
  return SequenceRef(record.data() + offset, record.size() - offset);
}

}  // namespace KqBidi
