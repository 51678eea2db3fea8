#include <gtest/gtest.h>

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
  std::u16string buf(need, u'\0');
  EXPECT_EQ(GetSystemDirectoryW(buf.data(), need), 19u);
  EXPECT_EQ(std::u16string(buf.c_str()), u"C:\\Windows\\System32");
}

TEST(HostUtf, RoundTripAndValidity) {
  std::string text = "Gr\xC3\xBC\xC3\x9F \xE4\xB8\xAD \xF0\x9F\x98\x80";
  EXPECT_EQ(kq::host::WideToUtf8(kq::host::Utf8ToWide(text)), text);
  EXPECT_TRUE(kq::host::Utf8Valid(text));
  EXPECT_FALSE(kq::host::Utf8Valid("\xC3"));
  EXPECT_FALSE(kq::host::Utf8Valid("\xC0\xAF"));      // overlong '/'
  EXPECT_FALSE(kq::host::Utf8Valid("\xED\xA0\x80"));  // surrogate
}

TEST(HostClock, ManualClockMovesOnlyWhenAdvanced) {
  kq::clock::SetManual();
  auto t0 = kq::clock::NowMs();
  EXPECT_EQ(kq::clock::NowMs(), t0);
  kq::clock::Advance(120000);
  EXPECT_EQ(GetTickCount64(), t0 + 120000);
  kq::clock::SetReal();
}

}  // namespace
