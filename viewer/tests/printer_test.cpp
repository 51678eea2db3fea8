// Printer choice and sending: compatible queues by file type, the pick among several, and the
// send through the job-file sender with its messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "printer.h"
#include "resource.h"
#include "streambuilder.h"
#include "testkit/hostroot.h"
#include "testkit/spooled.h"

namespace sp = kq::spooler;

namespace kq::viewer::testing {
namespace {

// The two driver names decide compatibility below: queues of kPt are offered for both .qdv6 and
// .qdv6e jobs, those of kKqv6 for .qdv6 but not .qdv6e.
constexpr const char16_t* kPt = u"Veltrin KQV-6 Polytint PLVM";
constexpr const char16_t* kKqv6 = u"Veltrin KQV-6";

// Case is ignored and the last extension alone counts, so a.qdv6.bak is type 0. From type 5 down
// to 2 each mask adds one model bit to the one before: 0x10, then 0x08, 0x04 and 0x02. Type 0 gets
// the same narrow mask as type 5.
TEST(PrinterChoice, FileTypeAndModelMaskByExtension) {
  struct Case {
    const char16_t* path;
    int type;
    std::uint32_t mask;
  } cases[] = {
      {u"C:\\jobs\\a.qdv6e", 5, 0x60000010},    {u"C:\\jobs\\a.QDV6E", 5, 0x60000010},
      {u"C:\\jobs\\a.qdv6", 4, 0x60000018},     {u"C:\\jobs\\a.qdvpr", 3, 0x6000001C},
      {u"C:\\jobs\\a.qdvp", 3, 0x6000001C},     {u"C:\\jobs\\a.Qdv4", 2, 0x6000001E},
      {u"C:\\jobs\\a.prn", 0, 0x60000010},      {u"C:\\jobs\\noextension", 0, 0x60000010},
      {u"C:\\jobs\\a.qdv6.bak", 0, 0x60000010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kq::host::WideToUtf8(c.path));
    EXPECT_EQ(FileTypeOf(c.path), c.type);
    EXPECT_EQ(TargetMaskOf(FileTypeOf(c.path)), c.mask);
  }
}

// Gives each test a user, a USB port and one CPrinter that keeps its chosen queue between calls to
// Choose. Tests add queues first, then choose, and read from asked_ and offered_ whether the list
// came up and what it held.
class Printers : public ::testing::Test {
 protected:
  void SetUp() override {
    sp::SetCurrentUser(u"operator");
    ASSERT_TRUE(sp::AddPort({.name = u"USB001", .kind = sp::PortKind::Usb}));
  }

  // A local queue of the driver that carries the check value 0, so that the walk offers it.
  void Queue(const std::u16string& name, const char16_t* driver, const char16_t* port = u"USB001") {
    ASSERT_TRUE(sp::AddQueue({.name = name, .driver = driver, .port = port, .fullAccess = {u"admin", u"operator"}}));
    ASSERT_TRUE(sp::SetQueueData(name, u"VlNuvCheck", 4, {0, 0, 0, 0}));
  }

  // Choose with an operator who answers the list with `answer` and `pick`, recording what the
  // list offered.
  int Choose(int type, int answer = IDOK, int pick = 0) {
    // Cleared on each call because the callback runs only when there is a list to show; otherwise
    // a former call's values would remain.
    offered_.clear();
    asked_ = false;
    return printer_.Choose(type, [&](const PrinterCandidates& c, int& chosen) {
      asked_ = true;
      for (const auto& p : c.Printers()) offered_.push_back(kq::host::WideToUtf8(p.name));
      chosen = pick;
      return answer;
    });
  }

  kq::testkit::TempHostRoot root_;
  CPrinter printer_;
  std::vector<std::string> offered_;
  bool asked_ = false;
};

TEST_F(Printers, ASixJobIsOfferedEveryQueueOfBothModels) {
  Queue(u"KQV-6 one", kKqv6);
  Queue(u"KQV-6 two", kKqv6);
  Queue(u"PLVM", kPt);
  // The pick is a zero-based index into the offered list, so 2 takes the third queue, PLVM.
  EXPECT_EQ(Choose(FileTypeOf(u"C:\\a.qdv6"), IDOK, 2), 0);
  EXPECT_TRUE(asked_);
  EXPECT_EQ(offered_, (std::vector<std::string>{"KQV-6 one", "KQV-6 two", "PLVM"}));
  EXPECT_EQ(printer_.Queue(), u"PLVM");
  // Both bits of this value, 0x40000000 and 0x10, are also in the .qdv6 mask 0x60000018.
  EXPECT_EQ(printer_.Classification(), 0x40000010u);
}

TEST_F(Printers, ASingleCompatibleQueueIsChosenWithoutAsking) {
  Queue(u"KQV-6 one", kKqv6);
  Queue(u"PLVM", kPt);
  ASSERT_TRUE(sp::AddQueue({.name = u"PLVM file", .driver = kPt, .port = u"FILE:", .fullAccess = {u"operator"}}));
  // The .qdv6e mask lacks the 0x08 bit of .qdv6, and the KQV-6 queue drops out. With the file
  // queue not offered either, one candidate is left and the callback is not called.
  EXPECT_EQ(Choose(FileTypeOf(u"C:\\a.qdv6e")), 0);
  EXPECT_FALSE(asked_);
  EXPECT_EQ(printer_.Queue(), u"PLVM");
}

TEST_F(Printers, OutcomesOfTheChoice) {
  // A new CPrinter already names a default queue, and the failed choices below must leave that
  // name as it is.
  EXPECT_EQ(printer_.Queue(), u"Veltrin KQV-6 PT");
  EXPECT_EQ(Choose(5), IDS_PRINTER_NOT_FOUND);
  Queue(u"A", kPt);
  Queue(u"B", kPt);
  // OK with index -1 means no row was selected, which gives a message; closing the list gives
  // kChooseClosed even though index 0 is valid.
  EXPECT_EQ(Choose(5, IDOK, -1), IDS_NOT_SELECTED);
  EXPECT_EQ(Choose(5, IDCANCEL), kChooseClosed);
  EXPECT_EQ(printer_.Queue(), u"Veltrin KQV-6 PT");  // nothing was chosen
  for (int i = 0; i < 9; ++i) Queue(u"More " + kq::host::Utf8ToWide(std::to_string(i)), kPt);
  EXPECT_EQ(Choose(5), IDS_TOO_MANY_PRINTERS);  // eleven candidates
  // The eleven queues still exist, so -1 here shows that a failed walk is reported ahead of the
  // count of candidates.
  sp::FailEnumeration(5);
  EXPECT_EQ(Choose(5), -1);  // the walk's own failure, nothing to show
  sp::FailEnumeration(0);
}

TEST_F(Printers, SendsTheFileAndMapsFailures) {
  // A file-output queue, which the walk never offers, is chosen here directly to see the bytes.
  ASSERT_TRUE(sp::AddQueue({.name = u"PLVM",
                            .driver = kPt,
                            .port = u"FILE:",
                            .fullAccess = {u"operator"},
                            .attributes = kq::testkit::kKeepsPrintedJobs}));
  const std::string file = Job("", 0x10);
  root_.WriteFile("Users/op/job.qdv6e", file);

  CPrinter toFile;
  // A single candidate is taken without asking, which is why the callback can be null.
  ASSERT_EQ(toFile.ChooseFrom(
                0,
                [] {
                  PrinterCandidates c;
                  c.AddPrinter(u"PLVM", 0x80000010);
                  return c;
                }(),
                nullptr),
            0);
  // Starts at a value no send is expected to give, so the 0 checked below must have been written
  // by Send.
  int shown = 7;
  EXPECT_EQ(toFile.Send(u"C:\\Users\\op\\job.qdv6e", 5, &shown), 0);
  EXPECT_EQ(shown, 0);
  auto jobs = sp::Jobs(u"PLVM");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_GT(sp::JobBytes(jobs[0].id).size(), file.size());  // records spliced in, zero tail

  EXPECT_EQ(toFile.Send(u"C:\\Users\\op\\missing.qdv6e", 5, &shown), IDS_OPEN_ERROR);
  EXPECT_EQ(shown, -1);
  // Each fault is cleared before the next is injected, so every shown code comes from one failing
  // step: -4 for StartDoc, -7 for EndPage, -8 for EndDoc.
  sp::InjectFault(u"PLVM", sp::Fault::StartDoc, 5);
  EXPECT_EQ(toFile.Send(u"C:\\Users\\op\\job.qdv6e", 5, &shown), IDS_COMM_ERROR);
  EXPECT_EQ(shown, -4);
  sp::ClearFaults(u"PLVM");
  // A job the spooler cannot end never reaches the printer.
  sp::InjectFault(u"PLVM", sp::Fault::EndPage, 5);
  EXPECT_EQ(toFile.Send(u"C:\\Users\\op\\job.qdv6e", 5, &shown), IDS_COMM_ERROR);
  EXPECT_EQ(shown, -7);
  sp::ClearFaults(u"PLVM");
  sp::InjectFault(u"PLVM", sp::Fault::EndDoc, 5);
  EXPECT_EQ(toFile.Send(u"C:\\Users\\op\\job.qdv6e", 5, &shown), IDS_COMM_ERROR);
  EXPECT_EQ(shown, -8);
  sp::ClearFaults(u"PLVM");
}

// The shown code is not the sender's result: -2 to -4 are shown one lower, -7 to -9 one higher,
// and -1 and -6 unchanged. So -6 and -7 both show -6, while -5 gives no message and shows 0, just
// as success does.
TEST(PrinterSend, ResultsOfTheSenderMapToMessagesAndShownCodes) {
  struct Case {
    int result;
    int message;
    int shown;
  } cases[] = {
      {0, 0, 0},     {-1, 572, -1}, {-2, 571, -3}, {-3, 571, -4}, {-4, 571, -5},
      {-6, 571, -6}, {-7, 571, -6}, {-8, 571, -7}, {-9, 571, -8}, {-5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    int shown = 99;
    EXPECT_EQ(MapSendResult(c.result, &shown), c.message);
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
}  // namespace kq::viewer::testing
