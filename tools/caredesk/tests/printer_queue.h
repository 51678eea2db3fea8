// A printer on the network for the tool's tests: the printer emulator on its own loopback
// address and a spooler queue on a standard TCP/IP port to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/spooler.h"
#include "testkit/emulator.h"

namespace caredesk_test {

inline std::unique_ptr<kq::testkit::PrinterEmulator> StartNetworkPrinter(const std::string& address,
                                                                         const std::u16string& queue) {
  auto emulator = std::make_unique<kq::testkit::PrinterEmulator>(address);
  emulator->SetDeviceId("MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;");
  const std::u16string host = kq::host::Utf8ToWide(address);
  const std::u16string port = u"IP_" + host;
  EXPECT_TRUE(kq::spooler::AddPort({.name = port, .kind = kq::spooler::PortKind::StandardTcpIp, .hostAddress = host}));
  EXPECT_TRUE(kq::spooler::AddQueue({.name = queue, .driver = u"Veltrin KQV-6 Polytint PLVM", .port = port}));
  return emulator;
}

}  // namespace caredesk_test
