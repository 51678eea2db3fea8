// The updater's wizard driven as an operator would, with the window system's test driver: the
// page flow in demonstration mode and against the emulated printer, the warnings that keep a page,
// the result page after a success and after a failure, the demonstration hot keys, the About box
// and the second start.
#include <gtest/gtest.h>

#include <thread>

#include "firmup_app.h"
#include "firmup_sheet.h"
#include "hosthelpers/hostenv.h"
#include "platform/kernel.h"
#include "platform/uitest.h"
#include "printer_fixture.h"
#include "resource.h"
#include "testkit/layout.h"

namespace flashkit_test {
namespace {

namespace ut = kq::ui::test;
using kq::testkit::MakeUpdateFile;
using kq::testkit::UpdateFileSpec;

// The main part 4.01.0a2b, the others 1.02.0003.
UpdateFileSpec FileSpec() { return UpdateSpec(0x04010A2B); }

// Fixture that runs the wizard's modal loop on a thread of its own, while the test's thread
// presses the buttons and reads the controls through sheet_. The clock is manual, so time passes
// for the wizard only when a test advances it.
class Wizard : public PrinterTest {
 protected:
  // Sets up what the tests share: English texts, an empty message log and a valid update file. No
  // printer is started here, so a test that doesn't call StartPrinter sees a machine without one.
  void SetUp() override {
    // Has to come before the wizard starts, so that its deferred buttons wait for Defer and the
    // tests can see the state before the timer as well as after it.
    kq::clock::SetManual();
    hosthelpers::SetAppLanguage(1033);
    kq::ui::ClearMessageBoxLog();
    // Answers each message box at once with OK. The wizard's thread would otherwise have no
    // operator to close the box; the call stays in the log, where the tests read it.
    kq::ui::SetMessageBoxAnswerer([](const kq::ui::MessageBoxCall& box) { return IDOK; });
    WriteUpdateFile(MakeUpdateFile(FileSpec()));
  }
  // Ends a wizard that is still open, then undoes the global settings, then lets the base class
  // take the printer away. PrinterPageOutcomes also calls it by hand between its rows.
  void TearDown() override {
    // False when no wizard was started or when the test has already joined the thread, which makes
    // a second call harmless here.
    if (ui_.joinable()) {
      // A test that stopped midway: Cancel, enabled first where the page took it away.
      if (sheet_ && ut::EndResult(sheet_) == -1) {
        // The updating page disables Cancel, and without this step the press would do nothing and
        // the join below would wait for good. The button is enabled on the thread that owns the
        // window.
        ut::RunOnWindowThread(sheet_, [this] { EnableWindow(GetDlgItem(sheet_, IDCANCEL), TRUE); });
        ut::PressCancel(sheet_);
      }
      // Must come before the base class's TearDown and before the members are destroyed: the
      // thread uses wizard_ and may be talking to the printer, and destroying a std::thread that
      // is still joinable ends the program.
      ui_.join();
    }
    // For a test that stopped between HoldKeys and ReleaseKeys: the held keys would otherwise
    // reach the next test as hot keys.
    ut::ReleaseKeys();
    kq::ui::SetMessageBoxAnswerer(nullptr);
    kq::ui::SetChooserAnswerer(nullptr);
    PrinterTest::TearDown();
  }

  // Starts a wizard and waits for nothing but its window. An earlier wizard's thread must have
  // been joined first, since assigning to a std::thread that is still joinable ends the program.
  void Run(std::int32_t demo) {
    // Set before the sheet is made, so the wizard finds the mode from its first page on. The sheet
    // works on this same app_ object, and the tests read its changes there.
    app_.DemoMode = demo;
    wizard_ = std::make_unique<CFirmUpSheet>(app_);
    // DoModal returns when the wizard is closed. result_ is written on this thread, so the tests
    // read it only after joining.
    ui_ = kq::kernel::StartThread([this] { result_ = wizard_->DoModal(); });
    sheet_ = ut::FindWindowByCaption(flashkit::kSheetCaption);
    ASSERT_NE(sheet_, nullptr);
  }
  // The deferred buttons' timer.
  void Defer() {
    // The clock stands still between calls, so this step is what makes the timer due; Settle then
    // gives the window's thread the chance to handle it before the buttons are read.
    kq::clock::Advance(20);
    ut::Settle();
  }
  std::u16string Text(int id) const { return ut::Text(ut::Control(sheet_, id)); }
  int Page() const { return ut::CurrentPageId(sheet_); }
  // Gives an empty text when no box was shown, so a missing warning appears as a failed comparison
  // and not as a read from an empty log.
  std::u16string LastBox() const {
    const auto log = kq::ui::MessageBoxLog();
    return log.empty() ? u"" : log.back().text;
  }

  // The page's dialog font is 9 pt (height -12): the heading is three units larger and bold.
  void ExpectLargeBold(int id) const {
    LOGFONTW font = {};
    ASSERT_NE(GetObjectW(ut::Font(ut::Control(sheet_, id)), sizeof(font), &font), 0);
    // Heights are negative when they measure the characters and not the whole line: 9 pt at 96
    // dots per inch is 9 * 96 / 72 = 12, and three more make -15.
    EXPECT_EQ(font.lfHeight, -15);
    EXPECT_EQ(font.lfWeight, 600);
  }

  // File page to printer page.
  void ToPrinterPage() {
    // Needs a wizard that stands on the file page. As in any helper, a failed ASSERT here leaves
    // only the helper and not the test.
    ASSERT_EQ(Page(), IDD_SELECT_FILE);
    ASSERT_TRUE(ut::Type(ut::Control(sheet_, IDC_FILE_PATH), kFilePath));
    ASSERT_TRUE(ut::PressNext(sheet_));
    ASSERT_EQ(Page(), IDD_FIRST);
    ASSERT_TRUE(ut::PressNext(sheet_));
    ASSERT_EQ(Page(), IDD_SELECT_PRINTER);
  }

  // Declared before wizard_, which refers to it: members are destroyed in reverse order, so the
  // sheet goes first.
  CKQFirmUpApp app_;
  std::unique_ptr<CFirmUpSheet> wizard_;
  std::thread ui_;
  HWND sheet_ = nullptr;
  // -2 is neither ID_WIZFINISH nor IDCANCEL, so a result that was not written can't pass for
  // either.
  INT_PTR result_ = -2;
};

// The whole path through the pages with no printer at all, checking texts and buttons at each
// stop. The deferred buttons are looked at before and after the timer on the parts page.
TEST_F(Wizard, DemonstrationRunFromTheFileToSuccess) {
  Run(1);
  EXPECT_EQ(Text(IDC_TEXT_1005), u"Select the Firmware Update Data (*.vwf).");
  EXPECT_EQ(Text(IDC_BROWSE), u"Browse...");
  auto buttons = ut::Buttons(sheet_);
  EXPECT_TRUE(buttons.nextEnabled);
  EXPECT_FALSE(buttons.backEnabled);
  ASSERT_TRUE(ut::Type(ut::Control(sheet_, IDC_FILE_PATH), kFilePath));
  ASSERT_TRUE(ut::PressNext(sheet_));

  ASSERT_EQ(Page(), IDD_FIRST);
  // The version is the file's main part: 0x04010A2B is shown as 4.01.0a2b, with lower case hex
  // digits and no leading zero in the major.
  EXPECT_EQ(Text(IDC_TEXT_1005), u"This wizard upgrades Printer firmware to 4.01.0a2b.");
  EXPECT_EQ(Text(IDC_TEXT_1013), u"3. Click \"Next\".");
  EXPECT_EQ(ut::ControlColors(ut::Control(sheet_, IDC_TEXT_1009)).text, RGB(255, 0, 0));
  ExpectLargeBold(IDC_TEXT_1009);
  buttons = ut::Buttons(sheet_);
  EXPECT_TRUE(buttons.backEnabled && buttons.nextEnabled);
  ASSERT_TRUE(ut::PressNext(sheet_));

  ASSERT_EQ(Page(), IDD_SELECT_PRINTER);
  EXPECT_EQ(ut::Items(ut::Control(sheet_, IDC_PRINTER_COMBO)), std::vector<std::u16string>{u"Virtual printer"});
  EXPECT_EQ(ut::Selection(ut::Control(sheet_, IDC_PRINTER_COMBO)), 0);
  ASSERT_TRUE(ut::PressNext(sheet_));

  // Demo printer versions 0.01.0000: every part of the file is newer.
  ASSERT_EQ(Page(), IDD_ONE_TIME);
  EXPECT_FALSE(ut::Buttons(sheet_).nextEnabled);  // deferred
  Defer();
  buttons = ut::Buttons(sheet_);
  EXPECT_TRUE(buttons.backEnabled && buttons.nextEnabled);
  EXPECT_EQ(Text(IDC_TEXT_1010),
            u"Start the update of the next firm.\r\n    Main PCB firmware\r\n    Actuator firmware\r\n"
            u"    Message data\r\n    Test print data\r\n    Head firmware\r\n    LCD firmware\r\n");
  // Two controls stand side by side and must match line by line. The empty first line here stands
  // beside the heading in the names.
  EXPECT_EQ(Text(IDC_TEXT_1011),
            u"\r\n0.01.0000 -> 4.01.0a2b\r\n0.01.0000 -> 1.02.0003\r\n0.01.0000 -> 1.02.0003\r\n"
            u"0.01.0000 -> 1.02.0003\r\n0.01.0000 -> 1.02.0003\r\n0.01.0000 -> 1.02.0003\r\n");
  ASSERT_TRUE(ut::PressNext(sheet_));

  // The printer restarts: nothing to press until Confirm is ticked.
  ASSERT_EQ(Page(), IDD_UPDATING);
  buttons = ut::Buttons(sheet_);
  EXPECT_FALSE(buttons.nextEnabled || buttons.backEnabled || buttons.cancelEnabled);
  EXPECT_FALSE(ut::Checked(ut::Control(sheet_, IDC_CONFIRM)));
  EXPECT_EQ(Text(IDC_CONFIRM), u"Confirm");
  EXPECT_EQ(ut::ControlColors(ut::Control(sheet_, IDC_TEXT_1024)).text, RGB(255, 0, 0));
  ExpectLargeBold(IDC_TEXT_1024);
  ASSERT_TRUE(ut::Click(sheet_, IDC_CONFIRM));
  // Ticking Confirm enables Next and Cancel, and clearing it takes both away again. The third
  // click leaves it ticked, as the next step needs.
  buttons = ut::Buttons(sheet_);
  EXPECT_TRUE(buttons.nextEnabled && buttons.cancelEnabled);
  ASSERT_TRUE(ut::Click(sheet_, IDC_CONFIRM));
  buttons = ut::Buttons(sheet_);
  EXPECT_FALSE(buttons.nextEnabled || buttons.cancelEnabled);
  ASSERT_TRUE(ut::Click(sheet_, IDC_CONFIRM));
  ASSERT_TRUE(ut::PressNext(sheet_));

  ASSERT_EQ(Page(), IDD_FINISH);
  EXPECT_EQ(Text(IDC_TEXT_1005), u"Firmware is successfully updated.");
  Defer();
  buttons = ut::Buttons(sheet_);
  EXPECT_TRUE(buttons.finishShown && buttons.finishEnabled);
  EXPECT_FALSE(buttons.nextEnabled || buttons.backEnabled || buttons.cancelEnabled);
  // Covers the whole run: in demonstration mode no page had a reason to warn.
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
  ASSERT_TRUE(ut::PressFinish(sheet_));
  // The join comes before result_ is read, both to wait for the sheet to end and because the other
  // thread writes it.
  ui_.join();
  EXPECT_EQ(result_, ID_WIZFINISH);
}

// Every page of the demonstration run, the About box and the messages of a refused file, in every
// language: the controls and their texts inside, and each in the gallery.
TEST_F(Wizard, EveryLanguageKeepsItsTextsInsideOnEveryPage) {
  for (LANGID language : kq::testkit::kUiLanguages) {
    SCOPED_TRACE(language);
    // Both languages are set before Run, so that the sheet and its pages are created with them.
    hosthelpers::SetAppLanguage(language);
    kq::testkit::SetMachineLanguage(language);
    kq::ui::ClearMessageBoxLog();
    Run(1);
    // Faults are gathered and not asserted at once, so one run shows the problems of all its
    // pages. They are reported after the sheet has closed.
    std::vector<std::string> faults;
    auto look = [&](const char* name) {
      for (std::string& f : kq::testkit::ShownProblems(sheet_, "flashkit", language, name)) faults.push_back(f);
    };
    look("1-file");
    // The About box is opened over the first page and closed with Enter before the run goes on.
    ASSERT_TRUE(ut::ChooseSystemMenu(sheet_, 16));
    const HWND about = ut::FindDialog(IDD_ABOUTBOX);
    ASSERT_NE(about, nullptr);
    for (std::string& f : kq::testkit::ShownProblems(about, "flashkit", language, "about")) faults.push_back(f);
    ASSERT_TRUE(ut::PressEnter(about));
    // A path with no file behind it makes the wizard show its warning and keep the page. This is
    // how the message box gets into the log for the gallery.
    ASSERT_TRUE(ut::Paste(ut::Control(sheet_, IDC_FILE_PATH), u"C:\\Firmware\\missing.vwf"));
    ASSERT_TRUE(ut::PressNext(sheet_));
    // Takes the boxes from the log. The log was cleared at the start of this language, so no box
    // of the previous one is counted again.
    for (std::string& f : kq::testkit::BoxesToGallery("flashkit", language)) faults.push_back(f);
    ASSERT_TRUE(ut::Paste(ut::Control(sheet_, IDC_FILE_PATH), kFilePath));
    ASSERT_TRUE(ut::PressNext(sheet_));
    ASSERT_EQ(Page(), IDD_FIRST);
    look("2-first");
    ASSERT_TRUE(ut::PressNext(sheet_));
    ASSERT_EQ(Page(), IDD_SELECT_PRINTER);
    look("3-printer");
    ASSERT_TRUE(ut::PressNext(sheet_));
    ASSERT_EQ(Page(), IDD_ONE_TIME);
    Defer();
    look("4-parts");
    ASSERT_TRUE(ut::PressNext(sheet_));
    ASSERT_EQ(Page(), IDD_UPDATING);
    look("5-updating");
    ASSERT_TRUE(ut::Click(sheet_, IDC_CONFIRM));
    ASSERT_TRUE(ut::PressNext(sheet_));
    ASSERT_EQ(Page(), IDD_FINISH);
    Defer();
    look("6-finish");
    ASSERT_TRUE(ut::PressFinish(sheet_));
    // The next language calls Run again, which needs this thread to be finished.
    ui_.join();
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
  }
}

// Four kinds of wrong path: none, a folder, a file that does not exist and a file with the right
// extension but other contents. All get the same warning, and the page must stay.
TEST_F(Wizard, AFileThatIsNoUpdateFileKeepsTheFilePage) {
  Run(1);
  struct Row {
    const char16_t* path;
  } rows[] = {{u""}, {u"C:\\Firmware"}, {u"C:\\Firmware\\missing.vwf"}, {u"C:\\Firmware\\other.vwf"}};
  root_.WriteFile("Firmware/other.vwf", "not an update file");
  for (const Row& row : rows) {
    SCOPED_TRACE(kq::host::WideToUtf8(row.path));
    // Cleared for each row, so that exactly one box per press of Next can be required.
    kq::ui::ClearMessageBoxLog();
    // Paste replaces the text in the field, so a row does not build on the path of the row before,
    // and the empty row really empties it.
    ASSERT_TRUE(ut::Paste(ut::Control(sheet_, IDC_FILE_PATH), row.path));
    ASSERT_TRUE(ut::PressNext(sheet_));
    EXPECT_EQ(Page(), IDD_SELECT_FILE);
    const auto log = kq::ui::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, u"Select the KQV-6 Polytint PLVM VWF file.");
    EXPECT_EQ(log[0].caption, u"KQV-6 Polytint PLVM Firmware Update");
    // The mask keeps only the icon bits of the type, so the check does not depend on which buttons
    // the box has.
    EXPECT_EQ(log[0].type & 0xF0, MB_ICONWARNING);
    // The sheet owns the box, so the wizard can't be used behind it.
    EXPECT_EQ(log[0].owner, sheet_);
    EXPECT_EQ(Text(IDC_FILE_PATH), row.path);  // the rejected path stays
  }
}

TEST_F(Wizard, BrowseAndDropFillThePath) {
  Run(1);
  kq::ui::ClearChooserLog();
  // Plays the operator who picks a file. The answer is installed before the click, because the
  // chooser opens during it.
  kq::ui::SetChooserAnswerer([](const kq::ui::ChooserCall&) {
    kq::ui::ChooserAnswer a;
    a.ok = true;
    a.path = u"C:\\Firmware\\KQV6PT.vwf";
    return a;
  });
  ASSERT_TRUE(ut::Paste(ut::Control(sheet_, IDC_FILE_PATH), u"C:\\old.vwf"));
  ASSERT_TRUE(ut::Click(sheet_, IDC_BROWSE));
  const auto calls = kq::ui::ChooserLog();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, kq::ui::ChooserKind::Open);
  // The chooser starts from the path already in the field, here the one pasted just before.
  EXPECT_EQ(calls[0].initialName, u"C:\\old.vwf");
  EXPECT_EQ(calls[0].defaultExtension, u"vwf");
  ASSERT_FALSE(calls[0].filters.empty());
  EXPECT_EQ(calls[0].filters[0], (std::pair<std::u16string, std::u16string>{u"VWF File (*.vwf)", u"*.vwf"}));
  EXPECT_EQ(calls[0].flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING);
  EXPECT_EQ(Text(IDC_FILE_PATH), u"C:\\Firmware\\KQV6PT.vwf");

  // A cancelled chooser leaves the text; a dropped file replaces it.
  kq::ui::SetChooserAnswerer(nullptr);
  ASSERT_TRUE(ut::Click(sheet_, IDC_BROWSE));
  EXPECT_EQ(Text(IDC_FILE_PATH), u"C:\\Firmware\\KQV6PT.vwf");
  // Only the first of several dropped files is taken; the field holds one path.
  ASSERT_TRUE(ut::DropFiles(ut::CurrentPage(sheet_), {u"C:\\Temp\\first.vwf", u"C:\\Temp\\second.vwf"}));
  EXPECT_EQ(Text(IDC_FILE_PATH), u"C:\\Temp\\first.vwf");
}

// The full path against a printer: the parts go out with Next on the parts page, and after Confirm
// the printer is asked for its versions again. Success depends on that second answer and not on
// the transfer alone.
TEST_F(Wizard, UpdateOfAPrinterThatThenReportsTheNewVersions) {
  StartPrinter("127.0.0.163", AllParts(0x01020003));
  kq::net::ScriptEcho("127.0.0.163", kq::net::EchoAnswer::Reply);
  Run(0);
  ToPrinterPage();
  EXPECT_EQ(ut::Items(ut::Control(sheet_, IDC_PRINTER_COMBO)), std::vector<std::u16string>{kQueue});
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_EQ(Page(), IDD_ONE_TIME);
  EXPECT_EQ(Text(IDC_TEXT_1010),
            u"Start the update of the next firm.\r\n    Main PCB firmware\r\n\r\n"
            u"The next firm does not update.\r\n    Actuator firmware\r\n    Message data\r\n"
            u"    Test print data\r\n    Head firmware\r\n    LCD firmware\r\n");
  // The empty lines keep the versions level with their names: one beside the first heading, then
  // two beside the blank line and the second heading, before the five skipped parts.
  EXPECT_EQ(Text(IDC_TEXT_1011),
            u"\r\n1.02.0003 -> 4.01.0a2b\r\n\r\n\r\n1.02.0003 -> 1.02.0003\r\n1.02.0003 -> 1.02.0003\r\n"
            u"1.02.0003 -> 1.02.0003\r\n1.02.0003 -> 1.02.0003\r\n1.02.0003 -> 1.02.0003\r\n");
  Defer();
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_EQ(Page(), IDD_UPDATING);
  // Read as soon as the updating page shows: the transfer has already taken place by then.
  const auto parts = SentParts();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].type, 1);
  EXPECT_EQ(parts[0].version, 0x04010A2Bu);
  EXPECT_EQ(parts[0].image, "MAIN");

  // After the restart the printer reports the file's main version.
  auto updated = AllParts(0x01020003);
  // Entry 0x0100 is the main part's. Only this one changes, as only the main part was sent.
  updated[0x0100] = 0x04010A2B;
  // The new answer has to be in place before Next is pressed on the updating page, since that
  // press leads to the second comparison.
  printer_->Answer(27, 4, FirmwareVersionPayload(updated));
  ASSERT_TRUE(ut::Click(sheet_, IDC_CONFIRM));
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_EQ(Page(), IDD_FINISH);
  EXPECT_EQ(Text(IDC_TEXT_1005), u"Firmware is successfully updated.");
  Defer();
  EXPECT_TRUE(ut::Buttons(sheet_).finishEnabled);
}

// Here the printer goes on answering 1.02.0003 after the transfer. That is still below the file's
// 4.01.0a2b, so the last page must report a failure although the send itself went well.
TEST_F(Wizard, APartStillOlderAfterTheRestartFailsAndRestartsTheWizard) {
  StartPrinter("127.0.0.164", AllParts(0x01020003));
  kq::net::ScriptEcho("127.0.0.164", kq::net::EchoAnswer::Reply);
  Run(0);
  ToPrinterPage();
  ASSERT_TRUE(ut::PressNext(sheet_));
  Defer();
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_TRUE(ut::Click(sheet_, IDC_CONFIRM));
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_EQ(Page(), IDD_FINISH);
  EXPECT_EQ(Text(IDC_TEXT_1005).substr(0, 30), u"The update procedures failed.\n");
  Defer();
  auto buttons = ut::Buttons(sheet_);
  // After a failure the last page offers Next and Cancel in place of Finish. After a success it is
  // the other way round.
  EXPECT_TRUE(buttons.nextEnabled && buttons.cancelEnabled);
  EXPECT_FALSE(buttons.finishShown);
  // Next on the last page leads back to the first. The path is still filled in, but the old result
  // has to be gone, or it could show up at the end of the second round.
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), IDD_SELECT_FILE);
  EXPECT_EQ(Text(IDC_FILE_PATH), kFilePath);
  std::u16string text;
  EXPECT_EQ(wizard_->GetResultText(text), 0);
  EXPECT_EQ(text, u"");
}

// What Next on the printer page can lead to. A busy printer and a wrong model keep the page with a
// warning; a printer that needs nothing and one that reports a failure go straight to the last
// page without a box.
TEST_F(Wizard, PrinterPageOutcomes) {
  struct Row {
    const char* name;
    std::string model;
    std::uint32_t identifiersResult;
    std::map<std::uint16_t, std::uint32_t> versions;
    int page;                // where Next leads
    const char16_t* box;     // the warning shown, or null
    const char16_t* result;  // the result text on the last page, or null
  };
  // In the third row the printer has 5.00.0000 throughout, above the file's 4.01.0a2b and
  // 1.02.0003, so no part is left to update. In the fourth, result 6 belongs to the codes with a
  // text on the last page and not to those with a warning.
  const std::vector<Row> rows = {
      {"busy printer", kExpectedModel, 14, AllParts(0x01020003), IDD_SELECT_PRINTER,
       u"The printer is operating.\nAfter the operation stops, press \"Next\". (14)", nullptr},
      {"another model", "VKQ60SBJ2000043", 0, AllParts(0x01020003), IDD_SELECT_PRINTER, u"Not supported by this model.",
       nullptr},
      {"nothing newer in the file", kExpectedModel, 0, AllParts(0x05000000), IDD_FINISH, nullptr,
       u"The version is already VWF data or above.\nNo Update is necessary."},
      {"printer failed to operate", kExpectedModel, 6, AllParts(0x01020003), IDD_FINISH, nullptr,
       u"The printer has failed to operate.\n\nRestart the printer and try again.\n\nIf that does not work, please "
       u"contact your dealer or us."},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    const std::string address = "127.0.0." + std::to_string(165 + i);
    StartPrinter(address, row.versions, row.model);
    // Replaces the printer's usual answer, so that the row's own result goes out along with its
    // model.
    printer_->Answer(108, 60, IdentifiersPayload(row.model, row.identifiersResult));
    kq::net::ScriptEcho(address, kq::net::EchoAnswer::Reply);
    kq::ui::ClearMessageBoxLog();
    Run(0);
    ToPrinterPage();
    ASSERT_TRUE(ut::PressNext(sheet_));
    EXPECT_EQ(Page(), row.page);
    if (row.box) {
      EXPECT_EQ(LastBox(), row.box);
    } else {
      EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
    }
    if (row.result) {
      EXPECT_EQ(Text(IDC_TEXT_1005), row.result);
    }
    // Both possible pages are read only after the timer, when their buttons have their final
    // state.
    Defer();
    const auto buttons = ut::Buttons(sheet_);
    if (row.page == IDD_SELECT_PRINTER) {
      EXPECT_TRUE(buttons.backEnabled);
      // A warning with a code offers Next again; the model warning leaves Back alone.
      EXPECT_EQ(buttons.nextEnabled, row.identifiersResult != 0);
    }
    // Nothing to update ends like a success: Finish alone, no Cancel.
    const bool success = row.page == IDD_FINISH && row.identifiersResult == 0;
    EXPECT_EQ(buttons.cancelEnabled, !success);
    ASSERT_TRUE(success ? ut::PressFinish(sheet_) : ut::PressCancel(sheet_));
    ui_.join();
    // Tells the two ways out apart: Finish ends with ID_WIZFINISH, Cancel with IDCANCEL.
    EXPECT_EQ(result_, success ? ID_WIZFINISH : IDCANCEL);
    // Takes away this row's printer before the next row starts its own. The wizard's thread is
    // joined already, so only the rest of the clean-up is left.
    TearDown();
  }
}

// Demonstration mode can be turned on from inside a normal run. Both keys must be down during the
// click on Re-search, which then fills the list with the virtual printer and gives Next back.
TEST_F(Wizard, DemonstrationHotKeysAndAnEmptyPrinterList) {
  Run(0);
  ToPrinterPage();
  // No printer on this machine: Back alone.
  EXPECT_TRUE(ut::Items(ut::Control(sheet_, IDC_PRINTER_COMBO)).empty());
  auto buttons = ut::Buttons(sheet_);
  EXPECT_TRUE(buttons.backEnabled);
  EXPECT_FALSE(buttons.nextEnabled);
  // Re-search without the keys changes nothing; with Control and Shift held, demonstration mode.
  ASSERT_TRUE(ut::Click(sheet_, IDC_RESEARCH));
  EXPECT_TRUE(ut::Items(ut::Control(sheet_, IDC_PRINTER_COMBO)).empty());
  ut::HoldKeys({VK_CONTROL, VK_SHIFT});
  ASSERT_TRUE(ut::Click(sheet_, IDC_RESEARCH));
  ut::ReleaseKeys();
  // The mode is written into the application object, which is why it outlasts the page.
  EXPECT_EQ(app_.DemoMode, 1);
  EXPECT_EQ(ut::Items(ut::Control(sheet_, IDC_PRINTER_COMBO)), std::vector<std::u16string>{u"Virtual printer"});
  buttons = ut::Buttons(sheet_);
  EXPECT_TRUE(buttons.backEnabled && buttons.nextEnabled);
  // Demonstration mode stays for the run: back and forth, still the virtual printer.
  ASSERT_TRUE(ut::PressBack(sheet_));
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(ut::Items(ut::Control(sheet_, IDC_PRINTER_COMBO)), std::vector<std::u16string>{u"Virtual printer"});
}

// The same two keys mean something else at Next. This printer has the model that
// PrinterPageOutcomes sees refused, yet the wizard goes on to the parts page, with the versions
// still read from the real printer.
TEST_F(Wizard, HotKeysAtNextSkipOnlyTheModelCheck) {
  StartPrinter("127.0.0.169", AllParts(0x01020003), "VKQ60SBJ2000043");
  kq::net::ScriptEcho("127.0.0.169", kq::net::EchoAnswer::Reply);
  Run(0);
  ToPrinterPage();
  ut::HoldKeys({VK_CONTROL, VK_SHIFT});
  ASSERT_TRUE(ut::PressNext(sheet_));
  ut::ReleaseKeys();
  EXPECT_EQ(Page(), IDD_ONE_TIME);
  // Unlike Re-search, Next must not switch to demonstration mode, or the update would quietly
  // leave the real printer out.
  EXPECT_EQ(app_.DemoMode, 0);
  for (const auto& request : Requests())
    for (const auto& item : request.items) EXPECT_NE(item.code, 108);  // no identifiers asked
}

// The two ways a failed send can end: with a warning that allows another try, or on the last page.
// The same button is pressed both times and only the printer's result differs.
TEST_F(Wizard, ATransferThatFailsGoesToTheLastPage) {
  StartPrinter("127.0.0.170", AllParts(0x01020003));
  kq::net::ScriptEcho("127.0.0.170", kq::net::EchoAnswer::Reply);
  Run(0);
  ToPrinterPage();
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_EQ(Page(), IDD_ONE_TIME);
  Defer();
  // The maintenance check finds the printer busy: warning, the page stays.
  printer_->Answer(22, 48, ResultPayload(17));
  // Result 17 is among the busy codes. Its number is added to the warning, and the page stays
  // usable: the second press below needs no step in between.
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), IDD_ONE_TIME);
  EXPECT_EQ(LastBox(), u"The printer is operating.\nAfter the operation stops, press \"Next\". (17)");
  // A refused request: the last page with the connection text.
  printer_->Answer(22, 48, ResultPayload(3));
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), IDD_FINISH);
  // Result 3 has no message of its own, so it gets the general connection text. The first 32
  // characters are exactly its first line with the line end.
  EXPECT_EQ(Text(IDC_TEXT_1005).substr(0, 32), u"Check Connection and try again.\n");
}

// The file is good when chosen and bad when sent. The images are read only at the send, so the
// fault shows there and must be blamed on the file and not on the connection.
TEST_F(Wizard, AFileCutAfterItsCheckAsksForTheRightFile) {
  StartPrinter("127.0.0.171", AllParts(0x01020003));
  kq::net::ScriptEcho("127.0.0.171", kq::net::EchoAnswer::Reply);
  Run(0);
  ToPrinterPage();
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_EQ(Page(), IDD_ONE_TIME);
  Defer();
  // The main part's image now runs past the end of the file.
  std::string file = MakeUpdateFile(FileSpec());
  // An image as long as the whole file can't fit, as it does not start at the file's first byte.
  kq::testkit::PutUpdateFileWord(file, 162, static_cast<std::uint32_t>(file.size()));
  WriteUpdateFile(file);
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), IDD_FINISH);
  EXPECT_EQ(Text(IDC_TEXT_1005), u"Select the KQV-6 Polytint PLVM VWF file.") << "not the connection's text";
  for (const auto& request : Requests())
    for (const auto& item : request.items) EXPECT_NE(item.code, 26) << "no part was sent";
  Defer();
  // The last page offers Next, as after other failures, so another file can be chosen without
  // starting the program again.
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), IDD_SELECT_FILE) << "the wizard starts again from the file";
}

TEST_F(Wizard, AboutBoxFromTheSystemMenu) {
  Run(1);
  // The sheet carries the program's icon.
  LRESULT icon = 0;
  // The message is sent from the window's own thread. The result goes into a local variable by
  // reference, so the call has to be finished before the check below.
  ut::RunOnWindowThread(sheet_, [&] { icon = SendMessageW(sheet_, WM_GETICON, ICON_SMALL, 0); });
  EXPECT_NE(icon, 0);
  const auto menu = ut::SystemMenu(sheet_);
  ASSERT_GE(menu.size(), 2u);
  // Windows uses the lowest four bits of a system menu command itself, so an added entry needs a
  // number with those bits clear. 16 is the smallest one above zero.
  EXPECT_EQ(menu.back().id, 16u);
  EXPECT_EQ(menu.back().text, u"About KQV-6 Polytint PLVM Firmware Update...");
  ASSERT_TRUE(ut::ChooseSystemMenu(sheet_, 16));
  const HWND about = ut::FindDialog(IDD_ABOUTBOX);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(ut::Text(about), u"KQV-6 Polytint PLVM Firmware Update");
  EXPECT_EQ(ut::Text(ut::Control(about, IDC_TEXT_1005)), u"KQV-6 Polytint PLVM Firmware Update ver 2.0.0");
  ASSERT_TRUE(ut::PressEnter(about));
  EXPECT_EQ(ut::FindDialog(IDD_ABOUTBOX), nullptr);
  EXPECT_EQ(Page(), IDD_SELECT_FILE);

  // At 144 dots per inch the picture is one and a half times its template size (10, 10, 24 x 24
  // dialog units), its corner kept.
  kq::ui::SetScreen(1920, 1080, 144);
  // The box is opened anew, since the first one was laid out at 96 dots per inch.
  ASSERT_TRUE(ut::ChooseSystemMenu(sheet_, 16));
  const HWND again = ut::FindDialog(IDD_ABOUTBOX);
  ASSERT_NE(again, nullptr);
  RECT box = {10, 10, 34, 34};
  // Turns the template's dialog units into pixels with this dialog's own font, so the expected
  // size does not rest on fixed pixel numbers.
  ut::RunOnWindowThread(again, [&] { MapDialogRect(again, &box); });
  const RECT picture = ut::WindowRect(ut::Control(again, IDC_ABOUT_PICTURE));
  const RECT dialog = ut::WindowRect(again);
  // The screen goes back to 96 dots per inch once both rectangles are read, so that later tests
  // find the usual one.
  kq::ui::SetScreen(1920, 1080, 96);
  // Only the size is scaled: a width of 40 pixels would become 40 * 144 / 96 = 60. The corner is
  // compared unscaled below.
  EXPECT_EQ(picture.right - picture.left, (box.right - box.left) * 144 / 96);
  EXPECT_EQ(picture.bottom - picture.top, (box.bottom - box.top) * 144 / 96);
  EXPECT_EQ(picture.left - dialog.left, box.left);
  EXPECT_EQ(picture.top - dialog.top, box.top);
  ASSERT_TRUE(ut::PressEscape(again));
}

// The mode can come from the argument or from the program's file name, the language from the file
// name alone. Case does not matter, the argument needs its dash, and a "Demo" in a folder's name
// has no effect. Names without a language mark give 1033 here.
TEST(Start, DemonstrationModeAndLanguageFromTheNameAndTheArguments) {
  kq::testkit::TempHostRoot root;
  struct Row {
    const char16_t* arguments;
    const char16_t* path;
    std::int32_t demo;
    LANGID language;
  } rows[] = {
      {u"", u"C:\\Tools\\flashkit.exe", 0, 1033},
      {u" -DEMO", u"C:\\Tools\\flashkit.exe", 1, 1033},
      {u"", u"C:\\Tools\\FlashKit_Demo_GER.exe", 1, 1031},
      {u"", u"C:\\Demo-Tools\\flashkit_jpn.exe", 0, 1041},  // only the file name counts
      {u" demo", u"C:\\Tools\\flashkit.exe", 0, 1033},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(kq::host::WideToUtf8(row.path));
    const flashkit::StartChoice choice = flashkit::ChooseStart(row.arguments, row.path);
    EXPECT_EQ(choice.demoMode, row.demo);
    EXPECT_EQ(choice.language, row.language);
  }
}

// The program's start as the class library runs it: only the arguments after the program's name
// (quoted or not) can ask for demonstration mode. A first copy holds the mutex, so that each start
// ends before the wizard.
TEST(Start, TheArgumentsAfterTheProgramNameAskForDemonstrationMode) {
  kq::testkit::TempHostRoot root;
  hosthelpers::SetAppLanguage(1033);
  // Kept as a copy, because the loop replaces the command line that the returned pointer belongs
  // to.
  const std::u16string before = GetCommandLineW();
  HANDLE first = CreateMutexW(nullptr, TRUE, flashkit::kInstanceMutexName);
  ASSERT_NE(first, nullptr);
  // The first and last rows have "-demo" in the program's path, once in quotes and once without,
  // and must stay at 0. The quoted path with a space shows that the name ends at the closing quote
  // and not at the space.
  struct Row {
    const char16_t* commandLine;
    std::int32_t demo;
  } rows[] = {
      {u"\"C:\\x-demo\\flashkit.exe\" -x", 0},
      {u"C:\\Tools\\flashkit.exe -DEMO", 1},
      {u"\"C:\\Program Files\\flashkit.exe\" -demo", 1},
      {u"C:\\x-demo\\flashkit.exe", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(kq::host::WideToUtf8(row.commandLine));
    kq::host::SetCommandLine(row.commandLine);
    // The class library runs the application object that was constructed, so a new one is made
    // after the command line is set. It also starts each row without the mode of the row before.
    CKQFirmUpApp app;
    EXPECT_EQ(AfxWinMain(), 0);
    EXPECT_EQ(app.DemoMode, row.demo);
  }
  // The command line and the mutex belong to the whole process. Both are given back, or the later
  // tests would start with this row's arguments and as a second copy.
  kq::host::SetCommandLine(before);
  ReleaseMutex(first);
  CloseHandle(first);
}

TEST(Start, ASecondCopyWarnsAndEnds) {
  kq::testkit::TempHostRoot root;
  hosthelpers::SetAppLanguage(1033);
  kq::ui::ClearMessageBoxLog();
  // The first copy holds the mutex.
  HANDLE first = CreateMutexW(nullptr, TRUE, flashkit::kInstanceMutexName);
  ASSERT_NE(first, nullptr);
  CKQFirmUpApp second;
  // InitInstance is called directly, without the class library's start. It runs on the test's own
  // thread, so a wizard opened here would block the test.
  second.InitInstance();  // returns at once: no wizard
  const auto log = kq::ui::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, u"KQV-6 Polytint PLVM Firmware Update has already started.");
  // The warning comes before the program has a window, so the box has no owner.
  EXPECT_EQ(log[0].owner, nullptr);
  EXPECT_EQ(log[0].caption, u"KQV-6 Polytint PLVM Firmware Update");
  ReleaseMutex(first);
  CloseHandle(first);
}

}  // namespace
}  // namespace flashkit_test
