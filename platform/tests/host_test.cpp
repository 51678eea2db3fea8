/*
 * Checks the host layer below the Win32 calls: mapping Windows paths to a temporary root and back,
 * the system folder query, UTF-8 conversion and the clocks. The clock tests switch process-wide
 * state with SetManual and PinWallClock, so they must undo it with SetReal and ReleaseWallClock
 * before they end, or later tests would run on a stopped clock.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/host.h"
#include "testkit/hostroot.h"

namespace {

TEST(HostPaths, WindowsPathsMapBelowTheRoot) {
  kq::testkit::TempHostRoot root;
  struct Case {
    std::u16string in;
    std::string rel;
  } cases[] = {
      {u"C:\\Windows\\System32", "Windows/System32"},
      {u"C:\\Windows\\System32/spool/drivers/x64/3/uishim.dll", "Windows/System32/spool/drivers/x64/3/uishim.dll"},
      {u"\\Temp\\a.tmp", "Temp/a.tmp"},
      {u"C:\\..\\..\\etc\\passwd", "etc/passwd"},
      {u"C:\\Windows\\.\\x", "Windows/x"},
  };
  // The drive is dropped, both slashes separate, and ".." stops at the root: C:\..\..\etc\passwd
  // becomes etc/passwd below it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(kq::host::MapPath(c.in), root.path() / c.rel);
  }
}

TEST(HostPaths, WindowsFormRoundTrips) {
  kq::testkit::TempHostRoot root;
  EXPECT_EQ(kq::host::WindowsPathOf(root.path() / "Windows" / "System32"), u"C:\\Windows\\System32");
  EXPECT_EQ(kq::host::MapPath(kq::host::WindowsPathOf(root.path() / "Temp" / "x")), root.path() / "Temp" / "x");
}

TEST(HostFolders, TwoCallProtocol) {
  UINT need = GetSystemDirectoryW(nullptr, 0);
  EXPECT_EQ(need, 20u);  // "C:\Windows\System32" and the NUL
  // The first call counts the NUL, the second does not: 20 units to reserve, 19 written.
  std::u16string buf(need, u'\0');
  EXPECT_EQ(GetSystemDirectoryW(buf.data(), need), 19u);
  EXPECT_EQ(std::u16string(buf.c_str()), u"C:\\Windows\\System32");
}

TEST(HostUtf, RoundTripAndValidity) {
  // Holds characters of two, three and four UTF-8 bytes; the last needs a surrogate pair in
  // UTF-16.
  std::string text = "Gr\xC3\xBC\xC3\x9F \xE4\xB8\xAD \xF0\x9F\x98\x80";
  EXPECT_EQ(kq::host::WideToUtf8(kq::host::Utf8ToWide(text)), text);
  EXPECT_TRUE(kq::host::Utf8Valid(text));
  EXPECT_FALSE(kq::host::Utf8Valid("\xC3"));
  EXPECT_FALSE(kq::host::Utf8Valid("\xC0\xAF"));      // overlong '/'
  EXPECT_FALSE(kq::host::Utf8Valid("\xED\xA0\x80"));  // surrogate
}

TEST(HostClock, MachineClockMovesWithTheManualClock) {
  kq::clock::SetManual();
  const std::uint64_t machine = kq::clock::MachineNowMs();
  kq::clock::Advance(1234);
  EXPECT_EQ(kq::clock::MachineNowMs(), machine + 1234);
  kq::clock::SetReal();
}

TEST(HostClock, APinnedWallClockGoesOnWithThePlatformClock) {
  const auto system_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const std::int64_t before = system_ms();
  const std::int64_t machine = kq::clock::WallClockMs();
  EXPECT_GE(machine, before);
  EXPECT_LE(machine, system_ms());

  kq::clock::SetManual();
  kq::clock::PinWallClock(1797498330123);  // 2026-12-17T09:05:30.123Z
  // A pinned time is a starting point: it stands still here because the platform clock is manual,
  // and advancing by 60000 adds exactly that.
  EXPECT_EQ(kq::clock::WallClockMs(), 1797498330123);
  kq::clock::Advance(60000);
  EXPECT_EQ(kq::clock::WallClockMs(), 1797498390123);
  kq::clock::PinWallClock(-1000);  // before 1970 is a time like any other
  EXPECT_EQ(kq::clock::WallClockMs(), -1000);
  kq::clock::ReleaseWallClock();
  kq::clock::SetReal();
  // After the release the time comes from the system again, so it lies between two system
  // readings.
  const std::int64_t released = kq::clock::WallClockMs();
  EXPECT_GE(released, before);
  EXPECT_LE(released, system_ms());
}

TEST(HostClock, ManualClockMovesOnlyWhenAdvanced) {
  kq::clock::SetManual();
  auto t0 = kq::clock::NowMs();
  EXPECT_EQ(kq::clock::NowMs(), t0);
  kq::clock::Advance(120000);
  // GetTickCount64 and NowMs read the same clock.
  EXPECT_EQ(GetTickCount64(), t0 + 120000);
  kq::clock::SetReal();
}

}  // namespace
