// Sockets, resolution and ICMP echo of the platform's net area. Listeners bind 127.0.0.31-33.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/net.h"
#include "testkit/hostroot.h"
#include "testkit/paced.h"

namespace net = kq::net;

namespace {

// Takes the port in host order and stores it in network order. Text that does not parse is
// recorded as a test failure, but the structure is still returned, zeroed apart from family and
// port.
net::sockaddr_in Address(const char* dotted, USHORT port) {
  net::sockaddr_in a{};
  a.sin_family = net::AF_INET;
  a.sin_port = net::htons(port);
  EXPECT_EQ(net::inet_pton(net::AF_INET, dotted, &a.sin_addr), 1);
  return a;
}

// Reinterprets the address without copying it, so the result is valid just as long as the
// argument. Callers pass a named local that outlives the socket call.
const net::sockaddr* Raw(const net::sockaddr_in& a) { return reinterpret_cast<const net::sockaddr*>(&a); }

// Runs `fn` on a registered thread and moves the manual clock in steps, each once every
// registered thread is parked, until it returns.
using kq::testkit::RunWhileClockMoves;

// Gives each test a started socket library and a manual clock. The host root is a member, so it
// exists before SetUp runs and is destroyed after TearDown.
class Net : public ::testing::Test {
 protected:
  void SetUp() override {
    // From here platform time-outs elapse when a test moves the clock, which is why waits that
    // should expire run inside RunWhileClockMoves.
    kq::clock::SetManual();
    ASSERT_EQ(net::WSAStartup(net::MAKEWORD(2, 0), &wsa_), 0);
  }
  // Balances the one WSAStartup of SetUp, so a test that cleans up by itself must start the
  // library again before it ends. The real clock comes back so that later tests do not inherit the
  // manual one.
  void TearDown() override {
    net::WSACleanup();
    kq::clock::SetReal();
  }

  // A listening socket on dotted:port (0 = any free port); returns the port bound.
  net::SOCKET Listen(const char* dotted, USHORT& port) {
    net::SOCKET s = net::socket(net::AF_INET, net::SOCK_STREAM, net::IPPROTO_TCP);
    EXPECT_NE(s, net::INVALID_SOCKET);
    // Lets the address be bound again while connections of an earlier test on it still linger.
    DWORD on = 1;
    net::setsockopt(s, net::SOL_SOCKET, net::SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
    auto a = Address(dotted, port);
    EXPECT_EQ(net::bind(s, Raw(a), sizeof(a)), 0);
    // The backlog lets a connection complete before accept is called, so a test can call Connect
    // and then accept on one thread without blocking itself.
    EXPECT_EQ(net::listen(s, 4), 0);
    net::sockaddr_in bound{};
    int length = sizeof(bound);
    // With port 0 the number is chosen at bind, so it has to be read back from the socket before a
    // client can be pointed at it.
    net::getsockname(s, reinterpret_cast<net::sockaddr*>(&bound), &length);
    port = net::ntohs(bound.sin_port);
    return s;
  }

  // A failed connect is recorded with its error code, yet the socket is still returned and the
  // caller has to close it.
  net::SOCKET Connect(const char* dotted, USHORT port) {
    net::SOCKET c = net::socket(net::AF_INET, net::SOCK_STREAM, net::IPPROTO_TCP);
    auto a = Address(dotted, port);
    EXPECT_EQ(net::connect(c, Raw(a), sizeof(a)), 0) << net::WSAGetLastError();
    return c;
  }

  kq::testkit::TempHostRoot root_;
  net::WSADATA wsa_{};
};

TEST_F(Net, SendCompletesLargeBuffersAndTheListenerGetsEveryByte) {
  USHORT port = 0;
  net::SOCKET listener = Listen("127.0.0.31", port);
  net::SOCKET client = Connect("127.0.0.31", port);
  net::SOCKET server = net::accept(listener, nullptr, nullptr);
  ASSERT_NE(server, net::INVALID_SOCKET);

  // Far more than the socket buffers hold, so the kernel takes it in several parts.
  std::string payload(std::size_t{8} * 1024 * 1024, '\0');
  // i * 7 alone repeats every 256 bytes; the second term shifts the pattern by one for each
  // 4096-byte block. Byte 0 is 0 and byte 4096 is 28672 + 1, which is 1 in the low byte, so a
  // block that is lost or swapped with its neighbour shows up.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 4096);
  // The receiver must drain the connection while send is still running. On one thread, send would
  // fill the buffers and wait for space that nobody frees.
  auto reader = std::async(std::launch::async, [&] {
    std::string got;
    char buf[65536];
    for (;;) {
      int n = net::recv(server, buf, sizeof(buf), 0);
      // 0 means the sender has shut down its side, a negative value an error. Either ends the
      // loop, and a transfer cut short then fails the comparison with the payload.
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  });
  // One call has to report all 8388608 bytes; a partial count fails here even though the kernel
  // takes the data in pieces.
  EXPECT_EQ(net::send(client, payload.data(), static_cast<int>(payload.size()), 0), static_cast<int>(payload.size()));
  // Ends the stream so that the reader's recv returns 0. Without it reader.get() would wait for
  // ever.
  net::shutdown(client, net::SD_SEND);
  EXPECT_TRUE(reader.get() == payload);
  net::closesocket(client);
  net::closesocket(server);
  net::closesocket(listener);
}

TEST_F(Net, SendToAClosedPeerFailsWithoutKillingTheProcess) {
  USHORT port = 0;
  net::SOCKET listener = Listen("127.0.0.31", port);
  net::SOCKET client = Connect("127.0.0.31", port);
  net::SOCKET server = net::accept(listener, nullptr, nullptr);
  net::closesocket(server);
  std::string block(65536, 'x');
  int result = 0;
  // The first sends can succeed, because the kernel accepts data before it learns that the peer is
  // gone. The loop stops at the first error and gives up after 64 blocks, 4 MiB.
  for (int i = 0; i < 64 && result != net::SOCKET_ERROR; ++i)
    result = net::send(client, block.data(), static_cast<int>(block.size()), 0);
  EXPECT_EQ(result, net::SOCKET_ERROR);  // reaching this line means no SIGPIPE
  int error = net::WSAGetLastError();
  // Which of the two errors arrives depends on how far the teardown has got when send notices it.
  EXPECT_TRUE(error == net::WSAECONNRESET || error == net::WSAECONNABORTED) << error;
  net::closesocket(client);
  net::closesocket(listener);
}

TEST_F(Net, ConnectToAPortNobodyListensOnIsRefused) {
  USHORT port = 0;
  // Binding port 0 and closing the listener yields a port number that was free a moment ago,
  // instead of a fixed one that might be in use.
  net::SOCKET probe = Listen("127.0.0.32", port);
  net::closesocket(probe);  // the port is now free and nobody listens
  net::SOCKET c = net::socket(net::AF_INET, net::SOCK_STREAM, net::IPPROTO_TCP);
  auto a = Address("127.0.0.32", port);
  EXPECT_EQ(net::connect(c, Raw(a), sizeof(a)), net::SOCKET_ERROR);
  EXPECT_EQ(net::WSAGetLastError(), net::WSAECONNREFUSED);
  net::closesocket(c);
}

TEST_F(Net, SelectAndReceiveTimeOutsCountOnThePlatformClock) {
  USHORT port = 0;
  net::SOCKET listener = Listen("127.0.0.33", port);
  net::SOCKET client = Connect("127.0.0.33", port);
  net::SOCKET server = net::accept(listener, nullptr, nullptr);

  std::uint64_t start = kq::clock::NowMs();
  auto selected = RunWhileClockMoves([&] {
    net::fd_set readable;
    net::FdZero(&readable);
    net::FdSet(client, &readable);
    // Ten seconds and no microseconds: the wait must last at least 10000 ms on the manual clock,
    // though little real time passes.
    net::timeval tv{10, 0};
    int r = net::select(0, &readable, nullptr, nullptr, &tv);
    // The clock is read on the waiting thread as soon as select returns, so the time taken belongs
    // to the wait itself.
    return std::make_pair(r, kq::clock::NowMs());
  });
  EXPECT_EQ(selected.first, 0);
  EXPECT_GE(selected.second - start, 10000u);

  // The option takes a DWORD of milliseconds here, not a timeval as select does.
  DWORD timeout = 2000;
  ASSERT_EQ(net::setsockopt(client, net::SOL_SOCKET, net::SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                            sizeof(timeout)),
            0);
  start = kq::clock::NowMs();
  auto received = RunWhileClockMoves([&] {
    char b;
    int r = net::recv(client, &b, 1, 0);
    // The last error belongs to the thread that made the call, so it is fetched inside the lambda
    // and handed back with the result.
    return std::make_tuple(r, net::WSAGetLastError(), kq::clock::NowMs());
  });
  EXPECT_EQ(std::get<0>(received), net::SOCKET_ERROR);
  EXPECT_EQ(std::get<1>(received), net::WSAETIMEDOUT);
  EXPECT_GE(std::get<2>(received) - start, 2000u);

  // Data waiting: select answers at once, without the clock moving.
  ASSERT_EQ(net::send(server, "ab", 2, 0), 2);
  net::fd_set readable;
  net::FdZero(&readable);
  net::FdSet(client, &readable);
  net::timeval tv{10, 0};
  EXPECT_EQ(net::select(0, &readable, nullptr, nullptr, &tv), 1);
  EXPECT_TRUE(net::FdIsSet(client, &readable));
  char buf[4];
  // Two bytes are waiting and the buffer holds four: recv returns what is there and does not wait
  // to fill it.
  EXPECT_EQ(net::recv(client, buf, sizeof(buf), 0), 2);
  net::closesocket(server);
  EXPECT_EQ(net::recv(client, buf, sizeof(buf), 0), 0);  // peer closed
  net::closesocket(client);
  net::closesocket(listener);
}

TEST_F(Net, CallsWithoutStartupOrWithBadHandlesFail) {
  net::SOCKET bogus = 123456;
  EXPECT_EQ(net::send(bogus, "x", 1, 0), net::SOCKET_ERROR);
  EXPECT_EQ(net::WSAGetLastError(), net::WSAENOTSOCK);
  EXPECT_EQ(net::closesocket(net::INVALID_SOCKET), net::SOCKET_ERROR);

  // Undoes the startup made by SetUp, so the calls below run with the library not started.
  net::WSACleanup();
  EXPECT_EQ(net::socket(net::AF_INET, net::SOCK_STREAM, 0), net::INVALID_SOCKET);
  EXPECT_EQ(net::WSAGetLastError(), net::WSANOTINITIALISED);
  net::ADDRINFOW* list = nullptr;
  // The error is the return value itself, unlike socket, which reports through WSAGetLastError.
  EXPECT_EQ(net::GetAddrInfoW(u"127.0.0.1", nullptr, nullptr, &list), net::WSANOTINITIALISED);
  net::WSADATA old{};
  // A refused version does not count as a startup, so the library still has to be started with 2.0
  // afterwards.
  EXPECT_EQ(net::WSAStartup(net::MAKEWORD(1, 1), &old), net::WSAVERNOTSUPPORTED);
  ASSERT_EQ(net::WSAStartup(net::MAKEWORD(2, 0), &wsa_), 0);  // for TearDown
}

// Flattens the answer list into strings, keeping its order, and passes the return code out through
// `result`. A failed lookup that leaves the list null gives an empty vector.
std::vector<std::string> Resolve(const char16_t* node, const char16_t* service, const net::ADDRINFOW* hints,
                                 int& result) {
  net::ADDRINFOW* list = nullptr;
  result = net::GetAddrInfoW(node, service, hints, &list);
  std::vector<std::string> out;
  for (auto* a = list; a; a = a->ai_next) {
    if (a->ai_family != net::AF_INET) {
      out.push_back("other");
      continue;
    }
    net::sockaddr_in in;
    // Copied out rather than cast, so the generic address pointer is not read as another type.
    std::memcpy(&in, a->ai_addr, sizeof(in));
    char text[16];
    net::inet_ntop(net::AF_INET, &in.sin_addr, text, sizeof(text));
    out.push_back(std::string(text) + ":" + std::to_string(net::ntohs(in.sin_port)));
  }
  net::FreeAddrInfoW(list);
  return out;
}

// A name's resolution: the result and the IPv4 answers as "address:port" ("other" for others).
struct ResolveCase {
  // Null stands for a lookup without a node, which is different from the empty string.
  const char16_t* node;
  const char16_t* service;
  const net::ADDRINFOW* hints;
  int result;
  // Compared in order, and empty where the lookup is expected to fail.
  std::vector<std::string> addresses;
};

void ExpectAnswers(std::span<const ResolveCase> cases) {
  for (const auto& c : cases) {
    // Names the failing row in the output; a row without a node gets a label of its own.
    SCOPED_TRACE(c.node ? kq::host::WideToUtf8(c.node) : "no node");
    int result = -1;
    auto got = Resolve(c.node, c.service, c.hints, result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(got, c.addresses);
  }
}

TEST_F(Net, ResolutionAnswersFromTextTheHostTableAndLocalhostOnly) {
  net::AddHost("Printer-A", {"127.0.0.41", "127.0.0.42"});
  net::ADDRINFOW v4{};
  v4.ai_family = net::AF_INET;
  v4.ai_socktype = net::SOCK_STREAM;
  net::ADDRINFOW v6{};
  v6.ai_family = net::AF_INET6;
  const ResolveCase cases[] = {
      {u"192.168.7.20", u"", nullptr, 0, {"192.168.7.20:0"}},
      {u"127.0.0.5", u"48000", &v4, 0, {"127.0.0.5:48000"}},
      {u"printer-a", nullptr, nullptr, 0, {"127.0.0.41:0", "127.0.0.42:0"}},
      {u"LOCALHOST", u"80", nullptr, 0, {"127.0.0.1:80"}},
      {u"printer-b", u"", nullptr, net::WSAHOST_NOT_FOUND, {}},
      {u"", u"", nullptr, net::WSAHOST_NOT_FOUND, {}},
      {u"192.168.7.256", u"", nullptr, net::WSAHOST_NOT_FOUND, {}},
      {u"printer-a", u"", &v6, net::WSAHOST_NOT_FOUND, {}},
      {u"127.0.0.5", u"http", nullptr, net::WSATYPE_NOT_FOUND, {}},
      {u"127.0.0.5", u"70000", nullptr, net::WSATYPE_NOT_FOUND, {}},
  };
  ExpectAnswers(cases);
}

TEST_F(Net, ResolutionOfIpv6TextNoNodeAndTheCanonicalName) {
  net::AddHost("Printer-A", {"127.0.0.41", "127.0.0.42"});
  net::ADDRINFOW passive{};
  passive.ai_flags = net::AI_PASSIVE;
  net::ADDRINFOW numeric{};
  numeric.ai_flags = net::AI_NUMERICHOST;
  // Without a node the passive flag decides between loopback and the any address. With the numeric
  // flag printer-a is not found although the table holds it, while address text still resolves.
  const ResolveCase cases[] = {
      {nullptr, u"9100", nullptr, 0, {"127.0.0.1:9100"}},  // the loopback address
      {nullptr, u"9100", &passive, 0, {"0.0.0.0:9100"}},   // any address
      {u"printer-a", u"", &numeric, net::WSAHOST_NOT_FOUND, {}},
      {u"127.0.0.5", u"80", &numeric, 0, {"127.0.0.5:80"}},
      {u"::1", u"9100", nullptr, 0, {"other"}},
  };
  ExpectAnswers(cases);

  // IPv6 text is answered as it stands, with the service's port.
  net::ADDRINFOW* list = nullptr;
  // Called directly because Resolve reduces an IPv6 answer to "other" and drops its port.
  ASSERT_EQ(net::GetAddrInfoW(u"::1", u"9100", nullptr, &list), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ai_family, net::AF_INET6);
  net::sockaddr_in6 in6{};
  // The length is asserted before the copy, so the memcpy cannot read past a shorter address.
  ASSERT_EQ(list->ai_addrlen, sizeof in6);
  std::memcpy(&in6, list->ai_addr, sizeof in6);
  EXPECT_EQ(net::ntohs(in6.sin6_port), 9100);
  net::FreeAddrInfoW(list);

  // The canonical name asked for: the first answer carries the node's name, the others none.
  net::ADDRINFOW canonical{};
  canonical.ai_flags = net::AI_CANONNAME;
  list = nullptr;
  ASSERT_EQ(net::GetAddrInfoW(u"Printer-A", nullptr, &canonical, &list), 0);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->ai_canonname, nullptr);
  EXPECT_EQ(std::u16string(list->ai_canonname), u"Printer-A");
  // Printer-A has two addresses, so a second answer must exist before its name field is looked at.
  ASSERT_NE(list->ai_next, nullptr);
  EXPECT_EQ(list->ai_next->ai_canonname, nullptr);
  net::FreeAddrInfoW(list);
}

TEST(NetText, DottedAddressesConvertBothWays) {
  struct Case {
    const char* text;
    int result;
    // In the order they lie in memory, which is network order: the first part of the text comes
    // first.
    BYTE bytes[4];
  } cases[] = {
      {"127.0.0.1", 1, {127, 0, 0, 1}},
      {"255.255.255.255", 1, {255, 255, 255, 255}},
      {"0.0.0.0", 1, {0, 0, 0, 0}},
      {"1.2.3", 0, {}},
      {"1.2.3.4.5", 0, {}},
      {"1.2.3.256", 0, {}},
      {"1.2.3.4 ", 0, {}},
      {"a.b.c.d", 0, {}},
      {"0001.2.3.4", 0, {}},
      {"", 0, {}},
  };
  // Rows that parse are also turned back into text and must give the same string. Rejected rows
  // cover too few or too many parts, a part above 255, a trailing blank, letters, a four-digit
  // part and empty text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    BYTE got[4] = {};
    EXPECT_EQ(net::inet_pton(net::AF_INET, c.text, got), c.result);
    if (c.result == 1) {
      EXPECT_EQ(std::memcmp(got, c.bytes, 4), 0);
      char back[16];
      ASSERT_NE(net::inet_ntop(net::AF_INET, got, back, sizeof(back)), nullptr);
      EXPECT_STREQ(back, c.text);
    }
  }
  BYTE a[4] = {255, 255, 255, 255};
  // One byte short: the 15 characters fit but the terminator does not, so the conversion must fail
  // rather than cut the text.
  char small[15];
  EXPECT_EQ(net::inet_ntop(net::AF_INET, a, small, sizeof(small)), nullptr);
  // The expected values are byte-swapped, which holds on a little-endian host.
  EXPECT_EQ(net::htons(0xBB80), 0x80BB);
  EXPECT_EQ(net::htonl(0x01020304u), 0x04030201u);
}

// Adds nothing to the fixture; it gives the ICMP tests a suite name of their own.
class Echo : public Net {};

struct EchoResult {
  DWORD replies;
  DWORD error;
  // Taken from the reply record, and 0 when no record was written.
  ULONG status;
  std::uint64_t elapsed;
};

// Sends one echo without data and gathers what the call reports. `replySize` is merely the size
// the call is told; the real buffer stays at 64 bytes, so a test can claim too little room.
EchoResult SendEcho(const char* dotted, DWORD timeoutMs, DWORD replySize = sizeof(net::ICMP_ECHO_REPLY)) {
  HANDLE icmp = net::IcmpCreateFile();
  net::IPAddr address;
  net::inet_pton(net::AF_INET, dotted, &address);
  // Zeroed, so that the status reads as 0 when the call writes no reply; aligned because a reply
  // record is placed in it.
  alignas(8) unsigned char reply[64] = {};
  std::uint64_t start = kq::clock::NowMs();
  ::SetLastError(0);
  DWORD n = net::IcmpSendEcho(icmp, address, nullptr, 0, nullptr, reply, replySize, timeoutMs);
  // The initializers run from left to right, so the last error is read straight after the call,
  // before closing the handle can change it.
  EchoResult r{n, ::GetLastError(), 0, kq::clock::NowMs() - start};
  net::ICMP_ECHO_REPLY rec;
  std::memcpy(&rec, reply, sizeof(rec));
  r.status = rec.Status;
  net::IcmpCloseHandle(icmp);
  return r;
}

// The optional last argument delays the answer in milliseconds. With a time-out of 1000, the 1500
// ms answer comes too late and the wait ends at 1000, while the 300 ms answer arrives in time.
TEST_F(Echo, ScriptedAnswersTimeOutOnThePlatformClock) {
  net::ScriptEcho("127.0.0.51", net::EchoAnswer::Reply);
  net::ScriptEcho("127.0.0.52", net::EchoAnswer::Reply, 1500);
  net::ScriptEcho("127.0.0.53", net::EchoAnswer::Unreachable);
  net::ScriptEcho("127.0.0.54", net::EchoAnswer::Reply, 300);
  struct Case {
    const char* host;
    DWORD replies;
    DWORD error;
    ULONG status;
    std::uint64_t minElapsed;
  } cases[] = {
      {"127.0.0.51", 1, 0, net::IP_SUCCESS, 0},
      {"127.0.0.52", 0, net::IP_REQ_TIMED_OUT, 0, 1000},  // answers after the time-out
      {"127.0.0.53", 1, 0, net::IP_DEST_HOST_UNREACHABLE, 0},
      {"127.0.0.54", 1, 0, net::IP_SUCCESS, 300},
      {"127.0.0.55", 0, net::IP_REQ_TIMED_OUT, 0, 1000},  // not in the script: silent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    auto r = RunWhileClockMoves([&] { return SendEcho(c.host, 1000); }, 10);
    EXPECT_EQ(r.replies, c.replies);
    // With no reply the last error tells why. An unreachable host still counts as one reply, and
    // its record's status carries the failure.
    if (c.replies == 0)
      EXPECT_EQ(r.error, c.error);
    else
      EXPECT_EQ(r.status, c.status);
    // Only a lower bound: the clock thread may run ahead of a busy waiter, so how far past its
    // deadline the waiter wakes says nothing about the code.
    EXPECT_GE(r.elapsed, c.minElapsed);
  }
  // The log holds each host asked, in call order, including the ones that gave no answer in time.
  EXPECT_EQ(net::ScriptedEchoLog(),
            (std::vector<std::string>{"127.0.0.51", "127.0.0.52", "127.0.0.53", "127.0.0.54", "127.0.0.55"}));
}

TEST_F(Echo, BadArgumentsFailWithoutSending) {
  net::UseScriptedEcho();
  // One byte less than a reply record needs.
  auto small = SendEcho("127.0.0.51", 1000, sizeof(net::ICMP_ECHO_REPLY) - 1);
  EXPECT_EQ(small.replies, 0u);
  EXPECT_EQ(small.error, net::IP_BUF_TOO_SMALL);
  alignas(8) unsigned char reply[40];
  EXPECT_EQ(net::IcmpSendEcho(reinterpret_cast<HANDLE>(0x1234), 0x0100007F, nullptr, 0, nullptr, reply, 40, 100), 0u);
  EXPECT_EQ(::GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(net::IcmpCloseHandle(reinterpret_cast<HANDLE>(0x1234)), FALSE);
  // Both refusals must come before the echo is recorded as sent.
  EXPECT_TRUE(net::ScriptedEchoLog().empty());
}

}  // namespace

namespace {

TEST_F(Echo, ADamagedScriptOrHostTableNeverReachesTheNetwork) {
  root_.WriteFile("net/icmp.json", R"({"scripted": true, "answers": {"127.0.0.51": {"answer": 7}}, "log": 3})");
  // Called without moving the clock, so the failure has to come back at once instead of through a
  // time-out.
  auto damaged = SendEcho("127.0.0.51", 0);
  EXPECT_EQ(damaged.replies, 0u);
  EXPECT_EQ(damaged.error, net::IP_GENERAL_FAILURE);
  root_.WriteFile("net/icmp.json", R"({"scripted": tr)");
  auto truncated = SendEcho("127.0.0.51", 0);  // still scripted, and a failure of the echo
  EXPECT_EQ(truncated.replies, 0u);
  EXPECT_EQ(truncated.error, net::IP_GENERAL_FAILURE);

  // A table with a host of the wrong shape is damaged whole: no name is looked up in it.
  root_.WriteFile("net/hosts.json", R"({"hosts": {"printer-a": 5, "printer-b": ["x", 7]}, "system_resolver": "yes"})");
  int result = -1;
  EXPECT_TRUE(Resolve(u"printer-a", nullptr, nullptr, result).empty());
  EXPECT_EQ(result, net::WSANO_RECOVERY);
  EXPECT_TRUE(Resolve(u"printer-b", nullptr, nullptr, result).empty());
  EXPECT_EQ(result, net::WSANO_RECOVERY);
  // Even a name that the table does not mention gets the damage error, not WSAHOST_NOT_FOUND.
  EXPECT_TRUE(Resolve(u"unknown", nullptr, nullptr, result).empty());
  EXPECT_EQ(result, net::WSANO_RECOVERY);
  // Address text needs no table, so it still resolves, with port 0 for the missing service.
  EXPECT_EQ(Resolve(u"127.0.0.9", nullptr, nullptr, result), std::vector<std::string>{"127.0.0.9:0"});
}

}  // namespace
