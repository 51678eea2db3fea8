// The machine of a test that talks to printers played by the emulator on loopback addresses: a
// host root of its own, the platform clock under the test's hand (SetManual) and the emulators'
// SNMP agent port.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/snmp.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"

namespace devlink_test {

// The device id the emulated printers answer with: a KQV600 PLVM.
inline constexpr char kKqv600DeviceId[] = "MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;";

class LoopbackTest : public testing::Test {
 protected:
  void SetUp() override {
    kq::clock::SetManual();
    kq::snmp::SetAgentPort(16161);
  }
  void TearDown() override { kq::clock::SetReal(); }

  // A KQV600 PLVM played by the emulator at `address`.
  static std::unique_ptr<kq::testkit::PrinterEmulator> Printer(const std::string& address) {
    auto printer = std::make_unique<kq::testkit::PrinterEmulator>(address);
    printer->SetDeviceId(kKqv600DeviceId);
    return printer;
  }

  kq::testkit::TempHostRoot root_;
};

}  // namespace devlink_test
