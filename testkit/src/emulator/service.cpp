/*
 * Builds the binary replies a printer emulator gives to log and block requests, and keeps the
 * blocks in memory. Attach hooks three handlers into the emulator; each takes the one mutex, works
 * on the block map and returns a finished reply item. What a host stores, or a test puts in
 * directly, is what later loads and lists report. The same checksum serves both directions: it is
 * verified on a store and appended on a load.
 */
#include "testkit/emulator_service.h"

#include <algorithm>

namespace kq::testkit {

namespace {

using wire::Bytes;

// Zeros fill the reply from byte 4 up to size. A size below 4 would cut into the result itself.
Bytes ResultPayload(std::uint32_t result, std::size_t size) {
  Bytes out;
  wire::Be32(out, result);
  out.resize(size, 0);
  return out;
}

// Fixed-width field: longer text is cut at width with no terminator, shorter text is filled up
// with zeros.
void PutText(Bytes& out, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

}  // namespace

// The data starts at byte 16, after a zero result, the index, the size, the last flag and three
// zero bytes.
wire::Item LogPieceItem(std::uint32_t index, const Bytes& data, bool last) {
  Bytes payload;
  wire::Be32(payload, 0);
  wire::Be32(payload, index);
  wire::Be32(payload, static_cast<std::uint32_t>(data.size()));
  payload.push_back(last ? 1 : 0);
  payload.insert(payload.end(), 3, 0);
  payload.insert(payload.end(), data.begin(), data.end());
  return {6, std::move(payload)};
}

// The handler owns the list and returns a copy, so repeated requests get the same items again.
void ServeLog(PrinterEmulator& printer, std::vector<wire::Item> items) {
  printer.AnswerWith(35, [items = std::move(items)](const wire::Item&) { return items; });
}

// The data starts at byte 36: 4 for the result, 18 for the code, 2 zeros and 12 for the serial
// number.
Bytes PartsLogPayload(std::uint32_t result, const std::string& digits_18_code, const std::string& serial_number,
                      const Bytes& data) {
  Bytes out;
  wire::Be32(out, result);
  PutText(out, digits_18_code, 18);
  out.insert(out.end(), 2, 0);
  PutText(out, serial_number, 12);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Adds big-endian words modulo 2^32, with a short last word filled by zeros on the right. The
// bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304.
std::uint32_t BlockWordSum(const Bytes& data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t j = 0; j < 4; ++j) word = (word << 8) | (i + j < data.size() ? data[i + j] : 0);
    sum += word;
  }
  return sum;
}

// The handlers keep a plain pointer to this object, so it must live as long as the emulator may
// call them.
void EepromState::Attach(PrinterEmulator& printer) {
  printer.AnswerWith(85, [this](const wire::Item&) { return List(); });
  printer.AnswerWith(28, [this](const wire::Item& request) { return Load(request); });
  printer.AnswerWith(23, [this](const wire::Item& request) { return Store(request); });
}

void EepromState::Put(std::int32_t number, Block block) {
  std::lock_guard lock(mutex_);
  blocks_[number] = std::move(block);
}

EepromState::Block EepromState::Get(std::int32_t number) const {
  std::lock_guard lock(mutex_);
  auto it = blocks_.find(number);
  return it == blocks_.end() ? Block{} : it->second;
}

std::size_t EepromState::Stores() const {
  std::lock_guard lock(mutex_);
  return stores_;
}

void EepromState::CorruptNextLoad() {
  std::lock_guard lock(mutex_);
  corrupt_next_ = true;
}

std::vector<wire::Item> EepromState::List() const {
  std::lock_guard lock(mutex_);
  Bytes out = ResultPayload(0, 16);
  // The count is one byte, and the loop below stops at the same limit: with 300 blocks both the
  // count and the number of entries are 255.
  out[4] = static_cast<std::uint8_t>(std::min<std::size_t>(blocks_.size(), 255));
  std::size_t n = 0;
  for (const auto& [number, block] : blocks_) {
    if (n++ == 255) break;
    wire::Be32(out, static_cast<std::uint32_t>(block.first));
    wire::Be32(out, static_cast<std::uint32_t>(block.second));
    wire::Be32(out, block.third);
    wire::Be32(out, static_cast<std::uint32_t>(number));  // not read by the host
  }
  return {{38, std::move(out)}};
}

std::vector<wire::Item> EepromState::Load(const wire::Item& request) {
  std::lock_guard lock(mutex_);
  if (request.payload.size() < 4) return {{7, ResultPayload(1, 4)}};
  const auto number = static_cast<std::int32_t>(wire::ReadBe32(request.payload.data()));
  auto it = blocks_.find(number);
  if (it == blocks_.end()) return {{7, ResultPayload(2, 4)}};
  const Block& block = it->second;
  Bytes out = ResultPayload(0, 8);
  wire::Be32(out, static_cast<std::uint32_t>(block.first));
  wire::Be32(out, static_cast<std::uint32_t>(block.second));
  wire::Be32(out, static_cast<std::uint32_t>(block.data.size()));
  out.insert(out.end(), block.data.begin(), block.data.end());
  // Adding 1 makes the sum wrong for a single load. The early returns above leave the flag set, so
  // it waits for a load that finds its block.
  wire::Be32(out, BlockWordSum(block.data) + (corrupt_next_ ? 1 : 0));
  corrupt_next_ = false;
  return {{7, std::move(out)}};
}

std::vector<wire::Item> EepromState::Store(const wire::Item& request) {
  std::lock_guard lock(mutex_);
  // Counted before the checks, so rejected stores are included.
  ++stores_;
  const Bytes& p = request.payload;
  if (p.size() < 16) return {{9, ResultPayload(1, 16)}};
  const std::uint32_t size = wire::ReadBe32(p.data() + 8);
  // 12 bytes of header plus 4 of checksum surround the data, so 20 data bytes need exactly 36.
  if (p.size() != std::size_t{size} + 16) return {{9, ResultPayload(1, 16)}};
  Bytes data(p.begin() + 12, p.begin() + 12 + size);
  if (wire::ReadBe32(p.data() + 12 + size) != BlockWordSum(data)) return {{9, ResultPayload(1, 16)}};
  // Blocks are found by the number their first value carries.
  const auto first = static_cast<std::int32_t>(wire::ReadBe32(p.data()));
  // Creates the block if the number is new. The request carries no third value, so an existing
  // block keeps the one it has.
  Block& block = blocks_[first];
  block.first = first;
  block.second = static_cast<std::int32_t>(wire::ReadBe32(p.data() + 4));
  block.data = std::move(data);
  return {{9, ResultPayload(0, 16)}};
}

}  // namespace kq::testkit
