// The spooler's buffer layout for records with strings: the fixed records first, the strings
// packed behind them from the end of the buffer, each record's pointers into the caller's
// buffer. Sizing is a first pass over the same code with no buffer.
#pragma once

#include <cstring>
#include <string>

#include "platform/win.h"

namespace kq::spooler::detail {

class Packer {
 public:
  // `buffer` is null for the sizing pass.
  explicit Packer(BYTE* buffer) : buffer_(buffer) {}

  // Room needed by one string (with its NUL).
  static DWORD StringBytes(const std::u16string& s) { return static_cast<DWORD>((s.size() + 1) * sizeof(WCHAR)); }

  // Places the string below the previous ones; `total` is the whole layout's size.
  WCHAR* Put(const std::u16string& s, DWORD total) {
    used_ += StringBytes(s);
    if (!buffer_) return nullptr;
    auto* at = reinterpret_cast<WCHAR*>(buffer_ + total - used_);
    std::memcpy(at, s.c_str(), StringBytes(s));
    return at;
  }

  // Places a block of bytes below the previous ones at an 8-byte aligned offset; the sizing
  // pass counts room for the alignment.
  BYTE* PutBytes(const void* data, DWORD size, DWORD total) {
    if (!buffer_) {
      used_ += ((size + 7) & ~DWORD{7}) + 8;  // even, so that the strings stay aligned
      return nullptr;
    }
    used_ += size;
    used_ += (total - used_) % 8;
    BYTE* at = buffer_ + total - used_;
    if (size) std::memcpy(at, data, size);
    return at;
  }

  template <class Record>
  void PutRecord(DWORD index, const Record& r) {
    if (buffer_) std::memcpy(buffer_ + index * sizeof(Record), &r, sizeof(Record));
  }

  // String bytes placed so far.
  DWORD used() const { return used_; }

 private:
  BYTE* buffer_;
  DWORD used_ = 0;
};

// The two-call protocol over a layout function lay(packer, total): a sizing pass, then the
// pass that writes when the caller's buffer is large enough.
template <class LayFn>
BOOL Fill(DWORD fixed, BYTE* buffer, DWORD size, DWORD* needed, LayFn lay) {
  Packer sizing(nullptr);
  lay(sizing, DWORD{0});
  DWORD total = fixed + sizing.used();
  if (needed) *needed = total;
  if (size < total || (!buffer && total > 0)) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (total == 0) return TRUE;
  std::memset(buffer, 0, total);
  Packer writing(buffer);
  lay(writing, total);
  return TRUE;
}

}  // namespace kq::spooler::detail
