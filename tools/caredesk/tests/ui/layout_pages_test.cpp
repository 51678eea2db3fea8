// The layout check over the maintenance tool as it runs: the main page and About box, and every
// procedure page as it shows itself on activation (its texts filled then), in every language.
#include <string>
#include <vector>

#include "procedures_fixture.h"
#include "testkit/layout.h"
#include "wizard_fixture.h"

namespace caredesk::procedures_test {
namespace {

TEST_F(ProcedureSheet, EveryPageInEveryLanguageKeepsItsTextsInside) {
  demo_ = 1;
  StartPrinter("127.0.0.61");
  // Leaving a procedure midway asks first: the operator says yes.
  kq::ui::SetMessageBoxAnswerer([](const kq::ui::MessageBoxCall& box) {
    const UINT buttons = box.type & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : kq::ui::DefaultButton(box.type);
  });
  for (LANGID language : kq::testkit::kUiLanguages) {
    SCOPED_TRACE(language);
    hosthelpers::SetAppLanguage(language);
    std::vector<std::string> faults;
    for (std::uint32_t page : kPageOrder) {
      if (page == kPageMain) continue;
      Open(page);
      if (HasFatalFailure()) return;
      for (std::string& f :
           kq::testkit::ShownProblems(sheetWindow_, "caredesk", language, "page-" + std::to_string(page)))
        faults.push_back(f);
      // Cancel, again while a page refuses it as it finishes what it started (a log transfer),
      // the clock moving on; a page that takes Cancel away while it works gets it back.
      for (int i = 0; i < 2000 && IsWindow(sheetWindow_); ++i) {
        if (i % 50 == 0 && !ut::PressCancel(sheetWindow_))
          ut::RunOnWindowThread(sheetWindow_, [this] {
            ShowWindow(GetDlgItem(sheetWindow_, IDCANCEL), SW_SHOW);
            EnableWindow(GetDlgItem(sheetWindow_, IDCANCEL), TRUE);
          });
        Settle();
      }
      ASSERT_FALSE(IsWindow(sheetWindow_)) << "page " << page << " stays open";
      ui_.join();
      sheet_.reset();
      sheetWindow_ = nullptr;
    }
    for (std::string& f : kq::testkit::BoxesToGallery("caredesk", language)) faults.push_back(f);
    for (const std::string& f : faults) ADD_FAILURE() << f;
  }
}

}  // namespace
}  // namespace caredesk::procedures_test

namespace caredesk_test {
namespace {

TEST_F(Wizard, TheMainPageAndAboutBoxInEveryLanguageKeepTheirTextsInside) {
  for (LANGID language : kq::testkit::kUiLanguages) {
    SCOPED_TRACE(language);
    kq::testkit::SetToolsLanguage(language);
    sheet_ = nullptr;
    Start(u"caredesk.exe -Demo");
    if (HasFatalFailure()) return;
    std::vector<std::string> faults = kq::testkit::ShownProblems(sheet_, "caredesk", language, "page-101");
    // The rest of the menu, a page of its scroll bar at a time.
    HWND panel = GetParent(ut::Control(sheet_, 1047));
    ASSERT_NE(panel, nullptr);
    for (const char* name : {"page-101-menu-2", "page-101-menu-3"}) {
      EXPECT_TRUE(ut::RunOnWindowThread(panel, [panel] { SendMessageW(panel, WM_VSCROLL, SB_PAGEDOWN, 0); }));
      ut::Settle();
      for (std::string& f : kq::testkit::ShownProblems(sheet_, "caredesk", language, name)) faults.push_back(f);
    }
    ASSERT_TRUE(ut::ChooseSystemMenu(sheet_, 16));
    HWND about = ut::FindDialog(100);
    ASSERT_NE(about, nullptr);
    for (std::string& f : kq::testkit::ShownProblems(about, "caredesk", language, "about")) faults.push_back(f);
    EXPECT_TRUE(ut::Click(about, 1));
    EXPECT_TRUE(ut::PressCancel(sheet_));
    ui_.join();
    EXPECT_EQ(language_, language);
    for (const std::string& f : faults) ADD_FAILURE() << f;
  }
}

}  // namespace
}  // namespace caredesk_test

namespace caredesk_test {
namespace {

// The tool's message texts (ids 213-238 of its table) in every language as the boxes a user sees,
// every character in an installed face; each in the gallery.
TEST(CaredeskMessagePictures, EveryMessageInEveryLanguageShowsInItsLetters) {
  kq::testkit::TempHostRoot root;
  for (LANGID language : kq::testkit::kUiLanguages) {
    SCOPED_TRACE(language);
    std::vector<std::pair<UINT, std::u16string>> messages;
    for (auto& entry : kq::testkit::StringTable(nullptr, language))
      if (entry.first >= 213 && entry.first <= 238) messages.push_back(entry);
    EXPECT_GE(messages.size(), 20u);
    for (const std::string& fault :
         kq::testkit::MessagesToGallery(messages, u"KQV-6 Polytint PLVM Maintenance", "caredesk", language))
      ADD_FAILURE() << fault;
  }
}

}  // namespace
}  // namespace caredesk_test
