/*
 * Checks how the C interface reports success and failure: a failing call returns its failure value
 * and, if a kqbidi_error_tag was passed, fills in a code and a detail. The plain tests cover null
 * arguments, the mapping of C++ exceptions and JSON text without any printer. The DevlinkQueues
 * tests first register ports, then queues that name them, and follow a queue name through its port
 * to the network emulator or a USB device. Records seeded with {-7, "x"} expose a field that a
 * call failed to write.
 */
#include <gtest/gtest.h>

#include <system_error>

#include "capi/guard.h"
#include "devlink/devlink.h"
#include "platform/host.h"
#include "platform/snmp.h"
#include "platform/spooler.h"
#include "platform/usb.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"

namespace {

using KqBidi::capi::GuardedCall;

TEST(DevlinkCapi, NullPrinterAndNullRecord) {
  struct Case {
    const char* name;
    std::function<bool(kqbidi_error_tag*)> call;  // true when the failure value came back
  } cases[] = {
      {"connection interface", [](kqbidi_error_tag* e) { return kqbidi_get_connection_interface(nullptr, e) == 0; }},
      {"device id", [](kqbidi_error_tag* e) { return kqbidi_get_ieee1284_device_id(nullptr, e) == nullptr; }},
      {"device info", [](kqbidi_error_tag* e) { return kqbidi_get_device_info(nullptr, e) == nullptr; }},
      {"maintenance", [](kqbidi_error_tag* e) { return !kqbidi_is_maintenance_mode_acceptable(nullptr, e); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kqbidi_error_tag error{-7, "x"};
    EXPECT_TRUE(c.call(&error));
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "printer");
    // The failure value must come back without a record too, since the record is optional for the
    // caller.
    EXPECT_TRUE(c.call(nullptr));
  }
  kqbidi_error_tag error{-7, "x"};
  EXPECT_EQ(kqbidi_open_printer(nullptr, &error), nullptr);
  EXPECT_EQ(error.code, 1000);
  EXPECT_STREQ(error.detail, "printer_name");
  EXPECT_EQ(devlink_open_printer(nullptr, nullptr), nullptr);
  // Seeded again because the record still holds "printer_name" from the earlier call; the text
  // check below would otherwise pass on that stale detail.
  error = {-7, "x"};
  EXPECT_EQ(kqbidi_open_network_printer(nullptr, &error), nullptr);
  EXPECT_STREQ(error.detail, "printer_name");
  // Closing and releasing null are harmless; so is a zero-length byte buffer.
  kqbidi_close_printer(nullptr);
  devlink_close_printer(nullptr);
  kqbidi_free_string(nullptr);
  kqbidi_free_bytes(nullptr);
  kqbidi_free_eeprom_block_info(nullptr);
  devlink_free_string(nullptr);
  // Zero bytes still give a non-null pointer, which must be released through kqbidi_free_bytes
  // like a filled buffer.
  kqbidi_bytes empty = KqBidi::capi::CopyBytes(nullptr, 0);
  EXPECT_EQ(empty.size, 0u);
  EXPECT_NE(empty.data, nullptr);
  kqbidi_free_bytes(empty.data);
  kqbidi_setup_logger();
}

TEST(DevlinkCapi, ExceptionMapping) {
  // A static array has one address for the whole run, so the test can check that the detail
  // pointer of the library error is handed on as it is, not as a copy of the text.
  static const char kDetail[] = "Connection::Send";
  // Library errors keep their own code, so Error(42) arrives as 42. Allocation and system errors
  // get fixed codes, and the system's number 5 is not passed on. The remaining rows, down to a
  // thrown int, collapse to -1 with one generic text, so the message of the original exception
  // does not reach the caller.
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::int32_t code;
    const char* detail;  // compared by pointer when `same_pointer`
    bool same_pointer;
  } cases[] = {
      {"allocation", [] { throw std::bad_alloc(); }, 1007, nullptr, true},
      {"library error", [] { throw KqBidi::Error::Io(kDetail); }, 1011, kDetail, true},
      {"printer result", [] { throw KqBidi::Error(42); }, 42, nullptr, true},
      {"system error", [] { throw std::system_error(std::error_code(5, std::system_category())); }, 1010, nullptr,
       true},
      {"logic error", [] { throw std::logic_error("attempted to open USB for network printer"); }, -1,
       "Unexpected exception was thrown", false},
      {"domain error", [] { throw std::domain_error("Invalid protocol type."); }, -1, "Unexpected exception was thrown",
       false},
      {"time-out", [] { throw KqBidi::communications::TimeoutException("network timeout"); }, -1,
       "Unexpected exception was thrown", false},
      {"not an exception", [] { throw 7; }, -1, "Unexpected exception was thrown", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kqbidi_error_tag error{-7, "x"};
    // The lambda throws before it can return; its 1 only fixes the result type and differs from
    // the fallback -99, so a swallowed exception would be noticed.
    int got = GuardedCall(&error, -99, [&] {
      c.thrower();
      return 1;
    });
    EXPECT_EQ(got, -99);
    EXPECT_EQ(error.code, c.code);
    if (c.same_pointer) {
      EXPECT_EQ(error.detail, c.detail);
    } else {
      // Compared by content, because equal string literals in different translation units need not
      // share an address.
      EXPECT_STREQ(error.detail, c.detail);
    }
    EXPECT_EQ(GuardedCall(nullptr, -99,
                          [&] {
                            c.thrower();
                            return 1;
                          }),
              -99);
  }
  kqbidi_error_tag error{-7, "x"};
  // Success hands back the lambda's own value and overwrites the seeded record with 0 and null, so
  // callers need not clear it between calls.
  EXPECT_EQ(GuardedCall(&error, -99, [] { return 3; }), 3);
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(error.detail, nullptr);
}

TEST(DevlinkCapi, JsonResults) {
  // nlohmann::json orders object keys by byte value, which puts the upper-case "Alpha" before
  // "mid" and "zeta". The text is compact, and the umlaut stays as UTF-8 instead of becoming an
  // escape.
  nlohmann::json doc = {{"zeta", 1}, {"Alpha", "Größe"}, {"mid", {{"b", true}, {"a", nullptr}}}};
  char* text = KqBidi::capi::JsonText(doc);
  EXPECT_STREQ(text, "{\"Alpha\":\"Größe\",\"mid\":{\"a\":null,\"b\":true},\"zeta\":1}");
  kqbidi_free_string(text);

  kqbidi_error_tag error{};
  const char* bad = GuardedCall(&error, static_cast<const char*>(nullptr), [] {
    // The byte 0xFF is never valid in UTF-8, so serialising throws and the guard turns that into
    // -1 and a null pointer. The literal is split because "\xFFB" would be read as one longer hex
    // escape.
    return KqBidi::capi::JsonText(nlohmann::json{{"serial", std::string("A\xFF"
                                                                        "B")}});
  });
  EXPECT_EQ(bad, nullptr);
  EXPECT_EQ(error.code, -1);
  EXPECT_STREQ(error.detail, "Unexpected exception was thrown");
}

// Queues of the spooler stand-in, each test on its own host root.
class DevlinkQueues : public testing::Test {
 protected:
  void SetUp() override {
    // Process-wide setting, which TearDown switches back so that later tests do not inherit the
    // manual clock.
    kq::clock::SetManual();
    kq::snmp::SetAgentPort(16161);
    using kq::spooler::PortKind;
    // Ports come before the queues that name them. A failed ASSERT in SetUp makes googletest skip
    // the test body, so no test runs on a half-built spooler.
    ASSERT_TRUE(kq::spooler::AddPort(
        {.name = u"IP_127.0.0.121", .kind = PortKind::StandardTcpIp, .hostAddress = u"127.0.0.121"}));
    ASSERT_TRUE(kq::spooler::AddPort({.name = u"USB001", .kind = PortKind::Usb}));
    ASSERT_TRUE(kq::spooler::AddPort({.name = u"LPT1:", .kind = PortKind::Local}));
    // A standard TCP/IP port whose monitor name is spelled differently; it exists for the "Odd
    // Monitor" row, which must be refused in spite of the port kind.
    ASSERT_TRUE(kq::spooler::AddPort(
        {.name = u"IP_odd", .kind = PortKind::StandardTcpIp, .hostAddress = u"127.0.0.122", .monitor = u"tcpmon.dll"}));
    ASSERT_TRUE(kq::spooler::AddQueue(
        {.name = u"Net Printer", .driver = u"Veltrin KQV-6 Polytint PLVM", .port = u"IP_127.0.0.121"}));
    ASSERT_TRUE(kq::spooler::AddQueue({.name = u"Usb Printer", .driver = u"Veltrin KQV300", .port = u"USB001"}));
    ASSERT_TRUE(kq::spooler::AddQueue({.name = u"Local Printer", .driver = u"Veltrin KQV-6", .port = u"LPT1:"}));
    ASSERT_TRUE(kq::spooler::AddQueue({.name = u"Odd Monitor", .driver = u"Veltrin KQV-6", .port = u"IP_odd"}));
  }
  void TearDown() override { kq::clock::SetReal(); }

  // Constructed before SetUp and destroyed after TearDown, so the ports and queues are added while
  // the temporary root exists.
  kq::testkit::TempHostRoot root_;
};

TEST_F(DevlinkQueues, ConnectionInterfaceByPortMonitor) {
  struct Case {
    const char* queue;
    std::int32_t result;
    std::int32_t code;
  } cases[] = {
      {"Net Printer", 2, 0},      {"Usb Printer", 1, 0},
      {"Local Printer", 0, 1002}, {"Odd Monitor", 0, 1002},  // monitor names are compared exactly
      {"No Such Queue", 0, 1001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queue);
    kqbidi_error_tag error{-7, "x"};
    kqbidi_printer_tag* p = kqbidi_open_printer(c.queue, &error);
    ASSERT_NE(p, nullptr);  // opening never consults the spooler
    EXPECT_EQ(error.code, 0);
    // The queue is looked up only here: an unknown queue gives 1001, a known one on a port that is
    // neither USB nor standard TCP/IP gives 1002. Both return 0.
    EXPECT_EQ(kqbidi_get_connection_interface(p, &error), c.result);
    EXPECT_EQ(error.code, c.code);
    kqbidi_close_printer(p);
  }
}

TEST_F(DevlinkQueues, QueueOnAStandardTcpIpPort) {
  kq::testkit::PrinterEmulator printer("127.0.0.121");
  printer.SetDeviceId("MFG:Veltrin;MDL:KQV300;");
  kqbidi_error_tag error{-7, "x"};
  kqbidi_printer_tag* p = kqbidi_open_printer("Net Printer", &error);
  EXPECT_TRUE(kqbidi_is_maintenance_mode_acceptable(p, &error));
  EXPECT_EQ(error.code, 0);
  auto requests = printer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0].request.has_value());
  EXPECT_EQ(requests[0].request->encoded_size, 10240u);  // the device's model (8), not the driver's

  const char* info = kqbidi_get_device_info(p, &error);
  ASSERT_NE(info, nullptr);
  // The device part is the MDL field as sent, while the driver part is a normalised form of the
  // driver name: "Veltrin KQV-6 Polytint PLVM" becomes "KQV600 PLVM".
  EXPECT_STREQ(info, "{\"device\":\"KQV300\",\"driver\":\"KQV600 PLVM\"}");
  kqbidi_free_string(info);

  // A device id without a model field: the device reports "unknown"; the padding follows the
  // empty model text (code 0), without consulting the driver.
  printer.SetDeviceId("MFG:Veltrin;");
  // The same handle must pick up the changed device id, so the model may not be remembered from
  // the call before.
  info = kqbidi_get_device_info(p, &error);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info, "{\"device\":\"unknown\",\"driver\":\"KQV600 PLVM\"}");
  kqbidi_free_string(info);
  EXPECT_TRUE(kqbidi_is_maintenance_mode_acceptable(p, &error));
  EXPECT_EQ(printer.Requests().back().request->encoded_size, 10240u);
  kqbidi_close_printer(p);
}

TEST_F(DevlinkQueues, UsbQueueDeviceInfoGoesOnWithoutTheDevice) {
  // The printer is plugged in, but its device id names no model.
  kq::usb::AddPrinter(
      {.instanceId = u"USB\\VID_1A2B&PID_0006\\KQ0001", .portName = u"USB001", .deviceId = "MFG:Veltrin;"});
  kqbidi_error_tag error{-7, "x"};
  kqbidi_printer_tag* p = kqbidi_open_printer("Usb Printer", &error);
  const char* info = kqbidi_get_device_info(p, &error);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info, "{\"device\":\"unknown\",\"driver\":\"KQV300\"}");
  kqbidi_free_string(info);
  kqbidi_close_printer(p);

  p = kqbidi_open_printer("No Such Queue", &error);
  // A missing model only turns into "unknown", but a missing queue fails the whole call, with null
  // and 1001.
  EXPECT_EQ(kqbidi_get_device_info(p, &error), nullptr);
  EXPECT_EQ(error.code, 1001);
  kqbidi_close_printer(p);
}

}  // namespace
