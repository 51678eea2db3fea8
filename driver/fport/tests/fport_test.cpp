// The printer family's file-output port, its monitor module installed as the installer puts it
// in place: without a messenger a job becomes a print-data file named after its document; with
// the messenger resident it is offered for saving with a type-2 message, and the port waits,
// learns whether the user saved it (a job nobody saved fails and is kept) and clears up after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/loader.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "testkit/hostroot.h"

namespace sp = kq::spooler;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FamilyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    // The monitor's library in the system directory, registered under both of the family's names.
    const fs::path system = root.path() / "Windows/System32";
    fs::create_directories(system);
    fs::copy_file(KQ_PORTMON_MODULE, system / "KQV6PTFportmon.dll");
    for (const char16_t* monitor : {u"KQV6PLVMFPort", u"KQV6PTFPort"}) {
      std::u16string name = monitor, environment = kEnvironmentX64, library = u"KQV6PTFportmon.dll";
      MONITOR_INFO_2W info{name.data(), environment.data(), library.data()};
      ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&info))) << GetLastError();
    }
    ASSERT_TRUE(sp::AddPort({.name = u"OtherFPort", .kind = sp::PortKind::File}));
    for (const char16_t* port : {u"KQV6PLVMFPort", u"KQV6PTFPort", u"OtherFPort"})
      ASSERT_TRUE(
          sp::AddQueue({.name = std::u16string(u"On ") + port, .driver = u"KQV-6 Polytint PLVM", .port = port}));
  }

  // One RAW job of these bytes and this document name; its record afterwards.
  sp::JobRecord Print(const char16_t* queue, const std::u16string& document, const std::string& bytes) {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(queue, &h, nullptr));
    std::u16string doc = document, raw = u"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
    EXPECT_NE(id, 0u);
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written));
    EXPECT_TRUE(EndDocPrinter(h));
    ClosePrinter(h);
    for (const sp::JobRecord& r : sp::Jobs(queue))
      if (r.id == id) return r;
    ADD_FAILURE() << "no job " << id;
    return {};
  }

  kq::testkit::TempHostRoot root;
};

// A print stream begins with zero bytes; a trans file with its header record.
const std::string kStream = std::string(2432, '\0') + "\x1B|10@\x0CP" + std::string(64, 'x');
const std::string kTransFile("\x23\x23\0\0\0\0\0\x08\x10\x68\0\0\0\0\0\0", 16);

TEST_F(FamilyPort, WithoutAMessengerAJobIsAPrintDataFileNamedAfterItsDocument) {
  const struct {
    const char16_t* queue;
    const char16_t* document;
    const std::string& bytes;
    std::string file;  // below spooler/output
  } cases[] = {
      {u"On KQV6PLVMFPort", u"photo.jpg", kStream, "photo.qdv6e"},
      {u"On KQV6PTFPort", u"C:\\docs\\job1.bmp", kStream, "job1.qdv6e"},
      {u"On KQV6PLVMFPort", u"Test chart", kStream, "Test chart.qdv6e"},
      {u"On KQV6PLVMFPort", u"report<1>|v2.pdf", kStream, "report_1__v2.qdv6e"},
      {u"On KQV6PLVMFPort", u"", kStream, "Document.qdv6e"},
      {u"On KQV6PLVMFPort", u"mask.png", kTransFile, "mask.qdtr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const sp::JobRecord r = Print(c.queue, c.document, c.bytes);
    EXPECT_EQ(r.delivery, "file");
    EXPECT_EQ(r.deliveryError, 0u);
    EXPECT_EQ(fs::path(r.deliveryTarget), root.path() / "spooler/output" / c.file);
    EXPECT_EQ(ReadAll(r.deliveryTarget), c.bytes);
  }
  // A second job of a document never replaces the first one's file.
  const std::string another = std::string(2432, '\0') + "\x1B|10@\x0CP" + "another page";
  const sp::JobRecord again = Print(u"On KQV6PLVMFPort", u"photo.jpg", another);
  EXPECT_EQ(fs::path(again.deliveryTarget), root.path() / "spooler/output/photo (2).qdv6e");
  EXPECT_EQ(ReadAll(again.deliveryTarget), another);
  EXPECT_EQ(ReadAll(root.path() / "spooler/output/photo.qdv6e"), kStream);
  // Another file-output port keeps its own names.
  const sp::JobRecord other = Print(u"On OtherFPort", u"photo.jpg", kStream);
  EXPECT_EQ(fs::path(other.deliveryTarget).filename(), "job-" + std::to_string(other.id) + ".prn");
}

// A messenger of the test's own on a thread: it takes the residency mutex and the messenger's
// events, answers one message by running `handle` on the record read from the message file,
// then sets the return event.
// One that does not answer ends instead, as a messenger that is killed while it shows a message.
class Messenger {
 public:
  explicit Messenger(std::function<void(const std::string& record)> handle, bool answers = true)
      : handle_(std::move(handle)) {
    residency_ = CreateMutexW(nullptr, FALSE, u"Global\\KQV-6PT_ZyoTyu_Mutex");
    message_ = CreateEventW(nullptr, TRUE, FALSE, u"Global\\KQV-6PT_MessageEvent");
    return_ = CreateEventW(nullptr, TRUE, FALSE, u"Global\\KQV-6PT_RetMessageEvent");
    thread_ = kq::kernel::StartThread([this, answers] {
      WaitForSingleObject(message_, INFINITE);
      ResetEvent(message_);
      handle_(ReadAll(kq::host::Root() / "Windows/kqdata.kqd"));
      if (answers) {
        SetEvent(return_);
      } else {
        CloseHandle(residency_);
        residency_ = nullptr;
      }
    });
  }
  ~Messenger() {
    if (thread_.joinable()) thread_.join();
    for (HANDLE h : {residency_, message_, return_})
      if (h) CloseHandle(h);
  }
  void Join() { thread_.join(); }

 private:
  std::function<void(const std::string&)> handle_;
  HANDLE residency_, message_, return_;
  std::thread thread_;
};

TEST_F(FamilyPort, ItsDocumentEndRunsBetweenTheProcesssHooksOnTheThreadThatEndsTheJob) {
  struct Clear {
    ~Clear() { sp::SetModuleDocumentEnd({}, {}); }
  } clear;
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::string> seen;
  std::unique_ptr<Messenger> messenger;
  bool offered = false;
  sp::SetModuleDocumentEnd(
      [&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        // The module has its temporary print file open, and has kept nothing yet.
        EXPECT_EQ(std::distance(fs::directory_iterator(root.path() / "Temp"), fs::directory_iterator()), 1);
        EXPECT_FALSE(fs::exists(root.path() / "spooler/output/photo.qdv6e"));
        seen.push_back("before");
        // A messenger that comes now is the one the job is offered to.
        messenger = std::make_unique<Messenger>([&](const std::string&) { offered = true; });
      },
      [&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        seen.push_back("after");
        messenger.reset();
      });
  const sp::JobRecord r = Print(u"On KQV6PLVMFPort", u"photo.jpg", kStream);
  EXPECT_EQ(seen, (std::vector<std::string>{"before", "after"}));
  EXPECT_TRUE(offered);
  EXPECT_EQ(r.delivery, "messenger");
  // A port that is no module's runs nothing around its end.
  Print(u"On OtherFPort", u"photo.jpg", kStream);
  EXPECT_EQ(seen.size(), 2u);
}

// The six NUL-terminated strings after the record's type.
std::vector<std::string> Strings(const std::string& record) {
  std::vector<std::string> out;
  std::size_t at = 4;
  for (int i = 0; i < 6 && at < record.size(); ++i) {
    const std::size_t end = record.find('\0', at);
    out.push_back(record.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

TEST_F(FamilyPort, WithTheMessengerResidentTheJobIsOfferedForSavingAndThePortWaitsForTheAnswer) {
  std::string record, printFileDuringOffer, printFile;
  Messenger messenger([&](const std::string& r) {
    record = r;
    printFile = Strings(r)[0];
    printFileDuringOffer = ReadAll(kq::host::MapPath(printFile));
    // The user saves it as C:\out\shirt.qdv6e; the messenger tells the sender and deletes the
    // file it was offered.
    fs::create_directories(root.path() / "out");
    std::ofstream(root.path() / "out/shirt.qdv6e", std::ios::binary) << printFileDuringOffer;
    HANDLE saved = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Global\\KQV-6PT_SavedEvent");
    EXPECT_NE(saved, nullptr) << "the port made the saved event for its offer";
    if (saved) {
      SetEvent(saved);
      CloseHandle(saved);
    }
    fs::remove(kq::host::MapPath(printFile));
  });
  const sp::JobRecord r = Print(u"On KQV6PLVMFPort", u"C:\\art\\shirt.png", kStream);
  messenger.Join();

  ASSERT_EQ(record.size(), 2024u);
  EXPECT_EQ(record.substr(0, 4), std::string("\x02\0\0\0", 4)) << "type 2";
  const std::vector<std::string> strings = Strings(record);
  ASSERT_EQ(strings.size(), 6u);
  EXPECT_EQ(strings[0].rfind("C:\\Temp\\KQP", 0), 0u) << strings[0];
  EXPECT_EQ(printFileDuringOffer, kStream) << "the print file holds the job while it is offered";
  EXPECT_EQ(strings[1], "C:\\art\\shirt.png");
  EXPECT_EQ(strings[2], "The print-data viewer cannot be started. The print file can still be saved.");
  EXPECT_EQ(strings[3], "The print file could not be saved under that name. Please choose another name or folder.");
  EXPECT_EQ(strings[4], "The temporary print file could not be deleted.");
  EXPECT_EQ(strings[5], "The Save As dialog could not be shown. The print file was not saved.");
  std::size_t used = 4;
  for (const std::string& s : strings) used += s.size() + 1;
  EXPECT_EQ(record.find_first_not_of('\0', used), std::string::npos) << "zero bytes after the six strings";

  EXPECT_EQ(r.delivery, "messenger");
  EXPECT_EQ(r.deliveryError, 0u) << "saved";
  EXPECT_FALSE(r.inQueue);
  EXPECT_EQ(r.deliveryTarget, "") << "the messenger names the saved file to its user only";
  EXPECT_TRUE(fs::is_empty(kq::host::MapPath(printFile).parent_path())) << "nothing left beside the print file";
  EXPECT_TRUE(!fs::exists(root.path() / "spooler/output") || fs::is_empty(root.path() / "spooler/output"));
}

TEST_F(FamilyPort, AJobTheMessengerDidNotSaveFailsAndIsKeptAndTheTextsFollowTheMachinesLanguage) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", 0, nullptr, 0,
                            KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD german = 1031;
  ASSERT_EQ(RegSetValueExW(key, u"SetupLangID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&german), sizeof german),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Two messengers that answer without saving: one leaves what it was offered, one deletes it
  // (as notifier does after a cancelled Save As dialog).
  for (const bool deletes : {false, true}) {
    SCOPED_TRACE(deletes ? "the messenger deleted the file" : "the messenger left the file");
    std::string record;
    Messenger messenger([&](const std::string& r) {
      record = r;
      if (deletes) fs::remove(kq::host::MapPath(Strings(r)[0]));
    });
    const sp::JobRecord r = Print(u"On KQV6PLVMFPort", u"shirt", kStream);
    messenger.Join();
    const std::vector<std::string> strings = Strings(record);
    ASSERT_EQ(strings.size(), 6u);
    // In the machine's ANSI code page (1252): a-umlaut E4, o-umlaut F6.
    EXPECT_EQ(strings[4], "Die tempor\xE4re Druckdatei konnte nicht gel\xF6scht werden.");
    EXPECT_EQ(r.delivery, "messenger");
    EXPECT_EQ(r.deliveryError, static_cast<DWORD>(ERROR_CANCELLED)) << "nobody saved it";
    EXPECT_TRUE(r.inQueue) << "a failed job";
    const fs::path kept = root.path() / "spooler/output" / (deletes ? "shirt (2).qdv6e" : "shirt.qdv6e");
    EXPECT_EQ(fs::path(r.deliveryTarget), kept);
    EXPECT_EQ(ReadAll(kept), kStream) << "the job is kept whole";
    EXPECT_FALSE(fs::exists(kq::host::MapPath(strings[0]))) << "the port removed what the messenger left";
    EXPECT_TRUE(fs::is_empty(root.path() / "Temp"));
  }
}

TEST_F(FamilyPort, AMessengerThatEndsWithoutAnsweringLeavesTheJobAPrintDataFile) {
  Messenger messenger([](const std::string&) {}, false);
  const sp::JobRecord r = Print(u"On KQV6PLVMFPort", u"shirt", kStream);
  messenger.Join();
  EXPECT_EQ(r.delivery, "file") << "no messenger answered for it";
  EXPECT_EQ(r.deliveryError, 0u);
  EXPECT_EQ(ReadAll(root.path() / "spooler/output/shirt.qdv6e"), kStream);
  EXPECT_TRUE(fs::is_empty(root.path() / "Temp"));
}

TEST_F(FamilyPort, AJobOnThePortOfAMonitorWhoseLibraryIsGoneStaysInTheQueueWithTheLoadersError) {
  fs::remove(root.path() / "Windows/System32/KQV6PTFportmon.dll");
  const sp::JobRecord r = Print(u"On KQV6PLVMFPort", u"photo.jpg", kStream);
  EXPECT_EQ(r.deliveryError, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_TRUE(r.inQueue);
  EXPECT_FALSE(fs::exists(root.path() / "spooler/output/photo.qdv6e"));
}

TEST_F(FamilyPort, ItsUiLibraryHasNoDialogsToAddConfigureOrDeleteThePort) {
  fs::copy_file(KQ_PORTUI_MODULE, root.path() / "Windows/System32/KQV6PTFportui.dll");
  HMODULE ui = LoadLibraryW(u"C:\\Windows\\System32\\KQV6PTFportui.dll");
  ASSERT_NE(ui, nullptr);
  auto init = reinterpret_cast<MONITORUI* (*)()>(GetProcAddress(ui, "InitializePrintMonitorUI"));
  ASSERT_NE(init, nullptr);
  MONITORUI* calls = init();
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls->cbSize, sizeof(MONITORUI));
  LPWSTR added = nullptr;
  SetLastError(0);
  EXPECT_FALSE(calls->pfnAddPortUI(nullptr, nullptr, u"KQV6PLVMFPort", &added));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(added, nullptr);
  EXPECT_FALSE(calls->pfnConfigurePortUI(nullptr, nullptr, u"KQV6PLVMFPort"));
  EXPECT_FALSE(calls->pfnDeletePortUI(nullptr, nullptr, u"KQV6PLVMFPort"));
  FreeLibrary(ui);
}

}  // namespace
