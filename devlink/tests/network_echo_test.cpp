// A network printer reached as on a user's machine: the reachability test goes through the
// machine's own ICMP echo (no script in the host root), in each form the machine may take, and a
// machine that lets the process send no echo at all gives a failure that names the cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devlink/devlink.h"
#include "platform/net.h"
#include "platform/snmp.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"
#include "testkit/private_network.h"

namespace {

using kq::testkit::PrinterEmulator;
using Bytes = std::vector<std::uint8_t>;

constexpr const char kNotPermitted[] =
    "IsHostReachable: ICMP echo is not permitted: this user may open no ping socket "
    "(net.ipv4.ping_group_range) and has no raw-socket right (CAP_NET_RAW)";

// A printer on `address` whose echo is the machine's: nothing is scripted.
std::unique_ptr<PrinterEmulator> Printer(const std::string& address) {
  auto printer = std::make_unique<PrinterEmulator>(address, 48000, 48001, 0, PrinterEmulator::Echo::kMachine);
  printer->SetDeviceId("MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;");
  Bytes realtime(428, 0);
  realtime[311] = 9;  // total prints
  printer->Answer(135, 87, realtime);
  Bytes identifiers(46, 0);
  const std::string serial = "SN0007";
  std::copy(serial.begin(), serial.end(), identifiers.begin() + 22);
  printer->Answer(108, 60, identifiers);
  return printer;
}

class MachineEchoPrinter : public testing::Test {
 protected:
  void SetUp() override { kq::snmp::SetAgentPort(16161); }
  void TearDown() override {
    kq::net::RefusePingSockets(false);
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "net" / "icmp.json"));
  }

  kq::testkit::TempHostRoot root_;
};

// What the three calls of the check gave.
struct Answers {
  bool maintenance = false;
  kqbidi_error_tag maintenance_error{-7, "x"};
  std::string realtime;
  std::string identifiers;
  std::size_t requests = 0;
};

Answers AskPrinter(const std::string& address) {
  auto printer = Printer(address);
  Answers a;
  kqbidi_printer_tag* p = kqbidi_open_network_printer(address.c_str(), nullptr);
  a.maintenance = kqbidi_is_maintenance_mode_acceptable(p, &a.maintenance_error);
  using Fetch = const char* (*)(kqbidi_printer_tag*, kqbidi_error_tag*);
  const std::pair<Fetch, std::string*> fetches[] = {{kqbidi_fetch_realtime_status, &a.realtime},
                                                    {kqbidi_fetch_identifiers, &a.identifiers}};
  for (const auto& [fetch, text] : fetches) {
    const char* got = fetch(p, nullptr);
    if (got != nullptr) *text = got;
    kqbidi_free_string(got);
  }
  kqbidi_close_printer(p);
  a.requests = printer->Requests().size();
  return a;
}

void ExpectAnswered(const Answers& a) {
  EXPECT_TRUE(a.maintenance) << a.maintenance_error.code;
  EXPECT_EQ(a.maintenance_error.code, 0);
  ASSERT_FALSE(a.realtime.empty());
  EXPECT_EQ(nlohmann::json::parse(a.realtime).at("total_prints"), 9);
  ASSERT_FALSE(a.identifiers.empty());
  EXPECT_EQ(nlohmann::json::parse(a.identifiers).at("serial_number"), "SN0007");
  EXPECT_EQ(a.requests, 3u);
}

TEST_F(MachineEchoPrinter, AnswersThroughEachFormOfTheMachinesEcho) {
  struct Form {
    const char* name;
    const char* address;
    bool private_network;
    bool allow_ping_sockets;
    bool drop_raw_right;
  } forms[] = {
      // Ping sockets refused, as on this kind of container: the raw socket of a root process.
      {"ping sockets refused, raw socket taken", "127.0.0.141", true, false, false},
      // Ping sockets allowed: they serve a process without the raw-socket right.
      {"ping socket, no raw-socket right", "127.0.0.142", true, true, true},
  };
  int ran = 0;
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    Answers a;
    bool possible = false;
    const bool made = kq::testkit::RunInPrivateNetwork(form.allow_ping_sockets, [&] {
      std::unique_ptr<kq::testkit::WithoutRawSocketRight> unprivileged;
      if (form.drop_raw_right) unprivileged = std::make_unique<kq::testkit::WithoutRawSocketRight>();
      possible = kq::testkit::MayOpenPingSocket() || kq::testkit::MayOpenRawIcmpSocket();
      if (possible) a = AskPrinter(form.address);
    });
    if (!made || !possible) continue;
    ++ran;
    ExpectAnswered(a);
  }
  // And the machine's own network as it stands, where this process may send an echo at all.
  if (kq::testkit::MayOpenPingSocket() || kq::testkit::MayOpenRawIcmpSocket()) {
    SCOPED_TRACE("the machine as it stands");
    ++ran;
    ExpectAnswered(AskPrinter("127.0.0.143"));
  }
  if (ran == 0) GTEST_SKIP() << "this process may send no echo, and may make no network of its own";
}

TEST_F(MachineEchoPrinter, WithoutAnyEchoSocketTheCallNamesTheCauseAndSendsNothing) {
  const auto expect_refused = [](const std::string& address) {
    kq::testkit::WithoutRawSocketRight unprivileged;
    auto printer = Printer(address);
    kqbidi_printer_tag* p = kqbidi_open_network_printer(address.c_str(), nullptr);
    kqbidi_error_tag error{-7, "x"};
    EXPECT_FALSE(kqbidi_is_maintenance_mode_acceptable(p, &error));
    EXPECT_EQ(error.code, 1003);
    EXPECT_STREQ(error.detail, kNotPermitted);
    error = {-7, "x"};
    EXPECT_EQ(kqbidictrl_fetch_realtime_status(p, &error), nullptr);
    EXPECT_EQ(error.code, 1003);
    EXPECT_STREQ(error.detail, kNotPermitted);
    kqbidi_close_printer(p);
    EXPECT_TRUE(printer->Requests().empty());
  };
  // The kernel refuses ping sockets in a network of the test's own...
  kq::testkit::RunInPrivateNetwork(false, [&] { expect_refused("127.0.0.144"); });
  // ...and the platform plays such a kernel on the machine's own network.
  kq::net::RefusePingSockets(true);
  expect_refused("127.0.0.145");
}

}  // namespace
