// The resident messenger: its loop over the named objects and the message file, the boxes it
// shows, and the end of the loop; the rendering plug-in's sender is the peer of the type-1 tests.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "app.h"
#include "hosthelpers/messenger.h"
#include "notifier.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "rendershim.h"
#include "testkit/hostroot.h"

namespace {

namespace msg = hosthelpers::messenger;

// The messenger's loop on a thread of its own, parked in its wait once started; run by itself
// or by the program's application object.
class RunningMessenger {
 public:
  // Runs either the bare loop or, with asApplication, a CKQMsgApp whose InitInstance contains the
  // loop; both end by the same terminal event.
  explicit RunningMessenger(bool asApplication = false) {
    thread_ = kq::kernel::StartThread([this, asApplication] {
      if (!asApplication) {
        notifier::RunMessageLoop();
        return;
      }
      notifier::CKQMsgApp app;
      initialised_ = app.InitInstance();
    });
    // Without this wait a test could open the loop's events or look for its mutex before the
    // thread has made them.
    EXPECT_TRUE(kq::kernel::WaitUntilIdle());
  }
  // What the application object's initialisation returned (after Join or Stop).
  BOOL Initialised() const { return initialised_; }
  // A std::thread destroyed while joinable terminates the program, so a loop that the test did not
  // end is stopped here; after Join or Stop there is nothing left to do.
  ~RunningMessenger() {
    if (thread_.joinable()) Stop();
  }
  // Waits for a loop that is ending by itself.
  void Join() { thread_.join(); }
  // Sets the terminal event by its name, as another process would, and returns once the loop's
  // thread has ended.
  void Stop() {
    HANDLE terminal = OpenEventA(EVENT_ALL_ACCESS, FALSE, msg::kTerminalEventA);
    ASSERT_NE(terminal, nullptr);
    SetEvent(terminal);
    CloseHandle(terminal);
    thread_.join();
  }

 private:
  std::thread thread_;
  // Starts as TRUE so that a FALSE can only come from InitInstance. The loop's thread writes it
  // without a lock, so it is read after the join.
  BOOL initialised_ = TRUE;
};

// A sender that follows the protocol with any bytes for the message file (none: no file).
void Exchange(const std::string* fileBytes) {
  // Creating a named object that exists already opens it, so the sender shares these three with
  // the running messenger.
  HANDLE communication = CreateMutexW(nullptr, FALSE, msg::kCommunicationMutex);
  HANDLE message = CreateEventW(nullptr, TRUE, FALSE, msg::kMessageEvent);
  HANDLE ret = CreateEventW(nullptr, TRUE, FALSE, msg::kReturnEvent);
  // Held while the file is written, so that a reader taking the same mutex cannot see half a
  // record.
  WaitForSingleObject(communication, INFINITE);
  if (fileBytes) {
    HANDLE file = CreateFileW(msg::MessageFilePathW().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, fileBytes->data(), static_cast<DWORD>(fileBytes->size()), &written, nullptr);
    CloseHandle(file);
  }
  // Let go before the event is set, otherwise the woken messenger could be kept waiting for the
  // file by its own sender.
  ReleaseMutex(communication);
  SetEvent(message);
  // Once the return event is set the box has been answered, so a test may read the box log
  // straight after Exchange.
  EXPECT_EQ(WaitForSingleObject(ret, INFINITE), WAIT_OBJECT_0);
  // A manual-reset event stays set; left so, the next exchange would pass this wait on the old
  // answer.
  ResetEvent(ret);
  for (HANDLE h : {communication, message, ret}) CloseHandle(h);
}

// Gives the encoded record as a string, the form that Exchange and WriteFile take.
std::string Record(std::int32_t type, const std::string& text) {
  const auto r = msg::EncodeRecord(type, text);
  return std::string(r.begin(), r.end());
}

// The box log outlives a single test, so it is cleared on both sides. A RunningMessenger declared
// in a test body is destroyed before TearDown and before root, so the loop has ended by the time
// its log and folder go.
class Messenger : public ::testing::Test {
 protected:
  void SetUp() override { kq::ui::ClearMessageBoxLog(); }
  void TearDown() override { kq::ui::ClearMessageBoxLog(); }
  std::vector<kq::ui::MessageBoxCall> Boxes() { return kq::ui::MessageBoxLog(); }
  kq::testkit::TempHostRoot root;
};

TEST_F(Messenger, ThePlugInsMessageIsShownAndItsSenderReleased) {
  RunningMessenger messenger;
  kq::rendershim::SendMessengerMessage(u"Platen Size Error(-422)");
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Platen Size Error(-422)");
  EXPECT_EQ(boxes[0].caption, u"KQ Printer Driver");
  EXPECT_EQ(boxes[0].type, 0x1010u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  // A second message through the same loop shows that it went back to its wait after the first
  // box.
  kq::rendershim::SendMessengerMessage(u"Spooler Error(-401)");
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].text, u"Spooler Error(-401)");
}

TEST_F(Messenger, TheApplicationRunsTheLoopInItsInitialisationAndThenReportsFailure) {
  RunningMessenger messenger(true);
  kq::rendershim::SendMessengerMessage(u"Platen Size Error(-422)");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"Platen Size Error(-422)");
  // This call runs on the test's own thread while the first messenger is still serving, so it has
  // to return by itself for the test to go on.
  notifier::CKQMsgApp second;
  EXPECT_FALSE(second.InitInstance()) << "a second messenger ends at once";
  messenger.Stop();
  // Read after Stop, because the value is set only when the loop inside InitInstance has ended.
  EXPECT_FALSE(messenger.Initialised()) << "no message pump follows the loop";
}

TEST_F(Messenger, EveryRecordGivesItsBox) {
  RunningMessenger messenger;
  // Four type bytes 1, 0, 0, 0 (the replace turns the first zero into 1) and then 2,020 letters
  // without a final zero. The box must show exactly 2,020 letters, so reading may not run past the
  // field.
  const std::string unterminated = std::string(4, '\0').replace(0, 1, "\1") + std::string(2020, 'x');
  const struct {
    const char* name;
    std::string bytes;
    std::u16string box;
  } cases[] = {
      {"type 1", Record(1, "Printer Disconnected(-410)"), u"Printer Disconnected(-410)"},
      {"type 1, empty text", Record(1, ""), u""},
      {"type 3", Record(3, "Internal Error"), u"Vista Data Error"},
      {"type 0", Record(0, "Internal Error"), u"Vista Data Error"},
      {"a file shorter than the type", std::string("\0\0", 2), u"Vista Data Error"},
      {"a short type-1 file", std::string("\1\0\0\0OK", 6), u"OK"},
      {"an empty file", std::string(), u"Vista Data Error"},
      {"a text without terminator ends with the field", unterminated, std::u16string(2020, u'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that the single box counted below belongs to this record.
    kq::ui::ClearMessageBoxLog();
    Exchange(&c.bytes);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.box);
    EXPECT_EQ(boxes[0].caption, u"KQ Printer Driver");
    EXPECT_EQ(boxes[0].type, 0x1010u);
  }
}

// The three boxes are compared at the end, in the order of the exchanges: no file, a file that
// cannot be opened, and the same file once it is free again.
TEST_F(Messenger, AMissingOrLockedFileIsADataError) {
  RunningMessenger messenger;
  Exchange(nullptr);  // no file at all
  const std::string record = Record(1, "Internal Error");
  root.WriteFile("Windows/kqdata.kqd", record);
  // Share mode 0 makes other opens of the file fail until this handle is closed, although a good
  // record lies in it.
  HANDLE held = CreateFileW(msg::MessageFilePathW().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Exchange(nullptr);  // the file is open elsewhere without sharing
  CloseHandle(held);
  Exchange(nullptr);  // the older record is shown again
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, u"Vista Data Error");
  EXPECT_EQ(boxes[1].text, u"Vista Data Error");
  EXPECT_EQ(boxes[2].text, u"Internal Error");
}

// Calls the reader directly, with no loop running: -1 stands for a missing file and 0 for a record
// read.
TEST_F(Messenger, ReadMessageFileLeavesTheRestOfTheRecordZero) {
  notifier::MessageRecord record;
  EXPECT_EQ(notifier::ReadMessageFile(record), -1);
  root.WriteFile("Windows/kqdata.kqd", std::string("\1\0\0\0Hi", 6));
  // The record is filled with other values first, so that bytes left over from an earlier read
  // would show. "Hi" takes the first two text bytes, and the rest must come back as zero.
  record.type = 7;
  std::memset(record.text, 0x55, sizeof record.text);
  ASSERT_EQ(notifier::ReadMessageFile(record), 0);
  EXPECT_EQ(record.type, 1);
  EXPECT_EQ(std::string(record.text), "Hi");
  for (std::size_t i = 2; i < sizeof record.text; ++i) ASSERT_EQ(record.text[i], 0) << i;
  EXPECT_TRUE(std::filesystem::exists(root.path() / "Windows/kqdata.kqd")) << "the file is not deleted";
}

TEST_F(Messenger, ASecondMessengerEndsAtOnce) {
  RunningMessenger messenger;
  // Called on the test's own thread, so the test would hang here if a second loop started to
  // serve.
  notifier::RunMessageLoop();  // returns: the residency mutex exists
  const std::string record = Record(1, "Spooler Error(-401)");
  Exchange(&record);
  EXPECT_EQ(Boxes().size(), 1u) << "the first one still serves";
}

TEST_F(Messenger, AMessageWaitingWithTheTerminalEventIsHandledFirst) {
  // The first message's box is held open while the second message and the terminal event
  // arrive, so that the loop finds both signalled when it comes back to its wait.
  std::promise<void> boxShown, release;
  // The answerer waits on this future in the messenger's thread until the test has set both
  // events.
  std::shared_future<void> released = release.get_future().share();
  int shown = 0;
  // Holds back the first box alone: shown is 0 for it and 1 for the second, which is answered at
  // once. It is set before the messenger starts, so no box can escape it.
  kq::ui::SetMessageBoxAnswerer([&](const kq::ui::MessageBoxCall&) {
    if (shown++ == 0) {
      boxShown.set_value();
      released.wait();
    }
    return IDOK;
  });
  RunningMessenger messenger;
  HANDLE message = OpenEventA(EVENT_ALL_ACCESS, FALSE, msg::kMessageEventA);
  HANDLE terminal = OpenEventA(EVENT_ALL_ACCESS, FALSE, msg::kTerminalEventA);
  HANDLE ret = OpenEventA(EVENT_ALL_ACCESS, FALSE, msg::kReturnEventA);
  root.WriteFile("Windows/kqdata.kqd", Record(1, "Spooler Error(-401)"));
  SetEvent(message);
  // When the box is up the first record has been read, so the file can be overwritten without
  // changing the first message.
  boxShown.get_future().wait();
  root.WriteFile("Windows/kqdata.kqd", Record(1, "File open failed.(-4)"));
  // The terminal event is set before the message event, so the second box cannot be explained by
  // the order of arrival.
  SetEvent(terminal);
  SetEvent(message);
  release.set_value();
  messenger.Join();  // the loop ends by itself after the pass that saw the terminal event
  // The answerer refers to locals of this test and has to go before they do.
  kq::ui::SetMessageBoxAnswerer({});
  // A wait of 0 ms just asks for the state: nobody has reset the event, and the handle held here
  // kept it alive after the loop ended.
  EXPECT_EQ(WaitForSingleObject(ret, 0), WAIT_OBJECT_0);
  for (HANDLE h : {message, terminal, ret}) CloseHandle(h);
  // A named mutex lives as long as some handle to it is open, so creating it anew succeeds without
  // ERROR_ALREADY_EXISTS once the loop has closed its own.
  HANDLE residencyProbe = CreateMutexA(nullptr, FALSE, msg::kResidencyMutexA);
  EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS) << "the loop has ended and let go of its residency";
  CloseHandle(residencyProbe);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Spooler Error(-401)");
  EXPECT_EQ(boxes[1].text, u"File open failed.(-4)");
}

// A thread that ends while owning a mutex leaves it abandoned; the next waiter still becomes the
// owner, but its wait returns WAIT_ABANDONED instead of WAIT_OBJECT_0, and the messenger has to
// accept that too.
TEST_F(Messenger, ASenderThatDiedHoldingTheFileMutexDoesNotStopTheMessenger) {
  RunningMessenger messenger;
  std::thread dying([] {
    HANDLE m = CreateMutexW(nullptr, FALSE, msg::kCommunicationMutex);
    WaitForSingleObject(m, INFINITE);  // ends without releasing it
  });
  dying.join();
  const std::string record = Record(1, "Internal Error(-2)");
  // The steps are done by hand because Exchange would take the mutex itself and so use up the
  // abandoned state before the messenger meets it.
  root.WriteFile("Windows/kqdata.kqd", record);
  HANDLE message = OpenEventA(EVENT_ALL_ACCESS, FALSE, msg::kMessageEventA);
  HANDLE ret = OpenEventA(EVENT_ALL_ACCESS, FALSE, msg::kReturnEventA);
  SetEvent(message);
  EXPECT_EQ(WaitForSingleObject(ret, INFINITE), WAIT_OBJECT_0);
  ResetEvent(ret);
  CloseHandle(message);
  CloseHandle(ret);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"Internal Error(-2)");
}

}  // namespace
