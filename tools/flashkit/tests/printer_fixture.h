// A printer of this model on a network queue, played by the emulator on its own loopback
// address, with the replies the updater reads built from the printer's record layouts: the
// firmware version item (4) and the identifiers item (60). Also an update file below the test's
// host root.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/net.h"
#include "platform/snmp.h"
#include "platform/spooler.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"
#include "testkit/update_file.h"

namespace flashkit_test {

using Bytes = std::vector<std::uint8_t>;
using kq::testkit::PrinterEmulator;

inline constexpr char16_t kQueue[] = u"KQV-6 Polytint PLVM";
inline constexpr char16_t kFilePath[] = u"C:\\Firmware\\KQV6PT.vwf";
inline constexpr char kExpectedModel[] = "VKQ60SBJ2000042";

inline void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Reply item 4: the result, then one 16-byte entry {part code, 0, version, 0} per part.
inline Bytes FirmwareVersionPayload(const std::map<std::uint16_t, std::uint32_t>& parts, std::uint32_t result = 0) {
  Bytes b(4 + 16 * parts.size(), 0);
  PutBe32(b, 0, result);
  std::size_t at = 4;
  for (const auto& [code, version] : parts) {
    b[at] = static_cast<std::uint8_t>(code >> 8);
    b[at + 1] = static_cast<std::uint8_t>(code);
    PutBe32(b, at + 4, version);
    at += 16;
  }
  return b;
}

// Every part code of the kqv6 layout with one version; special heads only when asked.
inline std::map<std::uint16_t, std::uint32_t> AllParts(std::uint32_t version, bool specialHeads = true) {
  std::map<std::uint16_t, std::uint32_t> parts = {
      {0x0100, version}, {0x0200, version}, {0x0201, version}, {0x0202, version}, {0x0300, version}, {0x0400, version},
      {0x0500, version}, {0x0600, version}, {0x0601, version}, {0x0602, version}, {0x0603, version}, {0x0700, version}};
  if (specialHeads) parts[0x0604] = parts[0x0605] = version;
  return parts;
}

// Reply item 60: result, 18-byte model code, 18-byte serial number, 6-byte MAC address.
inline Bytes IdentifiersPayload(const std::string& model, std::uint32_t result = 0) {
  Bytes b(46, 0);
  PutBe32(b, 0, result);
  for (std::size_t i = 0; i < model.size() && i < 18; ++i) b[4 + i] = static_cast<std::uint8_t>(model[i]);
  const std::string serial = "SN0001";
  for (std::size_t i = 0; i < serial.size(); ++i) b[22 + i] = static_cast<std::uint8_t>(serial[i]);
  for (int i = 0; i < 6; ++i) b[40 + i] = static_cast<std::uint8_t>(0x10 + i);
  return b;
}

inline Bytes ResultPayload(std::uint32_t result) {
  Bytes b(16, 0);
  PutBe32(b, 0, result);
  return b;
}

// A decoded firmware image (payload of item 26).
struct SentPart {
  std::uint8_t type = 0;
  std::uint32_t size = 0;
  std::uint32_t version = 0;
  std::string image;
};

inline SentPart DecodeSentPart(const Bytes& p) {
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{p[at]} << 24) | (std::uint32_t{p[at + 1]} << 16) | (std::uint32_t{p[at + 2]} << 8) |
           p[at + 3];
  };
  SentPart part;
  if (p.size() < 16) return part;
  part.type = p[0];
  part.size = be32(4);
  part.version = be32(8);
  part.image.assign(p.begin() + 12, p.end() - 4);
  return part;
}

// An update file whose main part has `mainVersion` and whose other parts 1.02.0003, each image a
// few recognisable bytes ("MAIN", "ACT", "MSG01", "TEST-PRINT", "HEAD", "LCD-PANEL").
inline kq::testkit::UpdateFileSpec UpdateSpec(std::uint32_t mainVersion) {
  kq::testkit::UpdateFileSpec spec;
  const char* images[] = {"MAIN", "ACT", "MSG01", "TEST-PRINT", "HEAD", "LCD-PANEL"};
  for (std::size_t p = 0; p < 6; ++p) spec.parts[p] = {0x01020003, images[p]};
  spec.parts[0].version = mainVersion;
  return spec;
}

class PrinterTest : public testing::Test {
 protected:
  // The emulated printer at `address` behind the queue, answering with `versions` and `model`.
  void StartPrinter(const std::string& address, const std::map<std::uint16_t, std::uint32_t>& versions,
                    const std::string& model = kExpectedModel) {
    kq::clock::SetManual();
    kq::snmp::SetAgentPort(16161);
    const std::u16string host = kq::host::Utf8ToWide(address);
    ASSERT_TRUE(kq::spooler::AddPort(
        {.name = u"IP_" + host, .kind = kq::spooler::PortKind::StandardTcpIp, .hostAddress = host}));
    ASSERT_TRUE(
        kq::spooler::AddQueue({.name = kQueue, .driver = u"Veltrin KQV-6 Polytint PLVM", .port = u"IP_" + host}));
    printer_ = std::make_unique<PrinterEmulator>(address);
    printer_->SetDeviceId("MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;");
    printer_->Answer(27, 4, FirmwareVersionPayload(versions));
    printer_->Answer(108, 60, IdentifiersPayload(model));
  }
  void TearDown() override {
    printer_.reset();
    kq::clock::SetReal();
  }

  void WriteUpdateFile(const std::string& bytes) const { root_.WriteFile("Firmware/KQV6PT.vwf", bytes); }

  // The main-channel requests so far, decoded.
  std::vector<kq::testkit::wire::Request> Requests() const {
    std::vector<kq::testkit::wire::Request> out;
    for (const auto& r : printer_->Requests())
      if (r.request) out.push_back(*r.request);
    return out;
  }
  // The image items (26) of the last request.
  std::vector<SentPart> SentParts() const {
    std::vector<SentPart> parts;
    const auto requests = Requests();
    if (requests.empty()) return parts;
    for (const auto& item : requests.back().items)
      if (item.code == 26) parts.push_back(DecodeSentPart(item.payload));
    return parts;
  }

  kq::testkit::TempHostRoot root_;
  std::unique_ptr<PrinterEmulator> printer_;
};

}  // namespace flashkit_test
