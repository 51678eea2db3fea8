#include <gtest/gtest.h>

#include <cstring>

#include "base/error.h"

namespace {

using KqBidi::Error;

TEST(DevlinkError, WhatIsTheSameForEveryCode) {
  for (std::int32_t code : {1000, 1011, -1, 42}) {
    SCOPED_TRACE(code);
    EXPECT_STREQ(Error(code).what(), "KqBidi error");
  }
}

TEST(DevlinkError, ConstructorsCarryCodeAndDetail) {
  EXPECT_EQ(Error::InvalidArgument().code(), 1000);
  EXPECT_EQ(Error::InvalidArgument().detail(), nullptr);
  EXPECT_EQ(Error::PortBusy().code(), 1009);
  EXPECT_EQ(Error::System().code(), 1010);
  EXPECT_STREQ(Error::System().detail(), "UsbPort::Read");
  static const char kDetail[] = "Connection::Send";
  Error io = Error::Io(kDetail);
  const Error copy = io;  // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested
  EXPECT_EQ(copy.code(), 1011);
  EXPECT_EQ(copy.detail(), kDetail);  // same pointer, not a copy of the text
}

TEST(DevlinkError, PlatformResultTables) {
  struct Case {
    const char* name;
    Error got;
    std::int32_t code;
  } cases[] = {
      {"win32 5", KqBidi::ErrorFromWin32(5), 1004},
      {"win32 1801", KqBidi::ErrorFromWin32(1801), 1001},
      {"win32 0", KqBidi::ErrorFromWin32(0), 1008},
      {"win32 2", KqBidi::ErrorFromWin32(2), 1008},
      {"bidi 50", KqBidi::ErrorFromBidiResult(50), 1002},
      {"bidi 232", KqBidi::ErrorFromBidiResult(232), 1003},
      {"bidi 13000", KqBidi::ErrorFromBidiResult(13000), 1006},
      {"bidi 13001", KqBidi::ErrorFromBidiResult(13001), 1008},
      {"bidi 13002", KqBidi::ErrorFromBidiResult(13002), -1},
      {"bidi 13003", KqBidi::ErrorFromBidiResult(13003), 1008},
      {"bidi 13004", KqBidi::ErrorFromBidiResult(13004), 1003},
      {"bidi 13005", KqBidi::ErrorFromBidiResult(13005), -1},
      {"bidi E_ACCESSDENIED", KqBidi::ErrorFromBidiResult(static_cast<std::int32_t>(0x80070005u)), 1004},
      {"snmp 2", KqBidi::ErrorFromSnmpStatus(2), 1007},
      {"snmp 18", KqBidi::ErrorFromSnmpStatus(18), 1008},
      {"snmp 100", KqBidi::ErrorFromSnmpStatus(100), 1008},
      {"snmp 104", KqBidi::ErrorFromSnmpStatus(104), 1003},
      {"snmp 108", KqBidi::ErrorFromSnmpStatus(108), 1003},
      {"snmp 5", KqBidi::ErrorFromSnmpStatus(5), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got.code(), c.code);
    EXPECT_EQ(c.got.detail(), nullptr);
  }
}

TEST(DevlinkError, TransactionConditionsHaveTheirMessages) {
  EXPECT_STREQ(KqBidi::communications::UsbPortBusyException().what(), "USB port busy");
  EXPECT_STREQ(KqBidi::communications::TimeoutException("network timeout").what(), "network timeout");
}

}  // namespace
