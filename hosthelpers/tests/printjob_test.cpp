// The RAW print-job transport. Printers on the network are played by listeners on
// 127.0.0.201-203 port 48000, with scripted echo answers.
#include <gtest/gtest.h>

#include "hosthelpers/printjob.h"
#include "loopback.h"
#include "platform/spooler.h"
#include "testkit/hostroot.h"
#include "testkit/spooled.h"

namespace sp = kq::spooler;
using namespace hosthelpers;
using hosthelpers::test::LoopbackListener;
using hosthelpers::test::RunWhileClockMoves;

namespace {

// The i / 256 term shifts the sequence by one in each 256-byte block: byte 0 is 0, byte 256 is 1.
// Without it the blocks would be identical, and a lost or swapped one would go unseen.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 256) & 0xFF);
  return s;
}

// The pointer borrows the string's storage. A temporary, as in Bytes("x"), lasts until the end of
// the full expression, long enough for the call it is passed to.
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Gives the tests two queues that share a driver and a port and differ in the user's access. The
// host root is a member, so it exists before SetUp adds the queues and outlives TearDown.
class Transport : public ::testing::Test {
 protected:
  void SetUp() override {
    kq::clock::SetManual();
    sp::SetCurrentUser(u"operator");
    sp::AddPort({.name = u"USB001", .kind = sp::PortKind::Usb});
    // The tests look jobs up after closing them, hence the attribute that keeps printed jobs.
    sp::AddQueue({.name = u"Mine",
                  .driver = u"Veltrin KQV-6 Polytint PLVM",
                  .port = u"USB001",
                  .fullAccess = {u"operator"},
                  .attributes = kq::testkit::kKeepsPrintedJobs});
    sp::AddQueue({.name = u"Theirs", .driver = u"Veltrin KQV-6 Polytint PLVM", .port = u"USB001"});
  }
  void TearDown() override { kq::clock::SetReal(); }

  kq::testkit::TempHostRoot root_;
};

// Full blocks leave during the write and the remainder at the close: 5000 is 2048 + 2048 + 904.
// With 4096 nothing remains for the close, and an empty job writes no block at all.
TEST_F(Transport, SpoolerJobsGoOutInBlocksOf2048) {
  struct Case {
    std::size_t size;
    std::vector<DWORD> duringWrites;
    std::vector<DWORD> afterClose;
  } cases[] = {
      {5000, {2048, 2048}, {2048, 2048, 904}},
      {4096, {2048, 2048}, {2048, 2048}},
      {100, {}, {100}},
      {0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes = Pattern(c.size);
    PrintJob* job = nullptr;
    ASSERT_EQ(OpenPrintJob(&job, u"Mine", nullptr), kJobOk);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->capacity, 2048u);
    EXPECT_EQ(job->hostAddress, 0u);
    EXPECT_EQ(WritePrintJob(job, Bytes(bytes), static_cast<std::uint32_t>(bytes.size())), kJobOk);
    auto jobs = sp::Jobs(u"Mine");
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.back().writes, c.duringWrites);
    EXPECT_EQ(ClosePrintJob(&job), kJobOk);
    EXPECT_EQ(job, nullptr);
    // The earlier list is a copy taken before the close, so it has to be fetched again to show the
    // last block.
    jobs = sp::Jobs(u"Mine");
    EXPECT_EQ(jobs.back().writes, c.afterClose);
    EXPECT_EQ(jobs.back().document, u"KQ DATA");
    EXPECT_EQ(jobs.back().datatype, u"RAW");
    EXPECT_EQ(jobs.back().status, JOB_STATUS_PRINTED);
    EXPECT_TRUE(sp::JobBytes(jobs.back().id) == bytes);
  }
  // Closing or writing without a job counts as success, so callers need no null check of their
  // own.
  EXPECT_EQ(ClosePrintJob(nullptr), kJobOk);
  PrintJob* none = nullptr;
  EXPECT_EQ(ClosePrintJob(&none), kJobOk);
  EXPECT_EQ(WritePrintJob(nullptr, Bytes("x"), 1), kJobOk);
}

// Neither size is a multiple of 7. The block boundary splits a piece, since 2048 is 292 * 7 + 4:
// four bytes end the first block and three begin the next. The final piece has 4 bytes.
TEST_F(Transport, SmallWritesAreCollectedIntoBlocks) {
  PrintJob* job = nullptr;
  ASSERT_EQ(OpenPrintJob(&job, u"Mine", u"shirt"), kJobOk);
  std::string bytes = Pattern(3000);
  for (std::size_t at = 0; at < bytes.size(); at += 7)
    ASSERT_EQ(
        WritePrintJob(job, Bytes(bytes) + at, static_cast<std::uint32_t>(std::min<std::size_t>(7, bytes.size() - at))),
        kJobOk);
  EXPECT_EQ(ClosePrintJob(&job), kJobOk);
  auto jobs = sp::Jobs(u"Mine");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"shirt");
  EXPECT_EQ(jobs[0].writes, (std::vector<DWORD>{2048, 952}));
  EXPECT_TRUE(sp::JobBytes(jobs[0].id) == bytes);
}

TEST_F(Transport, SpoolerFailuresGiveTheirCodes) {
  struct Case {
    const char* name;
    sp::Fault fault;
    // The number of matching calls that succeed before the fault strikes. With 2, both full blocks
    // of the 5000 bytes pass and the 904-byte remainder fails, which happens in the close.
    DWORD after;
    int openResult;
    int writeResult;
    int closeResult;
  } cases[] = {
      {"second open refused", sp::Fault::Open, 1, kJobNoQueue, kJobOk, kJobEndDocFailed},
      {"start of document", sp::Fault::StartDoc, 0, kJobStartDocFailed, kJobOk, kJobEndDocFailed},
      {"start of page", sp::Fault::StartPage, 0, kJobStartPageFailed, kJobOk, kJobEndPageFailed},
      {"write", sp::Fault::Write, 0, kJobOk, kJobWriteFailed, kJobOk},
      {"last write", sp::Fault::Write, 2, kJobOk, kJobOk, kJobWriteFailed},
      {"end of page", sp::Fault::EndPage, 0, kJobOk, kJobOk, kJobEndPageFailed},
      {"end of document", sp::Fault::EndDoc, 0, kJobOk, kJobOk, kJobEndDocFailed},
  };
  std::string bytes = Pattern(5000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sp::InjectFault(u"Mine", c.fault, ERROR_NOT_ENOUGH_MEMORY, c.after);
    PrintJob* job = nullptr;
    EXPECT_EQ(OpenPrintJob(&job, u"Mine", nullptr), c.openResult);
    ASSERT_NE(job, nullptr);  // the holder gets the job also when the open fails
    if (c.openResult == kJobOk) {
      EXPECT_EQ(WritePrintJob(job, Bytes(bytes), 5000), c.writeResult);
    }
    // A failed open still leaves a job in the holder, so the close is needed in every case to
    // release it and clear the pointer.
    int closed = ClosePrintJob(&job);
    if (c.openResult == kJobOk) {
      EXPECT_EQ(closed, c.closeResult);
    }
    EXPECT_EQ(job, nullptr);
    // Removes the fault so that it can't strike in the next case.
    sp::ClearFaults(u"Mine");
  }
  // A job whose document did not end was never handed to the port.
  auto jobs = sp::Jobs(u"Mine");
  // The last case fails the end of the document, so the newest job is the one left unfinished.
  ASSERT_FALSE(jobs.empty());
  EXPECT_NE(jobs.back().status, JOB_STATUS_PRINTED);

  // The queue now takes 1000 bytes of a 2048-byte block. A partial write without an error has its
  // own code, distinct from kJobWriteFailed.
  sp::LimitWrites(u"Mine", 1000);
  PrintJob* job = nullptr;
  ASSERT_EQ(OpenPrintJob(&job, u"Mine", nullptr), kJobOk);
  EXPECT_EQ(WritePrintJob(job, Bytes(bytes), 5000), kJobShortWrite);
  ClosePrintJob(&job);
}

TEST_F(Transport, AQueueWithoutFullAccessIsNotUsedAsAQueue) {
  // "Theirs" may be printed to, but not administered by this user: the transport treats the
  // name as a host, which does not resolve, so the first full block fails.
  PrintJob* job = nullptr;
  ASSERT_EQ(OpenPrintJob(&job, u"Theirs", nullptr), kJobOk);
  // Neither a queue nor an address is set, yet the open succeeded: the unusable name shows up only
  // when data has to leave.
  EXPECT_EQ(job->queue, nullptr);
  EXPECT_EQ(job->hostAddress, 0u);
  std::string bytes = Pattern(5000);
  EXPECT_EQ(WritePrintJob(job, Bytes(bytes), 5000), kJobWriteFailed);
  ClosePrintJob(&job);
  EXPECT_TRUE(sp::Jobs(u"Theirs").empty());
}

// The same printer is reached by address and by name. A network job is held in memory until the
// close, which sends an 8-byte header and then the data.
TEST_F(Transport, NetworkJobsCarryTheFrameHeaderAndTheWholeStream) {
  LoopbackListener printer("127.0.0.201", kRawJobPort);
  ASSERT_TRUE(printer.bound());
  kq::net::ScriptEcho("127.0.0.201", kq::net::EchoAnswer::Reply);
  kq::net::AddHost("kq-printer", {"127.0.0.201"});
  for (const char16_t* name : {u"127.0.0.201", u"kq-printer"}) {
    SCOPED_TRACE(kq::host::WideToUtf8(name));
    // Accepting starts on another thread before the job is closed. The later get() waits until the
    // peer closes, so it would hang if no connection came.
    auto received = printer.ReceiveOne();
    PrintJob* job = nullptr;
    ASSERT_EQ(OpenPrintJob(&job, name, nullptr), kJobOk);
    EXPECT_EQ(job->queue, nullptr);
    EXPECT_EQ(job->hostAddress, kq::net::htonl(0x7F0000C9u));
    EXPECT_EQ(job->capacity, 16777216u);
    std::string bytes = Pattern(5000);
    EXPECT_EQ(WritePrintJob(job, Bytes(bytes), 2000), kJobOk);
    EXPECT_EQ(WritePrintJob(job, Bytes(bytes) + 2000, 3000), kJobOk);
    EXPECT_FALSE(printer.ConnectionWaiting());  // nothing leaves before the close
    EXPECT_EQ(ClosePrintJob(&job), kJobOk);
    std::string got = received.get();
    // The header's last four bytes are the data length, high byte first: 0x1388 is 5000. The
    // explicit 8 is needed because the literal contains zeros.
    EXPECT_EQ(got.substr(0, 8), std::string("\x40\x40\x00\x00\x00\x00\x13\x88", 8));
    EXPECT_TRUE(got.substr(8) == bytes);
  }

  // An empty job still sends its header.
  auto received = printer.ReceiveOne();
  PrintJob* job = nullptr;
  ASSERT_EQ(OpenPrintJob(&job, u"127.0.0.201", nullptr), kJobOk);
  EXPECT_EQ(ClosePrintJob(&job), kJobOk);
  EXPECT_EQ(received.get(), std::string("\x40\x40\x00\x00\x00\x00\x00\x00", 8));
}

// 20000000 bytes exceed the first 16777216, so the capacity becomes 33554432, two such steps. The
// length 0x01312D00 in the header is 20000000 and doesn't count the 8 header bytes.
TEST_F(Transport, ALargeNetworkJobGrowsItsBufferInSteps) {
  LoopbackListener printer("127.0.0.202", kRawJobPort);
  ASSERT_TRUE(printer.bound());
  kq::net::ScriptEcho("127.0.0.202", kq::net::EchoAnswer::Reply);
  auto received = printer.ReceiveOne();
  PrintJob* job = nullptr;
  ASSERT_EQ(OpenPrintJob(&job, u"127.0.0.202", nullptr), kJobOk);
  std::string bytes = Pattern(20000000);
  EXPECT_EQ(WritePrintJob(job, Bytes(bytes), 20000000), kJobOk);
  EXPECT_EQ(job->capacity, 33554432u);
  EXPECT_EQ(job->used, 20000000u);
  EXPECT_EQ(ClosePrintJob(&job), kJobOk);
  std::string got = received.get();
  ASSERT_EQ(got.size(), 20000008u);
  EXPECT_EQ(got.substr(0, 8), std::string("\x40\x40\x00\x00\x01\x31\x2D\x00", 8));
  EXPECT_TRUE(got.compare(8, std::string::npos, bytes) == 0);
}

TEST_F(Transport, AnUnreachableHostFailsTheCloseWithoutAConnection) {
  LoopbackListener printer("127.0.0.203", kRawJobPort);
  ASSERT_TRUE(printer.bound());
  kq::net::ScriptEcho("127.0.0.203", kq::net::EchoAnswer::Silent);
  PrintJob* job = nullptr;
  ASSERT_EQ(OpenPrintJob(&job, u"127.0.0.203", nullptr), kJobOk);
  // Succeeds although the host is silent, because the bytes are only buffered; the host is tried
  // in the close.
  EXPECT_EQ(WritePrintJob(job, Bytes("abc"), 3), kJobOk);
  std::uint64_t start = kq::clock::NowMs();
  // The close waits on the manual clock, which stands still unless moved, so a direct call here
  // would not return.
  int closed = RunWhileClockMoves([&] { return ClosePrintJob(&job); });
  EXPECT_EQ(closed, kJobNoQueue);
  EXPECT_GE(kq::clock::NowMs() - start, 1000u);
  EXPECT_EQ(job, nullptr);
  EXPECT_FALSE(printer.ConnectionWaiting());
  // One entry means a single echo was sent, without a retry.
  EXPECT_EQ(kq::net::ScriptedEchoLog(), std::vector<std::string>{"127.0.0.203"});

  // Answers the echo but nobody listens on 48000: the connection fails.
  kq::net::ScriptEcho("127.0.0.204", kq::net::EchoAnswer::Reply);
  // The close set the holder back to null, so it can be used again. The result differs from that
  // of a silent host: kJobStartPageFailed here, kJobNoQueue there.
  ASSERT_EQ(OpenPrintJob(&job, u"127.0.0.204", nullptr), kJobOk);
  EXPECT_EQ(ClosePrintJob(&job), kJobStartPageFailed);
}

}  // namespace
