// The whole maintenance tool in the test process: its start (RunMaintenanceTool) on a platform
// thread with the manual clock, driven through the window system's test driver, against the
// printer emulator behind spooler queues of the test's own host root.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "../printer_queue.h"
#include "hosthelpers/hostenv.h"
#include "pages/app.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/snmp.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "platform/usb.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"
#include "testkit/usb_device.h"

namespace caredesk_test {

namespace ut = kq::ui::test;
constexpr const char16_t* kCaption = u"KQV-6 Polytint PLVM Maintenance";

class Wizard : public testing::Test {
 protected:
  void SetUp() override {
    kq::clock::SetManual();
    kq::snmp::SetAgentPort(16161);
    kq::ui::ClearMessageBoxLog();
    kq::ui::SetMessageBoxAnswerer({});
  }
  void TearDown() override {
    if (sheet_ && ut::EndResult(sheet_) == -1) ut::PressCancel(sheet_);
    if (ui_.joinable()) ui_.join();
    kq::ui::SetMessageBoxAnswerer({});
    ut::ReleaseKeys();
    device_.reset();
    emulator_.reset();
    kq::clock::ReleaseWallClock();
    kq::clock::SetReal();
  }

  // Starts the program as the command line says and waits for its sheet.
  void Start(std::u16string commandLine) {
    kq::host::SetCommandLine(commandLine);
    ui_ = kq::kernel::StartThread([this] { caredesk::RunMaintenanceTool(demo_, modulePath_, language_); });
    for (int i = 0; i < 200 && !sheet_; ++i) {
      sheet_ = ut::FindWindowByCaption(kCaption);
      if (!sheet_) kq::clock::Advance(1);
    }
    ASSERT_NE(sheet_, nullptr);
    Buttons();
  }
  // Lets the deferred wizard buttons arrive.
  void Buttons() {
    kq::clock::Advance(50);
    ut::Settle();
  }
  // Moves the clock on while the UI waits (a printer transaction, the log worker) until pred.
  template <class Pred>
  bool AdvanceUntil(Pred pred, std::uint64_t step = 50, int limit = 20000) {
    for (int i = 0; i < limit; ++i) {
      ut::Settle();
      if (pred()) return true;
      kq::clock::Advance(step);
    }
    return pred();
  }
  HWND Item(int id) const { return ut::Control(sheet_, id); }
  int Page() const { return ut::CurrentPageId(sheet_); }
  std::u16string CancelText() const { return ut::Text(GetDlgItem(sheet_, IDCANCEL)); }

  // A printer on the network, on its own loopback address, with its queue.
  void NetworkPrinter(const std::string& address, const std::u16string& queue) {
    emulator_ = StartNetworkPrinter(address, queue);
  }

  // A printer on USB (a local queue on port USB001 that the discovery accepts), answered by the
  // emulator through the emulated device.
  void UsbPrinter(const std::u16string& queue) {
    using kq::spooler::PortKind;
    const std::u16string instance = u"USB\\VID_1A2B&PID_0006\\KQ0001";
    ASSERT_TRUE(kq::spooler::AddPort({.name = u"USB001", .kind = PortKind::Usb}));
    ASSERT_TRUE(kq::spooler::AddQueue({.name = queue,
                                       .driver = u"Veltrin KQV-6 Polytint PLVM",
                                       .port = u"USB001",
                                       .fullAccess = {kq::spooler::CurrentUser()}}));
    ASSERT_TRUE(kq::spooler::SetQueueData(queue, u"VlNuvCheck", 4 /* REG_DWORD */, {0, 0, 0, 0}));
    const std::u16string root = u"USB#ROOT_HUB30#4&2b1c3f0&0&0";
    kq::usb::AddController(
        {.path = u"\\\\?\\pci#ven_8086&dev_a36d#3&11583659&0&a0#{3abf6f2d-71c4-462a-8a92-1e6861e6af27}",
         .rootHub = root});
    kq::usb::AddHub({.name = root, .ports = 4});
    kq::usb::AddConnection(
        {.hub = root,
         .port = 2,
         .vendorId = 0x1A2B,
         .productId = 0x0006,
         .serial = u"KQ0001",
         .pipes = {{.endpointAddress = 0x02, .maxPacketSize = 512}, {.endpointAddress = 0x81, .maxPacketSize = 64}}});
    kq::usb::AddPrinter(
        {.instanceId = instance, .portName = u"USB001", .deviceId = "MFG:Veltrin;CMD:KQ;MDL:KQV600 PLVM;CLS:PRINTER;"});
    emulator_ = std::make_unique<kq::testkit::PrinterEmulator>("127.0.0.1", 0, 0, -1);
    device_ = std::make_unique<kq::testkit::EmulatedUsbDevice>(*emulator_, instance);
  }

  kq::testkit::TempHostRoot root_;
  std::unique_ptr<kq::testkit::PrinterEmulator> emulator_;
  std::unique_ptr<kq::testkit::EmulatedUsbDevice> device_;
  std::thread ui_;
  HWND sheet_ = nullptr;
  int demo_ = 0;
  std::u16string modulePath_;
  LANGID language_ = 0;
};

}  // namespace caredesk_test
