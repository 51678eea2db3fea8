// The heap a firmware update takes while it sends, measured: every allocation of the calling
// thread is counted between the start and the end of the call, and the highest sum still held
// is the peak. A part's image must be held once (the request the transport sends), whatever
// the transport, beside the caller's own copy, which is not counted.
//
// This program replaces the global allocation functions to count, so it is a test program of
// its own rather than a part of devlink_tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capi/guard.h"
#include "devlink/devlink.h"
#include "testkit/printer_wire.h"
#include "transport/printer.h"
#include "transport/stream.h"

namespace {

// Counts on the thread that set `counting`; every block carries its size in front of it.
thread_local bool counting = false;
thread_local std::size_t held = 0;
thread_local std::size_t peak = 0;

constexpr std::size_t kHead = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHead));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = counting ? size : 0;
  if (counting) {
    held += size;
    if (held > peak) peak = held;
  }
  return block + kHead;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = static_cast<unsigned char*>(pointer) - kHead;
  const std::size_t size = *reinterpret_cast<std::size_t*>(block);
  if (counting && size <= held) held -= size;
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace wire = kq::testkit::wire;

// A printer that takes whatever is written without keeping it and answers item 22 with a
// result of 0 under the request's sequence id; it counts what it was sent.
class Sink : public KqBidi::communications::Stream {
 public:
  Sink(int protocol, std::size_t& sent) : network_(protocol == KqBidi::communications::kProtocolNetwork), sent_(sent) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    // The id stands in the request header after the lead-in (and the TCP frame head).
    const std::size_t at = (network_ ? 8 : 0) + 2432 + 8;
    if (sent_ == 0 && size >= at + 4) {
      const std::uint32_t id = (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
                               (std::uint32_t{data[at + 2]} << 8) | data[at + 3];
      const Bytes packet = wire::ReplyPacket(id, {{48, Bytes(16, 0)}});
      reply_ = network_ ? wire::MainFrame(packet) : packet;
    }
    sent_ += size;
  }
  std::size_t Read(std::vector<std::uint8_t>& buffer) override {
    const std::size_t n = std::min(buffer.size(), reply_.size() - at_);
    std::copy(reply_.begin() + static_cast<std::ptrdiff_t>(at_), reply_.begin() + static_cast<std::ptrdiff_t>(at_ + n),
              buffer.begin());
    at_ += n;
    return n;
  }

 private:
  bool network_;
  std::size_t& sent_;
  Bytes reply_;
  std::size_t at_ = 0;
};

class SinkConnector : public KqBidi::communications::Connector {
 public:
  SinkConnector(int protocol, std::size_t& sent) : Connector(""), protocol_(protocol), sent_(sent) {}
  std::string GetDeviceId() override { return "MFG:Veltrin;MDL:KQV600 PLVM;"; }
  std::unique_ptr<KqBidi::communications::Stream> OpenUsb() override {
    return std::make_unique<Sink>(protocol_, sent_);
  }
  std::unique_ptr<KqBidi::communications::Stream> OpenNetwork(int) override {
    return std::make_unique<Sink>(protocol_, sent_);
  }
  bool IsAvailable() override { return true; }
  int ProtocolType() override { return protocol_; }
  std::uint64_t ReadSize() override { return 0; }
  std::string GetModel() override { return "KQV600 PLVM"; }

 private:
  int protocol_;
  std::size_t& sent_;
};

TEST(FirmwareUpdateMemory, APartsImageIsHeldOnceWhileItIsSent) {
  constexpr std::size_t kImage = std::size_t{64} << 20;  // 64 MiB
  const std::vector<std::uint8_t> image(kImage, 0x5A);
  struct Road {
    const char* name;
    int protocol;
  } roads[] = {{"TCP", KqBidi::communications::kProtocolNetwork}, {"USB", KqBidi::communications::kProtocolUsb}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    std::size_t sent = 0;
    kqbidi_printer_tag printer{std::make_unique<KqBidi::SystemPrinter>(
        std::nullopt, [&] { return std::make_unique<SinkConnector>(road.protocol, sent); })};
    const kqbidi_firmware_part parts[] = {{1, 0, 0x01020003, static_cast<std::uint32_t>(kImage), image.data()}};
    kqbidi_error_tag error{-7, "x"};
    held = peak = 0;
    counting = true;
    kqbidi_update_firmware(&printer, parts, 1, &error);
    counting = false;
    EXPECT_EQ(error.code, 0);
    // The whole image went out, framed (item head, size, version, checksum; header, trailer).
    EXPECT_GT(sent, kImage + 16);
    // One copy of the image in the request as it is sent, and little else: the payload, the
    // request and the frame each holding a copy of their own took three (192 MiB and more).
    RecordProperty(std::string("peak_bytes_") + road.name, std::to_string(peak));
    EXPECT_GE(peak, kImage);
    EXPECT_LT(peak, kImage + kImage / 8) << "peak " << peak / (1 << 20) << " MiB";
  }
}

}  // namespace
