// The log download worker: the file receives exactly the printer's bytes in order, the page
// gets one message per piece and one final message with the code; demo mode posts the whole
// progress range without a file; the log file can be created only in a writable folder.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "log_file.h"
#include "log_transfer.h"
#include "platform/host.h"
#include "platform/snmp.h"
#include "platform/spooler.h"
#include "printer_queue.h"
#include "testkit/emulator.h"
#include "testkit/emulator_service.h"
#include "testkit/hostroot.h"
#include "testkit/paced.h"

namespace caredesk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The messages a page would receive, from whichever thread posts them.
struct Inbox {
  std::mutex mutex;
  std::vector<std::pair<WPARAM, LPARAM>> messages;
  static void Post(void* target, WPARAM w, LPARAM l) {
    auto* inbox = static_cast<Inbox*>(target);
    std::lock_guard<std::mutex> lock(inbox->mutex);
    inbox->messages.emplace_back(w, l);
  }
};

std::string ReadHostFile(const std::u16string& windowsPath) {
  std::ifstream in(kq::host::MapPath(windowsPath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LogTransferTest : public testing::Test {
 protected:
  void SetUp() override {
    kq::clock::SetManual();
    kq::snmp::SetAgentPort(16161);
  }
  void TearDown() override {
    emulator_.reset();
    kq::clock::SetReal();
  }
  void StartPrinter(const std::string& address) {
    emulator_ = caredesk_test::StartNetworkPrinter(address, u"KQV-6 Polytint PLVM");
    sheet_.SetPrinterName(u"KQV-6 Polytint PLVM");
  }

  kq::testkit::TempHostRoot root_;
  int demo_ = 0;
  SheetCore sheet_{demo_};
  std::unique_ptr<kq::testkit::PrinterEmulator> emulator_;
  const std::u16string path_ = u"C:\\Temp\\KQV6E_xxxx3456_261217_0905.log";
};

TEST_F(LogTransferTest, PiecesGoToTheFileInOrder) {
  StartPrinter("127.0.0.70");
  const Bytes a = {'L', 'O', 'G', 0}, b = {1, 2, 3}, c = {0xFF};
  kq::testkit::ServeLog(*emulator_, {kq::testkit::LogPieceItem(0, a, false), kq::testkit::LogPieceItem(1, b, false),
                                     kq::testkit::LogPieceItem(2, c, true)});
  // A file of an earlier transfer is replaced, not appended to.
  root_.WriteFile("Temp/KQV6E_xxxx3456_261217_0905.log", "old contents of the file");
  std::FILE* file = OpenLogFile(path_);
  ASSERT_NE(file, nullptr);
  Inbox inbox;
  LogTransfer transfer{&sheet_, file, &Inbox::Post, &inbox};
  int result = kq::testkit::RunWhileClockMoves([&] { return RunLogTransfer(transfer); });
  std::fclose(file);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadHostFile(path_), std::string("LOG\0\x01\x02\x03\xFF", 8));
  std::vector<std::pair<WPARAM, LPARAM>> expected = {{0, 0}, {0, 0}, {0, 0}, {0, 1}};
  EXPECT_EQ(inbox.messages, expected);
}

TEST_F(LogTransferTest, AFailedTransferReportsItsCodeAndKeepsWhatArrived) {
  StartPrinter("127.0.0.71");
  // The last piece never comes: the device protocol reports a bad reply.
  kq::testkit::ServeLog(*emulator_, {kq::testkit::LogPieceItem(0, {7, 7}, false)});
  std::FILE* file = OpenLogFile(path_);
  ASSERT_NE(file, nullptr);
  Inbox inbox;
  LogTransfer transfer{&sheet_, file, &Inbox::Post, &inbox};
  int result = kq::testkit::RunWhileClockMoves([&] { return RunLogTransfer(transfer); });
  std::fclose(file);
  EXPECT_EQ(result, 1006);
  EXPECT_EQ(ReadHostFile(path_), std::string("\x07\x07", 2));
  ASSERT_FALSE(inbox.messages.empty());
  EXPECT_EQ(inbox.messages.back(), (std::pair<WPARAM, LPARAM>{1006, 1}));

  // No such printer: only the final message, with the open's code.
  sheet_.SetPrinterName(u"Gone");
  inbox.messages.clear();
  file = OpenLogFile(path_);
  transfer.file = file;
  EXPECT_EQ(RunLogTransfer(transfer), 1001);
  std::fclose(file);
  EXPECT_EQ(inbox.messages, (std::vector<std::pair<WPARAM, LPARAM>>{{1001, 1}}));
}

TEST_F(LogTransferTest, DemoTransferRunsTheWholeRange) {
  demo_ = 1;
  Inbox inbox;
  LogTransfer transfer{&sheet_, nullptr, &Inbox::Post, &inbox};
  int result = kq::testkit::RunWhileClockMoves([&] { return RunLogTransfer(transfer); }, 1);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(inbox.messages.size(), 42002u);
  for (std::size_t i = 0; i + 1 < inbox.messages.size(); ++i)
    ASSERT_EQ(inbox.messages[i], (std::pair<WPARAM, LPARAM>{0, 0}));
  EXPECT_EQ(inbox.messages.back(), (std::pair<WPARAM, LPARAM>{0, 1}));
}

TEST_F(LogTransferTest, LogFileCreation) {
  EXPECT_TRUE(CanCreateLogFile(u"C:\\Temp\\a.log"));
  EXPECT_EQ(ReadHostFile(u"C:\\Temp\\a.log"), "");
  EXPECT_FALSE(CanCreateLogFile(u"C:\\No Such Folder\\a.log"));
  EXPECT_FALSE(CanCreateLogFile(u""));
  EXPECT_EQ(OpenLogFile(u"C:\\No Such Folder\\a.log"), nullptr);
}

}  // namespace
}  // namespace caredesk
