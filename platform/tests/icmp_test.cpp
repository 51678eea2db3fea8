// ICMP echo through the machine's own sockets, with no script in the root: the ping socket where
// the kernel allows it, the raw socket where it refuses ping sockets and the process holds the
// raw-socket right, and an access error where it has neither. Each form is tried against the
// loopback address, in a network of the test's own where the form needs one; the packet rules
// underneath are tried on hand-made packets.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

#include "../src/net/icmp_packet.h"
#include "platform/host.h"
#include "platform/net.h"
#include "testkit/hostroot.h"
#include "testkit/private_network.h"

namespace net = kq::net;
namespace icmp = kq::net::icmp;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Echoed {
  DWORD replies = 0;
  DWORD error = 0;
  ULONG status = 0;
  net::IPAddr from = 0;
};

net::IPAddr Loopback() {
  net::IPAddr address = 0;
  EXPECT_EQ(net::inet_pton(net::AF_INET, "127.0.0.1", &address), 1);
  return address;
}

// One echo of 127.0.0.1 through a handle of its own, as the device protocol sends it.
Echoed EchoLoopback(DWORD timeoutMs = 5000) {
  HANDLE handle = net::IcmpCreateFile();
  alignas(8) unsigned char reply[sizeof(net::ICMP_ECHO_REPLY)] = {};
  ::SetLastError(0);
  Echoed e;
  e.replies = net::IcmpSendEcho(handle, Loopback(), nullptr, 0, nullptr, reply, sizeof reply, timeoutMs);
  e.error = ::GetLastError();
  net::ICMP_ECHO_REPLY r;
  std::memcpy(&r, reply, sizeof r);
  e.status = r.Status;
  e.from = r.Address;
  net::IcmpCloseHandle(handle);
  return e;
}

class MachineEcho : public testing::Test {
 protected:
  void TearDown() override {
    net::RefusePingSockets(false);
    // The machine answered: nothing was scripted, and nothing wrote a script.
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "net" / "icmp.json"));
  }
  kq::testkit::TempHostRoot root_;
};

TEST_F(MachineEcho, PingSocketAnswersWithoutTheRawSocketRight) {
  Echoed e;
  const bool ran = kq::testkit::RunInPrivateNetwork(true, [&] {
    kq::testkit::WithoutRawSocketRight unprivileged;
    ASSERT_FALSE(kq::testkit::MayOpenRawIcmpSocket());
    e = EchoLoopback();
  });
  if (!ran) GTEST_SKIP() << "this process may not make a network of its own";
  EXPECT_EQ(e.replies, 1u) << e.error;
  EXPECT_EQ(e.status, net::IP_SUCCESS);
  EXPECT_EQ(e.from, Loopback());
}

TEST_F(MachineEcho, RawSocketAnswersWherePingSocketsAreRefused) {
  // Both ways of refusing: the kernel's (ping_group_range "1 0" in a network of the test's own)
  // and the platform's stand-in for it on the machine's own network.
  struct Form {
    const char* name;
    bool private_network;
  } forms[] = {{"kernel refuses", true}, {"platform plays a refusing kernel", false}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    Echoed e;
    bool raw = false;
    const auto echo = [&] {
      raw = kq::testkit::MayOpenRawIcmpSocket();
      if (form.private_network) {
        EXPECT_FALSE(kq::testkit::MayOpenPingSocket());
      }
      if (raw) e = EchoLoopback();
    };
    if (form.private_network) {
      if (!kq::testkit::RunInPrivateNetwork(false, echo)) continue;
    } else {
      net::RefusePingSockets(true);
      echo();
      net::RefusePingSockets(false);
    }
    if (!raw) continue;  // a process without the raw-socket right cannot take this road
    EXPECT_EQ(e.replies, 1u) << e.error;
    EXPECT_EQ(e.status, net::IP_SUCCESS);
    EXPECT_EQ(e.from, Loopback());
  }
  if (!kq::testkit::MayOpenRawIcmpSocket()) GTEST_SKIP() << "this process holds no raw-socket right";
}

TEST_F(MachineEcho, NeitherSocketIsAnAccessErrorAtOnceNotATimeOut) {
  // Under a manual clock a time-out would never come: the call returns because nothing waits.
  kq::clock::SetManual();
  net::RefusePingSockets(true);
  Echoed e;
  {
    kq::testkit::WithoutRawSocketRight unprivileged;
    ASSERT_FALSE(kq::testkit::MayOpenRawIcmpSocket());
    e = EchoLoopback(1000);
  }
  kq::clock::SetReal();
  EXPECT_EQ(e.replies, 0u);
  EXPECT_EQ(e.error, ERROR_ACCESS_DENIED);

  // The same where the kernel itself refuses ping sockets.
  Echoed refused;
  if (kq::testkit::RunInPrivateNetwork(false, [&] {
        kq::testkit::WithoutRawSocketRight unprivileged;
        refused = EchoLoopback(1000);
      })) {
    EXPECT_EQ(refused.replies, 0u);
    EXPECT_EQ(refused.error, ERROR_ACCESS_DENIED);
  }
}

// ---- The packets underneath ----

TEST(IcmpPackets, EchoRequestCarriesItsChecksum) {
  // 0800 + 0000 + 1234 + 0001 = 1A35; its complement E5CA.
  EXPECT_EQ(icmp::EchoRequest(0x1234, 0x0001),
            (std::array<std::uint8_t, 8>{0x08, 0x00, 0xE5, 0xCA, 0x12, 0x34, 0x00, 0x01}));
  // 0800 + FFFF + FFFF = 207FE, its carries folded back: 0800; its complement F7FF.
  EXPECT_EQ(icmp::EchoRequest(0xFFFF, 0xFFFF),
            (std::array<std::uint8_t, 8>{0x08, 0x00, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  const std::uint8_t odd[] = {0x01, 0x02, 0x03};  // 0102 + 0300 = 0402 -> FBFD
  EXPECT_EQ(icmp::Checksum(odd, sizeof odd), 0xFBFD);
}

// An IPv4 header from 127.0.0.2 to 127.0.0.1 (20 bytes, or more with options), then `message`.
Bytes RawDatagram(const Bytes& message, std::uint8_t version_ihl = 0x45, std::uint8_t protocol = 1) {
  Bytes d = {version_ihl, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x40, protocol,
             0x00,        0x00, 0x7F, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00, 0x01};
  d.resize(static_cast<std::size_t>(version_ihl & 0x0F) * 4, 0x01);  // option bytes
  d.insert(d.end(), message.begin(), message.end());
  return d;
}

TEST(IcmpPackets, RawSocketDatagramsTakenApart) {
  // Echo reply, identifier 1234, sequence 0007: 0000 + 1234 + 0007 = 123B -> EDC4.
  const Bytes reply = {0x00, 0x00, 0xED, 0xC4, 0x12, 0x34, 0x00, 0x07};
  // The same request looped back to the raw socket: 0800 + 1234 + 0007 = 1A3B -> E5C4.
  const Bytes request = {0x08, 0x00, 0xE5, 0xC4, 0x12, 0x34, 0x00, 0x07};
  Bytes damaged = reply;
  damaged[7] = 0x08;  // checksum no longer fits
  // Destination unreachable: 0300 -> FCFF.
  const Bytes unreachable = {0x03, 0x00, 0xFC, 0xFF, 0x00, 0x00, 0x00, 0x00};
  const Bytes whole = RawDatagram(reply);
  struct Case {
    const char* name;
    Bytes datagram;
    bool taken;
  } cases[] = {
      {"an echo reply", whole, true},
      {"an echo reply behind header options", RawDatagram(reply, 0x46), true},
      {"our own request seen on loopback", RawDatagram(request), false},
      {"a damaged reply", RawDatagram(damaged), false},
      {"another ICMP message", RawDatagram(unreachable), false},
      {"not ICMP", RawDatagram(reply, 0x45, 17), false},
      {"not IPv4", RawDatagram(reply, 0x65), false},
      {"a header length below 20", RawDatagram(reply, 0x44), false},
      {"cut inside the message", Bytes(whole.begin(), whole.end() - 1), false},
      {"cut inside the header", Bytes(whole.begin(), whole.begin() + 19), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    icmp::EchoReply out;
    ASSERT_EQ(icmp::ParseRawSocketReply(c.datagram.data(), c.datagram.size(), out), c.taken);
    if (!c.taken) continue;
    const std::uint8_t from[4] = {127, 0, 0, 2};
    EXPECT_EQ(std::memcmp(&out.from, from, 4), 0);
    EXPECT_EQ(out.identifier, 0x1234);
    EXPECT_EQ(out.sequence, 7);
  }
}

TEST(IcmpPackets, PingSocketDatagramsTakenApart) {
  const Bytes reply = {0x00, 0x00, 0xED, 0xC4, 0x12, 0x34, 0x00, 0x07};
  icmp::EchoReply out;
  ASSERT_TRUE(icmp::ParsePingSocketReply(reply.data(), reply.size(), 0x0200007F, out));
  EXPECT_EQ(out.from, 0x0200007Fu);
  EXPECT_EQ(out.identifier, 0x1234);
  EXPECT_EQ(out.sequence, 7);
  const Bytes request = {0x08, 0x00, 0xE5, 0xC4, 0x12, 0x34, 0x00, 0x07};
  EXPECT_FALSE(icmp::ParsePingSocketReply(request.data(), request.size(), 0x0200007F, out));
  EXPECT_FALSE(icmp::ParsePingSocketReply(reply.data(), 7, 0x0200007F, out));
}

TEST(IcmpPackets, ARawSocketTakesOnlyItsOwnReply) {
  const icmp::EchoReply reply{0x0200007F, 0x1234, 7};
  struct Case {
    const char* name;
    std::uint32_t destination;
    std::uint16_t sequence;
    bool raw;
    std::uint16_t identifier;
    bool answers;
  } cases[] = {
      {"raw: sender, sequence and identifier ours", 0x0200007F, 7, true, 0x1234, true},
      {"raw: another program's identifier", 0x0200007F, 7, true, 0x4321, false},
      {"raw: an earlier request's sequence", 0x0200007F, 8, true, 0x1234, false},
      {"raw: another sender", 0x0300007F, 7, true, 0x1234, false},
      {"ping: the kernel matched the identifier", 0x0200007F, 7, false, 0x0000, true},
      {"ping: an earlier request's sequence", 0x0200007F, 6, false, 0x1234, false},
      {"ping: another sender", 0x0300007F, 7, false, 0x1234, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(icmp::Answers(reply, c.destination, c.sequence, c.raw, c.identifier), c.answers);
  }
}

}  // namespace
