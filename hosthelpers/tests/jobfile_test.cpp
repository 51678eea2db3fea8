// Sending print-data files and embedded print jobs, on small synthetic print-data files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hosthelpers/hostenv.h"
#include "hosthelpers/jobfile.h"
#include "hosthelpers/printjob.h"
#include "platform/loader.h"
#include "platform/spooler.h"
#include "testkit/hostroot.h"
#include "testkit/spooled.h"

namespace sp = kq::spooler;
using namespace hosthelpers;

namespace {

std::string Hex(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// A print-data file: `lead` zero bytes, a 32-byte start command, the 0x22 job-name record of
// `name` (unless left out), a few more records, an end command, then zero padding to `length`.
std::string PrintFile(std::size_t length, bool withJobName = true, std::size_t lead = 2432,
                      const std::string& name = "shirt") {
  std::string f(lead, '\0');
  f += Hex({0x1B, '|', '1', '0', '@', 0x0C, 'P'});
  f += std::string(25, '\x11');
  if (withJobName) {
    f += Hex({0x23, 0x23, 0x00, 0x22, 0x00, 0x00, 0x00, static_cast<int>(name.size())}) + name;
    f.resize((f.size() + 3) / 4 * 4, '\0');
  }
  f += Hex({0x23, 0x23, 0x00, 0x57, 0x00, 0x00, 0x00, 0x04, 0xAA, 0xBB, 0xCC, 0xDD});
  f += Hex({0x1B, '|', '1', '0', '$'}) + std::string(11, '\x22');
  EXPECT_LE(f.size(), length);
  f.resize(length, '\0');
  return f;
}

const std::string kOption3 = Hex({0x23, 0x23, 0x00, 0x8D, 0x00, 0x00, 0x00, 0x08, 0x03, 0, 0, 0, 0, 0, 0, 0});

class JobFile : public ::testing::Test {
 protected:
  void SetUp() override {
    sp::SetCurrentUser(u"operator");
    ASSERT_TRUE(sp::AddQueue({.name = u"Printer",
                              .driver = u"Veltrin KQV-6 Polytint PLVM",
                              .port = u"FILE:",
                              .fullAccess = {u"operator"},
                              .attributes = kq::testkit::kKeepsPrintedJobs}));
  }

  // Sends the file and returns the bytes of the one job it made.
  std::string Send(const std::string& windowsPath, const std::string& relative, const std::string& bytes,
                   std::uint8_t option, int expected = 0) {
    root_.WriteFile(relative, bytes);
    std::u16string path = kq::host::Utf8ToWide(windowsPath);
    EXPECT_EQ(SendJobFile(u"Printer", path.c_str(), option), expected);
    auto jobs = sp::Jobs(u"Printer");
    EXPECT_FALSE(jobs.empty());
    if (jobs.empty()) return {};
    last_ = jobs.back();
    return sp::JobBytes(last_.id);
  }

  // Checks the 72-byte PC-environment record at `at` and returns the output without it.
  std::string WithoutEnvironment(const std::string& out, std::size_t at) {
    EXPECT_GE(out.size(), at + 72);
    if (out.size() < at + 72) return out;
    EXPECT_EQ(out.substr(at, 8), Hex({0x23, 0x23, 0x00, 0x75, 0x00, 0x00, 0x00, 0x40}));
    EXPECT_EQ(out[at + 11], '\0');
    EXPECT_EQ(out[at + 66], '\x01');
    EXPECT_EQ(out.substr(at + 67, 5), std::string(5, '\0'));
    return out.substr(0, at) + out.substr(at + 72);
  }

  kq::testkit::TempHostRoot root_;
  sp::JobRecord last_;
};

const std::string kShirtName =  // 0x21 record of "shirt.front.qdv6e": 17 bytes, padded to 28
    Hex({0x23, 0x23, 0x00, 0x21, 0x00, 0x00, 0x00, 0x11}) + "shirt.front.qdv6e" + std::string(3, '\0');

TEST_F(JobFile, RecordsGoRightAfterTheJobNameAndTheTailFillsTheUnit) {
  // 2,432 lead-in bytes and the 32-byte start command put the 0x22 record at 2,464; its five
  // name bytes pad to eight, so the records go in at 2,480.
  std::string file = PrintFile(12288);
  std::string out = Send("C:\\jobs\\shirt.front.qdv6e", "jobs/shirt.front.qdv6e", file, 0);
  EXPECT_EQ(last_.document, u"C:\\jobs\\shirt.front");
  ASSERT_EQ(out.size(), 30720u);
  EXPECT_TRUE(out.substr(0, 2480) == file.substr(0, 2480));
  EXPECT_EQ(out.substr(2480, 28), kShirtName);
  std::string rest = WithoutEnvironment(out, 2480 + 28);
  EXPECT_TRUE(rest == file.substr(0, 2480) + kShirtName + file.substr(2480) + std::string(30720 - 12288 - 100, '\0'));
}

TEST_F(JobFile, AFileOfWholeUnitsDropsTheZerosThatTheRecordsDisplace) {
  std::string file = PrintFile(30720);
  std::string out = Send("C:\\jobs\\shirt.front.qdv6e", "jobs/shirt.front.qdv6e", file, 3);
  ASSERT_EQ(out.size(), 30720u);
  // m = 28 + 72 + 16 = 116 bytes go in; the last 116 bytes of the file (zeros) are dropped.
  std::string rest = WithoutEnvironment(out, 2480 + 28);
  EXPECT_EQ(rest.substr(2480 + 28, 16), kOption3);
  EXPECT_TRUE(rest == file.substr(0, 2480) + kShirtName + kOption3 + file.substr(2480, 30720 - 2480 - 116));
}

TEST_F(JobFile, AFileWithoutJobNameGetsTheRecordsAfterItsEnd) {
  std::string file(4096, '\x5A');
  std::string out = Send("C:\\jobs\\plain.qdv6e", "jobs/plain.qdv6e", file, 0);
  ASSERT_EQ(out.size(), 20480u);
  EXPECT_TRUE(out.substr(0, 4096) == file);
  EXPECT_EQ(out.substr(4096, 20), Hex({0x23, 0x23, 0x00, 0x21, 0x00, 0x00, 0x00, 0x0B}) + "plain.qdv6e" + '\0');
  std::string rest = WithoutEnvironment(out, 4096 + 20);
  EXPECT_TRUE(rest.substr(4096 + 20) == std::string(20480 - 4096 - 92, '\0'));

  // A whole number of units and no job name: the file alone.
  std::string whole(10240, '\x5A');
  EXPECT_TRUE(Send("C:\\jobs\\whole.qdv6e", "jobs/whole.qdv6e", whole, 0) == whole);
}

TEST_F(JobFile, ATailThatIsNotZeroIsNeverDropped) {
  struct Case {
    std::size_t length;
    std::size_t expected;
  } cases[] = {
      {20430, 20430 + 20480},        // d = 50 is less than m = 16 + 72: a whole extra unit
      {20480, 20480 + 20480},        // d = 0 but the last m bytes are data
      {20300, 20300 + 180 + 10240},  // d = 180 is enough
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::string file = PrintFile(c.length);
    std::fill(file.end() - 120, file.end(), '\x7E');
    std::string out = Send("C:\\j\\t.qdv6e", "j/t.qdv6e", file, 0);
    ASSERT_EQ(out.size(), c.expected);
    std::string rest = WithoutEnvironment(out, 2480 + 16);
    std::string name = Hex({0x23, 0x23, 0x00, 0x21, 0x00, 0x00, 0x00, 0x07}) + "t.qdv6e" + '\0';
    EXPECT_TRUE(rest ==
                file.substr(0, 2480) + name + file.substr(2480) + std::string(c.expected - c.length - 88, '\0'));
  }
}

TEST_F(JobFile, TheJobNameIsFoundOnlyWithinOneReadBlock) {
  // Block 1 ends with 23 23, block 2 starts with 00 22: not seen, so no insertion point.
  std::string file(50000, '\x31');
  file.replace(40958, 8, Hex({0x23, 0x23, 0x00, 0x22, 0x00, 0x00, 0x00, 0x04}));
  std::string out = Send("C:\\j\\s.qdv6e", "j/s.qdv6e", file, 0);
  ASSERT_EQ(out.size(), 61440u);
  EXPECT_TRUE(out.substr(0, 50000) == file);
  EXPECT_EQ(out.substr(50000, 4), Hex({0x23, 0x23, 0x00, 0x21}));

  // The header in block 1 with its length byte in block 2: found, records after the command.
  std::string second(61440, '\0');
  second.replace(100, 4, "\x1B|10");
  second.replace(40956, 12, Hex({0x23, 0x23, 0x00, 0x22, 0x00, 0x00, 0x00, 0x04, 'a', 'b', 'c', 'd'}));
  out = Send("C:\\j\\s.qdv6e", "j/s.qdv6e", second, 0);
  ASSERT_EQ(out.size(), 61440u);
  std::string name = Hex({0x23, 0x23, 0x00, 0x21, 0x00, 0x00, 0x00, 0x07}) + "s.qdv6e" + '\0';
  EXPECT_EQ(out.substr(40968, 16), name);
  std::string rest = WithoutEnvironment(out, 40968 + 16);
  EXPECT_TRUE(rest == second.substr(0, 40968) + name + second.substr(40968, 61440 - 40968 - 88));
}

TEST_F(JobFile, AJobNameLongerThanTheFileIsClampedToItsEnd) {
  std::string file(100, '\x44');
  file.replace(80, 8, Hex({0x23, 0x23, 0x00, 0x22, 0x00, 0x00, 0x00, 0xC8}));  // says 200 bytes follow
  std::string out = Send("C:\\j\\c.qdv6e", "j/c.qdv6e", file, 0);
  ASSERT_EQ(out.size(), 20480u);
  EXPECT_TRUE(out.substr(0, 100) == file);
  EXPECT_EQ(out.substr(100, 4), Hex({0x23, 0x23, 0x00, 0x21}));
}

TEST_F(JobFile, ForwardSlashPathsTravelWhole) {
  std::string file = PrintFile(12288);
  std::string out = Send("D:/out/a.qdv6", "out/a.qdv6", file, 0);
  EXPECT_EQ(last_.document, u"a");
  EXPECT_EQ(out.substr(2480, 24),
            Hex({0x23, 0x23, 0x00, 0x21, 0x00, 0x00, 0x00, 0x0D}) + "D:/out/a.qdv6" + std::string(3, '\0'));
}

TEST_F(JobFile, NamesAndOptionRecords) {
  std::string longName(150, 'n');
  std::string record = MakeFileNameRecord(kq::host::Utf8ToWide("C:\\jobs\\" + longName));
  ASSERT_EQ(record.size(), 136u);
  EXPECT_EQ(record.substr(0, 8), Hex({0x23, 0x23, 0x00, 0x21, 0x00, 0x00, 0x00, 0x80}));
  EXPECT_EQ(record.substr(8), std::string(128, 'n'));

  // A cut may split a multi-byte character.
  record = MakeFileNameRecord(kq::host::Utf8ToWide(std::string(127, 'x') + "\xC3\xA9"));
  ASSERT_EQ(record.size(), 136u);
  EXPECT_EQ(static_cast<unsigned char>(record[135]), 0xC3);

  EXPECT_EQ(MakeFileNameRecord(u""), Hex({0x23, 0x23, 0x00, 0x21, 0, 0, 0, 0}));
  EXPECT_EQ(MakeOptionRecord(0), "");
  EXPECT_EQ(MakeOptionRecord(3), kOption3);

  struct Case {
    const char16_t* path;
    const char16_t* document;
  } cases[] = {
      {u"C:\\jobs\\shirt.front.qdv6e", u"C:\\jobs\\shirt.front"},
      {u"D:/out/a.qdv6", u"a"},
      {u"C:\\my.folder\\noext", u"C:\\my"},
      {u"plain", u"plain"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::host::WideToUtf8(c.path));
    EXPECT_EQ(JobDocumentName(c.path), c.document);
  }
}

TEST_F(JobFile, TheEnvironmentRecordDescribesThisPc) {
  // A machine of known figures: a server of Windows 6.3 with 16 GiB and a named processor.
  struct Case {
    const char* what;
    kq::host::OsVersion os;
    const char* brand;  // null: a processor without a brand string, known by its vendor
    kq::host::MemoryFigures memory;
    std::string expected;  // bytes 8-71
  } cases[] = {
      {"a server",
       {6, 3, 9600, VER_NT_SERVER},
       "Test CPU @ 3.00GHz",
       {.totalPhys = 16ull << 30, .availPhys = 5ull << 30, .totalVirtual = 128ull << 40, .availVirtual = 3ull << 30},
       std::string("\x02\x06\x03\x00", 4) + "Test CPU @ 3.00GHz" + std::string(30, '\0') +
           std::string("\x00\x40\x00\x14\x00\x0C", 6) + std::string("\x01\0\0\0\0\0", 6)},
      {"a workstation without a brand, with more memory than 16 bits of MiB",
       {10, 0, 19045, VER_NT_WORKSTATION},
       nullptr,
       {.totalPhys = (65536ull + 7) << 20,
        .availPhys = 300ull << 20,
        .totalVirtual = 1ull << 40,
        .availVirtual = (1ull << 20) + 5},
       std::string("\x00\x0A\x00\x00", 4) + "GenuineTest1" + std::string(36, '\0') +
           std::string("\x07\x00\x2C\x01\x01\x00", 6) + std::string("\x01\0\0\0\0\0", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kq::host::SetOsVersion(c.os);
    const std::string brand = c.brand ? c.brand : "";
    kq::host::SetCpu("GenuineTest1", c.brand ? &brand : nullptr);
    kq::host::SetMemory(c.memory);
    const std::string r = MakeEnvironmentRecord();
    ASSERT_EQ(r.size(), 72u);
    EXPECT_EQ(r.substr(0, 8), std::string("\x23\x23\x00\x75\x00\x00\x00\x40", 8));
    EXPECT_EQ(r.substr(8), c.expected);
  }
}

TEST_F(JobFile, AMissingFileGivesMinusOneAndAnEmptyJob) {
  EXPECT_EQ(SendJobFile(u"Printer", u"C:\\jobs\\missing.qdv6e", 0), kSendNoFile);
  auto jobs = sp::Jobs(u"Printer");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"C:\\jobs\\missing");
  EXPECT_EQ(jobs[0].size, 0u);
  EXPECT_EQ(jobs[0].status, JOB_STATUS_PRINTED);

  // A queue that cannot be opened: the open's code, nothing read.
  sp::InjectFault(u"Printer", sp::Fault::StartDoc, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(SendJobFile(u"Printer", u"C:\\jobs\\missing.qdv6e", 0), kJobStartDocFailed);
  sp::ClearFaults(u"Printer");
  // A write that fails stops the send with its code.
  root_.WriteFile("jobs/big.qdv6e", PrintFile(12288));
  sp::InjectFault(u"Printer", sp::Fault::Write, ERROR_WRITE_FAULT);
  EXPECT_EQ(SendJobFile(u"Printer", u"C:\\jobs\\big.qdv6e", 0), kJobWriteFailed);
}

std::string ReadFixture(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(JobFile, AnEmbeddedJobIsSentByteForByte) {
  std::string expected = ReadFixture(KQ_RESOURCE_167);
  ASSERT_EQ(expected.size(), 784u);
  EXPECT_EQ(SendJobResource(u"Printer", MAKEINTRESOURCEW(167)), 0);
  auto jobs = sp::Jobs(u"Printer");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"resource");
  EXPECT_EQ(jobs[0].writes, std::vector<DWORD>{784});
  EXPECT_TRUE(sp::JobBytes(jobs[0].id) == expected);

  EXPECT_EQ(SendJobResource(u"Printer", MAKEINTRESOURCEW(168)), kSendResourceEmpty);
  EXPECT_EQ(SendJobResource(u"Printer", MAKEINTRESOURCEW(999)), kSendNoFile);
  EXPECT_EQ(sp::Jobs(u"Printer").size(), 1u) << "a job that has nothing to send opens no spool job";
  EXPECT_EQ(SendJobResource(u"No such queue", MAKEINTRESOURCEW(999)), kSendNoFile) << "looked up before the queue";
  sp::InjectFault(u"Printer", sp::Fault::StartPage, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(SendJobResource(u"Printer", MAKEINTRESOURCEW(167)), kJobStartPageFailed);
}

}  // namespace
