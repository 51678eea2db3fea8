// Printer discovery and classification. Network printers are 127.0.0.211 (answers the echo)
// and 127.0.0.212 (silent); no connection is made to either.
#include <gtest/gtest.h>

#include <stdexcept>

#include "hosthelpers/discovery.h"
#include "loopback.h"
#include "platform/net.h"
#include "platform/spooler.h"
#include "testkit/hostroot.h"

namespace sp = kq::spooler;
using namespace hosthelpers;
using hosthelpers::test::RunWhileClockMoves;

namespace {

constexpr const char16_t* kPt = u"Veltrin KQV-6 Polytint PLVM";

// Gives every test the same ports and scripted echo answers but no queues; each test adds its own.
// The clock is manual, so a call that must wait out a silent printer has to run inside
// RunWhileClockMoves.
class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    kq::clock::SetManual();
    // Queue() grants full access to this user by default, which the check value lookup needs.
    sp::SetCurrentUser(u"operator");
    sp::AddPort({.name = u"USB001", .kind = sp::PortKind::Usb});
    sp::AddPort({.name = u"IP_127.0.0.211", .kind = sp::PortKind::StandardTcpIp, .hostAddress = u"127.0.0.211"});
    sp::AddPort({.name = u"IP_127.0.0.212", .kind = sp::PortKind::StandardTcpIp, .hostAddress = u"127.0.0.212"});
    // Has no host address, so GetPortHostAddress fails for it and its queues are classed as local.
    sp::AddPort({.name = u"IP_NONE", .kind = sp::PortKind::StandardTcpIp});
    sp::AddPort({.name = u"KQV6PLVMFPort", .kind = sp::PortKind::File, .monitor = u"KQV6PLVMFPort"});
    sp::AddPort({.name = u"KQV300FPort:", .kind = sp::PortKind::File});
    kq::net::ScriptEcho("127.0.0.211", kq::net::EchoAnswer::Reply);
    kq::net::ScriptEcho("127.0.0.212", kq::net::EchoAnswer::Silent);
  }
  // Puts the real clock back so that the manual one does not carry over into tests outside this
  // fixture.
  void TearDown() override { kq::clock::SetReal(); }

  // A null check leaves the queue without the value, which differs from storing zero. A failed
  // ASSERT here ends only this helper; the calling test records the failure and runs on.
  void Queue(const char16_t* name, const char16_t* driver, const char16_t* port, const std::vector<BYTE>* check,
             bool fullAccess = true) {
    sp::QueueSpec q{.name = name, .driver = driver, .port = port};
    if (fullAccess) q.fullAccess = {u"admin", u"operator"};
    ASSERT_TRUE(sp::AddQueue(q));
    if (check) {
      ASSERT_TRUE(sp::SetQueueData(name, u"VlNuvCheck", 4, *check));
    }
  }

  // Built before SetUp and destroyed after TearDown, so each test runs inside a fresh one.
  kq::testkit::TempHostRoot root_;
};

struct Seen {
  std::vector<std::pair<std::uint32_t, std::u16string>> calls;
  int stopAt = 0;  // return 0 on this call (1-based), 0 = never
  int throwAt = 0;
};

// Records the call before deciding its result, so the call that stops or throws is counted too:
// stopAt 3 leaves three entries. The count starts at 1, which is why a stopAt or throwAt of 0
// never matches.
int Collect(std::uint32_t classification, const WCHAR* name, void* context) {
  auto* seen = static_cast<Seen*>(context);
  seen->calls.emplace_back(classification, name);
  int n = static_cast<int>(seen->calls.size());
  if (n == seen->throwAt) throw std::runtime_error("callback failure");
  return n == seen->stopAt ? 0 : 1;
}

// The expected value joins a port kind in the high bits (0x80000000 file, 0x40000000 local,
// 0x20000000 network) with the model bit in the low ones. The first row shows that a file-output
// name outweighs a USB port; an unknown driver leaves only the port kind, and a null printer name
// gives 0.
TEST_F(Discovery, ClassificationFromNameDriverAndPort) {
  struct Case {
    const char16_t* name;
    const char16_t* driver;
    const char16_t* port;
    std::uint32_t expected;
  } cases[] = {
      {u"Veltrin KQV-6 Polytint PLVM FileOutput", kPt, u"USB001", 0x80000010},
      {u"Q", kPt, u"FILE:", 0x80000010},
      {u"Q", kPt, u"USB001", 0x40000010},
      {u"Q", u"Veltrin KQV-6 Polytint PLVM ", u"USB001", 0x40000000},  // trailing blank
      {u"Q", u"veltrin KQV-6 Polytint PLVM", u"USB001", 0x40000000},   // first letter lower case
      {u"Q", u"Veltrin KQV-6", u"IP_127.0.0.211", 0x20000008},
      {u"Q", u"Veltrin KQV-6e Polytint PLVM", u"IP_127.0.0.212", 0x20000200},
      {u"Q", u"Veltrin KQV300", u"KQV300FPort:", 0x80000400},
      {u"Q", u"Veltrin KQ-3", u"kqv300fport:", 0x40000001},  // port names compare exactly
      {u"Q", kPt, u"KQV6PLVMFPort", 0x40000010},             // this edition's port: only by name
      {u"Q", kPt, u"IP_NONE", 0x40000010},                   // a TCP/IP port without an address
      {u"Q", u"Other Vendor", u"USB001", 0x40000000},
      {u"Q", nullptr, u"USB001", 0x40000000},
      {u"fileoutput", kPt, u"USB001", 0x40000010},  // the name test is case-sensitive
      {nullptr, kPt, u"FILE:", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::host::WideToUtf8(std::u16string(c.name ? c.name : u"(null)") + u" / " +
                                      (c.driver ? c.driver : u"(null)") + u" / " + c.port));
    // The record takes non-const pointers, so the texts are copied into local strings that outlive
    // the ClassifyPrinter call.
    std::u16string name = c.name ? c.name : u"", driver = c.driver ? c.driver : u"", port = c.port;
    PRINTER_INFO_2W info{};
    // Null is passed on as null, not as the empty string made above, to keep the two cases apart.
    info.pPrinterName = c.name ? name.data() : nullptr;
    info.pDriverName = c.driver ? driver.data() : nullptr;
    info.pPortName = port.data();
    EXPECT_EQ(ClassifyPrinter(info), c.expected);
  }
}

// A queue is offered when the mask holds both its port kind and its model bit, and it also passes
// the check value if local or the echo if on the network. Offers are expected in the order the
// queues were added.
TEST_F(Discovery, TheWalkOffersOnlyMarkedLocalAndAnsweringNetworkQueues) {
  // The check looks at the first of four bytes, so 256 (0, 1, 0, 0) passes like zero while 1 is
  // refused. The eight-byte value does not fit the four-byte read and is refused as well.
  std::vector<BYTE> zero{0, 0, 0, 0}, one{1, 0, 0, 0}, v256{0, 1, 0, 0}, longer(8, 0);
  Queue(u"Usb marked", kPt, u"USB001", &zero);
  Queue(u"Usb unmarked", kPt, u"USB001", nullptr);
  Queue(u"Usb 256", kPt, u"USB001", &v256);
  Queue(u"Usb one", kPt, u"USB001", &one);
  Queue(u"Usb long value", kPt, u"USB001", &longer);
  Queue(u"Usb not administered", kPt, u"USB001", &zero, false);
  Queue(u"Net answering", kPt, u"IP_127.0.0.211", nullptr);
  Queue(u"Net silent", kPt, u"IP_127.0.0.212", nullptr);
  // Classed as 0x80000010. None of the masks below has the file bit, so it is not offered despite
  // its zero check value.
  Queue(u"Veltrin KQV-6 Polytint PLVM FileOutput", kPt, u"KQV6PLVMFPort", &zero);
  Queue(u"Older model", u"Veltrin KQV-6", u"USB001", &zero);

  struct Case {
    std::uint32_t mask;
    std::vector<std::pair<std::uint32_t, std::u16string>> offered;
  } cases[] = {
      {0x60000010, {{0x40000010, u"Usb marked"}, {0x40000010, u"Usb 256"}, {0x20000010, u"Net answering"}}},
      {0x60000018,
       {{0x40000010, u"Usb marked"},
        {0x40000010, u"Usb 256"},
        {0x20000010, u"Net answering"},
        {0x40000008, u"Older model"}}},
      {0x40000008, {{0x40000008, u"Older model"}}},
      {0x60000200, {}},
      {0x00000010, {}},  // no port kind accepted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    Seen seen;
    int result = RunWhileClockMoves([&] { return EnumTargetPrinters(c.mask, Collect, &seen); });
    EXPECT_EQ(result, kWalkDone);
    EXPECT_EQ(seen.calls, c.offered);
  }
  // Only the network candidates were pinged, once per walk that wanted network queues.
  auto log = kq::net::ScriptedEchoLog();
  // The log covers all five walks. Only masks 0x60000010 and 0x60000018 hold both the network bit
  // and model bit 0x10, so two walks ping two addresses each, giving four entries.
  EXPECT_EQ(log, (std::vector<std::string>{"127.0.0.211", "127.0.0.212", "127.0.0.211", "127.0.0.212"}));
}

TEST_F(Discovery, WalkResults) {
  std::vector<BYTE> zero{0, 0, 0, 0};
  for (auto name : {u"A", u"B", u"C", u"D"}) Queue(name, kPt, u"USB001", &zero);

  Seen stop;
  stop.stopAt = 3;
  EXPECT_EQ(EnumTargetPrinters(0x60000010, Collect, &stop), kWalkStopped);
  EXPECT_EQ(stop.calls.size(), 3u);

  Seen thrower;
  thrower.throwAt = 2;
  // The exception does not leave the walk; it becomes a result code, and the queues after the
  // second are not offered.
  EXPECT_EQ(EnumTargetPrinters(0x60000010, Collect, &thrower), kWalkCallbackThrew);
  EXPECT_EQ(thrower.calls.size(), 2u);

  sp::FailEnumeration(ERROR_NOT_ENOUGH_MEMORY);
  Seen none;
  EXPECT_EQ(EnumTargetPrinters(0x60000010, Collect, &none), kWalkEnumFailed);
  EXPECT_TRUE(none.calls.empty());
  // The scripted failure stays in force until cleared, and the empty walk below must reach a
  // working enumeration.
  sp::FailEnumeration(0);

  for (auto name : {u"A", u"B", u"C", u"D"}) sp::RemoveQueue(name);
  // No queues at all counts as a finished walk, not as a failed enumeration.
  EXPECT_EQ(EnumTargetPrinters(0x60000010, Collect, &none), kWalkDone);
  EXPECT_TRUE(none.calls.empty());
}

TEST_F(Discovery, HostAddressLookups) {
  Queue(u"Net answering", kPt, u"IP_127.0.0.211", nullptr);
  Queue(u"Usb marked", kPt, u"USB001", nullptr);
  WCHAR host[kHostAddressUnits] = {};
  EXPECT_TRUE(GetPortHostAddress(host, u"IP_127.0.0.211"));
  EXPECT_EQ(std::u16string(host), u"127.0.0.211");
  // A null buffer asks only whether the port has an address.
  EXPECT_TRUE(GetPortHostAddress(nullptr, u"IP_127.0.0.211"));
  EXPECT_FALSE(GetPortHostAddress(host, u"USB001"));
  EXPECT_FALSE(GetPortHostAddress(host, u"IP_NONE"));
  EXPECT_FALSE(GetPortHostAddress(host, u"NO_SUCH_PORT"));
  EXPECT_FALSE(GetPortHostAddress(host, nullptr));
  EXPECT_TRUE(GetPrinterHostAddress(host, u"Net answering"));
  EXPECT_FALSE(GetPrinterHostAddress(host, u"Usb marked"));
  EXPECT_FALSE(GetPrinterHostAddress(host, u"Missing"));

  kq::net::WSADATA wsa;
  // The resolving calls below rely on Winsock being started by their caller; the port lookups
  // above do not need it.
  ASSERT_EQ(kq::net::WSAStartup(kq::net::MAKEWORD(2, 0), &wsa), 0);
  kq::net::AddHost("kq-printer", {"127.0.0.211"});
  const std::uint32_t a211 = kq::net::htonl(0x7F0000D3u);
  EXPECT_EQ(ResolveIPv4(u"127.0.0.211"), a211);
  EXPECT_EQ(ResolveIPv4(u"kq-printer"), a211);
  EXPECT_EQ(ResolveIPv4(u"no-such-printer"), 0u);
  EXPECT_EQ(ResolvePortHost(u"IP_127.0.0.211"), a211);
  EXPECT_EQ(ResolvePortHost(u"USB001"), 0u);
  EXPECT_EQ(GetPrinterPortIPv4(u"Net answering"), a211);
  EXPECT_EQ(GetPrinterPortIPv4(u"Usb marked"), 0u);
  EXPECT_EQ(GetPrinterIPv4(u"Net answering"), a211);
  // No queue has this name, so the address comes from the fallback that resolves it as a host.
  EXPECT_EQ(GetPrinterIPv4(u"kq-printer"), a211);
  // Both ways fail here: the USB port has no address and the queue name is not a known host.
  EXPECT_EQ(GetPrinterIPv4(u"Usb marked"), 0u);
  EXPECT_TRUE(IsHostResolvable(u"kq-printer"));
  EXPECT_FALSE(HasPrinterIPv4(u"Usb marked"));
  EXPECT_TRUE(PingPrinter(u"Net answering"));
  kq::net::WSACleanup();

  // Runs after the cleanup above because CheckPrinterReachable starts and ends Winsock itself.
  EXPECT_TRUE(CheckPrinterReachable(u"kq-printer"));
  EXPECT_FALSE(RunWhileClockMoves([] { return CheckPrinterReachable(u"127.0.0.212"); }));
  EXPECT_TRUE(CanOpenPrinterFullAccess(u"Net answering"));
  // Despite its name, this queue was added without a check value in this test.
  EXPECT_FALSE(HasPrinterCheckValue(u"Usb marked"));
  EXPECT_TRUE(HasFileOutputName(u"Veltrin KQV-6 Polytint PLVM FileOutput"));
  EXPECT_FALSE(HasFileOutputName(u"Veltrin KQV-6 Polytint PLVM"));
  EXPECT_EQ(ClassifyPrinterByName(u"Net answering"), 0x20000010u);
  EXPECT_EQ(ClassifyPrinterByName(u"Missing"), 0u);
}

// The port kind and model bit both match the walk's mask, so the missing full access is what keeps
// this queue from being offered: its check value is zero but cannot be read.
TEST_F(Discovery, AQueueOthersAdministerIsReadButNotOffered) {
  std::vector<BYTE> zero{0, 0, 0, 0};
  Queue(u"Shared", kPt, u"USB001", &zero, false);
  EXPECT_FALSE(CanOpenPrinterFullAccess(u"Shared"));
  EXPECT_FALSE(HasPrinterCheckValue(u"Shared"));
  EXPECT_EQ(ClassifyPrinterByName(u"Shared"), 0x40000010u);  // opening without defaults works
  Seen seen;
  EXPECT_EQ(EnumTargetPrinters(0x60000010, Collect, &seen), kWalkDone);
  EXPECT_TRUE(seen.calls.empty());
}

}  // namespace
