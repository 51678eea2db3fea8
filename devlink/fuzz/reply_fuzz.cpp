// Fuzz target of the reply readers: the input is the printer's byte stream, handed out in reads
// of varying sizes, and read as reply packets, main-channel frames, log and parts-log packets;
// the whole input also goes through the range parser. The only refusal allowed is the library's
// error (1006); anything else aborts, and so does a range parse that claims more than it got.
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

std::string Packet(std::uint32_t id, const std::string& items) {
  std::string p = "\x1b|10@\x0c\x52";
  p += '\0';
  p += static_cast<char>(id >> 24);
  p += static_cast<char>(id >> 16);
  p += static_cast<char>(id >> 8);
  p += static_cast<char>(id);
  p += std::string(20, '\0');
  p += items;
  p += std::string("\x1b|10$", 5) + std::string(3, '\0');
  p += static_cast<char>(id >> 24);
  p += static_cast<char>(id >> 16);
  p += static_cast<char>(id >> 8);
  p += static_cast<char>(id);
  p += std::string(4, '\0');
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t step = size == 0 ? 1 : 1 + data[0] % 17;
  {
    KqBidi::fuzz::ChunkedStream s(data, size, step);
    KqBidi::BasicInputStream in(s, 7);
    CheckRead([&] {
      for (int i = 0; i < 4; ++i) KqBidi::ReadReplyPacket(in);
    });
  }
  {
    KqBidi::fuzz::ChunkedStream s(data, size, step);
    KqBidi::BasicInputStream in(s, 64);
    CheckRead([&] {
      for (int i = 0; i < 4; ++i) KqBidi::ParseReplyPackets(KqBidi::ReadNetworkFrame(in));
    });
  }
  {
    KqBidi::fuzz::ChunkedStream s(data, size, step);
    KqBidi::BasicInputStream in(s, 13);
    std::uint64_t count = 0;
    CheckRead([&] {
      for (int i = 0; i < 4; ++i)
        KqBidi::ReadLogReplyPacket(
            in, 1, [](const KqBidi::Command&) {}, count);
    });
  }
  {
    KqBidi::fuzz::ChunkedStream s(data, size, step);
    KqBidi::BasicInputStream in(s, 512);
    std::uint64_t count = 0;
    CheckRead([&] {
      for (int i = 0; i < 4; ++i) {
        KqBidi::ReadPartsLogReplyPacket(
            in, 1,
            [](std::uint32_t, const std::uint8_t* d, std::uint64_t n) {
              if (n > 1024 || (d == nullptr && n != 0)) std::abort();
            },
            count);
      }
    });
  }
  const std::uint8_t* at = data;
  const std::uint8_t* end = data + size;
  CheckRead([&] {
    while (at < end) {
      auto [packet, next] = KqBidi::ParseReplyPacket(at, end);
      if (next <= at || next > end) std::abort();
      at = next;
    }
  });
  (void)KqBidi::ParseReplyPackets(std::vector<std::uint8_t>(data, data + size));
  return 0;
}

std::vector<std::string> kq::fuzz::Seeds() {
  const std::string item48 = std::string("##\x00\x30\x00\x00\x00\x04", 8) + "\x01\x02\x03\x04";
  const std::string item6 = std::string("##\x00\x06\x00\x00\x00\x10", 8) + std::string(16, '\x05');
  const std::string two = Packet(1, item48 + std::string(3, '\0') + item6);
  std::string frame = std::string("@@\0\0\0\0\0", 7) + static_cast<char>(two.size()) + two;
  return {two,
          Packet(1, ""),
          std::string("\x1b\x1b|10@", 6) + two.substr(5),
          frame,
          std::string(2432, '\0') + two + two,
          Packet(2, item6) + Packet(1, item6)};
}
