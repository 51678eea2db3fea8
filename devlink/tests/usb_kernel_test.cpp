// A printer of the Linux kernel's usblp driver: the platform finds it from sysfs (a tree the
// test writes, as the kernel lays it out) with no USB record in the host root, gives it a USB
// port, and devlink's USB discovery and transport reach it through its device file.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "command/transaction.h"
#include "devlink/devlink.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "platform/usb.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"
#include "testkit/paced.h"
#include "testkit/usb_device.h"
#include "transport/printer.h"
#include "transport/usb_discovery.h"
#include "usb_fixture.h"

namespace {

using namespace KqBidi::communications::win;
using kq::testkit::KernelUsbPrinter;
namespace wire = kq::testkit::wire;

constexpr char kQueue[] = "KQV-6 Polytint PLVM (USB001)";
constexpr char16_t kQueue16[] = u"KQV-6 Polytint PLVM (USB001)";
constexpr char kDeviceId[] = "MFG:Veltrin;CMD:KQ;MDL:KQV600 PLVM;CLS:PRINTER;";

using devlink_test::Outcome;

// One exchange with the queue's printer: item 22 (answered by every printer) and item 60.
Outcome Exchange(std::uint32_t id) { return devlink_test::ExchangeWith(kQueue, id); }

class KernelPrinter : public testing::Test {
 protected:
  void SetUp() override {
    printer_ = std::make_unique<kq::testkit::PrinterEmulator>("127.0.0.1", 0, 0, -1);
    printer_->Answer(60, 316, {0xA1, 0xB2, 0xC3});
  }
  void TearDown() override { kq::clock::SetReal(); }

  // The queue an operator adds on the printer's USB port.
  static void AddQueue(const char16_t* port = u"USB001") {
    ASSERT_TRUE(kq::spooler::AddQueue({.name = kQueue16, .driver = u"Veltrin KQV-6 Polytint PLVM", .port = port}));
  }

  kq::testkit::TempHostRoot root_;
  std::unique_ptr<kq::testkit::PrinterEmulator> printer_;
};

TEST_F(KernelPrinter, ThePrinterOnTheCableIsFoundFromSysfsAndAnswersThroughItsDeviceFile) {
  KernelUsbPrinter usb(*printer_, root_.KernelTree());
  // Its port, as the USB monitor makes one when a printer is plugged in.
  EXPECT_EQ(kq::usb::KernelPrinterPorts(), std::vector<std::u16string>{u"USB001"});
  AddQueue();

  // Discovery: the device behind the port, its printing interface, the IN pipe's packet size
  // behind the hub, and the device id the kernel read from the printer.
  const std::u16string id = GetUSBPrintDeviceInstanceID(u"USB001");
  EXPECT_EQ(id, u"USB\\VID_1A2B&PID_0006\\KQ0001");
  EXPECT_EQ(GetUSBPrintDevicePath(id), kq::usb::InterfacePath(id));
  EXPECT_TRUE(IsUsbDevicePresent(id));
  EXPECT_EQ(GetUsbReadPacketSize(id), 64u);
  EXPECT_EQ(QueryIeee1284DeviceId(kQueue16), kDeviceId);

  // An exchange: the request goes out as the queue's RAW job down the device file, the reply
  // comes back up it.
  Outcome out = Exchange(0x0A0B0C0D);
  ASSERT_EQ(out.code, 0) << out.detail;
  ASSERT_EQ(out.replies.size(), 1u);
  EXPECT_EQ(out.replies[0].sequence_id, 0x0A0B0C0Du);
  ASSERT_EQ(out.replies[0].items.size(), 2u);
  EXPECT_EQ(out.replies[0].items[1].code, 316);
  EXPECT_EQ(out.replies[0].items[1].payload, (KqBidi::Bytes{0xA1, 0xB2, 0xC3}));
  ASSERT_EQ(usb.Jobs().size(), 1u);
  const auto request = wire::DecodeRequest(usb.Jobs()[0]);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->id, 0x0A0B0C0Du);

  // The C interface on the same queue.
  kqbidi_error_tag error{-7, "x"};
  kqbidi_printer_tag* p = kqbidi_open_printer(kQueue, &error);
  ASSERT_NE(p, nullptr);
  const char* info = kqbidi_get_device_info(p, &error);
  ASSERT_NE(info, nullptr) << error.code;
  EXPECT_STREQ(info, "{\"device\":\"KQV600 PLVM\",\"driver\":\"KQV600 PLVM\"}");
  kqbidi_free_string(info);
  EXPECT_TRUE(kqbidi_is_maintenance_mode_acceptable(p, &error));
  EXPECT_EQ(error.code, 0);
  kqbidi_close_printer(p);
}

TEST_F(KernelPrinter, WhatSysfsSaysOfTheDeviceDecidesWhatDiscoveryFinds) {
  struct Case {
    const char* name;
    KernelUsbPrinter::Device device;
    const char16_t* instanceId;
    std::uint64_t packetSize;
  } cases[] = {
      {"behind a hub", {}, u"USB\\VID_1A2B&PID_0006\\KQ0001", 64},
      {"on a port of the root hub", {.busPath = "2-4"}, u"USB\\VID_1A2B&PID_0006\\KQ0001", 64},
      {"behind two hubs, another packet size",
       {.serial = std::string("PLVM-77"), .busPath = "1-1.2.4", .inPacketSize = 512},
       u"USB\\VID_1A2B&PID_0006\\PLVM-77",
       512},
      // Without a serial number the device has an id of its place, which no hub walk gives:
      // the read size is then unknown (0) and the transport reads its default blocks.
      {"no serial number", {.serial = std::nullopt}, u"USB\\VID_1A2B&PID_0006\\6&1-2.3", 0},
      {"another product", {.productId = 0x0107, .minor = 3}, u"USB\\VID_1A2B&PID_0107\\KQ0001", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kq::testkit::TempHostRoot root;
    KernelUsbPrinter usb(*printer_, root.KernelTree(), c.device);
    ASSERT_EQ(kq::usb::KernelPrinterPorts(), std::vector<std::u16string>{u"USB001"});
    EXPECT_EQ(GetUSBPrintDeviceInstanceID(u"USB001"), c.instanceId);
    EXPECT_TRUE(IsUsbDevicePresent(c.instanceId));
    EXPECT_EQ(GetUsbReadPacketSize(c.instanceId), c.packetSize);
  }
}

TEST_F(KernelPrinter, APrinterKeepsItsPortWhileItIsGoneAndGetsItBackWhenPluggedInAgain) {
  std::optional<KernelUsbPrinter> first(std::in_place, *printer_, root_.KernelTree());
  KernelUsbPrinter second(*printer_, root_.KernelTree(),
                          {.serial = std::string("KQ0002"), .minor = 1, .busPath = "1-3"});
  EXPECT_EQ(kq::usb::KernelPrinterPorts(), (std::vector<std::u16string>{u"USB001", u"USB002"}));
  AddQueue();
  first.reset();  // unplugged
  EXPECT_EQ(kq::usb::KernelPrinterPorts(), (std::vector<std::u16string>{u"USB001", u"USB002"}));
  const std::u16string id = u"USB\\VID_1A2B&PID_0006\\KQ0001";
  EXPECT_EQ(GetUSBPrintDeviceInstanceID(u"USB001"), id);
  EXPECT_FALSE(IsUsbDevicePresent(id));
  EXPECT_EQ(Exchange(5).code, 1003);                      // not available
  EXPECT_EQ(QueryIeee1284DeviceId(kQueue16), kDeviceId);  // the last one it gave

  // Plugged in again, elsewhere and as another lp: the same port.
  first.emplace(*printer_, root_.KernelTree(), KernelUsbPrinter::Device{.minor = 4, .busPath = "2-1"});
  EXPECT_EQ(kq::usb::KernelPrinterPorts(), (std::vector<std::u16string>{u"USB001", u"USB002"}));
  EXPECT_TRUE(IsUsbDevicePresent(id));
  EXPECT_EQ(Exchange(6).code, 0);
}

TEST_F(KernelPrinter, APrinterThatStopsAnsweringFailsTheExchangeInTime) {
  kq::clock::SetManual();
  KernelUsbPrinter usb(*printer_, root_.KernelTree());
  AddQueue();
  // It takes the request and says nothing: the read's time limit.
  printer_->SetFaults({.drop = true});
  const std::uint64_t start = kq::clock::NowMs();
  Outcome silent = kq::testkit::RunPaced([] { return Exchange(7); }, [&] { return !usb.Jobs().empty(); }, 500);
  EXPECT_EQ(silent.code, 1005);
  EXPECT_EQ(silent.detail, "UsbPort::Read: timed out while reading from USB port");
  EXPECT_GE(kq::clock::NowMs() - start, 5000u);
  printer_->SetFaults({});

  // It reads no more from the cable: the request fits in what the cable holds, and the reply
  // that never comes ends the exchange the same way.
  usb.SetStalled(true);
  Outcome stalled = kq::testkit::RunPaced([] { return Exchange(8); }, [] { return true; }, 500);
  EXPECT_EQ(stalled.code, 1005);
}

}  // namespace
