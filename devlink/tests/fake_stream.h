// An in-memory transport stream for the parser and transaction tests: hands out scripted
// reads one by one (each cut to the reader's buffer), records what was written.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "base/error.h"
#include "transport/stream.h"

namespace devlink_test {

using Bytes = std::vector<std::uint8_t>;

class FakeStream : public KqBidi::communications::Stream {
 public:
  FakeStream() = default;
  explicit FakeStream(std::deque<Bytes> reads) : reads_(std::move(reads)) {}

  // Splits data into reads of at most n bytes.
  static FakeStream Split(const Bytes& data, std::size_t n) {
    std::deque<Bytes> reads;
    for (std::size_t at = 0; at < data.size(); at += n)
      reads.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                         data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + n)));
    return FakeStream(std::move(reads));
  }

  // A refused send (write_result false) throws as a transport that cannot start it does.
  void Write(const std::uint8_t* data, std::size_t size) override {
    written.insert(written.end(), data, data + size);
    if (!write_result) throw KqBidi::Error::Io();
  }

  std::size_t Read(std::vector<std::uint8_t>& buffer) override {
    ++read_calls;
    if (reads_.empty()) return 0;
    Bytes& front = reads_.front();
    std::size_t n = std::min(front.size(), buffer.size());
    if (n != 0) std::memcpy(buffer.data(), front.data(), n);
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    if (front.empty()) reads_.pop_front();
    return n;
  }

  Bytes written;
  bool write_result = true;
  int read_calls = 0;

 private:
  std::deque<Bytes> reads_;
};

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace devlink_test
