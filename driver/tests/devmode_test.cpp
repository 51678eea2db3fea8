/*
 * Tests the driver's private DEVMODE part: its stored defaults, and the size, default, convert and
 * merge requests of hrOEMDevMode. Buffers are filled with marker bytes before a call, so bytes
 * left alone can be told from bytes written. Most tests pass no printer handle and expect a zero
 * filePort; the last one opens real queues to see the flag set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/devmode.h"
#include "platform/host.h"

namespace {

using namespace kq::driver;

OemPrivateDevmode Defaults() {
  OemPrivateDevmode part;
  // The 0xEE marker survives wherever SetDevmodeDefaults doesn't write, which lets tests check
  // gaps and filePort. Comparisons with this part must allow for those bytes.
  std::memset(&part, 0xEE, sizeof part);
  SetDevmodeDefaults(&part);
  return part;
}

// Copies the raw bytes, padding included, so whole parts can be compared or kept as a snapshot.
std::vector<std::uint8_t> Bytes(const OemPrivateDevmode& p) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&p);
  return {b, b + sizeof p};
}

TEST(Devmode, DefaultsAsStored) {
  OemPrivateDevmode part = Defaults();
  const auto* b = reinterpret_cast<const std::uint8_t*>(&part);
  // Reading by byte offset pins the stored layout, so a moved field fails even if its value is
  // right. The copy avoids alignment and aliasing trouble.
  auto word = [&](std::size_t off) {
    std::uint32_t v;
    std::memcpy(&v, b + off, 4);
    return v;
  };
  struct Case {
    std::size_t offset;
    std::uint32_t value;
  } cases[] = {
      {0x000, 2544}, {0x004, 0x4D534654}, {0x008, 1}, {0x110, 5}, {0x114, 0},   {0x120, 5}, {0x124, 5}, {0x144, 31},
      {0x148, 2},    {0x14C, 3},          {0x150, 5}, {0x154, 4}, {0x158, 400}, {0x15C, 1}, {0x16C, 1}, {0x174, 20},
      {0x17C, 20},   {0x184, 1},          {0x188, 0}, {0x2A0, 1}, {0x2A4, 1},   {0x2B4, 5}, {0x2C8, 1}, {0x2CC, 1},
      {0x2D0, 3},    {0x2E8, 1764},       {0x2EC, 0}, {0x9C8, 0}, {0x9D4, 1},   {0x9E4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.offset);
    EXPECT_EQ(word(c.offset), c.value);
  }
  EXPECT_EQ(b[0x9E8], 1);     // inkVersion
  EXPECT_EQ(b[0x10E], 0xEE);  // alignment gaps and filePort are not written
  EXPECT_EQ(b[0x9E9], 0xEE);
  EXPECT_EQ(word(0x2E0), 0xEEEEEEEEu);
  EXPECT_EQ(b[0x18C], 0);  // transFilePath zero
}

TEST(Devmode, SizeAndBadRequests) {
  OEMDMPARAM param{};
  // Starts with a wrong size so that the answer must have been written by the call.
  param.cbBufSize = 7;
  EXPECT_EQ(hrOEMDevMode(OEMDM_SIZE, &param), S_OK);
  EXPECT_EQ(param.cbBufSize, 2544u);

  for (DWORD request : {0u, 5u, 99u}) {
    SCOPED_TRACE(request);
    // The last error is cleared first, or a value left by an earlier call could satisfy the check.
    SetLastError(0);
    EXPECT_EQ(hrOEMDevMode(request, &param), E_FAIL);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  SetLastError(0);
  EXPECT_EQ(hrOEMDevMode(OEMDM_DEFAULT, nullptr), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Devmode, NoOutputPartChangesNothing) {
  // An input part unlike the defaults, so that a request that wrote defaults or a header into
  // it would show.
  OemPrivateDevmode in;
  std::memset(&in, 0x5A, sizeof in);
  // The header has a foreign signature, a short size and another version, so a rewritten header
  // would differ in all three fields.
  in.dmExtraHdr = {1000, 0x12345678, 7};
  const std::vector<std::uint8_t> before = Bytes(in);
  for (DWORD request : {OEMDM_DEFAULT, OEMDM_CONVERT, OEMDM_MERGE}) {
    SCOPED_TRACE(request);
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.cbBufSize = 123;
    param.pOEMDMIn = &in;
    SetLastError(0);
    EXPECT_EQ(hrOEMDevMode(request, &param), S_OK);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(Bytes(in), before) << "the input part is never written";
    EXPECT_EQ(param.cbBufSize, 123u);
    EXPECT_EQ(param.pOEMDMIn, &in);
    EXPECT_EQ(param.pOEMDMOut, nullptr);
  }
}

TEST(Devmode, ConvertShorterPartOfSameSignature) {
  OemPrivateDevmode in;
  std::memset(&in, 0x11, sizeof in);
  // The input claims 1000 bytes with the right signature: bytes 12 to 999 must come from it and
  // the rest from the defaults. The 12 header bytes are excluded because the output gets a current
  // header.
  in.dmExtraHdr = {1000, kDevmodeSignature, 0};
  OemPrivateDevmode out;
  std::memset(&out, 0x22, sizeof out);
  OEMDMPARAM param{};
  param.pOEMDMIn = &in;
  param.pOEMDMOut = &out;
  ASSERT_EQ(hrOEMDevMode(OEMDM_CONVERT, &param), S_OK);

  auto got = Bytes(out);
  auto src = Bytes(in);
  auto def = Bytes(Defaults());
  EXPECT_EQ(out.dmExtraHdr.dwSize, 2544u);
  EXPECT_EQ(out.dmExtraHdr.dwSignature, kDevmodeSignature);
  EXPECT_EQ(out.dmExtraHdr.dwVersion, 1u);
  for (std::size_t i = 12; i < 1000; ++i) {
    if (i >= 0x2E0 && i < 0x2E4) continue;  // filePort comes from the queue
    ASSERT_EQ(got[i], src[i]) << i;
  }
  for (std::size_t i = 1000; i < 2544; ++i) {
    // The tail from 0x9E9 is padding without a defined value, so it isn't compared.
    if (i >= 0x9E9 || (i >= 0x2E0 && i < 0x2E4)) continue;  // gaps and filePort
    ASSERT_EQ(got[i], def[i]) << i;
  }
  EXPECT_EQ(out.filePort, 0);  // no printer: the queue cannot be read
}

TEST(Devmode, ConvertForeignSignatureGivesDefaults) {
  OemPrivateDevmode in;
  std::memset(&in, 0x11, sizeof in);
  in.dmExtraHdr = {2544, 0x12345678, 1};
  OemPrivateDevmode out = Defaults();
  // A value other than the default shows that the foreign input led to a real reset and not to an
  // untouched output.
  out.highlight = 9;
  OEMDMPARAM param{};
  param.pOEMDMIn = &in;
  param.pOEMDMOut = &out;
  ASSERT_EQ(hrOEMDevMode(OEMDM_CONVERT, &param), S_OK);
  OemPrivateDevmode expected = Defaults();
  // Defaults leaves 0xEE in filePort, while a conversion without a printer sets it to 0.
  expected.filePort = 0;
  // The gaps are set to the marker on this side too, so the whole-part comparison doesn't depend
  // on padding.
  out.align10E[0] = out.align10E[1] = 0xEE;
  std::memset(out.align9E9, 0xEE, sizeof out.align9E9);
  EXPECT_EQ(Bytes(out), Bytes(expected));
}

TEST(Devmode, ConvertWithoutInputKeepsContents) {
  OemPrivateDevmode out = Defaults();
  out.highlight = 9;
  // Convert without input leaves even the header alone, so version 7 must survive; the merge test
  // below expects the opposite.
  out.dmExtraHdr.dwVersion = 7;
  OEMDMPARAM param{};
  param.pOEMDMOut = &out;
  ASSERT_EQ(hrOEMDevMode(OEMDM_CONVERT, &param), S_OK);
  EXPECT_EQ(out.highlight, 9);
  EXPECT_EQ(out.dmExtraHdr.dwVersion, 7u);
  EXPECT_EQ(out.filePort, 0);
}

TEST(Devmode, MergeWithoutInputRewritesOnlyHeaderAndPortFlag) {
  OemPrivateDevmode out = Defaults();
  out.highlight = 9;
  out.contrast = 33;
  // All three header fields start wrong and filePort starts at 1, so the test sees each of them
  // rewritten while the settings stay.
  out.dmExtraHdr = {5, 6, 7};
  out.filePort = 1;
  OEMDMPARAM param{};
  param.pOEMDMOut = &out;
  ASSERT_EQ(hrOEMDevMode(OEMDM_MERGE, &param), S_OK);
  EXPECT_EQ(out.highlight, 9);
  EXPECT_EQ(out.contrast, 33);
  EXPECT_EQ(out.dmExtraHdr.dwSize, 2544u);
  EXPECT_EQ(out.dmExtraHdr.dwSignature, kDevmodeSignature);
  EXPECT_EQ(out.dmExtraHdr.dwVersion, 1u);
  EXPECT_EQ(out.filePort, 0);
}

TEST(Devmode, MergeSameSignatureTakesInput) {
  OemPrivateDevmode in = Defaults();
  in.highlight = 12;
  // The input wins for settings but not for the header: highlight 12 is taken, while version 0
  // must come out as 1.
  in.dmExtraHdr.dwVersion = 0;
  OemPrivateDevmode out = Defaults();
  OEMDMPARAM param{};
  param.pOEMDMIn = &in;
  param.pOEMDMOut = &out;
  ASSERT_EQ(hrOEMDevMode(OEMDM_MERGE, &param), S_OK);
  EXPECT_EQ(out.highlight, 12);
  EXPECT_EQ(out.dmExtraHdr.dwVersion, 1u);
}

}  // namespace

#include "platform/spooler.h"
#include "testkit/hostroot.h"

namespace {

// The match is exact and case-sensitive: a trailing colon, lower case or a similar name gives 0.
TEST(Devmode, FilePortFlagFollowsTheQueuesPortNameExactly) {
  kq::testkit::TempHostRoot root;
  struct Case {
    std::u16string port;
    int filePort;
  } cases[] = {
      {u"KQV6PLVMFPort", 1}, {u"KQV6PLVMFPort:", 0}, {u"kqv6plvmfport", 0}, {u"KQV6PTFPort", 0}, {u"FILE:", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::host::WideToUtf8(c.port));
    // FILE: is used by the queue without being added as a port first.
    if (c.port != u"FILE:") {
      kq::spooler::PortSpec port;
      port.name = c.port;
      port.kind = kq::spooler::PortKind::File;
      ASSERT_TRUE(kq::spooler::AddPort(port));
    }
    kq::spooler::QueueSpec queue;
    queue.name = u"KQV-6 PLVM";
    queue.driver = u"KQV-6 PLVM";
    queue.port = c.port;
    ASSERT_TRUE(kq::spooler::AddQueue(queue));
    HANDLE printer = nullptr;
    // OpenPrinterW takes a non-const name, so it gets a writable copy.
    std::u16string name = queue.name;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));

    OemPrivateDevmode out{};
    OEMDMPARAM param{};
    param.hPrinter = printer;
    param.pOEMDMOut = &out;
    ASSERT_EQ(hrOEMDevMode(OEMDM_DEFAULT, &param), S_OK);
    EXPECT_EQ(out.filePort, c.filePort);
    ClosePrinter(printer);
  }
}

}  // namespace
