// Finding the USB printer behind a spooler port: device nodes, interfaces, the hub walk for the
// read packet size, and the bidi device id.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/error.h"
#include "devlink/devlink.h"
#include "transport/printer.h"
#include "transport/usb.h"
#include "transport/usb_discovery.h"
#include "usb_fixture.h"

namespace {

using namespace KqBidi::communications::win;
using devlink_test::kInstanceId;
using devlink_test::UsbMachine;

std::string FailureText(const std::function<void()>& call) {
  try {
    call();
  } catch (const KqBidi::Error& e) {
    return "code " + std::to_string(e.code());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

class UsbDiscovery : public UsbMachine {};

TEST_F(UsbDiscovery, PortNameLeadsToTheParentDevice) {
  kq::usb::AddPrinter({.instanceId = u"USB\\VID_1A2B&PID_0007\\ORPHAN", .portName = u"USB002", .hasParent = false});
  EXPECT_EQ(GetUSBPrintDeviceInstanceID(u"USB001"), kInstanceId);
  struct Case {
    const char16_t* port;
    const char* failure;
  } cases[] = {
      {u"USB002", "GetUSBPrintDeviceInstanceID: Parent not found."},
      {u"USB003", "GetUSBPrintDeviceInstanceID: USB Port not found."},
      {u"usb001", "GetUSBPrintDeviceInstanceID: USB Port not found."},  // compared exactly
      {u"USB00", "GetUSBPrintDeviceInstanceID: USB Port not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::host::WideToUtf8(c.port));
    EXPECT_EQ(FailureText([&] { GetUSBPrintDeviceInstanceID(c.port); }), c.failure);
  }
}

TEST_F(UsbDiscovery, PrintingInterfaceAndPresence) {
  EXPECT_EQ(GetUSBPrintDevicePath(kInstanceId), kq::usb::InterfacePath(kInstanceId));
  EXPECT_EQ(FailureText([] { GetUSBPrintDevicePath(u"USB\\VID_1A2B&PID_0006\\OTHER"); }),
            "GetUSBPrintDeviceInstanceID: USB Port not found.");
  EXPECT_TRUE(IsUsbDevicePresent(kInstanceId));
  EXPECT_FALSE(IsUsbDevicePresent(u"USB\\VID_1A2B&PID_0006\\OTHER"));
  kq::usb::SetPresent(kInstanceId, false);
  EXPECT_FALSE(IsUsbDevicePresent(kInstanceId));
  // An absent device's interface is still listed, so its path is still found.
  EXPECT_EQ(GetUSBPrintDevicePath(kInstanceId), kq::usb::InterfacePath(kInstanceId));
}

TEST_F(UsbDiscovery, HubWalkFindsTheInPipeBehindNestedHubs) {
  EXPECT_EQ(GetUsbReadPacketSize(kInstanceId), 64u);
  EXPECT_EQ(GetUsbReadPacketSize(u"USB\\VID_1A2B&PID_0006\\NOSUCH"), 0u);
}

TEST_F(UsbDiscovery, HubWalkFixtures) {
  const std::u16string hub = u"USB#ROOT_HUB30#4&2b1c3f0&0&0";
  struct Case {
    const char* name;
    kq::usb::Connection connection;
    const char16_t* wanted;
    std::uint64_t size;
  } cases[] = {
      {"serial differs from the instance id",
       {.hub = hub, .port = 1, .vendorId = 0x1A2B, .productId = 0x0008, .serial = u"REAL01"},
       u"USB\\VID_1A2B&PID_0008\\WRONG1",
       0},
      {"no serial string: never found",
       {.hub = hub, .port = 1, .vendorId = 0x1A2B, .productId = 0x0008, .serial = std::nullopt},
       u"USB\\VID_1A2B&PID_0008\\",
       0},
      {"only OUT pipes open",
       {.hub = hub,
        .port = 1,
        .vendorId = 0x1A2B,
        .productId = 0x0008,
        .serial = u"OUT01",
        .pipes = {{.endpointAddress = 0x01, .maxPacketSize = 512}}},
       u"USB\\VID_1A2B&PID_0008\\OUT01",
       0},
      {"first IN pipe counts",
       {.hub = hub,
        .port = 1,
        .vendorId = 0x1A2B,
        .productId = 0x0008,
        .serial = u"IN01",
        .pipes = {{.endpointAddress = 0x01, .maxPacketSize = 512},
                  {.endpointAddress = 0x82, .maxPacketSize = 512},
                  {.endpointAddress = 0x83, .maxPacketSize = 8}}},
       u"USB\\VID_1A2B&PID_0008\\IN01",
       512},
      {"hex digits upper case",
       {.hub = hub, .port = 1, .vendorId = 0xABCD, .productId = 0x00EF, .serial = u"hx"},
       u"USB\\VID_ABCD&PID_00EF\\hx",
       64},
      {"disconnected port is skipped",
       {.hub = hub, .port = 1, .status = 0, .vendorId = 0x1A2B, .productId = 0x0008, .serial = u"OFF1"},
       u"USB\\VID_1A2B&PID_0008\\OFF1",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kq::usb::AddConnection(c.connection);
    EXPECT_EQ(GetUsbReadPacketSize(c.wanted), c.size);
  }
}

TEST_F(UsbDiscovery, HubWalkSkipsWhatCannotBeOpenedAndStopsOnUnreadableParts) {
  // A controller that cannot be opened is passed over; the next one is walked.
  kq::usb::AddController(
      {.path = u"\\\\?\\pci#locked#{3abf6f2d-71c4-462a-8a92-1e6861e6af27}", .rootHub = u"X", .openable = false});
  EXPECT_EQ(GetUsbReadPacketSize(kInstanceId), 64u);
  // A child hub that cannot be opened gives nothing; the walk goes on.
  kq::usb::AddHub({.name = u"USB#VID_05E3&PID_0610#5&1a2b&0&2", .ports = 4, .openable = false});
  EXPECT_EQ(GetUsbReadPacketSize(kInstanceId), 0u);
  kq::usb::AddHub({.name = u"USB#VID_05E3&PID_0610#5&1a2b&0&2", .ports = 4});
  // A serial string that cannot be read ends the whole search with its failure.
  kq::usb::AddConnection({.hub = u"USB#ROOT_HUB30#4&2b1c3f0&0&0",
                          .port = 1,
                          .vendorId = 1,
                          .productId = 2,
                          .serial = u"S",
                          .stringsReadable = false});
  EXPECT_EQ(FailureText([] { GetUsbReadPacketSize(kInstanceId); }), "UsbStringDescriptor::UsbStringDescriptor");
}

// A topology from a damaged or hand-made machine state: a hub that names itself, or the root hub,
// below one of its ports. The walk ends (it would otherwise recurse until the stack ran out) and
// still finds the printer that is there.
TEST_F(UsbDiscovery, AHubWalkEndsWhereAHubIsNamedBelowItself) {
  const std::u16string root = u"USB#ROOT_HUB30#4&2b1c3f0&0&0";
  const std::u16string nested = u"USB#VID_05E3&PID_0610#5&1a2b&0&2";
  kq::usb::AddConnection({.hub = nested, .port = 1, .childHub = nested});
  kq::usb::AddConnection({.hub = nested, .port = 2, .childHub = root});
  EXPECT_EQ(GetUsbReadPacketSize(kInstanceId), 64u);
  EXPECT_EQ(GetUsbReadPacketSize(u"USB\\VID_1A2B&PID_0006\\NOSUCH"), 0u);
}

// Five hubs in a chain, each on every one of 40 ports of the one above: a walk that went down every
// port would visit 40^5 hubs looking for a device that is not there. Each hub is walked once.
TEST_F(UsbDiscovery, AHubWalkVisitsEachHubOnce) {
  std::u16string above = u"USB#ROOT_HUB30#4&2b1c3f0&0&0";
  kq::usb::AddHub({.name = above, .ports = 40});
  for (int level = 1; level <= 5; ++level) {
    const std::u16string hub = u"USB#WIDE#" + kq::host::Utf8ToWide(std::to_string(level));
    kq::usb::AddHub({.name = hub, .ports = 40});
    for (DWORD port = 1; port <= 40; ++port) kq::usb::AddConnection({.hub = above, .port = port, .childHub = hub});
    above = hub;
  }
  EXPECT_EQ(GetUsbReadPacketSize(u"USB\\VID_1A2B&PID_0006\\NOSUCH"), 0u);
}

TEST_F(UsbDiscovery, BidiDeviceIdGivesTheModelCode) {
  UsbConnector connector(devlink_test::kUsbQueueUtf8, devlink_test::kUsbQueue);
  EXPECT_EQ(connector.GetDeviceId(), "MFG:Veltrin;CMD:KQ;MDL:KQV600 PLVM;CLS:PRINTER;");
  EXPECT_EQ(connector.GetModel(), "KQV600 PLVM");
  EXPECT_EQ(KqBidi::ConnectorModelCode(connector), 4);
  EXPECT_TRUE(connector.IsAvailable());
  EXPECT_EQ(connector.ReadSize(), 64u);
  EXPECT_EQ(connector.ProtocolType(), 0);

  // A printer that reports no device id: an empty id, model code 0 without the driver's.
  kq::usb::AddPrinter({.instanceId = kInstanceId, .portName = u"USB001", .deviceId = ""});
  EXPECT_EQ(connector.GetDeviceId(), "");
  EXPECT_EQ(KqBidi::ConnectorModelCode(connector), 0);

  // An absent device: 1003 from the device id, so the model comes from the driver.
  kq::usb::SetPresent(kInstanceId, false);
  EXPECT_FALSE(connector.IsAvailable());
  EXPECT_EQ(FailureText([&] { connector.GetDeviceId(); }), "code 1003");
  EXPECT_EQ(KqBidi::ConnectorModelCode(connector), 4);  // "Veltrin KQV-6 Polytint PLVM"

  EXPECT_EQ(FailureText([&] { connector.OpenNetwork(48000); }), "attempted to open network for USB printer");
}

TEST_F(UsbDiscovery, QueueWithoutDevice) {
  ASSERT_TRUE(kq::spooler::AddPort({.name = u"USB009", .kind = kq::spooler::PortKind::Usb}));
  ASSERT_TRUE(kq::spooler::AddQueue({.name = u"Never Plugged", .driver = u"Veltrin KQV300", .port = u"USB009"}));
  UsbConnector connector("Never Plugged", u"Never Plugged");
  EXPECT_EQ(FailureText([&] { connector.IsAvailable(); }), "GetUSBPrintDeviceInstanceID: USB Port not found.");
  UsbConnector missing("No Queue", u"No Queue");
  EXPECT_EQ(FailureText([&] { missing.IsAvailable(); }), "code 1001");

  // Through the C interface the discovery failure is not a library error: -1, and no document.
  kqbidi_error_tag error{0, nullptr};
  kqbidi_printer_tag* p = kqbidi_open_printer("Never Plugged", &error);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(kqbidi_get_device_info(p, &error), nullptr);
  EXPECT_EQ(error.code, -1);
  EXPECT_EQ(kqbidi_get_connection_interface(p, &error), 1);  // still a USB queue
  kqbidi_close_printer(p);
}

}  // namespace
