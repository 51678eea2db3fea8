// The spooler area: queues, access, enumeration, printer data, transceive calls and RAW jobs.
// The TCP/IP delivery test listens on 127.0.0.34, the time-limit test on 127.0.0.37.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host.h"
#include "platform/net.h"
#include "platform/spooler.h"
#include "testkit/hostroot.h"
#include "testkit/paced.h"

namespace sp = kq::spooler;
namespace net = kq::net;

namespace {

// A null pointer becomes the text "(null)", because building a u16string from a null pointer is
// undefined. A record with a missing string then fails its comparison with readable text instead
// of ending the test program.
std::u16string Text(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

// Three queues stand on three kinds of port: TCP/IP, USB and FILE:. The test framework builds a
// new fixture object for each test, so every test begins with these queues, no jobs and a root of
// its own. Tests index enumeration results by the order in which SetUp adds the entries, so a
// reordering or a new entry changes their expected positions and counts.
class Spooler : public ::testing::Test {
 protected:
  void SetUp() override {
    sp::SetCurrentUser(u"user");
    // The ASSERT macros leave SetUp at the first failure, and the framework then skips the test
    // body. A test therefore never runs against half of its queues.
    ASSERT_TRUE(
        sp::AddPort({.name = u"IP_127.0.0.34", .kind = sp::PortKind::StandardTcpIp, .hostAddress = u"127.0.0.34"}));
    ASSERT_TRUE(sp::AddPort({.name = u"USB001", .kind = sp::PortKind::Usb}));
    ASSERT_TRUE(
        sp::AddQueue({.name = u"Net Printer", .driver = u"Veltrin KQV-6 Polytint PLVM", .port = u"IP_127.0.0.34"}));
    // The USB queue keeps its printed documents, so that its tests can read what was spooled.
    ASSERT_TRUE(sp::AddQueue(
        {.name = u"Usb Printer",
         .driver = u"Veltrin KQV-6 Polytint PLVM",
         .port = u"USB001",
         .fullAccess = {u"admin", u"user"},
         .attributes = PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS}));
    // FILE: is a port that SetUp never adds. It exists without that, as the port listing test
    // shows: FILE: and LPT1: follow the two added ports.
    ASSERT_TRUE(sp::AddQueue({.name = u"File Printer", .driver = u"Veltrin KQV-6", .port = u"FILE:"}));
  }

  // With access 0 no defaults are passed at all, the way a program opens a printer just to print.
  // A refused open is recorded as a failure and the null handle is returned, so the test goes on
  // and its later calls fail too.
  HANDLE Open(const char16_t* name, ACCESS_MASK access = 0) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW d{nullptr, nullptr, access};
    EXPECT_TRUE(OpenPrinterW(name, &h, access ? &d : nullptr)) << GetLastError();
    return h;
  }

  // Prints one RAW job of `bytes` in writes of `chunk` bytes; returns the job id.
  DWORD Print(const char16_t* queue, const std::string& bytes, std::size_t chunk, const char16_t* output = nullptr) {
    // The handle has no administrative rights, which is enough for printing. Delivery is expected
    // to be over when this helper returns: the callers read the job's delivery, status and target
    // file straight afterwards.
    HANDLE h = Open(queue);
    std::u16string doc = u"doc", raw = u"RAW";
    // The three strings are locals because DOC_INFO_1W holds bare, writable pointers into them,
    // and they must live until the document is started. Without an output name the field is null
    // rather than an empty string, and the FILE: queue then picks a file name itself.
    std::u16string out = output ? output : u"";
    DOC_INFO_1W info{doc.data(), output ? out.data() : nullptr, raw.data()};
    DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
    // EXPECT is used throughout the helper because ASSERT can only stand in a function that
    // returns void.
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(StartPagePrinter(h));
    // The last write takes what is left: 5,000 bytes in chunks of 2,048 go out as 2,048, 2,048 and
    // 904. Empty input makes no write but still gives a document with one page. A chunk of 0 would
    // never advance, so callers must pass at least 1.
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      DWORD n = static_cast<DWORD>(std::min(chunk, bytes.size() - at)), written = 0;
      EXPECT_TRUE(WritePrinter(h, bytes.data() + at, n, &written));
      EXPECT_EQ(written, n);
    }
    EXPECT_TRUE(EndPagePrinter(h));
    // The document has to end before the handle is closed. Closing with a document still open
    // cancels the job, as the fault test and the listing test rely on.
    EXPECT_TRUE(EndDocPrinter(h));
    EXPECT_TRUE(ClosePrinter(h));
    return id;
  }

  // As a member it is built before SetUp runs, so the ports and queues land in this temporary
  // root. Paths such as root_.path() / "spooler" let tests look at the state and spool files
  // directly.
  kq::testkit::TempHostRoot root_;
};

// Each row opens one queue as one user. "Net Printer" names no full-access users, so "admin" gets
// full access and "user" does not; "Usb Printer" lists both. Asking for nothing, or for
// PRINTER_ACCESS_USE, succeeds for an ordinary user on either kind of queue.
TEST_F(Spooler, FullAccessIsGrantedOnlyToTheQueuesAdministrators) {
  struct Case {
    const char16_t* queue;
    const char16_t* user;
    ACCESS_MASK access;
    bool opens;
    DWORD error;
  } cases[] = {
      {u"Net Printer", u"user", 0, true, 0},
      {u"Net Printer", u"user", PRINTER_ACCESS_USE, true, 0},
      {u"Net Printer", u"user", PRINTER_ALL_ACCESS, false, ERROR_ACCESS_DENIED},
      {u"Net Printer", u"user", PRINTER_ACCESS_ADMINISTER, false, ERROR_ACCESS_DENIED},
      {u"Net Printer", u"admin", PRINTER_ALL_ACCESS, true, 0},
      {u"Usb Printer", u"user", PRINTER_ALL_ACCESS, true, 0},
      {u"usb printer", u"user", 0, true, 0},  // queue names ignore case
      {u"No Such Printer", u"admin", 0, false, ERROR_INVALID_PRINTER_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::host::WideToUtf8(std::u16string(c.queue) + u" as " + c.user));
    sp::SetCurrentUser(c.user);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW d{nullptr, nullptr, c.access};
    // Clearing the last error first keeps a code left by an earlier row from passing as this row's
    // result.
    SetLastError(0);
    BOOL ok = OpenPrinterW(c.queue, &h, c.access ? &d : nullptr);
    EXPECT_EQ(ok != FALSE, c.opens);
    if (ok)
      EXPECT_TRUE(ClosePrinter(h));
    else
      EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(ClosePrinter(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A first call without a buffer fails but reports the bytes needed, and a second call with that
// many bytes fills them. The test also covers a buffer one byte short, an injected failure and a
// machine without printers.
TEST_F(Spooler, EnumerationUsesTheTwoCallProtocol) {
  DWORD needed = 0, returned = 0;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The answer holds three fixed records and, after them, the strings they point to, so it must be
  // larger than the records alone.
  ASSERT_GT(needed, 3 * sizeof(PRINTER_INFO_2W));
  // The records contain pointers, so the buffer is made of 64-bit words to give it their
  // alignment. The division rounds up with one to spare: 41 bytes give 41 / 8 + 1 = 6 words, or 48
  // bytes. Even a size of 0 leaves one word and a valid address.
  std::vector<std::uint64_t> storage(needed / 8 + 1);
  auto* buffer = reinterpret_cast<BYTE*>(storage.data());
  // One missing byte refuses the whole call. The size argument is computed before the call writes
  // `needed`, so the same variable can serve as input and output here and in the next call.
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer, needed - 1, &needed, &returned));
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer, needed, &needed, &returned));
  ASSERT_EQ(returned, 3u);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
  EXPECT_EQ(Text(info[0].pPrinterName), u"Net Printer");
  EXPECT_EQ(Text(info[0].pPortName), u"IP_127.0.0.34");
  EXPECT_EQ(Text(info[0].pDriverName), u"Veltrin KQV-6 Polytint PLVM");
  EXPECT_EQ(Text(info[1].pPrinterName), u"Usb Printer");
  EXPECT_EQ(Text(info[2].pPrinterName), u"File Printer");
  EXPECT_EQ(Text(info[2].pPortName), u"FILE:");
  EXPECT_EQ(Text(info[2].pDriverName), u"Veltrin KQV-6");
  // The lower bound is the end of the third record, so a name that overlapped the fixed part would
  // fail as well as one outside the buffer.
  for (DWORD i = 0; i < returned; ++i) {  // every string lies inside the caller's buffer
    auto* p = reinterpret_cast<BYTE*>(info[i].pPrinterName);
    EXPECT_TRUE(p >= buffer + 3 * sizeof(PRINTER_INFO_2W) && p < buffer + needed);
  }

  // The injected error hits a call that would otherwise succeed, with a buffer known to be large
  // enough. It stays in force until it is set back to 0, which has to happen before the empty
  // listing below.
  sp::FailEnumeration(ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer, needed, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  sp::FailEnumeration(0);

  for (auto name : {u"Net Printer", u"Usb Printer", u"File Printer"}) ASSERT_TRUE(sp::RemoveQueue(name));
  // The value 99 shows that the call writes `needed` itself. With no printers there is nothing to
  // copy, so the sizing call succeeds at once, even with a null buffer and size 0.
  needed = 99;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);
}

// The same two-call pattern is used for three kinds of record. Each sizing call is expected to
// fail, and its `needed` then sets the size of the shared buffer `b`.
TEST_F(Spooler, QueueDriverAndPortRecordsOfOneQueue) {
  HANDLE h = Open(u"Usb Printer");
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, 5, nullptr, 0, &needed));
  std::vector<std::uint64_t> b(needed / 8 + 1);
  ASSERT_TRUE(GetPrinterW(h, 5, reinterpret_cast<BYTE*>(b.data()), needed, &needed));
  EXPECT_EQ(Text(reinterpret_cast<PRINTER_INFO_5W*>(b.data())->pPortName), u"USB001");
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 1, nullptr, 0, &needed));
  // assign both resizes and zeroes the buffer, so nothing left from the previous record can
  // satisfy the next check.
  b.assign(needed / 8 + 1, 0);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 1, reinterpret_cast<BYTE*>(b.data()), needed, &needed));
  EXPECT_EQ(Text(reinterpret_cast<DRIVER_INFO_1W*>(b.data())->pName), u"Veltrin KQV-6 Polytint PLVM");
  // A level the spooler does not offer is told apart from a short buffer: the error is
  // ERROR_INVALID_LEVEL, so a caller knows that a larger buffer would not help.
  EXPECT_FALSE(GetPrinterW(h, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  ClosePrinter(h);

  DWORD returned = 0;
  EXPECT_FALSE(EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned));
  b.assign(needed / 8 + 1, 0);
  ASSERT_TRUE(EnumPortsW(nullptr, 2, reinterpret_cast<BYTE*>(b.data()), needed, &needed, &returned));
  // Two ports come from SetUp and two are there without it. The added ones are listed first, in
  // the order in which they were added.
  ASSERT_EQ(returned, 4u);
  auto* ports = reinterpret_cast<PORT_INFO_2W*>(b.data());
  EXPECT_EQ(Text(ports[0].pPortName), u"IP_127.0.0.34");
  EXPECT_EQ(Text(ports[0].pMonitorName), u"TCPMON.DLL");
  EXPECT_EQ(Text(ports[1].pMonitorName), u"Dynamic Print Monitor");
  EXPECT_EQ(Text(ports[2].pPortName), u"FILE:");
  EXPECT_EQ(Text(ports[2].pMonitorName), u"Local Port");
  EXPECT_EQ(Text(ports[3].pPortName), u"LPT1:");
  EXPECT_EQ(Text(ports[3].pMonitorName), u"Local Port");
}

TEST_F(Spooler, PrinterDataKeepsTypesAndRefusesShortBuffers) {
  ASSERT_TRUE(sp::SetQueueData(u"Usb Printer", u"VlNuvCheck", 4, {0x00, 0x01, 0x00, 0x00}));
  HANDLE h = Open(u"Usb Printer");
  DWORD type = 0, needed = 0;
  // The first four bytes start as 0xEE, so a call that reported success without copying would fail
  // the checks for 0x00 and 0x01 below.
  BYTE data[8] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(GetPrinterDataW(h, u"VlNuvCheck", &type, data, 4, &needed), ERROR_SUCCESS);
  EXPECT_EQ(type, 4u);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(data[0], 0x00);
  EXPECT_EQ(data[1], 0x01);
  // The lookup ignores the case of the value name. A buffer of 3 bytes for a 4-byte value is
  // refused with ERROR_MORE_DATA, and `needed` still gives the full 4. These functions return
  // their error code directly, so GetLastError plays no part.
  EXPECT_EQ(GetPrinterDataW(h, u"vlnuvcheck", &type, data, 3, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 4u);
  // The key "PrinterDriverData" names the same set of values that the plain call reads.
  EXPECT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"VlNuvCheck", &type, data, 4, &needed), ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataW(h, u"Missing", &type, data, 4, &needed), ERROR_FILE_NOT_FOUND);
  // A handle opened for printing may read but not change the data.
  BYTE one = 1;
  EXPECT_EQ(SetPrinterDataW(h, u"VlNuvCheck", 4, &one, 1), ERROR_ACCESS_DENIED);
  ClosePrinter(h);
  // The same user now succeeds, because the right to change data comes from the access asked for
  // at the open. Being in the queue's full-access list was not enough for the handle above.
  h = Open(u"Usb Printer", PRINTER_ALL_ACCESS);
  // The size counts bytes, not characters: "x" and its terminator are two UTF-16 units, which
  // makes 4.
  EXPECT_EQ(SetPrinterDataW(h, u"Other", 1, reinterpret_cast<const BYTE*>(u"x"), 4), ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataW(h, u"Other", &type, data, 8, &needed), ERROR_SUCCESS);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(needed, 4u);
  ClosePrinter(h);
  // A handle value that no open returned gives an error code, in the same way as a failed lookup
  // does.
  EXPECT_EQ(GetPrinterDataW(reinterpret_cast<HANDLE>(0x10), u"VlNuvCheck", &type, data, 4, &needed),
            ERROR_INVALID_HANDLE);
}

TEST_F(Spooler, TransceiveCallsGiveTheHostOfTcpIpPortsOnly) {
  // A name that begins with ",XcvPort " opens the port that follows it instead of a queue. The
  // handle then serves XcvDataW and is closed with ClosePrinter like a queue's handle.
  HANDLE x = Open(u",XcvPort IP_127.0.0.34");
  CONFIG_INFO_DATA_1 in{};
  in.dwVersion = 1;
  PORT_DATA_1 out{};
  out.dwVersion = 1;
  // XcvDataW answers twice: its return value says whether the call went through, and `status`
  // carries the port's own result. Starting at 99 shows that success really writes a 0.
  DWORD needed = 0, status = 99;
  ASSERT_TRUE(XcvDataW(x, u"GetConfigInfo", reinterpret_cast<BYTE*>(&in), sizeof(in), reinterpret_cast<BYTE*>(&out),
                       sizeof(out), &needed, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(Text(out.sztHostAddress), u"127.0.0.34");
  // SetUp gives this port no number, so 9100 is the default that AddPort supplies for a TCP/IP
  // port.
  EXPECT_EQ(out.dwPortNumber, 9100u);
  EXPECT_EQ(out.dwProtocol, PROTOCOL_RAWTCP_TYPE);

  EXPECT_FALSE(XcvDataW(x, u"HostAddress", nullptr, 0, nullptr, 0, &needed, &status));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, 22u);  // "127.0.0.34" and the NUL
  // The size is in bytes, so 22 becomes 11 UTF-16 units: ten characters and the terminator.
  // Comparing through c_str() stops at that terminator, whereas the string object itself would
  // count it as an eleventh character.
  std::u16string host(needed / 2, u'\0');
  ASSERT_TRUE(XcvDataW(x, u"HostAddress", nullptr, 0, reinterpret_cast<BYTE*>(host.data()), needed, &needed, &status));
  EXPECT_EQ(Text(host.c_str()), u"127.0.0.34");
  ClosePrinter(x);

  // A USB port opens through the same kind of name but has no host to give. The call fails and
  // `status` is non-zero, so a caller can tell it from a TCP/IP port by either answer.
  HANDLE usb = Open(u",XcvPort USB001");
  EXPECT_FALSE(XcvDataW(usb, u"GetConfigInfo", reinterpret_cast<BYTE*>(&in), sizeof(in), reinterpret_cast<BYTE*>(&out),
                        sizeof(out), &needed, &status));
  EXPECT_NE(status, 0u);
  ClosePrinter(usb);
  HANDLE none = nullptr;
  EXPECT_FALSE(OpenPrinterW(u",XcvPort NOPORT", &none, nullptr));
}

TEST_F(Spooler, AJobOnTheFilePortWritesItsFileAndLeavesTheQueue) {
  std::string bytes(5000, '\0');
  // A period of 251 does not divide the write size, so the blocks differ: 2,048 % 251 is 40, and
  // the second write begins with the value 40 where the first began with 0. Lost, repeated or
  // swapped blocks therefore change the file.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  DWORD id = Print(u"File Printer", bytes, 2048, u"C:\\out\\job.prn");
  auto jobs = sp::Jobs(u"File Printer");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, id);
  EXPECT_EQ(jobs[0].document, u"doc");
  EXPECT_EQ(jobs[0].datatype, u"RAW");
  EXPECT_EQ(jobs[0].user, u"user");
  // The record lists the sizes as the program wrote them, which shows that the spooler neither
  // joined nor split the writes.
  EXPECT_EQ(jobs[0].writes, (std::vector<DWORD>{2048, 2048, 904}));
  EXPECT_EQ(jobs[0].size, 5000u);
  EXPECT_EQ(jobs[0].pages, 1u);
  EXPECT_EQ(jobs[0].status, JOB_STATUS_PRINTED);
  EXPECT_FALSE(jobs[0].inQueue);
  EXPECT_EQ(jobs[0].delivery, "file");
  // The drive path given to the job is mapped below the temporary root: the folder after C:
  // becomes a folder directly inside it.
  std::ifstream in(root_.path() / "out" / "job.prn", std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_TRUE(got.str() == bytes);
  // The port has the bytes: the spool file goes (the queue does not keep printed documents) and
  // the record keeps the job's size.
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "spooler" / "jobs" / (std::to_string(id) + ".spl")));
  EXPECT_EQ(sp::Jobs(u"File Printer")[0].size, 5000u);
}

TEST_F(Spooler, AJobRecordKeepsTheSizesOfItsFirst256WritesAndTheWholeJob) {
  // 1,000 writes of 3 bytes and one of 1: the record stays small however a program writes.
  const std::string bytes(3001, 'k');
  Print(u"File Printer", bytes, 3, u"C:\\out\\many.prn");
  const auto jobs = sp::Jobs(u"File Printer");
  ASSERT_EQ(jobs.size(), 1u);
  // Of the 1,001 writes only the first 256 are listed, so the final single byte never shows up
  // here. The size and the output file still count all 3,001 bytes.
  EXPECT_EQ(jobs[0].writes, std::vector<DWORD>(256, 3));
  EXPECT_EQ(jobs[0].size, 3001u);
  EXPECT_EQ(std::filesystem::file_size(root_.path() / "out" / "many.prn"), 3001u);
}

// A file that cannot be opened gives an empty string, the same as an empty file. Callers that
// compare state files rely on this, since one of the two may not exist yet.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  return got.str();
}

// A machine that prints every day: when a job starts, the state keeps the records of the newest
// 32 jobs that left their queues and forgets older ones; a job still in its queue, and a printed
// one whose queue keeps its spool file, keep their records however old they are.
TEST_F(Spooler, TheStateKeepsTheNewest32JobsThatLeftTheirQueues) {
  // This job is older than all the others and has been printed, so its age alone would make it the
  // first record to go. Its queue's keep-printed attribute is what protects it.
  const DWORD kept = Print(u"Usb Printer", "kept", 4);
  std::u16string doc = u"open", raw = u"RAW";
  DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
  // This document stays open across the 40 prints, so its job is still in the queue while newer
  // ones come and go.
  HANDLE first = Open(u"File Printer");
  const DWORD writing = StartDocPrinterW(first, 1, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(writing, 0u);
  std::vector<DWORD> printed;
  printed.reserve(40);
  // All 40 jobs name the same output file. That is no conflict, because each later one is
  // delivered under a numbered name.
  for (int i = 0; i < 40; ++i) printed.push_back(Print(u"File Printer", "job", 3, u"C:\\out\\job.prn"));
  HANDLE last = Open(u"File Printer");
  // Old records are dropped when a job starts, not when one ends. The 40th print trimmed the list
  // before its own job had left the queue, so this extra start is needed to bring the count down
  // to exactly 32.
  ASSERT_NE(StartDocPrinterW(last, 1, reinterpret_cast<BYTE*>(&info)), 0u);

  std::vector<DWORD> left;
  bool stillWriting = false, keptFound = false;
  for (const auto& job : sp::Jobs()) {
    if (job.id == writing) stillWriting = job.inQueue;
    if (job.id == kept) keptFound = true;
    // The open jobs are still in their queue and the kept job is excluded by its id, so `left`
    // holds just the records that the limit of 32 applies to.
    if (!job.inQueue && job.id != kept) left.push_back(job.id);
  }
  EXPECT_TRUE(stillWriting) << "the job in its queue keeps its record";
  EXPECT_TRUE(keptFound) << "the kept printed job keeps its record";
  EXPECT_EQ(sp::JobBytes(kept), "kept");
  // Of the 40 printed jobs the first eight are gone, and printed[8] to printed[39] remain, in the
  // order in which they were printed.
  EXPECT_EQ(left, std::vector<DWORD>(printed.end() - 32, printed.end())) << "the oldest records go first";
  for (HANDLE h : {first, last}) {
    EXPECT_TRUE(EndDocPrinter(h));
    ClosePrinter(h);
  }
}

TEST_F(Spooler, PrintingTwiceIntoARootWhoseJob1FileExistsKeepsEveryFile) {
  // A root whose state was lost: the files of earlier jobs are still there.
  root_.WriteFile("spooler/output/job-1.prn", "an earlier job 1");
  root_.WriteFile("spooler/output/job-1 (2).prn", "an earlier copy");
  root_.WriteFile("spooler/jobs/2.spl", "the spool file of an earlier job 2");
  // Job 1 has no spool file in the way, so it takes number 1. Its output name job-1.prn is taken,
  // and so is the copy numbered 2, so the output goes to number 3. The spool file 2.spl then makes
  // the second job number 3, whose plain output name is free.
  DWORD first = Print(u"File Printer", "first", 2);
  DWORD second = Print(u"File Printer", "second", 4);
  auto jobs = sp::Jobs(u"File Printer");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 3u) << "a number whose spool file is there is passed over";
  const auto output = root_.path() / "spooler" / "output";
  EXPECT_EQ(jobs[0].deliveryTarget, (output / "job-1 (3).prn").string());
  EXPECT_EQ(jobs[1].deliveryTarget, (output / "job-3.prn").string());
  EXPECT_EQ(Slurp(output / "job-1.prn"), "an earlier job 1");
  EXPECT_EQ(Slurp(output / "job-1 (2).prn"), "an earlier copy");
  EXPECT_EQ(Slurp(output / "job-1 (3).prn"), "first");
  EXPECT_EQ(Slurp(output / "job-3.prn"), "second");
  EXPECT_EQ(Slurp(root_.path() / "spooler" / "jobs" / "2.spl"), "the spool file of an earlier job 2");

  // A file the caller names is not written over either.
  DWORD third = Print(u"File Printer", "third", 5, u"C:\\out\\job.prn");
  DWORD fourth = Print(u"File Printer", "fourth", 6, u"C:\\out\\job.prn");
  EXPECT_EQ(Slurp(root_.path() / "out" / "job.prn"), "third");
  EXPECT_EQ(Slurp(root_.path() / "out" / "job (2).prn"), "fourth");
  jobs = sp::Jobs(u"File Printer");
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[2].id, third);
  EXPECT_EQ(jobs[3].id, fourth);
  EXPECT_EQ(jobs[3].deliveryTarget, (root_.path() / "out" / "job (2).prn").string());
}

TEST_F(Spooler, WritesGoToTheSpoolFileAloneAndTheJobsSizeIsRightAtEveryMoment) {
  HANDLE h = Open(u"File Printer");
  std::u16string doc = u"doc";
  DOC_INFO_1W info{doc.data(), nullptr, nullptr};
  DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(StartPagePrinter(h));
  const auto state = root_.path() / "spooler" / "spooler.json";
  // Both state files are read as one string. The separator keeps the boundary visible, so text
  // that moved from one file to the other would count as a change as well.
  auto stateFiles = [&] { return Slurp(state) + "|" + Slurp(state.string() + ".journal"); };
  const std::string before = stateFiles();
  // The queue handle is a parameter so that the child process below can pass one it opened itself.
  // A failed lookup returns ~0u, which no total in this test can equal, so failure never passes
  // for a size.
  auto sizeSeen = [&](HANDLE queue) -> DWORD {
    DWORD needed = 0;
    GetJobW(queue, id, 2, nullptr, 0, &needed);
    std::vector<std::uint64_t> buffer(needed / 8 + 1);
    if (!GetJobW(queue, id, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed)) return ~0u;
    JOB_INFO_2W job;
    std::memcpy(&job, buffer.data(), sizeof job);
    return job.Size;
  };
  // The same size as the queue's job list gives it.
  auto listedSize = [&](HANDLE queue) -> DWORD {
    DWORD needed = 0, returned = 0;
    EnumJobsW(queue, 0, 10, 2, nullptr, 0, &needed, &returned);
    std::vector<std::uint64_t> buffer(needed / 8 + 1);
    // Exactly one job is expected in the list. Any other count, or another job's id, gives the
    // same ~0u as a failed call.
    if (!EnumJobsW(queue, 0, 10, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &returned) ||
        returned != 1)
      return ~0u;
    JOB_INFO_2W job;
    std::memcpy(&job, buffer.data(), sizeof job);
    return job.JobId == id ? job.Size : ~0u;
  };
  DWORD total = 0;
  // The uneven sizes give running totals of 2,048, 4,096, 4,097, 4,797 and 6,845. Both lookups are
  // made after each write, so a size that lagged behind by even the single byte would be noticed.
  for (DWORD n : {2048u, 2048u, 1u, 700u, 2048u}) {
    std::string block(n, 'k');
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, block.data(), n, &written));
    total += written;
    EXPECT_EQ(sizeSeen(h), total);
    EXPECT_EQ(listedSize(h), total);
  }
  // Five writes left both state files as they were, yet both lookups followed every write. The
  // current size therefore cannot be coming from what those two files say.
  EXPECT_EQ(stateFiles(), before) << "a write changed the state files";

  // Another process sees the same size (and the write sizes once the page ends).
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code, since a failed EXPECT in it would not reach the
  // parent's results. It leaves with _exit, which runs no destructors; otherwise it would destroy
  // its copy of the fixture and go on with the remaining tests.
  if (child == 0) {
    HANDLE other = nullptr;
    bool sees =
        OpenPrinterW(u"File Printer", &other, nullptr) && sizeSeen(other) == total && listedSize(other) == total;
    auto jobs = sp::Jobs(u"File Printer");
    sees = sees && jobs.size() == 1 && jobs[0].size == total && jobs[0].pages == 1;
    _exit(sees ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The page has to end before the second child looks, because the list of write sizes is stored
  // at the page boundary. The first child could check the total size and the page count but not
  // that list.
  ASSERT_TRUE(EndPagePrinter(h));
  EXPECT_NE(stateFiles(), before) << "the page boundary records the writes";
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto jobs = sp::Jobs(u"File Printer");
    bool sees = jobs.size() == 1 && jobs[0].writes == std::vector<DWORD>{2048, 2048, 1, 700, 2048};
    _exit(sees ? 0 : 1);
  }
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);
  auto jobs = sp::Jobs(u"File Printer");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].size, 6845u);
  EXPECT_EQ(Slurp(jobs[0].deliveryTarget).size(), 6845u);
}

// A document written in blocks: its own process's looks at the job (size, bytes) see every
// byte written at every moment; its spool file, as any other process sees it, holds them once the
// host says so (a band's end), at the page's end and before a fork.
TEST_F(Spooler, ADocumentWrittenInBlocksReachesItsFileWhenTheJobIsLookedAt) {
  HANDLE h = Open(u"File Printer");
  std::u16string doc = u"doc";
  DOC_INFO_1W info{doc.data(), nullptr, nullptr};
  const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(id, 0u);
  // Gathering is switched on for the open document, before its first page. From here on a small
  // write may be reported as taken while its bytes are not in the file yet.
  ASSERT_TRUE(sp::WriteInBlocks(h));
  ASSERT_TRUE(StartPagePrinter(h));
  const auto file = root_.path() / "spooler" / "jobs" / (std::to_string(id) + ".spl");
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, "band one", 8, &written));
  // The file size is read from the file system, not asked of the spooler, because this process's
  // own spooler calls count the waiting bytes too.
  EXPECT_EQ(std::filesystem::file_size(file), 0u) << "a small write waits for its block";
  ASSERT_TRUE(sp::WriteTakenBytes(h));
  EXPECT_EQ(std::filesystem::file_size(file), 8u);
  ASSERT_TRUE(WritePrinter(h, ", two", 5, &written));
  // The lengths add up step by step: 8 bytes, then 13 here, 20 after the next write and 28 at the
  // fork. Each check asks in a different way, so each way of looking has to account for the bytes
  // still waiting.
  EXPECT_EQ(sp::JobBytes(id), "band one, two");
  ASSERT_TRUE(WritePrinter(h, ", three", 7, &written));
  EXPECT_EQ(sp::Jobs(u"File Printer").at(0).size, 20u);
  ASSERT_TRUE(WritePrinter(h, "; forked", 8, &written));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child measures the file itself. Its memory is a copy of the parent's, so asking the
  // spooler could count waiting bytes that had never reached the file.
  if (child == 0) _exit(std::filesystem::file_size(file) == 28u ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw the bytes before the fork";
  ASSERT_TRUE(WritePrinter(h, ".", 1, &written));
  ASSERT_TRUE(EndPagePrinter(h));
  EXPECT_EQ(std::filesystem::file_size(file), 29u);
  ASSERT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);
  EXPECT_EQ(Slurp(sp::Jobs(u"File Printer").at(0).deliveryTarget), "band one, two, three; forked.");
}

// A process whose files may hold 1.5 MiB prints 3 MiB in writes of 2,048 bytes gathered into
// blocks: the write that finds no room fails with ERROR_FILE_TOO_LARGE, and so does every write
// after it, the page's end and the document's end, however much of the job was taken before;
// closing the handle cancels the job, which never reaches its file.
TEST_F(Spooler, BytesTheSpoolFileCannotTakeFailTheDocument) {
  const std::filesystem::path out = root_.path() / "out" / "large.prn";
  // The file size limit applies to a whole process, and an ordinary process cannot raise a lowered
  // hard limit again. Setting it in a child leaves the test program and the other tests
  // unaffected.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 3 << 19 is 1,572,864 bytes, or 1.5 MiB, as both the soft and the hard limit. With SIGXFSZ
    // ignored, a write beyond it returns an error; the signal's default action would end the
    // process.
    const rlimit limit{3u << 19, 3u << 19};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    HANDLE h = nullptr;
    std::u16string doc = u"large", target = u"C:\\out\\large.prn";
    DOC_INFO_1W info{doc.data(), target.data(), nullptr};
    if (!OpenPrinterW(u"File Printer", &h, nullptr) || !StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info)) ||
        !sp::WriteInBlocks(h) || !StartPagePrinter(h))
      _exit(10);
    const std::string block(2048, 'b');
    DWORD taken = 0, first = 0;
    // 1,536 writes of 2,048 bytes make 3,145,728 bytes, or 3 MiB, twice what the file may hold.
    // The loop runs to the end even after a failure, to show that no later write is taken.
    for (int i = 0; i < 1536; ++i) {
      DWORD written = 0;
      if (WritePrinter(h, block.data(), 2048, &written)) {
        if (first) _exit(11);  // a write taken after one that failed
        taken += written;
      } else if (GetLastError() != ERROR_FILE_TOO_LARGE) {
        _exit(12);
      } else if (!first) {
        // The position is stored plus one, so 0 can mean that no write has failed yet, even if the
        // very first one does.
        first = static_cast<DWORD>(i) + 1;
      }
    }
    // At least one write must have failed, and the bytes reported as taken must be fewer than the
    // whole 3 MiB.
    if (!first || taken >= 3u << 20) _exit(13);
    // The same error is expected from the page's end and then from the document's end. The last
    // error is read only when the call failed, and directly after it, before another call can
    // change it.
    if (EndPagePrinter(h) || GetLastError() != ERROR_FILE_TOO_LARGE) _exit(14);
    if (EndDocPrinter(h) || GetLastError() != ERROR_FILE_TOO_LARGE) _exit(15);
    ClosePrinter(h);
    // No job may show a delivery or the printed status. The parent then confirms from outside that
    // neither an output file nor a spool file is left.
    for (const auto& job : sp::Jobs(u"File Printer"))
      if (!job.delivery.empty() || job.status == JOB_STATUS_PRINTED) _exit(16);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that went wrong (10 to 16)";
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(std::filesystem::is_empty(root_.path() / "spooler" / "jobs"));
}

TEST_F(Spooler, AJobOnATcpIpPortReachesThePrintersAddress) {
  net::WSADATA wsa;
  ASSERT_EQ(net::WSAStartup(net::MAKEWORD(2, 0), &wsa), 0);
  net::SOCKET listener = net::socket(net::AF_INET, net::SOCK_STREAM, net::IPPROTO_TCP);
  DWORD on = 1;
  net::setsockopt(listener, net::SOL_SOCKET, net::SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
  net::sockaddr_in a{};
  // The port number stays 0, so bind picks a free one and the test cannot collide with a service
  // on a fixed port. getsockname then reads back the number chosen.
  a.sin_family = net::AF_INET;
  net::inet_pton(net::AF_INET, "127.0.0.34", &a.sin_addr);
  ASSERT_EQ(net::bind(listener, reinterpret_cast<net::sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(net::listen(listener, 1), 0);
  int length = sizeof(a);
  net::getsockname(listener, reinterpret_cast<net::sockaddr*>(&a), &length);
  // Adding a port under a name that exists updates it. The queue refers to its port by name, so
  // its jobs now go to the listener's port number.
  ASSERT_TRUE(sp::AddPort({.name = u"IP_127.0.0.34",
                           .kind = sp::PortKind::StandardTcpIp,
                           .hostAddress = u"127.0.0.34",
                           .portNumber = net::ntohs(a.sin_port)}));

  // The receiver needs its own thread because Print delivers the job before it returns. The socket
  // is already listening at this point, so it does not matter whether accept or the connection
  // comes first.
  auto received = std::async(std::launch::async, [&] {
    net::SOCKET c = net::accept(listener, nullptr, nullptr);
    std::string got;
    char buf[4096];
    // The loop ends when recv returns 0, that is, when the spooler closes the connection, or on an
    // error. A connection left open after the job would keep received.get() waiting.
    for (int n; (n = net::recv(c, buf, sizeof(buf), 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    net::closesocket(c);
    return got;
  });
  std::string bytes = "RAW job to the network printer";
  // The 30 bytes are written as four sevens and a two, but reach the printer as one stream, with
  // nothing added at the write boundaries.
  DWORD id = Print(u"Net Printer", bytes, 7);
  EXPECT_EQ(received.get(), bytes);
  auto jobs = sp::Jobs(u"Net Printer");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, id);
  EXPECT_EQ(jobs[0].delivery, "tcp");
  EXPECT_EQ(jobs[0].deliveryError, 0u);
  EXPECT_FALSE(jobs[0].inQueue);

  // Nobody listens any more: the job stays in the queue with an error.
  net::closesocket(listener);
  // Print still expects every call to succeed, EndDocPrinter included. A failed delivery is
  // therefore reported in the job's record and not to the program that printed.
  Print(u"Net Printer", bytes, 100);
  jobs = sp::Jobs(u"Net Printer");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].deliveryError, static_cast<DWORD>(net::WSAECONNREFUSED));
  EXPECT_EQ(jobs[1].status, JOB_STATUS_ERROR);
  EXPECT_TRUE(jobs[1].inQueue);
  net::WSACleanup();
}

TEST_F(Spooler, APrinterThatAcceptsTheJobAndNeverReadsItFailsTheJobAfterTheTimeLimit) {
  // A printer that takes the connection and then reads nothing of the job.
  net::WSADATA wsa;
  ASSERT_EQ(net::WSAStartup(net::MAKEWORD(2, 0), &wsa), 0);
  net::SOCKET listener = net::socket(net::AF_INET, net::SOCK_STREAM, net::IPPROTO_TCP);
  DWORD on = 1;
  net::setsockopt(listener, net::SOL_SOCKET, net::SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
  net::sockaddr_in a{};
  a.sin_family = net::AF_INET;
  net::inet_pton(net::AF_INET, "127.0.0.37", &a.sin_addr);
  ASSERT_EQ(net::bind(listener, reinterpret_cast<net::sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(net::listen(listener, 1), 0);
  int length = sizeof(a);
  net::getsockname(listener, reinterpret_cast<net::sockaddr*>(&a), &length);
  ASSERT_TRUE(sp::AddPort({.name = u"IP_127.0.0.37",
                           .kind = sp::PortKind::StandardTcpIp,
                           .hostAddress = u"127.0.0.37",
                           .portNumber = net::ntohs(a.sin_port)}));
  ASSERT_TRUE(sp::AddQueue({.name = u"Stalled Printer", .driver = u"Veltrin KQV-6", .port = u"IP_127.0.0.37"}));
  // The accepted socket stays inside the future, open and unread, until the test fetches it. The
  // connection therefore succeeds and later sending gets stuck.
  auto accepted = std::async(std::launch::async, [&] { return net::accept(listener, nullptr, nullptr); });

  // The clock is made manual before the start time is taken, so both readings come from the same
  // clock and the long wait needs no real time.
  kq::clock::SetManual();
  const std::uint64_t start = kq::clock::NowMs();
  // 16 << 20 is 16,777,216 bytes, which Print hands over in 256 writes of 65,536.
  const std::string job(16u << 20, 'j');  // far more than the connection's buffers hold
  const DWORD id = kq::testkit::RunWhileClockMoves([&] { return Print(u"Stalled Printer", job, 65536); }, 10000);
  const std::uint64_t took = kq::clock::NowMs() - start;
  // The real clock comes back before the checks, because a failed ASSERT leaves the test at once
  // and would otherwise leave later tests on the manual clock.
  kq::clock::SetReal();
  // The printer's end is closed only after Print has returned. Closed earlier, the connection
  // would fail at once, and the time limit would not be what ended the job.
  net::closesocket(accepted.get());
  net::closesocket(listener);
  net::WSACleanup();

  // The standard port waits 90 s for the printer to take more, then gives the job up.
  EXPECT_GE(took, 90000u);
  EXPECT_LE(took, 120000u);
  auto jobs = sp::Jobs(u"Stalled Printer");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, id);
  EXPECT_EQ(jobs[0].delivery, "tcp");
  // A timeout is told apart from the refused connection in the previous test by its code alone; in
  // both cases the job stays in its queue with an error status.
  EXPECT_EQ(jobs[0].deliveryError, static_cast<DWORD>(net::WSAETIMEDOUT));
  EXPECT_EQ(jobs[0].status, JOB_STATUS_ERROR);
  EXPECT_TRUE(jobs[0].inQueue);
}

TEST_F(Spooler, AJobWhoseWritingProcessDiedFailsAndAJobOfALiveOneIsLeftAlone) {
  // Two processes each start a document and write to it; one is killed, the other goes on.
  // Each child says on `ready[1]` whether its job is started, then waits for a word on `go[0]`.
  auto writer = [&](const char* text, const int* ready, const int* go) {
    pid_t child = fork();
    // The parent returns here, also with the -1 of a failed fork, which the checks after the calls
    // catch. Everything below runs in the child, which never returns from the lambda.
    if (child != 0) return child;
    HANDLE h = nullptr;
    std::u16string doc = kq::host::Utf8ToWide(text), raw = u"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
    DWORD written = 0;
    // The steps stop at the first one that fails, and the answer sent to the parent covers them
    // all. The text is also the document's name, which is how the parent tells the two jobs apart.
    const bool ok = OpenPrinterW(u"Usb Printer", &h, nullptr) &&
                    StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info)) && StartPagePrinter(h) &&
                    WritePrinter(h, text, static_cast<DWORD>(std::strlen(text)), &written);
    const char answer = ok ? 'y' : 'n';
    [[maybe_unused]] auto n = ::write(ready[1], &answer, 1);
    char word = 0;
    [[maybe_unused]] auto m = ::read(go[0], &word, 1);  // until the parent says so
    EndPagePrinter(h);
    _exit(EndDocPrinter(h) && ClosePrinter(h) ? 0 : 1);
  };
  int killed[2], living[2], go[2];
  ASSERT_EQ(::pipe(killed), 0);
  ASSERT_EQ(::pipe(living), 0);
  // Both children wait on this one pipe. The parent sends its single byte only after one child has
  // been killed, so the survivor is the one that receives it.
  ASSERT_EQ(::pipe(go), 0);
  const pid_t dies = writer("killed while writing", killed, go);
  const pid_t lives = writer("still writing", living, go);
  ASSERT_GT(dies, 0);
  ASSERT_GT(lives, 0);
  char answer = 0;
  // Both answers are read before the kill, so each job is known to have started and to hold its
  // bytes. A kill any sooner might find no job to fail.
  ASSERT_EQ(::read(killed[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  ASSERT_EQ(::read(living[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  ::kill(dies, SIGKILL);
  int status = 0;
  // Waiting here makes sure that the writer is really gone before the queue is looked at.
  ASSERT_EQ(waitpid(dies, &status, 0), dies);

  // The next look at the queue finds the killed writer's job failed, without its spool file.
  auto jobs = sp::Jobs(u"Usb Printer");
  ASSERT_EQ(jobs.size(), 2u);
  // The children run side by side, so either may have started its document first. The name decides
  // which record is which, not the position.
  const auto& dead = jobs[0].document == u"killed while writing" ? jobs[0] : jobs[1];
  const auto& alive = jobs[0].document == u"killed while writing" ? jobs[1] : jobs[0];
  EXPECT_FALSE(dead.inQueue);
  EXPECT_EQ(dead.status, JOB_STATUS_ERROR | JOB_STATUS_DELETED);
  EXPECT_EQ(dead.deliveryError, 1067u);  // ERROR_PROCESS_ABORTED
  EXPECT_EQ(sp::JobBytes(dead.id), "");
  EXPECT_TRUE(alive.inQueue);
  EXPECT_EQ(alive.status, JOB_STATUS_SPOOLING);
  EXPECT_EQ(sp::JobBytes(alive.id), "still writing");

  // A new job does not disturb the live one either, which then ends as it should.
  Print(u"Usb Printer", "a third", 7);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ASSERT_EQ(waitpid(lives, &status, 0), lives);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  jobs = sp::Jobs(u"Usb Printer");
  ASSERT_EQ(jobs.size(), 3u);
  for (const auto& j : jobs) {
    if (j.document == u"still writing") {
      EXPECT_EQ(j.delivery, "usb");
    }
  }
  for (int fd : {killed[0], killed[1], living[0], living[1], go[0], go[1]}) ::close(fd);
}

TEST_F(Spooler, AJobOnAUsbPortIsKeptForTheDevice) {
  DWORD id = Print(u"Usb Printer", "usb bytes", 4);
  auto jobs = sp::Jobs(u"Usb Printer");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].delivery, "usb");
  // The target is a real file with the job's bytes. The spool file holds them too, because this
  // queue keeps its printed documents, which the JobBytes check shows.
  std::ifstream in(jobs[0].deliveryTarget, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "usb bytes");
  EXPECT_EQ(sp::JobBytes(id), "usb bytes");
}

// Faults are set for one queue and one kind of call and last until they are cleared. The optional
// last argument is the number of calls let through first, so 1 makes the second call fail and
// leaving it out fails the next one.
TEST_F(Spooler, InjectedFaultsFailTheirCallsWithTheirErrors) {
  std::u16string doc = u"doc";
  DOC_INFO_1W info{doc.data(), nullptr, nullptr};

  sp::InjectFault(u"Usb Printer", sp::Fault::Open, ERROR_ACCESS_DENIED, 1);
  HANDLE h = Open(u"Usb Printer");  // the first open passes
  HANDLE second = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"Usb Printer", &second, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  sp::ClearFaults(u"Usb Printer");

  sp::InjectFault(u"Usb Printer", sp::Fault::StartDoc, ERROR_NOT_ENOUGH_MEMORY);
  // The failed start leaves the handle open but without a document. That is why the write and the
  // page start below fail with ERROR_SPL_NO_STARTDOC even though the fault is cleared.
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info)), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  sp::ClearFaults(u"Usb Printer");

  DWORD written = 0;
  EXPECT_FALSE(WritePrinter(h, "x", 1, &written));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
  EXPECT_FALSE(StartPagePrinter(h));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);

  const DWORD started = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(started, 0u);
  sp::InjectFault(u"Usb Printer", sp::Fault::Write, ERROR_WRITE_FAULT, 1);
  EXPECT_TRUE(WritePrinter(h, "abcd", 4, &written));
  // The earlier write had set `written` to 4, so the 0 checked below shows that a failed write
  // resets the count.
  EXPECT_FALSE(WritePrinter(h, "efgh", 4, &written));
  EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
  EXPECT_EQ(written, 0u);
  sp::ClearFaults(u"Usb Printer");
  sp::LimitWrites(u"Usb Printer", 3);
  // A limited write succeeds but takes just 3 of the 4 bytes, so a program learns of it from the
  // count alone and has to send the rest itself.
  EXPECT_TRUE(WritePrinter(h, "ijkl", 4, &written));
  EXPECT_EQ(written, 3u);
  sp::ClearFaults(u"Usb Printer");
  sp::InjectFault(u"Usb Printer", sp::Fault::StartPage, ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(StartPagePrinter(h));
  sp::InjectFault(u"Usb Printer", sp::Fault::EndPage, ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(EndPagePrinter(h));
  sp::InjectFault(u"Usb Printer", sp::Fault::EndDoc, ERROR_INVALID_FUNCTION);
  // The failed end leaves the document open and its bytes readable. They are "abcd" from the first
  // write and "ijk" from the shortened one, with nothing from the write that failed.
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(sp::JobBytes(started), "abcdijk");
  EXPECT_TRUE(ClosePrinter(h));  // cancels the document still open, and its spool file goes

  auto jobs = sp::Jobs(u"Usb Printer");
  // The start that failed earlier left no record, so the one job here is the document that was
  // opened and then cancelled.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(sp::JobBytes(jobs[0].id), "");
  EXPECT_EQ(jobs[0].status, JOB_STATUS_DELETED);
  EXPECT_FALSE(jobs[0].inQueue);
}

TEST_F(Spooler, ASecondProcessSeesQueuesAndJobsAtOnce) {
  DWORD first = Print(u"Usb Printer", "from the parent", 5);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second process: it sees the parent's job, and prints one of its own.
    auto jobs = sp::Jobs(u"Usb Printer");
    bool sees = jobs.size() == 1 && jobs[0].id == first && sp::JobBytes(first) == "from the parent";
    HANDLE h = nullptr;
    std::u16string doc = u"child", raw = u"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
    DWORD written = 0;
    // The child writes without starting a page, which the spooler accepts. Ending the document and
    // closing the handle are part of the condition, so exit code 0 means that the job was
    // completed.
    bool printed = OpenPrinterW(u"Usb Printer", &h, nullptr) &&
                   StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info)) &&
                   WritePrinter(h, "from the child", 14, &written) && EndDocPrinter(h) && ClosePrinter(h);
    _exit(sees && printed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto jobs = sp::Jobs(u"Usb Printer");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].document, u"child");
  // The child's job gets a number of its own, so numbering is shared between processes through the
  // root and does not start afresh in each.
  EXPECT_NE(jobs[1].id, first);
  EXPECT_EQ(sp::JobBytes(jobs[1].id), "from the child");
}

// What a queue lists after each kind of change of the jobs (new jobs, a page, a pause, a deletion,
// a held job's time running out, another process's jobs and deletion, a writer killed while it
// wrote, a document cancelled) is the same as what a thread that never listed the queue before
// sees, and every listed job is found at its place.
TEST_F(Spooler, EveryChangeOfTheJobsListsWhatAFreshListingDoes) {
  // The destructor puts the real clock back on every way out of the test, including the early
  // return of a failed ASSERT.
  struct ManualClock {
    ManualClock() { kq::clock::SetManual(); }
    ~ManualClock() { kq::clock::SetReal(); }
  } manual;
  struct Seen {
    DWORD id, status, position;
    bool operator==(const Seen&) const = default;
  };
  // The result is reduced to id, status and position so that two listings can be compared
  // directly. The buffer is plain bytes without the records' alignment, so each one is copied out
  // with memcpy. A failed call gives an empty list.
  const auto list = [](HANDLE queue) {
    DWORD needed = 0, returned = 0;
    EnumJobsW(queue, 0, 100, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed + 1);
    std::vector<Seen> out;
    if (!EnumJobsW(queue, 0, 100, 1, buffer.data(), needed, &needed, &returned)) return out;
    for (DWORD i = 0; i < returned; ++i) {
      JOB_INFO_1W r;
      std::memcpy(&r, buffer.data() + i * sizeof r, sizeof r);
      out.push_back({r.JobId, r.Status, r.Position});
    }
    return out;
  };
  // std::launch::async runs the listing on another thread, so nothing that this thread remembers
  // from earlier listings can help it. get() waits for the result, which keeps the captured
  // references valid.
  const auto fresh = [&](HANDLE queue) { return std::async(std::launch::async, [&] { return list(queue); }).get(); };
  HANDLE usb = Open(u"Usb Printer"), file = Open(u"File Printer");
  // Where GetJobW finds job `id` in the Usb Printer's list (0: not there).
  const auto position = [&](DWORD id) {
    std::vector<BYTE> one(4096);
    DWORD needed = 0;
    JOB_INFO_1W r{};
    if (GetJobW(usb, id, 1, one.data(), 4096, &needed)) std::memcpy(&r, one.data(), sizeof r);
    return r.Position;
  };
  // Checks the Usb Printer's list: the jobs and statuses expected, in order.
  const auto check = [&](const char* step, const std::vector<std::pair<DWORD, DWORD>>& expected) {
    SCOPED_TRACE(step);
    std::vector<Seen> want;
    want.reserve(expected.size());
    // The position is worked out before the entry is added, so the first job gets 0 + 1 = 1.
    // Expected positions close up after a removal: once `second` is deleted, the document behind
    // it moves from 3 to 2.
    for (const auto& [id, status] : expected) want.push_back({id, status, static_cast<DWORD>(want.size() + 1)});
    const std::vector<Seen> seen = list(usb);
    EXPECT_EQ(seen, want);
    for (const Seen& job : want) EXPECT_EQ(position(job.id), job.position);
    EXPECT_EQ(fresh(usb), seen);
    // The other queue is compared at every step as well, so a change to one queue that spoiled the
    // other's list would be found.
    EXPECT_EQ(fresh(file), list(file));
  };
  const DWORD first = sp::AddHeldJob(u"Usb Printer", u"first", JOB_STATUS_PRINTING);
  const DWORD second = sp::AddHeldJob(u"Usb Printer", u"second", JOB_STATUS_PAUSED);
  const DWORD elsewhere = sp::AddHeldJob(u"File Printer", u"elsewhere", JOB_STATUS_PRINTING);
  check("held jobs", {{first, JOB_STATUS_PRINTING}, {second, JOB_STATUS_PAUSED}});
  EXPECT_EQ(list(file), (std::vector<Seen>{{elsewhere, JOB_STATUS_PRINTING, 1}}));

  HANDLE writer = Open(u"Usb Printer");
  std::u16string doc = u"doc";
  DOC_INFO_1W info{doc.data(), nullptr, nullptr};
  const DWORD written = StartDocPrinterW(writer, 1, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(written, 0u);
  check("a document started",
        {{first, JOB_STATUS_PRINTING}, {second, JOB_STATUS_PAUSED}, {written, JOB_STATUS_SPOOLING}});
  DWORD n = 0;
  ASSERT_TRUE(StartPagePrinter(writer) && WritePrinter(writer, "page", 4, &n) && EndPagePrinter(writer));
  check("a page", {{first, JOB_STATUS_PRINTING}, {second, JOB_STATUS_PAUSED}, {written, JOB_STATUS_SPOOLING}});

  // Pausing adds its bit and leaves the printing bit in place, so both are expected together. The
  // job keeps its position.
  ASSERT_TRUE(SetJobW(usb, first, 0, nullptr, JOB_CONTROL_PAUSE));
  check(
      "a pause",
      {{first, JOB_STATUS_PRINTING | JOB_STATUS_PAUSED}, {second, JOB_STATUS_PAUSED}, {written, JOB_STATUS_SPOOLING}});
  ASSERT_TRUE(SetJobW(usb, second, 0, nullptr, JOB_CONTROL_DELETE));
  check("a deletion", {{first, JOB_STATUS_PRINTING | JOB_STATUS_PAUSED}, {written, JOB_STATUS_SPOOLING}});
  DWORD needed = 0;
  EXPECT_FALSE(GetJobW(usb, second, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  const DWORD held = sp::AddHeldJob(u"Usb Printer", u"held a second", JOB_STATUS_PRINTING, 1000);
  check(
      "a job held for a second",
      {{first, JOB_STATUS_PRINTING | JOB_STATUS_PAUSED}, {written, JOB_STATUS_SPOOLING}, {held, JOB_STATUS_PRINTING}});
  // The clock moves by exactly the time the job was held for, so the job must be gone at the limit
  // itself and not a moment later. No call on the queue announces this change; the listing has to
  // notice it.
  kq::clock::Advance(1000);
  check("its time is up", {{first, JOB_STATUS_PRINTING | JOB_STATUS_PAUSED}, {written, JOB_STATUS_SPOOLING}});

  // Another process adds a job and deletes the first; a third starts a document and is killed.
  int ids[2];
  ASSERT_EQ(::pipe(ids), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child works through the handle it inherited. The new job's id is known only there, so it
    // travels back through the pipe; the few bytes fit in the pipe's buffer, and the child can
    // exit before the parent reads.
    DWORD added = sp::AddHeldJob(u"Usb Printer", u"the child's", JOB_STATUS_PRINTING);
    [[maybe_unused]] auto w = ::write(ids[1], &added, sizeof added);
    _exit(added && SetJobW(usb, first, 0, nullptr, JOB_CONTROL_DELETE) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DWORD childs = 0;
  ASSERT_EQ(::read(ids[0], &childs, sizeof childs), static_cast<ssize_t>(sizeof childs));
  check("another process's changes", {{written, JOB_STATUS_SPOOLING}, {childs, JOB_STATUS_PRINTING}});
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = nullptr;
    // The child exits with its document still open, and _exit runs no clean-up for it. Its job is
    // left spooling by a process that no longer exists, and the next listing has to drop it.
    _exit(OpenPrinterW(u"Usb Printer", &h, nullptr) && StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info)) &&
                  StartPagePrinter(h) && WritePrinter(h, "cut", 3, &n)
              ? 0
              : 1);
  }
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  check("a writer gone", {{written, JOB_STATUS_SPOOLING}, {childs, JOB_STATUS_PRINTING}});
  // Records outlast their place in the queue. The six are the two held jobs from the start, the
  // writer's document, the job held for a second, the child's job and the one cut off.
  ASSERT_EQ(sp::Jobs(u"Usb Printer").size(), 6u);  // the gone writer's job is kept, failed

  EXPECT_TRUE(ClosePrinter(writer));  // cancels the document still open
  check("a document cancelled", {{childs, JOB_STATUS_PRINTING}});
  for (int fd : ids) ::close(fd);
  ClosePrinter(usb);
  ClosePrinter(file);
}

TEST_F(Spooler, StateLivesInTheRootNotInTheProcess) {
  Print(u"Usb Printer", "one", 3);
  {
    // The newest root becomes the current one, and leaving the block brings the fixture's root
    // back, as the count of one job after it shows. A spooler that kept queues or jobs in memory
    // across roots would fail one of the two checks.
    kq::testkit::TempHostRoot other;  // another machine: none of the queues or jobs
    HANDLE h = nullptr;
    EXPECT_FALSE(OpenPrinterW(u"Usb Printer", &h, nullptr));
    EXPECT_TRUE(sp::Jobs().empty());
  }
  EXPECT_EQ(sp::Jobs().size(), 1u);
  HANDLE h = Open(u"Usb Printer");
  ClosePrinter(h);
}

}  // namespace

namespace {

// This test stands outside the fixture because it writes the state file by hand and needs none of
// the usual queues. Results of most calls are left unchecked: either outcome is acceptable for
// damaged input, as long as each call returns.
TEST(SpoolerState, ADamagedStateFileFailsCallsInsteadOfCrashing) {
  kq::testkit::TempHostRoot root;
  sp::SetCurrentUser(u"user");
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"wrong types", R"({"queues": [{"name": 5, "port": [], "full_access": "user"}], "jobs": "x", "next_job": "a"})"},
      {"wrong record types", R"({"queues": [{"name": "Q", "port": "FILE:", "attributes": "x", "data": 3,)"
                             R"( "faults": {"write": {"error": "e"}}}], "jobs": [{"id": "1", "queue": 2}]})"},
      {"truncated", R"({"queues": [{"name": "Q", "po)"},
      {"not an object", "[1, 2, 3]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the file while the process keeps running, so the spooler has to take in
    // the new text and not answer from what it read for the previous case.
    root.WriteFile("spooler/spooler.json", c.text);
    HANDLE h = nullptr;
    // Whether queue "Q" opens depends on how much of the damaged text can be used. If it does, the
    // calls go on to its records, its data and a short job, which reach fields that the open alone
    // may not touch.
    if (OpenPrinterW(u"Q", &h, nullptr)) {
      DWORD needed = 0, type = 0;
      BYTE data[4];
      GetPrinterW(h, 2, nullptr, 0, &needed);
      GetPrinterDataW(h, u"VlNuvCheck", &type, data, 4, &needed);
      std::u16string doc = u"d";
      DOC_INFO_1W info{doc.data(), nullptr, nullptr};
      if (StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info))) {
        DWORD written = 0;
        WritePrinter(h, "abc", 3, &written);
        EndDocPrinter(h);
      }
      ClosePrinter(h);
    }
    DWORD needed = 0, returned = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    std::vector<std::uint64_t> b(needed / 8 + 1);
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<BYTE*>(b.data()), needed, &needed, &returned);
    sp::Jobs();
    // A change must either succeed or be refused with error 13, so a caller gets a definite answer
    // even when the stored state cannot be read.
    EXPECT_TRUE(sp::AddQueue({.name = u"Fresh", .port = u"FILE:"}) || GetLastError() == 13);
  }
}

}  // namespace
