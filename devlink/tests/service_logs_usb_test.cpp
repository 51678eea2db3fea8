// The streamed logs with a USB printer: the callback runs while the exchange still holds the
// device's mutex, and the network-control parts log refuses a USB printer without sending.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "devlink/devlink.h"
#include "platform/kernel.h"
#include "testkit/emulator_service.h"
#include "usb_fixture.h"

namespace {

using devlink_test::kInstanceId;
using devlink_test::kUsbQueueUtf8;
using Bytes = std::vector<std::uint8_t>;

constexpr char16_t kMutexName[] = u"kqbidi_USB_VID_1A2B&PID_0006_KQ0001";

// What another thread finds when it tries to take the device's mutex without waiting.
DWORD TryFromAnotherThread() {
  DWORD result = WAIT_FAILED;
  std::thread other([&] {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kMutexName);
    if (mutex == nullptr) {
      result = WAIT_FAILED;
      return;
    }
    result = WaitForSingleObject(mutex, 0);
    if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
    CloseHandle(mutex);
  });
  other.join();
  return result;
}

struct Probe {
  std::vector<DWORD> during;
  std::string data;
  static bool Call(void* context, const std::uint8_t* data, std::uint64_t size) {
    auto* probe = static_cast<Probe*>(context);
    probe->during.push_back(TryFromAnotherThread());
    probe->data.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
};

class UsbLogs : public devlink_test::UsbMachine {
 protected:
  void SetUp() override {
    UsbMachine::SetUp();
    StartPrinter();
  }
};

TEST_F(UsbLogs, CallbackRunsWhileTheDeviceIsLocked) {
  kq::testkit::ServeLog(
      *printer_, {kq::testkit::LogPieceItem(1, {'c', 'd'}, false), kq::testkit::LogPieceItem(0, {'a', 'b'}, false),
                  kq::testkit::LogPieceItem(2, {'e'}, true)});
  kqbidi_printer_tag* p = kqbidi_open_printer(kUsbQueueUtf8, nullptr);
  ASSERT_NE(p, nullptr);
  Probe probe;
  kqbidi_error_tag error{-7, "x"};
  kqbidi_fetch_log(p, Probe::Call, &probe, &error);
  EXPECT_EQ(error.code, 0) << (error.detail ? error.detail : "");
  EXPECT_EQ(probe.data, "abcde");
  EXPECT_EQ(probe.during, (std::vector<DWORD>{WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_TIMEOUT}));
  // Released once the call has returned (the object is gone with the last handle).
  EXPECT_NE(TryFromAnotherThread(), WAIT_TIMEOUT);

  printer_->Answer(151, 97, kq::testkit::PartsLogPayload(0, "A", "B", {1, 2, 3}));
  probe = Probe{};
  const char* text = kqbidi_fetch_parts_log(p, 946684800, 0, Probe::Call, &probe, &error);
  ASSERT_NE(text, nullptr) << error.code;
  EXPECT_STREQ(text, "{\"digits_18_code\":\"A\",\"log_size\":3,\"serial_number\":\"B\"}");
  kqbidi_free_string(text);
  EXPECT_EQ(probe.during, (std::vector<DWORD>{WAIT_TIMEOUT, WAIT_TIMEOUT}));  // the data, the end call
  kqbidi_close_printer(p);
}

TEST_F(UsbLogs, ControlChannelPartsLogNeedsANetworkPrinter) {
  kqbidi_printer_tag* p = kqbidi_open_printer(kUsbQueueUtf8, nullptr);
  Probe probe;
  kqbidi_error_tag error{-7, "x"};
  EXPECT_EQ(kqbidictrl_fetch_parts_log(p, 946684800, 0, Probe::Call, &probe, &error), nullptr);
  EXPECT_EQ(error.code, 1002);
  kq::usb::SetPresent(kInstanceId, false);
  EXPECT_EQ(kqbidictrl_fetch_parts_log(p, 946684800, 0, Probe::Call, &probe, &error), nullptr);
  EXPECT_EQ(error.code, 1003);
  EXPECT_TRUE(probe.during.empty());
  EXPECT_TRUE(device_->Jobs().empty());
  EXPECT_TRUE(printer_->Requests().empty());
  kqbidi_close_printer(p);
}

}  // namespace
