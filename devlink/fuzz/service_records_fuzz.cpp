// Fuzz target of the service records: the input is cut into log reply items (each a 2-byte
// code and a 2-byte length, then the payload) fed to the log receiver, streamed in odd-sized
// chunks through the parts-log receiver, and handed whole to the EEPROM and input-check
// decoders. Only the library's error may refuse it; the receivers must keep their bounds and
// deliver pieces strictly in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/eeprom.h"
#include "records/input_check.h"
#include "records/logs.h"
#include "testkit/fuzz.h"

namespace {

template <class F>
void Refusable(F&& f) {
  try {
    f();
  } catch (const KqBidi::Error&) {
  }
}

void Logs(const std::uint8_t* data, std::size_t size) {
  std::uint64_t delivered = 0;
  KqBidi::LogReceiver receiver(
      [&](const std::uint8_t*, std::uint64_t) {
        ++delivered;
        return (delivered % 3) != 0;
      },
      8, 256);
  Refusable([&] {
    for (std::size_t at = 0; at + 4 <= size;) {
      const std::uint16_t code = static_cast<std::uint16_t>((data[at] & 1) ? 6 : data[at + 1]);
      const std::size_t length = std::min<std::size_t>((data[at + 2] << 8) | data[at + 3], size - at - 4);
      KqBidi::Command item{code, KqBidi::Bytes(data + at + 4, data + at + 4 + length)};
      KqBidi::DeliverLogPiece(item, receiver);
      if (receiver.pending.size() > 8 || receiver.held_bytes > 256) std::abort();
      if (!receiver.done && receiver.pending.count(receiver.next) != 0) std::abort();
      at += 4 + length;
    }
  });
  if (delivered > receiver.next) std::abort();
}

void PartsLog(const std::uint8_t* data, std::size_t size) {
  std::uint64_t passed = 0;
  KqBidi::PartsLogReceiver receiver(97, [&](const std::uint8_t* d, std::uint64_t n) {
    if ((d == nullptr) != (n == 0)) std::abort();
    passed += n;
    return true;
  });
  Refusable([&] {
    std::size_t at = 0;
    std::size_t step = size == 0 ? 1 : (data[0] % 40) + 1;
    while (at < size) {
      const std::size_t n = std::min(step, size - at);
      KqBidi::ReceivePartsLogChunk(receiver, data + at, n);
      at += n;
    }
    KqBidi::ReceivePartsLogChunk(receiver, nullptr, 0);
    if (receiver.result == 0 && receiver.log_size + KqBidi::kPartsLogHeaderSize != size) std::abort();
  });
  if (passed != receiver.log_size) std::abort();
}

void Documents(const std::uint8_t* data, std::size_t size) {
  const KqBidi::SequenceRef payload(data, size);
  Refusable([&] {
    const auto list = KqBidi::DecodeEepromBlockList(payload);
    if (list.blocks.size() > 255) std::abort();
  });
  Refusable([&] {
    const auto block = KqBidi::DecodeEepromBlock(payload);
    if (block.data.size() + 24 > size) std::abort();
  });
  Refusable([&] {
    if (nlohmann::json::parse(KqBidi::InputCheckDocument(payload), nullptr, false).size() != 76) std::abort();
  });
  Refusable([&] {
    if (nlohmann::json::parse(KqBidi::InputCheckKqv300Document(payload), nullptr, false).size() != 44) std::abort();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Logs(data, size);
  PartsLog(data, size);
  Documents(data, size);
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (std::size_t size : {0u, 3u, 4u, 16u, 24u, 36u, 40u, 121u, 170u}) seeds.emplace_back(size, '\0');
  // Log items: code 6 (odd first byte), length 17, a piece of one byte; numbers 1 then 0.
  std::string logs;
  for (const char index : {'\x01', '\x00', '\x02'}) {
    std::string item = {1, 6, 0, 17};
    std::string payload(17, '\0');
    payload[7] = index;
    payload[11] = 1;
    payload[12] = index == 2 ? 1 : 0;
    logs += item + payload;
  }
  seeds.push_back(logs);
  // An EEPROM block of five bytes with its checksum.
  std::string block(20, '\0');
  block[19] = 5;
  block += std::string{1, 2, 3, 4, 5, 6, 2, 3, 4};
  seeds.push_back(block);
  return seeds;
}

}  // namespace kq::fuzz
