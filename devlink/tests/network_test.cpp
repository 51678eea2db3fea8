// The network road end to end against the printer emulator on loopback: each test has its own
// 127.0.0.N, its own host root and the manual platform clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "base/error.h"
#include "command/transaction.h"
#include "devlink/devlink.h"
#include "platform/host.h"
#include "platform/net.h"
#include "platform/registry.h"
#include "platform/snmp.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"
#include "testkit/paced.h"
#include "testkit/program.h"
#include "transport/network.h"

namespace {

using kq::testkit::PrinterEmulator;
using Bytes = std::vector<std::uint8_t>;

// The agent port the emulator is reached on. It lies above 1,023, so the test process needs no
// special right to bind it, unlike the standard SNMP port 161.
constexpr std::uint16_t kSnmpPort = 16161;

// Builds a result payload: the value goes big-endian into the first four bytes and the rest stays
// zero, so Result(5) is 00 00 00 05 and twelve zero bytes. Those four bytes are written whatever
// the size, so size must be at least 4. Sizes other than 16 serve to make a malformed reply.
Bytes Result(std::uint32_t value, std::size_t size = 16) {
  Bytes b(size, 0);
  b[0] = static_cast<std::uint8_t>(value >> 24);
  b[1] = static_cast<std::uint8_t>(value >> 16);
  b[2] = static_cast<std::uint8_t>(value >> 8);
  b[3] = static_cast<std::uint8_t>(value);
  return b;
}

class DevlinkNetwork : public testing::Test {
 protected:
  // Both settings must stand before a test opens a printer. With the manual clock a time-out
  // passes when the test moves the clock and not by waiting, which is why calls that run into a
  // time-out go through RunPaced.
  void SetUp() override {
    kq::clock::SetManual();
    kq::snmp::SetAgentPort(kSnmpPort);
  }
  // The clock mode belongs to the process and not to the fixture, so it is put back for whatever
  // test runs next.
  void TearDown() override { kq::clock::SetReal(); }

  // An emulator that answers SNMP with a device id of the given model.
  std::unique_ptr<PrinterEmulator> Printer(const std::string& address, const std::string& model = "KQV600 PLVM") {
    auto e = std::make_unique<PrinterEmulator>(address);
    // The model stands between "MDL:" and the next semicolon. The client takes it from there to
    // choose the padding of its requests, so this text decides the size of what the emulator
    // receives.
    e->SetDeviceId("MFG:Veltrin;CMD:QDV;MDL:" + model + ";CLS:PRINTER;");
    return e;
  }

  // Opening succeeds even for a name that does not resolve or an address where nothing listens;
  // those faults show at the first call that needs the printer, and the failure tests rely on
  // that. The error record starts as -7 and "x" so that a success has to overwrite both fields.
  // The caller closes the returned handle with kqbidi_close_printer.
  kqbidi_printer_tag* Open(const std::string& host) {
    kqbidi_error_tag error{-7, "x"};
    kqbidi_printer_tag* p = kqbidi_open_network_printer(host.c_str(), &error);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.detail, nullptr);
    return p;
  }

  kq::testkit::TempHostRoot root_;
};

// One handle serves the whole test: the emulator's answer is changed between calls, and each call
// must report the new answer and nothing left from the call before. Until Answer is called for
// item 22, the emulator's own default reply counts as success.
TEST_F(DevlinkNetwork, MaintenanceModeAnswers) {
  auto printer = Printer("127.0.0.101");
  kqbidi_printer_tag* p = Open("127.0.0.101");
  kqbidi_error_tag error{-7, "x"};
  EXPECT_TRUE(kqbidi_is_maintenance_mode_acceptable(p, &error));
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(error.detail, nullptr);

  // The request as the printer decoded it: item 22 with 8 zero bytes, the id in header and
  // trailer, padded for the model SNMP reported (code 4: 2,048-byte blocks).
  auto requests = printer->Requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0].request.has_value());
  const auto& r = *requests[0].request;
  EXPECT_EQ(r.kind, 0x0C);
  EXPECT_EQ(r.letter, 0x43);
  EXPECT_EQ(r.id, r.trailer_id);
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].code, 22);
  EXPECT_EQ(r.items[0].payload, Bytes(8, 0));
  // 2,432 lead-in bytes, 32 of header, 16 for the item and 16 of trailer make 2,496. That rounds
  // up to 4,096, and one more block of 2,048 gives 6,144.
  EXPECT_EQ(r.encoded_size, 6144u);
  auto snmp = printer->SnmpRequests();
  // One exchange asks for the device id once, to learn the model before the request is encoded.
  ASSERT_EQ(snmp.size(), 1u);
  EXPECT_EQ(snmp[0].community, "vantor");
  EXPECT_EQ(snmp[0].oid, "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1");

  // The printer's result 5: false, code 5, no detail; the same with no error record.
  printer->Answer(22, 48, Result(5));
  EXPECT_FALSE(kqbidi_is_maintenance_mode_acceptable(p, &error));
  EXPECT_EQ(error.code, 5);
  EXPECT_EQ(error.detail, nullptr);
  EXPECT_FALSE(kqbidi_is_maintenance_mode_acceptable(p, nullptr));
  printer->Answer(22, 48, Result(0));
  EXPECT_TRUE(kqbidi_is_maintenance_mode_acceptable(p, nullptr));
  // A 15-byte item 48 is a bad reply.
  printer->Answer(22, 48, Result(0, 15));
  // The value in this reply is 0, which would be a success, so it is the length alone that makes
  // the call fail.
  EXPECT_FALSE(kqbidi_is_maintenance_mode_acceptable(p, &error));
  EXPECT_EQ(error.code, 1006);
  kqbidi_close_printer(p);
}

// The same 2,496 bytes of content are padded by two rules. "KQV-4xx" has a code of its own in the
// range padded to 2,048-byte blocks. "KQV300" has a code too, but falls under the 10,240-byte
// rule, as does a text that is not known at all.
TEST_F(DevlinkNetwork, PaddingFollowsTheModelThatSnmpReported) {
  struct Case {
    const char* address;
    const char* model;
    std::size_t size;
  } cases[] = {
      {"127.0.0.102", "KQV300", 10240},
      {"127.0.0.103", "KQV-4xx", 6144},
      {"127.0.0.104", "Something Else", 10240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    auto printer = Printer(c.address, c.model);
    kqbidi_printer_tag* p = Open(c.address);
    EXPECT_TRUE(kqbidi_is_maintenance_mode_acceptable(p, nullptr));
    auto requests = printer->Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests[0].request.has_value());
    EXPECT_EQ(requests[0].request->encoded_size, c.size);
    kqbidi_close_printer(p);
  }
}

// All rows run on one emulator and one handle, so each call must also work after the fault of the
// row before it. SetFaults replaces the whole set, and a field a row does not name keeps its
// default. The 9 s delay lies just under the 10 s read time-out, so it must still succeed, while a
// reply that never comes ends in 1005.
TEST_F(DevlinkNetwork, ReplyFaultsTable) {
  struct Case {
    const char* name;
    PrinterEmulator::Faults faults;
    int code;
  } cases[] = {
      {"one-byte sends", {.split = 1}, 0},
      {"stale packet first", {.stale_first = true}, 0},
      {"stale packet first, split", {.split = 3, .stale_first = true}, 0},
      {"delayed 9 s", {.delay_ms = 9000}, 0},
      {"closed without reply", {.close_without_reply = true}, 1006},
      // A frame whose packet does not parse counts no item; the next frame never comes.
      {"corrupted item head", {.corrupt = true}, 1005},
      {"dropped", {.drop = true}, 1005},
  };
  auto printer = Printer("127.0.0.105");
  kqbidi_printer_tag* p = Open("127.0.0.105");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    printer->SetFaults(c.faults);
    // The emulator's counts run on over all rows, so this row's request and reply are recognised
    // by growth over these two values and not by fixed numbers.
    const std::size_t before = printer->Requests().size();
    const std::size_t sent = printer->RepliesSent();
    kqbidi_error_tag error{-7, "x"};
    // The clock moves once the printer holds the request; for an answer that will be read, only
    // until it is out.
    bool ok = kq::testkit::RunPaced(
        [&] { return kqbidi_is_maintenance_mode_acceptable(p, &error); },
        [&] { return printer->Requests().size() > before && (c.code != 0 || printer->RepliesSent() == sent); });
    // Only code 0 goes with a true return; a row that expects a code must give false as well.
    EXPECT_EQ(ok, c.code == 0);
    EXPECT_EQ(error.code, c.code);
  }
  kqbidi_close_printer(p);
}

// Three awaited items at one item per packet come back as three packets, each sent in pieces of
// five bytes and preceded by a stale one. The transaction must put the pieces together, drop the
// packet with the foreign id and go on reading until all three items are in.
TEST_F(DevlinkNetwork, ItemsSpreadOverPacketsAreGathered) {
  auto printer = Printer("127.0.0.106");
  printer->Answer(108, 60, Bytes{1, 2, 3, 4});
  printer->Answer(135, 87, Bytes{5, 6, 7, 8});
  printer->SetFaults({.split = 5, .stale_first = true, .items_per_packet = 1});
  // The connector is used directly, below the C interface, because only there are the single reply
  // packets and their sequence ids visible.
  KqBidi::communications::win::NetworkConnector connector("", u"127.0.0.106");
  auto request = KqBidi::RequestPacket::Make(0x1234);
  request.Add(22, Bytes(8, 0)).Add(108, Bytes(8, 0)).Add(135, Bytes(8, 0));
  auto replies = KqBidi::RunTransaction(connector, request);
  ASSERT_EQ(replies.size(), 3u);
  for (const auto& r : replies) EXPECT_EQ(r.sequence_id, 0x1234u);
  // The replies keep the order of the request: item 108 was added second, so its answer 60 is in
  // the second packet.
  EXPECT_EQ(replies[1].items.at(0).code, 60);
  EXPECT_EQ(replies[2].items.at(0).payload, (Bytes{5, 6, 7, 8}));

  // No awaited reply: nothing is read, the list is empty.
  auto silent = KqBidi::RequestPacket::Make(0x1235);
  // The last argument says whether a reply is awaited; left out, as in the request above, it is
  // true. Waiting here would run into the time-out, as no reply is due.
  silent.Add(26, Bytes(4, 1), false);
  EXPECT_TRUE(KqBidi::RunTransaction(connector, silent).empty());
}

// The scripted echo lets the reachability test pass, so the failure comes from the connection
// itself. Without it the call could end in 1003 before a connection is tried.
TEST_F(DevlinkNetwork, ConnectionRefusedIs1002) {
  kq::net::ScriptEcho("127.0.0.107", kq::net::EchoAnswer::Reply);  // answers pings, no listener
  kqbidi_printer_tag* p = Open("127.0.0.107");
  kqbidi_error_tag error{};
  EXPECT_FALSE(kqbidi_is_maintenance_mode_acceptable(p, &error));
  EXPECT_EQ(error.code, 1002);
  EXPECT_EQ(error.detail, nullptr);
  kqbidi_close_printer(p);
}

// The ".invalid" domain is reserved and never resolves. The name is looked up by the calls and not
// by Open, so both the exchange and the device id query report the same code.
TEST_F(DevlinkNetwork, UnresolvableHostIs1011WithItsDetail) {
  kqbidi_printer_tag* p = Open("no-such-printer.invalid");
  kqbidi_error_tag error{};
  EXPECT_FALSE(kqbidi_is_maintenance_mode_acceptable(p, &error));
  EXPECT_EQ(error.code, 1011);
  EXPECT_STREQ(error.detail, "Address::GetAddressInfo: name resolution is failed");
  EXPECT_EQ(kqbidi_get_ieee1284_device_id(p, &error), nullptr);
  EXPECT_EQ(error.code, 1011);
  kqbidi_close_printer(p);
}

TEST_F(DevlinkNetwork, UnreachablePrinterIs1003) {
  kq::net::ScriptEcho("127.0.0.108", kq::net::EchoAnswer::Silent);
  kqbidi_printer_tag* p = Open("127.0.0.108");
  kqbidi_error_tag error{};
  // There is no emulator whose requests could be waited for, so the condition is true from the
  // start and the clock may move at once. Without that the wait for the echo would not end under
  // the manual clock.
  EXPECT_FALSE(
      kq::testkit::RunPaced([&] { return kqbidi_is_maintenance_mode_acceptable(p, &error); }, [] { return true; }, 20));
  EXPECT_EQ(error.code, 1003);
  kqbidi_close_printer(p);
}

TEST_F(DevlinkNetwork, MainChannelTimeoutIs1005) {
  auto printer = Printer("127.0.0.109");
  printer->SetFaults({.drop = true});
  kqbidi_printer_tag* p = Open("127.0.0.109");
  kqbidi_error_tag error{};
  // Taken before the call so that the check below can show that the full 10,000 ms passed: a call
  // that gave up early with the same code would fail there.
  const std::uint64_t start = kq::clock::NowMs();
  bool ok = kq::testkit::RunPaced([&] { return kqbidi_is_maintenance_mode_acceptable(p, &error); },
                                  [&] { return printer->Requests().size() == 1; });
  EXPECT_FALSE(ok);
  EXPECT_EQ(error.code, 1005);
  EXPECT_EQ(error.detail, nullptr);
  EXPECT_GE(kq::clock::NowMs() - start, 10000u);
  kqbidi_close_printer(p);
}

// The control channel has its own port and a simpler frame, with a code and a length but no
// sequence id. The command goes out with code 7, the answer carries the code 263 scripted for it,
// and the emulator records the payload without the frame head.
TEST_F(DevlinkNetwork, ControlChannel) {
  auto printer = Printer("127.0.0.110");
  printer->AnswerControl(7, 263, Bytes{9, 8, 7});
  KqBidi::communications::win::NetworkConnector connector("", u"127.0.0.110");
  KqBidi::Command reply = KqBidi::RunControlTransaction(connector, KqBidi::Command{7, Bytes(4, 0)});
  EXPECT_EQ(reply.code, 263);
  EXPECT_EQ(reply.payload, (Bytes{9, 8, 7}));
  auto requests = printer->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].channel, 48001);
  EXPECT_EQ(requests[0].control_code, 7);
  EXPECT_EQ(requests[0].bytes, Bytes(4, 0));

  // Split into one-byte sends: the same frame.
  printer->SetControlFaults({.split = 1});
  // Neither the head nor the payload arrives in one read now, so the reader has to go on until the
  // length in the head is reached.
  EXPECT_EQ(KqBidi::RunControlTransaction(connector, KqBidi::Command{7, Bytes(4, 0)}).payload, (Bytes{9, 8, 7}));
}

TEST_F(DevlinkNetwork, ControlChannelTimeoutIsReportedAsUnexpected) {
  // A printer that reads the control frame and never answers: the control channel translates no
  // signal, so after the 10 s read time-out the query and the parts log end as an unexpected
  // exception does (-1), unlike the main channel's 1005.
  auto printer = Printer("127.0.0.111");
  printer->AnswerControl(7, 263, Bytes{1});
  printer->SetControlFaults({.drop = true});
  kqbidi_printer_tag* p = Open("127.0.0.111");
  kqbidi_error_tag error{-7, "x"};
  const char* text = kq::testkit::RunPaced([&] { return kqbidictrl_fetch_realtime_status(p, &error); },
                                           [&] { return printer->Requests().size() == 1; });
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(error.code, -1);
  EXPECT_STREQ(error.detail, "Unexpected exception was thrown");

  int calls = 0;
  // A lambda without captures converts to the C callback type, so the counter has to travel
  // through the context pointer.
  const kqbidi_log_callback count = [](void* context, const std::uint8_t*, std::uint64_t) {
    ++*static_cast<int*>(context);
    return true;
  };
  error = {-7, "x"};
  // The emulator still holds the request of the query above, so the parts log request is the
  // second one.
  text = kq::testkit::RunPaced([&] { return kqbidictrl_fetch_parts_log(p, 946684800, 0, count, &calls, &error); },
                               [&] { return printer->Requests().size() == 2; });
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(error.code, -1);
  EXPECT_STREQ(error.detail, "Unexpected exception was thrown");
  // The callback must not run when no log data arrived.
  EXPECT_EQ(calls, 0);
  kqbidi_close_printer(p);
}

// The id must come back exactly as the agent gave it, in a string the caller releases with
// kqbidi_free_string.
TEST_F(DevlinkNetwork, DeviceIdBySnmp) {
  auto printer = Printer("127.0.0.112", "KQV600");
  kqbidi_printer_tag* p = Open("127.0.0.112");
  kqbidi_error_tag error{-7, "x"};
  const char* id = kqbidi_get_ieee1284_device_id(p, &error);
  ASSERT_NE(id, nullptr);
  EXPECT_STREQ(id, "MFG:Veltrin;CMD:QDV;MDL:KQV600;CLS:PRINTER;");
  EXPECT_EQ(error.code, 0);
  kqbidi_free_string(id);

  // An agent that answers with an error status and the request's null value: 1003.
  printer->SetDeviceId(std::nullopt);
  EXPECT_EQ(kqbidi_get_ieee1284_device_id(p, &error), nullptr);
  EXPECT_EQ(error.code, 1003);
  kqbidi_close_printer(p);
}

// A dotted address resolves without an entry, a name through the entry added here. The emulator
// knows only its address, so one request on each side shows that the printer connection and the
// SNMP query both resolved the name.
TEST_F(DevlinkNetwork, HostNamesAndDottedAddresses) {
  EXPECT_EQ(KqBidi::ResolveIPv4Text(u"127.0.0.9"), "127.0.0.9");
  kq::net::AddHost("polytint-a", {"127.0.0.116"});
  EXPECT_EQ(KqBidi::ResolveIPv4Text(u"polytint-a"), "127.0.0.116");
  auto printer = Printer("127.0.0.116");
  kqbidi_printer_tag* p = Open("polytint-a");
  kqbidi_error_tag error{-7, "x"};
  EXPECT_TRUE(kqbidi_is_maintenance_mode_acceptable(p, &error));
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(printer->Requests().size(), 1u);
  EXPECT_EQ(printer->SnmpRequests().size(), 1u);
  kqbidi_close_printer(p);
}

// A single send may take only part of a request of 6 MiB, so the transport has to go on until all
// of it is out.
TEST_F(DevlinkNetwork, LargeRequestIsSentWhole) {
  auto printer = Printer("127.0.0.117");
  printer->Answer(26, 48, Result(0));
  KqBidi::communications::win::NetworkConnector connector("", u"127.0.0.117");
  Bytes image(6 << 20);
  // Neighbouring bytes differ by 31 and the pattern repeats only every 256 bytes, so lost or
  // swapped pieces show in the comparison where a constant fill would hide them. Byte 9, for
  // example, is 279 modulo 256, which is 23.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 31);
  auto request = KqBidi::RequestPacket::Make(77);
  request.Add(26, image);
  auto replies = KqBidi::RunTransaction(connector, request);
  ASSERT_EQ(replies.size(), 1u);
  auto requests = printer->Requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0].request.has_value());
  ASSERT_EQ(requests[0].request->items.size(), 1u);
  EXPECT_EQ(requests[0].request->items[0].payload, image);
}

TEST_F(DevlinkNetwork, ReadCommunityIsAMachineSetting) {
  auto printer = Printer("127.0.0.115");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<const WCHAR*>(u"SOFTWARE\\Veltrin\\devlink"), 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size passed below is in bytes and includes the terminating zero, as REG_SZ data should: 11
  // characters and the terminator make 24 bytes.
  const char16_t value[] = u"site-secret";
  ASSERT_EQ(RegSetValueExW(key, reinterpret_cast<const WCHAR*>(u"SnmpReadCommunity"), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(value), sizeof value),
            ERROR_SUCCESS);
  kqbidi_printer_tag* p = Open("127.0.0.115");
  const char* id = kqbidi_get_ieee1284_device_id(p, nullptr);
  ASSERT_NE(id, nullptr);
  kqbidi_free_string(id);
  // An empty value falls back to the factory community.
  ASSERT_EQ(RegSetValueExW(key, reinterpret_cast<const WCHAR*>(u"SnmpReadCommunity"), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(u""), 2),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The handle is still the one opened under the first value, so the setting must be read again
  // for each query and not kept from the time of opening.
  id = kqbidi_get_ieee1284_device_id(p, nullptr);
  ASSERT_NE(id, nullptr);
  kqbidi_free_string(id);
  auto snmp = printer->SnmpRequests();
  ASSERT_EQ(snmp.size(), 2u);
  EXPECT_EQ(snmp[0].community, "site-secret");
  EXPECT_EQ(snmp[1].community, "vantor");
  kqbidi_close_printer(p);
}

// Two calls meet the same silent agent: the device id query, and an exchange that needs the id for
// its padding.
TEST_F(DevlinkNetwork, SnmpSilenceIs1003) {
  auto printer = Printer("127.0.0.113");
  printer->SetSnmpSilent(true);
  kqbidi_printer_tag* p = Open("127.0.0.113");
  kqbidi_error_tag error{};
  const char* id = kq::testkit::RunPaced([&] { return kqbidi_get_ieee1284_device_id(p, &error); },
                                         [&] { return !printer->SnmpRequests().empty(); }, 20);
  EXPECT_EQ(id, nullptr);
  EXPECT_EQ(error.code, 1003);

  // A printer opened by address has no driver to fall back on: the exchange fails after the
  // connection was made and before anything was sent.
  error = {};
  bool ok = kq::testkit::RunPaced([&] { return kqbidi_is_maintenance_mode_acceptable(p, &error); },
                                  [&] { return printer->SnmpRequests().size() >= 2; }, 20);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error.code, 1003);
  // The padding depends on the model, so without an SNMP answer the request cannot be encoded and
  // nothing may reach the printer.
  EXPECT_TRUE(printer->Requests().empty());
  kqbidi_close_printer(p);
}

#ifdef KQ_DEVLINK_PEER
TEST_F(DevlinkNetwork, TwoProcessesOneAfterTheOtherSendDifferentSequenceIds) {
  // Each id lies where the machine's monotonic clock stood while its process ran (10 ms units);
  // ids counted from each process's own start would both lie near 0 and could match, so that a
  // stale reply of the first run would pass for the second run's.
  auto printer = Printer("127.0.0.146");
  // Reads the machine's clock directly, because the fixture has set this process's platform clock
  // to manual while the peer process runs on its own. Whole milliseconds divided by 10 give the
  // unit of the ids: 12,345 ms is unit 1,234.
  const auto machine_units = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count()) /
           10;
  };
  std::uint64_t windows[2][2];
  for (auto& window : windows) {
    // The two readings enclose the whole run of the peer, so the id it makes must lie between
    // them, both ends included.
    window[0] = machine_units();
    EXPECT_EQ(
        kq::testkit::RunProgramCopy(root_.path(), KQ_DEVLINK_PEER, "devlink_peer", {"maintenance", "127.0.0.146"}), 0);
    window[1] = machine_units();
  }
  const auto requests = printer->Requests();
  ASSERT_EQ(requests.size(), 2u);
  std::uint32_t ids[2];
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(requests[i].request.has_value());
    ids[i] = requests[i].request->id;
    // The bounds are reduced modulo 4,294,967,295 because the ids are.
    EXPECT_GE(ids[i], windows[i][0] % 0xFFFFFFFFu);
    EXPECT_LE(ids[i], windows[i][1] % 0xFFFFFFFFu);
  }
  // Strictly less, because two equal ids are just what must not happen.
  EXPECT_LT(ids[0], ids[1]);
}
#endif

// An address alone gives interface 2 and names no driver, so both fields of the device info read
// "unknown". The info text is freed by the caller like the other returned strings.
TEST_F(DevlinkNetwork, ConnectionInterfaceAndDeviceInfoOfAnAddress) {
  kqbidi_printer_tag* p = Open("127.0.0.114");  // nothing there: neither call talks to it
  kqbidi_error_tag error{-7, "x"};
  EXPECT_EQ(kqbidi_get_connection_interface(p, &error), 2);
  EXPECT_EQ(error.code, 0);
  const char* info = kqbidi_get_device_info(p, &error);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info, "{\"device\":\"unknown\",\"driver\":\"unknown\"}");
  kqbidi_free_string(info);
  kqbidi_close_printer(p);
}

}  // namespace
