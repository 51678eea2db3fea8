// A machine with one USB printer: a queue on port USB001, a host controller whose root hub has
// a hub on port 2 with the printer on its port 3, and the printer emulator serving the device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "command/transaction.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "platform/usb.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"
#include "testkit/usb_device.h"
#include "transport/printer.h"

namespace devlink_test {

inline constexpr char16_t kUsbQueue[] = u"Usb Printer";
inline constexpr char kUsbQueueUtf8[] = "Usb Printer";
inline constexpr char16_t kInstanceId[] = u"USB\\VID_1A2B&PID_0006\\KQ0001";
inline constexpr char16_t kController[] =
    u"\\\\?\\pci#ven_8086&dev_a36d#3&11583659&0&a0#{3abf6f2d-71c4-462a-8a92-1e6861e6af27}";

class UsbMachine : public testing::Test {
 protected:
  void SetUp() override {
    kq::clock::SetManual();
    using kq::spooler::PortKind;
    ASSERT_TRUE(kq::spooler::AddPort({.name = u"USB001", .kind = PortKind::Usb}));
    ASSERT_TRUE(
        kq::spooler::AddQueue({.name = kUsbQueue, .driver = u"Veltrin KQV-6 Polytint PLVM", .port = u"USB001"}));
    kq::usb::AddController({.path = kController, .rootHub = u"USB#ROOT_HUB30#4&2b1c3f0&0&0"});
    kq::usb::AddHub({.name = u"USB#ROOT_HUB30#4&2b1c3f0&0&0", .ports = 4});
    kq::usb::AddHub({.name = u"USB#VID_05E3&PID_0610#5&1a2b&0&2", .ports = 4});
    kq::usb::AddConnection({.hub = u"USB#ROOT_HUB30#4&2b1c3f0&0&0",
                            .port = 2,
                            .childHub = u"USB#VID_05E3&PID_0610#5&1a2b&0&2",
                            .vendorId = 0x05E3,
                            .productId = 0x0610});
    kq::usb::AddConnection(
        {.hub = u"USB#VID_05E3&PID_0610#5&1a2b&0&2",
         .port = 3,
         .vendorId = 0x1A2B,
         .productId = 0x0006,
         .serial = u"KQ0001",
         .pipes = {{.endpointAddress = 0x02, .maxPacketSize = 512}, {.endpointAddress = 0x81, .maxPacketSize = 64}}});
    kq::usb::AddPrinter({.instanceId = kInstanceId,
                         .portName = u"USB001",
                         .deviceId = "MFG:Veltrin;CMD:KQ;MDL:KQV600 PLVM;CLS:PRINTER;"});
  }
  void TearDown() override { kq::clock::SetReal(); }

  // The printer emulator behind the device. It is reached only through the device, so it
  // listens on free ports and never meets another test run on this machine.
  void StartPrinter() {
    printer_ = std::make_unique<kq::testkit::PrinterEmulator>("127.0.0.1", 0, 0, -1);
    device_ = std::make_unique<kq::testkit::EmulatedUsbDevice>(*printer_, kInstanceId);
  }

  kq::testkit::TempHostRoot root_;
  std::unique_ptr<kq::testkit::PrinterEmulator> printer_;
  std::unique_ptr<kq::testkit::EmulatedUsbDevice> device_;
};

struct Outcome {
  std::int32_t code = 0;  // 0: the exchange succeeded
  std::string detail;
  std::vector<KqBidi::ReplyPacket> replies;
};

// One exchange with the printer of `queue`: maintenance item 22 (answered by every printer) and
// item 60, each asking for its reply unless `withReply` is false.
inline Outcome ExchangeWith(const char* queue, std::uint32_t id, bool withReply = true) {
  Outcome out;
  try {
    auto connector = KqBidi::ConnectorForQueue(queue);
    KqBidi::RequestPacket request = KqBidi::RequestPacket::Make(id);
    request.Add(22, KqBidi::Bytes(8, 0), withReply);
    request.Add(60, {}, withReply);
    out.replies = KqBidi::RunTransaction(*connector, request);
  } catch (const KqBidi::Error& e) {
    out.code = e.code();
    out.detail = e.detail() ? e.detail() : "";
  } catch (const std::exception& e) {
    out.code = -1;
    out.detail = e.what();
  }
  return out;
}

}  // namespace devlink_test
