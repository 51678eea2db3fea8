#include "base/packet.h"

#include <array>

#include "base/error.h"
#include "platform/host.h"

namespace KqBidi {
namespace {

constexpr std::uint8_t kHeaderMagic[5] = {0x1B, 0x7C, 0x31, 0x30, 0x40};   // ESC "|10@"
constexpr std::uint8_t kTrailerMagic[5] = {0x1B, 0x7C, 0x31, 0x30, 0x24};  // ESC "|10$"

struct ModelEntry {
  int code;
  const char* text;
  const char* driver;
};

constexpr std::array<ModelEntry, 8> kModels = {{
    {1, "KQV-4xx", "Veltrin KQV-4"},
    {2, "KQV pro", "Veltrin KQV pro"},
    {3, "KQV600", "Veltrin KQV-6"},
    {4, "KQV600 PLVM", "Veltrin KQV-6 Polytint PLVM"},
    {5, "KQV6INKSERVER", "Veltrin KQV-6 Ink Server"},
    {6, "KQV600NBA", "Veltrin KQV-6e"},
    {7, "KQV600SBA", "Veltrin KQV-6e Polytint PLVM"},
    {8, "KQV300", "Veltrin KQV300"},
}};

constexpr PaddingRule kLargeBlocks{10240, 10240, 2048, true};
constexpr PaddingRule kSmallBlocks{6528, 2048, 2048, false};

void AppendZeros(Bytes& out, std::uint64_t count) { out.insert(out.end(), count, 0); }

}  // namespace

RequestPacket RequestPacket::Make(std::uint32_t sequence_id) {
  RequestPacket packet;
  packet.sequence_id = sequence_id;
  packet.trailer_value = sequence_id;
  return packet;
}

RequestPacket& RequestPacket::Add(std::uint16_t code, Bytes payload, bool expects_reply) {
  CommandItem item;
  item.code = code;
  item.payload = std::move(payload);
  item.expects_reply = expects_reply;
  items.push_back(std::move(item));
  return *this;
}

std::size_t RequestPacket::AwaitedReplies() const {
  std::size_t n = 0;
  for (const auto& item : items) n += item.expects_reply ? 1 : 0;
  return n;
}

const Command* FindReplyItem(const std::vector<ReplyPacket>& packets, std::uint16_t code) {
  for (const auto& packet : packets)
    for (const auto& item : packet.items)
      if (item.code == code) return &item;
  return nullptr;
}

PaddingRule PaddingRuleFor(int model_code) {
  return (model_code >= 1 && model_code <= 7) ? kSmallBlocks : kLargeBlocks;
}

int ModelCodeFromText(std::string_view text) {
  for (const auto& m : kModels)
    if (text == m.text) return m.code;
  return kModelUnknown;
}

std::string ModelTextFromCode(int code) {
  for (const auto& m : kModels)
    if (code == m.code) return m.text;
  return "unknown";
}

std::string ModelTextFromDriverName(std::string_view driver_name) {
  for (const auto& m : kModels)
    if (driver_name == m.driver) return m.text;
  return {};
}

std::uint32_t SequenceIdFromNanoseconds(std::uint64_t steady_ns) {
  return static_cast<std::uint32_t>((steady_ns / 10'000'000u) % 0xFFFFFFFFu);
}

std::uint32_t MakeSequenceId() {
  // The machine's monotonic clock, not the process's: a process started after another must not
  // send the ids the first one sent, or a stale reply left in a USB printer's output by an
  // earlier run carries the id the next run waits for. Tests move it with the manual clock.
  return SequenceIdFromNanoseconds(kq::clock::MachineNowMs() * 1'000'000u);
}

void PutBigEndian16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void PutBigEndian32(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

namespace {

constexpr std::uint64_t kMaxLength32 = 0xFFFFFFFFu;

// The zero padding after the trailer for a request that is `length` bytes up to there. The
// remainder term is never zero: a length already on the boundary gets a whole block.
std::uint64_t PaddingAfter(std::uint64_t length, const PaddingRule& rule) {
  if (rule.extra_first) {
    const std::uint64_t with_extra = length + rule.extra;
    return rule.extra + (rule.align - with_extra % rule.align);
  }
  return (rule.align - length % rule.align) + rule.extra;
}

void PutFrameHead(std::uint8_t* out, std::uint64_t length) {
  out[0] = '@';
  out[1] = '@';
  out[2] = 0;
  out[3] = 0;
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
}

// The encoded request behind `head_room` bytes kept for a frame head, in a buffer reserved to
// its exact final size, so that no part of it is ever copied to a larger one.
Bytes EncodeRequestAfter(std::size_t head_room, const RequestPacket& packet, int model_code) {
  const PaddingRule rule = PaddingRuleFor(model_code);
  std::uint64_t length = kLeadInSize + kHeaderSize + kTrailerSize;
  for (const auto& item : packet.items) {
    if (item.PayloadSize() > kMaxLength32) throw Error::InvalidArgument();
    length += kItemHeadSize + item.PayloadSize();
  }
  length += PaddingAfter(length, rule);
  // Both transports carry a request's length in 32 bits (the TCP frame head, the spooler's write).
  if (length > kMaxLength32) throw Error::InvalidArgument();

  Bytes out;
  out.reserve(head_room + length);
  AppendZeros(out, head_room + kLeadInSize);

  out.insert(out.end(), std::begin(kHeaderMagic), std::end(kHeaderMagic));
  out.push_back(packet.class_byte);
  out.push_back(packet.type_byte);
  out.push_back(0);
  PutBigEndian32(out, packet.sequence_id);
  AppendZeros(out, 20);

  for (const auto& item : packet.items) {
    out.push_back('#');
    out.push_back('#');
    PutBigEndian16(out, item.code);
    PutBigEndian32(out, static_cast<std::uint32_t>(item.PayloadSize()));
    out.insert(out.end(), item.payload.begin(), item.payload.end());
    out.insert(out.end(), item.borrowed.begin(), item.borrowed.end());
    out.insert(out.end(), item.tail.begin(), item.tail.end());
  }

  out.insert(out.end(), std::begin(kTrailerMagic), std::end(kTrailerMagic));
  out.push_back(packet.trailer_byte);
  AppendZeros(out, 2);
  PutBigEndian32(out, packet.trailer_value);
  AppendZeros(out, 4);
  AppendZeros(out, head_room + length - out.size());
  return out;
}

}  // namespace

Bytes EncodeRequest(const RequestPacket& packet, int model_code) { return EncodeRequestAfter(0, packet, model_code); }

Bytes EncodeNetworkFrame(const Bytes& request) {
  Bytes out(kFrameHeadSize);
  PutFrameHead(out.data(), request.size());
  out.insert(out.end(), request.begin(), request.end());
  return out;
}

Bytes EncodeNetworkRequest(const RequestPacket& packet, int model_code) {
  Bytes frame = EncodeRequestAfter(kFrameHeadSize, packet, model_code);
  PutFrameHead(frame.data(), frame.size() - kFrameHeadSize);
  return frame;
}

Bytes EncodeControlFrame(const Command& command) {
  Bytes out;
  out.reserve(kFrameHeadSize + command.payload.size());
  out.push_back('@');
  out.push_back('@');
  PutBigEndian16(out, command.code);
  PutBigEndian32(out, static_cast<std::uint32_t>(command.payload.size()));
  out.insert(out.end(), command.payload.begin(), command.payload.end());
  return out;
}

std::uint32_t WordChecksum(const std::uint8_t* data, std::uint64_t size) {
  std::uint32_t sum = 0;
  std::uint64_t i = 0;
  for (; i + 4 <= size; i += 4) sum += GetBigEndian32(data + i);
  if (i < size) {
    std::uint8_t last[4] = {0, 0, 0, 0};
    for (std::uint64_t j = 0; i + j < size; ++j) last[j] = data[i + j];
    sum += GetBigEndian32(last);
  }
  return sum;
}

Bytes EncodeEepromBlock(const EepromBlock& block) {
  Bytes out;
  out.reserve(block.size + 16);
  PutBigEndian32(out, static_cast<std::uint32_t>(block.first));
  PutBigEndian32(out, static_cast<std::uint32_t>(block.second));
  PutBigEndian32(out, static_cast<std::uint32_t>(block.size));
  if (block.size != 0) out.insert(out.end(), block.data, block.data + block.size);
  PutBigEndian32(out, block.size != 0 ? WordChecksum(block.data, block.size) : 0);
  return out;
}

}  // namespace KqBidi
