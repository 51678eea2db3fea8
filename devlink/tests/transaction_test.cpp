// Transactions over a scripted connector: the USB and TCP paths, the gathering rules and the
// translation of the transport's signals.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "base/error.h"
#include "command/transaction.h"
#include "fake_stream.h"
#include "testkit/hostroot.h"
#include "testkit/printer_wire.h"

namespace {

using devlink_test::Bytes;
using devlink_test::Concat;
using devlink_test::FakeStream;
namespace wire = kq::testkit::wire;

// A connector whose every open replays the same scripted reply, and which records what a
// transaction did with it: the ports opened, the bytes written and the number of reads. Its
// streams hold a reference back to it, so it must outlive them. Set the public switches before
// running the transaction under test.
class FakeConnector : public KqBidi::communications::Connector {
 public:
  FakeConnector(int type, Bytes reply) : Connector("queue"), type_(type), reply_(std::move(reply)) {}
  std::string GetDeviceId() override { return device_id; }
  // USB has no port, so -1 is recorded; a test can then tell from `opened` which of the two paths
  // was taken.
  std::unique_ptr<KqBidi::communications::Stream> OpenUsb() override { return Open(-1); }
  std::unique_ptr<KqBidi::communications::Stream> OpenNetwork(int port) override { return Open(port); }
  bool IsAvailable() override { return available; }
  int ProtocolType() override { return type_; }
  std::uint64_t ReadSize() override { return read_size; }
  // An empty `device_id` stands for a device that cannot tell its model. Throwing here, rather
  // than returning an empty string, is what sends the model lookup on to the driver.
  std::string GetModel() override {
    if (device_id.empty()) throw KqBidi::Error::Unavailable();
    return device_id;
  }

  std::function<void()> on_read;  // throws a transport signal when set
  bool available = true;
  bool write_result = true;
  std::uint64_t read_size = 0;
  std::string device_id = "KQV600 PLVM";
  std::vector<int> opened;
  Bytes written;
  int reads = 0;

 private:
  class Stream : public FakeStream {
   public:
    Stream(FakeConnector& owner, const Bytes& data) : FakeStream(FakeStream::Split(data, 3)), owner_(owner) {}
    // The sent bytes reach the connector only when the stream is destroyed, so `written` stays
    // empty while a transaction is running and is complete once it has returned. A second open
    // would replace the bytes of the first.
    ~Stream() override { owner_.written = written; }
    std::size_t Read(std::vector<std::uint8_t>& buffer) override {
      // Counted before the hook runs, so a read that ends in a thrown signal still counts.
      ++owner_.reads;
      if (owner_.on_read) owner_.on_read();
      return FakeStream::Read(buffer);
    }

   private:
    FakeConnector& owner_;
  };
  std::unique_ptr<KqBidi::communications::Stream> Open(int port) {
    // Recorded before any data moves, so an exchange that fails later still shows which port it
    // opened.
    opened.push_back(port);
    auto s = std::make_unique<Stream>(*this, reply_);
    // Copied at opening: changing the connector's `write_result` afterwards does not affect this
    // stream. `on_read`, in contrast, is looked up on the connector at each read.
    s->write_result = write_result;
    return s;
  }
  int type_;
  Bytes reply_;
};

// Gives 0 when nothing is thrown, so an expected non-zero code also proves that the call failed.
// Only library errors are turned into codes; any other exception passes through and fails the
// test.
int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KqBidi::Error& e) {
    return e.code();
  }
  return 0;
}

// Builds a request with `awaited` items that each expect a reply, coded from 22 upwards:
// Request(7, 2) holds items 22 and 23. The scripted replies carry other item codes, such as 48 and
// 87, because replies are matched to the request by its id.
KqBidi::RequestPacket Request(std::uint32_t id, int awaited) {
  auto r = KqBidi::RequestPacket::Make(id);
  for (int i = 0; i < awaited; ++i) r.Add(static_cast<std::uint16_t>(22 + i), Bytes(8, 0));
  return r;
}

TEST(DevlinkTransaction, UsbGathersMatchingPacketsAndDropsStaleOnes) {
  // Two replies are awaited. The packet with id 6 is dropped, the first with id 7 brings one item,
  // the nine zero bytes are passed over, and the next brings two more. That makes three, enough to
  // stop before the last packet.
  Bytes stream = Concat({wire::ReplyPacket(6, {{48, Bytes(16, 0)}}),  // an earlier request's
                         wire::ReplyPacket(7, {{48, Bytes(16, 1)}}, 2), Bytes(9, 0),
                         wire::ReplyPacket(7, {{60, Bytes{1}}, {87, Bytes{2}}}),  // more than awaited
                         wire::ReplyPacket(7, {{99, Bytes{3}}})});                // never read
  FakeConnector c(KqBidi::communications::kProtocolUsb, stream);
  auto packets = KqBidi::RunTransaction(c, Request(7, 2));
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].items.at(0).payload, Bytes(16, 1));
  // The packet that completes the count is kept whole, including its surplus item.
  EXPECT_EQ(packets[1].items.size(), 2u);
  EXPECT_EQ(c.opened, (std::vector<int>{-1}));
  // The request went out as one encoded request, padded for the connector's model (code 4).
  EXPECT_EQ(c.written.size(), 6144u);
  EXPECT_EQ(c.written[2432], 0x1B);
}

TEST(DevlinkTransaction, TcpFramesTheRequestAndReadsFrames) {
  // Zero bytes after a packet inside a frame must not be taken for another packet.
  Bytes frame1 = wire::MainFrame(Concat({wire::ReplyPacket(3, {{48, Bytes(16, 0)}}), Bytes(100, 0)}));
  Bytes frame2 = wire::MainFrame(Concat({wire::ReplyPacket(9, {{1, {}}}), wire::ReplyPacket(3, {{87, Bytes{5}}})}));
  // The single byte ahead of the first frame must be skipped for the frame to be found. In the
  // second frame the packet with id 9 is dropped and the one with id 3 behind it is still
  // gathered.
  FakeConnector c(KqBidi::communications::kProtocolNetwork, Concat({Bytes{0x11}, frame1, frame2}));
  auto packets = KqBidi::RunTransaction(c, Request(3, 2));
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[1].items.at(0).code, 87);
  EXPECT_EQ(c.opened, (std::vector<int>{48000}));
  ASSERT_GE(c.written.size(), 8u);
  // The last four header bytes are the payload length, high byte first: 0x1800 is 6,144. The eight
  // header bytes themselves are not counted.
  EXPECT_EQ(Bytes(c.written.begin(), c.written.begin() + 8), (Bytes{0x40, 0x40, 0, 0, 0, 0, 0x18, 0x00}));  // 6,144
  EXPECT_EQ(c.written.size(), 8u + 6144u);
}

TEST(DevlinkTransaction, FailuresTable) {
  using KqBidi::communications::kProtocolNetwork;
  using KqBidi::communications::kProtocolUsb;
  // A complete reply to request 1, so a network row can fail only through what its setup changes.
  const Bytes ok_reply = wire::MainFrame(wire::ReplyPacket(1, {{48, Bytes(16, 0)}}));
  struct Case {
    const char* name;
    int type;
    std::function<void(FakeConnector&)> setup;
    int code;
  } cases[] = {
      {"unavailable", kProtocolNetwork, [](FakeConnector& c) { c.available = false; }, 1003},
      {"usb busy", kProtocolUsb,
       [](FakeConnector& c) { c.on_read = [] { throw KqBidi::communications::UsbPortBusyException(); }; }, 1009},
      {"usb job time-out", kProtocolUsb,
       [](FakeConnector& c) {
         c.on_read = [] { throw KqBidi::communications::TimeoutException("Timeout: job was not completed"); };
       },
       1005},
      {"tcp time-out", kProtocolNetwork,
       [](FakeConnector& c) { c.on_read = [] { throw KqBidi::communications::TimeoutException("network timeout"); }; },
       1005},
      {"usb read failure passes through", kProtocolUsb,
       [](FakeConnector& c) { c.on_read = [] { throw KqBidi::Error::System(); }; }, 1010},
      {"write false", kProtocolNetwork, [](FakeConnector& c) { c.write_result = false; }, 1011},
      {"data ends before the replies", kProtocolUsb, [](FakeConnector&) {}, 1006},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The USB rows get 40 zero bytes, which hold no packet. By themselves they lead to 1006; in
    // the other USB rows the hook throws at the first read, before the data matters.
    FakeConnector connector(c.type, c.type == kProtocolUsb ? Bytes(40, 0) : ok_reply);
    c.setup(connector);
    EXPECT_EQ(CodeOf([&] { KqBidi::RunTransaction(connector, Request(1, 1)); }), c.code);
  }
  // A network busy signal is not translated on the network path.
  FakeConnector net(kProtocolNetwork, ok_reply);
  net.on_read = [] { throw KqBidi::communications::UsbPortBusyException(); };
  EXPECT_THROW(KqBidi::RunTransaction(net, Request(1, 1)), KqBidi::communications::UsbPortBusyException);
  // Any other protocol type is a domain error.
  FakeConnector odd(5, ok_reply);
  try {
    KqBidi::RunTransaction(odd, Request(1, 1));
    // Without this, a call that threw nothing would pass unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "Invalid protocol type.");
  }
}

TEST(DevlinkTransaction, NothingAwaitedReadsNothing) {
  for (int type : {KqBidi::communications::kProtocolUsb, KqBidi::communications::kProtocolNetwork}) {
    SCOPED_TRACE(type);
    FakeConnector c(type, Bytes{});
    auto r = KqBidi::RequestPacket::Make(4);
    // The `false` marks the item as expecting no reply, which leaves the awaited count at zero.
    r.Add(26, Bytes(16, 1), false);
    EXPECT_TRUE(KqBidi::RunTransaction(c, r).empty());
    EXPECT_EQ(c.reads, 0);
  }
}

TEST(DevlinkTransaction, ModelFallsBackToTheDriverOnlyForQueues) {
  // The device cannot tell its model and the connector has a queue name: the driver is asked,
  // which for this queue fails; the failure ends the exchange before anything is sent.
  kq::testkit::TempHostRoot root;  // a machine without that queue
  FakeConnector c(KqBidi::communications::kProtocolNetwork, Bytes{});
  c.device_id.clear();
  EXPECT_EQ(CodeOf([&] { KqBidi::RunTransaction(c, Request(1, 1)); }), 1001);
  EXPECT_TRUE(c.written.empty());
  EXPECT_EQ(c.opened.size(), 1u);  // connected first
}

TEST(DevlinkTransaction, ControlChannel) {
  FakeConnector net(KqBidi::communications::kProtocolNetwork, wire::ControlFrame(263, Bytes{1, 2}));
  KqBidi::Command reply = KqBidi::RunControlTransaction(net, {7, Bytes(4, 0)});
  EXPECT_EQ(reply.code, 263);
  EXPECT_EQ(net.opened, (std::vector<int>{48001}));
  // Marker 0x40 0x40, code 7 in two bytes, length 4 in four bytes, then the four payload bytes.
  EXPECT_EQ(net.written, (Bytes{0x40, 0x40, 0, 7, 0, 0, 0, 4, 0, 0, 0, 0}));

  FakeConnector usb(KqBidi::communications::kProtocolUsb, Bytes{});
  EXPECT_EQ(CodeOf([&] { KqBidi::RunControlTransaction(usb, {7, Bytes(4, 0)}); }), 1002);
  // The same USB connector now gives 1003 instead of 1002, so availability is checked before the
  // protocol type.
  usb.available = false;
  EXPECT_EQ(CodeOf([&] { KqBidi::RunControlTransaction(usb, {7, Bytes(4, 0)}); }), 1003);

  FakeConnector slow(KqBidi::communications::kProtocolNetwork, Bytes{});
  slow.on_read = [] { throw KqBidi::communications::TimeoutException("network timeout"); };
  // The control transactions translate no transport signal: the time-out leaves them as it is.
  EXPECT_THROW(KqBidi::RunControlTransaction(slow, {7, Bytes(4, 0)}), KqBidi::communications::TimeoutException);
  EXPECT_THROW(KqBidi::RunControlPartsLogTransaction(slow, {11, {}}, [](auto, auto, auto) {}),
               KqBidi::communications::TimeoutException);

  FakeConnector parts(KqBidi::communications::kProtocolNetwork, wire::ControlFrame(267, Bytes(1500, 3)));
  std::vector<std::uint64_t> sizes;
  KqBidi::RunControlPartsLogTransaction(parts, {11, Bytes(12, 0)},
                                        [&](std::uint32_t code, const std::uint8_t*, std::uint64_t n) {
                                          EXPECT_EQ(code, 267u);
                                          sizes.push_back(n);
                                        });
  // The 1,500 bytes arrive in pieces of at most 1,024, leaving 476, and a call with size 0 marks
  // the end. The reply's code comes with each call, the last one included.
  EXPECT_EQ(sizes, (std::vector<std::uint64_t>{1024, 476, 0}));
  FakeConnector refused(KqBidi::communications::kProtocolNetwork, Bytes{});
  refused.write_result = false;
  EXPECT_EQ(CodeOf([&] { KqBidi::RunControlPartsLogTransaction(refused, {11, {}}, [](auto, auto, auto) {}); }), 1011);
}

TEST(DevlinkTransaction, LogTransactionsOverBothPaths) {
  const Bytes stale = wire::ReplyPacket(1, {{6, Bytes{9}}});
  // Both replies sit in one packet, so the callback has to run once per item, not once per packet.
  const Bytes ours = wire::ReplyPacket(2, {{6, Bytes{1}}, {6, Bytes{2}}});
  struct Case {
    int type;
    Bytes data;
  } cases[] = {
      {KqBidi::communications::kProtocolUsb, Concat({stale, ours})},
      {KqBidi::communications::kProtocolNetwork, Concat({wire::MainFrame(stale), wire::MainFrame(ours)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    FakeConnector connector(c.type, c.data);
    auto r = KqBidi::RequestPacket::Make(2);
    r.Add(35, Bytes(8, 0)).Add(35, Bytes(8, 0));
    std::vector<Bytes> seen;
    KqBidi::RunLogTransaction(connector, r, [&](const KqBidi::Command& item) { seen.push_back(item.payload); });
    EXPECT_EQ(seen, (std::vector<Bytes>{Bytes{1}, Bytes{2}}));

    FakeConnector parts(c.type, c.data);
    auto one = KqBidi::RequestPacket::Make(2);
    // Only one reply is awaited here, yet the packet holds two items; both are passed on, since a
    // packet is handled to its end.
    one.Add(151, Bytes(8, 0));
    int chunks = 0;
    KqBidi::RunPartsLogTransaction(parts, one, [&](std::uint32_t, const std::uint8_t*, std::uint64_t) { ++chunks; });
    EXPECT_EQ(chunks, 4);  // two items, each (1 byte) then (null, 0)
  }
}

}  // namespace
