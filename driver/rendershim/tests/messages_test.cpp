// Driver messages: the texts, the language, the system-modal box and the hand-over to the
// resident messenger through its named objects and the message file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "hosthelpers/hostenv.h"
#include "hosthelpers/messenger.h"
#include "hosthelpers/model_table.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "rendershim.h"
#include "testkit/hostroot.h"
#include "testkit/layout.h"

namespace {

using namespace kq::rendershim;
using namespace hosthelpers::messenger;

// Writes to the 32-bit registry view and creates the key if it is absent. The assertions need a
// void function and leave only this helper, not the calling test.
void WriteLanguage(DWORD type, const void* data, DWORD size) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, hosthelpers::GetToolsRegistryKey(hosthelpers::kModelKqv6Pt), 0, nullptr,
                            0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, u"SetupLangID", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(k);
}

// A missing file gives an empty string, the same as an empty file.
std::string MessageFile(const kq::testkit::TempHostRoot& root) {
  std::ifstream in(root.path() / "Windows/kqdata.kqd", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DriverMessages, CodesChooseTheirTexts) {
  // The texts do not follow ranges of codes: -480 gives 203 while -481 gives 205. Codes without a
  // text of their own, such as -100000, end at 205.
  const struct {
    int code;
    unsigned id;
  } cases[] = {{-5, 200},   {-712, 200}, {-63, 200},  {-4, 201},   {-492, 201}, {-422, 202}, {-493, 203},
               {-480, 203}, {-470, 203}, {-475, 203}, {-410, 203}, {-469, 205}, {-481, 205}, {-401, 204},
               {-496, 206}, {-27, 205},  {-26, 205},  {-2, 205},   {-1, 205},   {-494, 205}, {-100000, 205}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(MessageIdOf(c.code), c.id);
  }
}

TEST(DriverMessages, TextsCarryTheirCodeInTheChosenLanguage) {
  std::u16string text;
  ASSERT_EQ(DriverMessageText(202, 1033, -422, text), 0);
  EXPECT_EQ(text, u"Platen Size Error(-422)");
  ASSERT_EQ(DriverMessageText(205, 1033, 0, text), 0);
  EXPECT_EQ(text, u"Internal Error") << "code 0 adds nothing";
  ASSERT_EQ(DriverMessageText(201, 1031, -4, text), 0);
  EXPECT_EQ(text, u"Die Datei konnte nicht geöffnet werden.(-4)");
  EXPECT_EQ(DriverMessageText(207, 1033, -27, text), -100) << "the driver has no message 207";
  for (LANGID lang : {1031, 1036, 1040, 3082}) {
    SCOPED_TRACE(lang);
    EXPECT_EQ(DriverMessageText(203, lang, -410, text), 0);
    EXPECT_NE(text.find(u"(-410)"), std::u16string::npos);
  }
  // These languages are refused rather than shown in English; the caller gets -100 and has no text
  // to show.
  for (LANGID lang : {1041, 2052, 1042}) {
    SCOPED_TRACE(lang);
    EXPECT_EQ(DriverMessageText(200, lang, -5, text), -100) << "no table in that language, no fall-back";
  }
}

TEST(DriverMessages, TheLanguageComesFromTheSetupLanguage) {
  kq::testkit::TempHostRoot root;
  EXPECT_EQ(ReadDriverLanguage(), 1033) << "no value";
  // The stored value may be a primary language or a full language id: 7 and 1031 both give 1031.
  // Spanish, 10 or 1034, becomes 3082, and languages outside the table's choices, such as 18 or
  // 1042, become 1033.
  const struct {
    DWORD stored;
    LANGID lang;
  } cases[] = {{4, 2052},    {2052, 2052}, {7, 1031},    {1031, 1031}, {10, 3082},   {1034, 3082}, {12, 1036},
               {1036, 1036}, {16, 1040},   {1040, 1040}, {17, 1041},   {1041, 1041}, {18, 1033},   {1042, 1033},
               {25, 1033},   {1049, 1033}, {31, 1033},   {1055, 1033}, {9, 1033}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteLanguage(REG_DWORD, &c.stored, 4);
    EXPECT_EQ(ReadDriverLanguage(), c.lang);
  }
  // Read as a number this text would choose 1031, so the result 1033 shows that the type is
  // checked.
  const char16_t text[] = u"7";
  WriteLanguage(REG_SZ, text, sizeof text);
  EXPECT_EQ(ReadDriverLanguage(), 1033) << "a value that is not a DWORD";
}

// Of the four QDLog calls only the first shows a box: 0 and 5 are not failures, and language 17
// becomes 1041, which has no texts.
TEST(DriverMessages, OlderSystemsShowASystemModalBox) {
  kq::testkit::TempHostRoot root;
  kq::host::SetOsVersion({5, 1, 2600});
  kq::ui::ClearMessageBoxLog();
  QDLog(-422);
  QDLog(0);
  QDLog(5);
  const DWORD japanese = 17;
  WriteLanguage(REG_DWORD, &japanese, 4);
  QDLog(-5);  // no Japanese table: nothing shown
  const auto boxes = kq::ui::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Platen Size Error(-422)");
  EXPECT_EQ(boxes[0].caption, u"KQV-6 Polytint PLVM");
  EXPECT_EQ(boxes[0].type, 0x1000u | 0x10u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  // Here the missing text is reported to the caller, whereas QDLog returns nothing.
  EXPECT_EQ(ShowDriverMessage(nullptr, 200, 1041, -5), -100);
  kq::ui::ClearMessageBoxLog();
}

// Without a messenger the call still returns 0, and neither a box nor a message file appears, so
// the return value does not tell whether the user saw anything.
TEST(DriverMessages, WithoutTheMessengerTheMessageIsDropped) {
  kq::testkit::TempHostRoot root;
  kq::ui::ClearMessageBoxLog();
  EXPECT_EQ(ShowDriverMessage(nullptr, 204, 1033, -401), 0);
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
  EXPECT_FALSE(std::filesystem::exists(root.path() / "Windows/kqdata.kqd"));
  SetLastError(0);
  // OpenMutexW finds only a mutex that some handle still keeps alive. One left behind by the
  // sender would look like a running messenger to the next sender.
  HANDLE residency = OpenMutexW(SYNCHRONIZE, FALSE, kResidencyMutex);
  EXPECT_EQ(residency, nullptr) << "the sender's residency probe is gone again";
  if (residency) CloseHandle(residency);
}

// Plays the messenger: its objects as it creates them, one message read under the file mutex,
// the return event set after "showing" it.
class MessengerPeer {
 public:
  // All four named objects exist before the thread starts, so a sender called after construction
  // finds a complete messenger.
  MessengerPeer() {
    residency_ = CreateMutexW(nullptr, FALSE, kResidencyMutex);
    communication_ = CreateMutexW(nullptr, FALSE, kCommunicationMutex);
    message_ = CreateEventW(nullptr, TRUE, FALSE, kMessageEvent);
    // CreateEventW ignores the initial state when the name already exists, so the event is cleared
    // explicitly.
    ResetEvent(message_);
    return_ = CreateEventW(nullptr, TRUE, FALSE, kReturnEvent);
    ResetEvent(return_);
    thread_ = std::thread([this] {
      WaitForSingleObject(message_, INFINITE);
      // The event is manual-reset and would otherwise stay signalled after this wait.
      ResetEvent(message_);
      // The file is read only while this mutex is held, which keeps the read apart from a sender's
      // write.
      WaitForSingleObject(communication_, INFINITE);
      WCHAR windows[MAX_PATH] = {};
      GetWindowsDirectoryW(windows, MAX_PATH);
      const std::u16string path = std::u16string(windows) + u"\\kqdata.kqd";
      // Share mode 0 makes the open fail while another handle to the file is open; read then stays
      // 0, and the tests notice it.
      HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        DWORD got = 0;
        ReadFile(file, record, sizeof record, &got, nullptr);
        read = got;
        CloseHandle(file);
      }
      ReleaseMutex(communication_);
      // Set only after the file is closed and the mutex released, so a sender that wakes up finds
      // both free.
      SetEvent(return_);
    });
  }
  // A test may end without having sent a message. Setting the event lets the thread run to its
  // end; destroying a std::thread that is still joinable would terminate the process.
  ~MessengerPeer() {
    if (thread_.joinable()) {
      SetEvent(message_);
      thread_.join();
    }
    for (HANDLE h : {residency_, communication_, message_, return_})
      if (h) CloseHandle(h);
  }
  // Blocks until a message has been handled, so it must not be called when none was sent. The
  // thread fills record and read without a lock; they may be looked at only after this.
  void Join() { thread_.join(); }
  // The messenger ends: its residency mutex goes (its other objects stay for the peer's thread).
  void EndResidency() {
    // The mutex disappears by name once its last handle is closed. The member is nulled so that
    // the destructor does not close it again.
    CloseHandle(residency_);
    residency_ = nullptr;
  }
  // A zero timeout only polls, and a manual-reset event is not consumed by the wait.
  bool ReturnEventSet() const { return WaitForSingleObject(return_, 0) == WAIT_OBJECT_0; }

  // One whole message record: a 4-byte type followed by 2,020 bytes for the text.
  std::uint8_t record[2024] = {};
  DWORD read = 0;

 private:
  HANDLE residency_, communication_, message_, return_;
  std::thread thread_;
};

TEST(DriverMessages, TheResidentMessengerGetsTheTextInItsFile) {
  kq::testkit::TempHostRoot root;
  MessengerPeer peer;
  EXPECT_EQ(ShowDriverMessage(nullptr, 202, 1033, -422), 0);
  peer.Join();
  EXPECT_FALSE(peer.ReturnEventSet()) << "the sender resets the return event after its wait";
  ASSERT_EQ(peer.read, 2024u);
  std::int32_t type = 0;
  std::memcpy(&type, peer.record, 4);
  EXPECT_EQ(type, 1);
  const std::string text = "Platen Size Error(-422)";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(peer.record + 4)), text);
  // The 23 characters of the text end at offset 27, and everything from there to 2,023 must be
  // zero, with no leftovers in the record.
  for (std::size_t i = 4 + text.size(); i < 2024; ++i) ASSERT_EQ(peer.record[i], 0) << i;
  EXPECT_EQ(MessageFile(root).size(), 2024u) << "the file stays";
}

TEST(DriverMessages, ASenderThatImpersonatesTheUserWritesTheFileAsTheSpoolerAndImpersonatesAgain) {
  kq::testkit::TempHostRoot root;
  MessengerPeer peer;
  // The spooler's thread renders as the user who prints.
  kq::kernel::ImpersonateClient(u"operator");
  // Drops the entry of the set-up call above, so that the log holds only what the sender does.
  kq::kernel::ClearImpersonationCalls();
  SendMessengerMessage(u"Printer Disconnected(-410)");
  peer.Join();
  const std::vector<std::string> calls = kq::kernel::ImpersonationCalls();
  const std::u16string after = kq::kernel::ImpersonatedClient();
  // The thread's identity is put back before the first check, since a failed ASSERT leaves the
  // test and later tests would run as the user. The log and the identity were therefore copied
  // first.
  kq::kernel::ImpersonateClient(u"");
  EXPECT_EQ(calls, (std::vector<std::string>{"OpenThreadToken", "RevertToSelf -> ", "SetThreadToken -> operator"}))
      << "no refused file between them";
  EXPECT_EQ(after, u"operator") << "the user's token is back on the thread";
  ASSERT_EQ(peer.read, 2024u) << "the file was written";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(peer.record + 4)), "Printer Disconnected(-410)");
}

// A sender behind another one waits for its turn as long as the messenger runs, however long
// that is, and then hands its message over; when the messenger ends meanwhile it drops it, as a
// sender that finds no messenger does.
TEST(DriverMessages, ASenderBehindAnotherOneWaitsWhileTheMessengerRuns) {
  // Both runs start alike, with the test thread owning the sender mutex, and differ only in what
  // ends the wait.
  for (bool messengerEnds : {false, true}) {
    SCOPED_TRACE(messengerEnds ? "the messenger ends while it waits" : "the messenger stays");
    kq::testkit::TempHostRoot root;
    MessengerPeer peer;
    // Time now moves only through Advance, so ten minutes of waiting cost no real time.
    kq::clock::SetManual();
    // Another sender is in the middle of its hand-over.
    HANDLE other = CreateMutexW(nullptr, TRUE, kSenderMutex);
    std::atomic<bool> done{false};
    HANDLE sender = CreateThread(
        nullptr, 0,
        [](LPVOID flag) -> DWORD {
          SendMessengerMessage(u"Spooler Error(-401)");
          static_cast<std::atomic<bool>*>(flag)->store(true);
          return 0;
        },
        &done, 0, nullptr);
    // The sender must have reached its wait before each step, or the minute would pass without
    // counting against any timeout it uses.
    for (int minute = 0; minute < 10; ++minute) {
      ASSERT_TRUE(kq::kernel::WaitUntilIdle());
      kq::clock::Advance(60000);
    }
    ASSERT_TRUE(kq::kernel::WaitUntilIdle());
    EXPECT_FALSE(done.load()) << "ten minutes behind the other sender, still waiting";
    if (messengerEnds) {
      peer.EndResidency();
      // The sender mutex is still held here, so only the missing residency mutex can end the wait,
      // and it must be noticed within one second of the manual clock.
      kq::clock::Advance(1000);
    } else {
      // A mutex can be released only by the thread that owns it, here the test's own.
      ReleaseMutex(other);
    }
    // The sender writes to done, which lives on this stack, so the thread must have ended before
    // the loop body is left.
    WaitForSingleObject(sender, INFINITE);
    EXPECT_TRUE(done.load());
    if (messengerEnds) {
      // No message reached the peer in this run, so Join would block for ever; the peer's
      // destructor wakes its thread instead.
      EXPECT_FALSE(std::filesystem::exists(root.path() / "Windows/kqdata.kqd")) << "the message was dropped";
      ReleaseMutex(other);
    } else {
      peer.Join();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(peer.record + 4)), "Spooler Error(-401)");
    }
    CloseHandle(sender);
    CloseHandle(other);
    kq::clock::SetReal();
  }
}

}  // namespace

namespace {

// The plug-in's messages in each of its languages as the boxes a user sees, every character in
// an installed face; each in the gallery.
TEST(MessagePictures, EveryMessageInEveryLanguageShowsInItsLetters) {
  kq::testkit::TempHostRoot root;
  for (LANGID language : {1033, 1031, 1036, 1040, 3082}) {
    SCOPED_TRACE(language);
    const auto texts = kq::testkit::StringTable(nullptr, language);
    // The seven strings are the ids 200 to 206.
    EXPECT_EQ(texts.size(), 7u);
    // Each fault is added as a failure without stopping, so one run reports all languages.
    for (const std::string& fault :
         kq::testkit::MessagesToGallery(texts, u"KQV-6 Polytint PLVM", "rendershim", static_cast<LANGID>(language)))
      ADD_FAILURE() << fault;
  }
}

}  // namespace
