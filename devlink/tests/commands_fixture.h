// A network printer played by the emulator on its own loopback address (LoopbackTest), opened
// through the C interface, with the helpers that the command tests share: the last request as
// the printer decoded it, and an error record pre-set so that a test sees the export clear it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "loopback_fixture.h"
#include "testkit/emulator.h"

namespace commands_test {

using Bytes = std::vector<std::uint8_t>;
using kq::testkit::PrinterEmulator;

class CommandsTest : public devlink_test::LoopbackTest {
 protected:
  void Open(const std::string& address) {
    emulator_ = Printer(address);
    kqbidi_error_tag error{};
    printer_ = kqbidi_open_network_printer(address.c_str(), &error);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    kqbidi_close_printer(printer_);
    emulator_.reset();
    LoopbackTest::TearDown();
  }

  std::size_t RequestCount() const { return emulator_->Requests().size(); }
  // The items of the last main-channel request.
  std::vector<kq::testkit::wire::Item> LastItems() const {
    const auto requests = emulator_->Requests();
    if (requests.empty() || !requests.back().request) return {};
    return requests.back().request->items;
  }
  // The request was item 22 (8 zero bytes) and then exactly {code, payload}.
  void ExpectRequest(std::uint16_t code, const Bytes& payload) const {
    const auto items = LastItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].code, 22);
    EXPECT_EQ(items[0].payload, Bytes(8, 0));
    EXPECT_EQ(items[1].code, code);
    EXPECT_EQ(items[1].payload, payload);
  }
  static kqbidi_error_tag Dirty() { return kqbidi_error_tag{-7, "stale"}; }

  std::unique_ptr<PrinterEmulator> emulator_;
  kqbidi_printer_tag* printer_ = nullptr;
};

// `n` bytes: the 4-byte big-endian result, then zeros.
inline Bytes ResultPayload(std::uint32_t result, std::size_t n = 16) {
  Bytes b(n, 0);
  b[0] = static_cast<std::uint8_t>(result >> 24);
  b[1] = static_cast<std::uint8_t>(result >> 16);
  b[2] = static_cast<std::uint8_t>(result >> 8);
  b[3] = static_cast<std::uint8_t>(result);
  return b;
}

inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace commands_test
