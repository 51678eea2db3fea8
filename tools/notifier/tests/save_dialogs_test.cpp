// The save flow with its dialogs: the Save As dialog's settings and the names it gives, the
// message dialog for each failure, and the folders around it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "hosthelpers/messenger.h"
#include "notifier.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/uichoosers.h"
#include "platform/uitest.h"
#include "save_text.h"
#include "testkit/hostroot.h"

namespace {

using notifier::testing::SaveText;

namespace fs = std::filesystem;
namespace ut = kq::ui::test;

// Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string, so
// a comparison with the expected contents fails.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::u16string CurrentDirectory() {
  WCHAR dir[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, dir);
  return dir;
}

// The flow runs on its own thread while the test plays the user. A test sets the viewer's answer
// and the chooser's, calls Start, answers the message dialogs in their order and then calls
// Finish.
class SaveDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    kq::ui::ClearChooserLog();
    // The print file has 2,432 zero bytes and then "job", so a copy can be checked for its whole
    // length and not just its start.
    root.WriteFile("Temp/KQP2.TMP", std::string(2432, '\0') + "job");
    fs::create_directories(root.path() / "Users/user/Documents");
  }
  void TearDown() override {
    // The answerers refer to locals of their tests, so none may stay set for the next test.
    kq::ui::SetChooserAnswerer({});
    kq::ui::ClearChooserLog();
  }
  // Sets the number that the test viewer gives back as its end code; SaveChoice in the save-flow
  // tests shows how such codes are taken apart.
  void ViewerSays(const char* result) { root.WriteFile("viewer-standin/result", result); }

  // Runs the save flow on a thread of its own, so that the test can answer its dialogs.
  void Start(const char* viewer = "viewer_standin.dll", const std::string& document = "C:\\docs\\job1.bmp") {
    // The text and the viewer's name are members because the flow's thread goes on using their
    // pointers after Start has returned.
    text_ = SaveText("C:\\Temp\\KQP2.TMP", document);
    viewer_ = viewer;
    flow_ = kq::kernel::StartThread([this] { notifier::SavePrintFileWith(text_.data(), viewer_); });
  }
  // The message dialog the flow shows now: its text, then OK.
  std::u16string AnswerMessage() {
    HWND dialog = ut::FindDialog(129);
    // A wrong text makes the caller's comparison fail, where clicking on a missing dialog would
    // tell nothing.
    if (!dialog) return u"(no dialog)";
    // Read before the click, which closes the dialog and ends its controls.
    std::u16string text = ut::Text(ut::Control(dialog, 1000));
    EXPECT_TRUE(ut::Click(dialog, IDOK));
    return text;
  }
  // To be called when the expected messages have been answered: a dialog still open would keep the
  // flow, and with it this join, waiting.
  void Finish() {
    flow_.join();
    EXPECT_EQ(ut::FindDialog(129), nullptr) << "no dialog is left open";
  }

  kq::testkit::TempHostRoot root;
  std::thread flow_;
  std::string text_;
  const char* viewer_ = nullptr;
};

TEST_F(SaveDialogs, TheSaveAsDialogOffersTheDocumentsNameAndTheExtensionIsForced) {
  const struct {
    const char* result;
    const char16_t* proposed;
    DWORD filter;
    const char16_t* typed;
    const char* saved;
  } cases[] = {{"513", u"job1.qdv6e", 1, u"C:\\Users\\user\\Documents\\job.bin", "Users/user/Documents/job.qdv6e"},
               {"1", u"job1.qdv6", 2, u"\\\\?\\C:\\Users\\user\\Documents\\shirt", "Users/user/Documents/shirt.qdv6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    kq::ui::ClearChooserLog();
    // Written again for each case, as the flow deletes the print file at its end.
    root.WriteFile("Temp/KQP2.TMP", std::string(2432, '\0') + "job");
    ViewerSays(c.result);
    // Starts the flow inside the Windows directory, a place it must leave before it shows the
    // dialog.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Windows\\System32"));
    std::u16string folderDuringDialog;
    // The folder is noted while the dialog is up, since the flow may change it again later. This
    // runs on the flow's thread, and Finish joins it before the value is read.
    kq::ui::SetChooserAnswerer([&](const kq::ui::ChooserCall&) {
      folderDuringDialog = CurrentDirectory();
      kq::ui::ChooserAnswer a;
      a.ok = true;
      a.path = c.typed;
      return a;
    });
    Start();
    Finish();
    const auto calls = kq::ui::ChooserLog();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, kq::ui::ChooserKind::Save);
    EXPECT_EQ(calls[0].initialName, c.proposed);
    EXPECT_EQ(calls[0].filterIndex, c.filter);
    EXPECT_EQ(calls[0].defaultExtension, u"qdv6");
    // Setting the hook bit on the left makes the comparison hold whether or not the chooser added
    // it.
    EXPECT_EQ(calls[0].flags | OFN_ENABLEHOOK, 0x88002Eu) << "the hook's flag is the chooser's own business";
    EXPECT_EQ(calls[0].owner, nullptr);
    ASSERT_FALSE(calls[0].filters.empty());
    EXPECT_EQ(calls[0].filters[0].first, u"KQV6E Print File (*.qdv6e)");
    EXPECT_EQ(calls[0].filters[0].second, u"*.qdv6e");
    EXPECT_EQ(folderDuringDialog, u"C:\\Users\\user\\Documents") << "not below the Windows directory";
    EXPECT_EQ(Bytes(root.path() / c.saved), std::string(2432, '\0') + "job");
    EXPECT_FALSE(fs::exists(root.path() / "Temp/KQP2.TMP"));
  }
}

// The first answer names a folder that does not exist, so the copy fails; the second names a real
// one. Between the two the user must confirm the message, and the print file has to survive the
// failed attempt.
TEST_F(SaveDialogs, AFailedCopyIsReportedAndTheNameAskedForAgain) {
  ViewerSays("1");
  int asked = 0;
  kq::ui::SetChooserAnswerer([&](const kq::ui::ChooserCall&) {
    kq::ui::ChooserAnswer a;
    a.ok = true;
    a.path = asked++ == 0 ? u"C:\\No\\Such\\Folder\\job" : u"C:\\Users\\user\\Documents\\job";
    return a;
  });
  Start();
  EXPECT_EQ(AnswerMessage(), u"Copy failed.");
  Finish();
  const auto calls = kq::ui::ChooserLog();
  ASSERT_EQ(calls.size(), 2u);
  // The user typed no extension, yet the second dialog proposes the name with the forced ".qdv6",
  // which is the name the copy was tried with.
  EXPECT_EQ(calls[1].initialName, u"C:\\No\\Such\\Folder\\job.qdv6") << "the adjusted name";
  EXPECT_TRUE(fs::exists(root.path() / "Users/user/Documents/job.qdv6"));
  EXPECT_FALSE(fs::exists(root.path() / "Temp/KQP2.TMP"));
}

TEST_F(SaveDialogs, ACancelShowsNothingAndADialogErrorIsReported) {
  ViewerSays("1");
  Start();  // the default answer: cancelled
  Finish();
  EXPECT_EQ(kq::ui::ChooserLog().size(), 1u);
  EXPECT_FALSE(fs::exists(root.path() / "Temp/KQP2.TMP"));

  // The cancelled flow deleted the print file, so the second half needs a new one.
  root.WriteFile("Temp/KQP2.TMP", "job");
  kq::ui::SetChooserAnswerer([](const kq::ui::ChooserCall&) {
    kq::ui::ChooserAnswer a;
    // An answer that is not ok but carries an error code is a failure and gets a message; without
    // a code it is a cancel and stays silent.
    a.error = 0x3003;  // FNERR_BUFFERTOOSMALL
    return a;
  });
  Start();
  EXPECT_EQ(AnswerMessage(), u"Dialog error.");
  Finish();
}

// With no viewer there is no end code to choose from, so after the message the flow falls back to
// the plain extension and its filter, 2.
TEST_F(SaveDialogs, AMissingViewerIsReportedAndThePlainFormOffered) {
  Start("noviewer.dll");
  // The caption is read first because AnswerMessage closes the dialog.
  EXPECT_EQ(ut::Text(ut::FindDialog(129)), u"Veltrin KQ Printer");
  EXPECT_EQ(AnswerMessage(), u"Missing KQQuick Dll module.");
  Finish();
  const auto calls = kq::ui::ChooserLog();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].initialName, u"job1.qdv6");
  EXPECT_EQ(calls[0].filterIndex, 2u);
}

TEST_F(SaveDialogs, APrintFileThatCannotBeDeletedIsReported) {
  ViewerSays("2");
  fs::remove(root.path() / "Temp/KQP2.TMP");
  // Deleting a file fails on a folder, which gives the failure without any locking.
  fs::create_directories(root.path() / "Temp/KQP2.TMP");  // a folder of that name: no file to delete
  Start();
  EXPECT_EQ(AnswerMessage(), u"Delete failed.");
  Finish();
  EXPECT_TRUE(kq::ui::ChooserLog().empty()) << "the viewer's cancel saves nothing";
}

TEST_F(SaveDialogs, AFlowEndingOnARemovableDriveLeavesItForTheDocuments) {
  kq::host::SetRemovableDrives("E");
  fs::create_directories(root.path() / "stick");
  // The flow is started with its current directory on the removable drive, which would keep the
  // drive in use if it stayed there.
  ASSERT_TRUE(SetCurrentDirectoryW(u"E:\\stick"));
  ViewerSays("2");
  Start();
  Finish();
  EXPECT_EQ(CurrentDirectory(), u"C:\\Users\\user\\Documents");
  // This setting lies outside the fixture, so the test puts it back itself.
  kq::host::SetRemovableDrives("");
}

// The save flow leaves nothing in the print file's folder: the print file is deleted whether it
// was saved, the Save As dialog was cancelled or the viewer closed without saving.
TEST_F(SaveDialogs, NothingIsLeftBesideThePrintFile) {
  // The three endings are a saved file, a cancelled Save As dialog and a viewer that closes
  // without saving; in the last the answer plays no part.
  const struct {
    const char* viewer;
    bool answer;
    bool saved;
  } cases[] = {{"513", true, true}, {"513", false, false}, {"2", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.viewer) + (c.answer ? " saved" : ""));
    // Cleared so that the check for an empty folder speaks of this case alone.
    fs::remove_all(root.path() / "Temp");
    root.WriteFile("Temp/KQP2.TMP", std::string(2432, '\0') + "job");
    // The first case leaves this file behind, and the later ones expect it to be absent.
    fs::remove(root.path() / "Users/user/Documents/shirt.qdv6e");
    ViewerSays(c.viewer);
    kq::ui::SetChooserAnswerer([&](const kq::ui::ChooserCall&) {
      kq::ui::ChooserAnswer a;
      // The path is filled in even for a cancel, so that ok alone has to decide.
      a.ok = c.answer;
      a.path = u"C:\\Users\\user\\Documents\\shirt";
      return a;
    });
    Start();
    Finish();
    EXPECT_TRUE(fs::is_empty(root.path() / "Temp"));
    EXPECT_EQ(fs::exists(root.path() / "Users/user/Documents/shirt.qdv6e"), c.saved);
  }
}

}  // namespace
