// The setting commands with a USB printer: a schedule stored and read back and a firmware
// update of several parts, each one RAW job through the spooler to the emulated device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "testkit/printer_settings.h"
#include "usb_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class UsbCommands : public devlink_test::UsbMachine {
 protected:
  void SetUp() override {
    UsbMachine::SetUp();
    StartPrinter();
  }
};

TEST_F(UsbCommands, ScheduleAndFirmwareOverTheUsbPath) {
  kq::testkit::PrinterSettings settings(*printer_);
  kqbidi_printer_tag* p = kqbidi_open_printer(devlink_test::kUsbQueueUtf8, nullptr);
  ASSERT_NE(p, nullptr);
  kqbidi_circulation_schedule schedule{};
  schedule.count = 1;
  schedule.entries[0] = {23, 59, 2};
  kqbidi_error_tag error{-7, "x"};
  kqbidi_update_circulation_schedule(p, &schedule, &error);
  EXPECT_EQ(error.code, 0);
  const char* text = kqbidi_fetch_circulation_schedule(p, &error);
  ASSERT_NE(text, nullptr) << error.code;
  EXPECT_STREQ(text, "{\"23:59\":\"long\"}");
  kqbidi_free_string(text);

  Bytes first((1u << 20) + 3, 0x5A), second(4096, 0xA5);
  const kqbidi_firmware_part parts[] = {{3, 0, 7, static_cast<uint32_t>(first.size()), first.data()},
                                        {4, 0, 8, static_cast<uint32_t>(second.size()), second.data()}};
  kqbidi_update_firmware(p, parts, 2, &error);
  EXPECT_EQ(error.code, 0);
  const auto requests = printer_->Requests();
  ASSERT_FALSE(requests.empty());
  ASSERT_TRUE(requests.back().request.has_value());
  const auto& items = requests.back().request->items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].code, 22);
  EXPECT_EQ(items[1].code, 26);
  EXPECT_EQ(items[1].payload.size(), first.size() + 16);
  EXPECT_EQ(items[2].payload.size(), second.size() + 16);
  EXPECT_EQ(device_->Jobs().size(), 3u);  // one RAW job per exchange
  kqbidi_close_printer(p);
}

}  // namespace
