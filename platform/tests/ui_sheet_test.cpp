// Property sheets in wizard mode: the page flow by the pages' answers, the wizard buttons, and
// the notifications each page gets; a plain property sheet's apply.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"

namespace {

namespace ut = kq::ui::test;

// Each page (templates 510, 511, 512) answers the notifications from this script.
struct Script {
  std::map<std::pair<int, UINT>, LRESULT> answers;  // (template id, code) -> result
  std::vector<std::pair<int, UINT>> heard;          // in order
  std::map<int, DWORD> buttonsOnActive;             // buttons a page sets when it becomes active
  INT_PTR result = -2;
};
Script* g_script = nullptr;

INT_PTR PageProc(HWND page, UINT m, WPARAM, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lp);
    SetWindowLongPtrW(page, GWLP_USERDATA, psp->lParam);
    return TRUE;
  }
  if (m != WM_NOTIFY) return FALSE;
  auto* n = reinterpret_cast<NMHDR*>(lp);
  int id = static_cast<int>(GetWindowLongPtrW(page, GWLP_USERDATA));
  g_script->heard.emplace_back(id, n->code);
  if (n->code == PSN_SETACTIVE) {
    auto b = g_script->buttonsOnActive.find(id);
    if (b != g_script->buttonsOnActive.end()) PostMessageW(GetParent(page), PSM_SETWIZBUTTONS, 0, b->second);
  }
  auto it = g_script->answers.find({id, n->code});
  SetWindowLongPtrW(page, DWLP_MSGRESULT, it == g_script->answers.end() ? 0 : it->second);
  return TRUE;
}

class UiSheet : public ::testing::Test {
 protected:
  void SetUp() override { g_script = &script_; }
  void TearDown() override {
    if (ui_.joinable()) ui_.join();
    g_script = nullptr;
  }
  HWND Run(DWORD flags) {
    ui_ = kq::kernel::StartThread([this, flags] {
      PROPSHEETPAGEW pages[3]{};
      for (int i = 0; i < 3; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEW);
        pages[i].pszTemplate = MAKEINTRESOURCEW(510 + i);
        pages[i].pfnDlgProc = PageProc;
        pages[i].lParam = 510 + i;
      }
      PROPSHEETHEADERW h{};
      h.dwSize = sizeof h;
      h.dwFlags = PSH_PROPSHEETPAGE | flags;
      h.pszCaption = u"KQV-6 Update";
      h.nPages = 3;
      h.ppsp = pages;
      script_.result = PropertySheetW(&h);
    });
    return ut::FindWindowByCaption(u"KQV-6 Update");
  }
  std::vector<std::pair<int, UINT>> HeardSince(std::size_t from) const {
    return {script_.heard.begin() + static_cast<std::ptrdiff_t>(from), script_.heard.end()};
  }
  Script script_;
  std::thread ui_;
  kq::testkit::TempHostRoot root_;
};

TEST_F(UiSheet, WizardPagesLeadByTheirAnswers) {
  script_.buttonsOnActive = {{510, PSWIZB_NEXT}, {511, PSWIZB_BACK | PSWIZB_NEXT}, {512, PSWIZB_BACK | PSWIZB_FINISH}};
  HWND sheet = Run(PSH_WIZARD);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(ut::CurrentPageId(sheet), 510);
  auto b = ut::Buttons(sheet);
  EXPECT_TRUE(b.backShown);
  EXPECT_FALSE(b.backEnabled);
  EXPECT_TRUE(b.nextEnabled);
  EXPECT_FALSE(b.finishShown);
  EXPECT_FALSE(ut::PressBack(sheet));  // disabled

  // Next returning -1 stays on the page and the page is not asked to let go.
  script_.answers[{510, PSN_WIZNEXT}] = -1;
  std::size_t mark = script_.heard.size();
  EXPECT_TRUE(ut::PressNext(sheet));
  EXPECT_EQ(ut::CurrentPageId(sheet), 510);
  EXPECT_EQ(HeardSince(mark), (std::vector<std::pair<int, UINT>>{{510, PSN_WIZNEXT}}));

  // Next returning a dialog id jumps there: the old page lets go, the new one becomes active.
  script_.answers[{510, PSN_WIZNEXT}] = 512;
  mark = script_.heard.size();
  EXPECT_TRUE(ut::PressNext(sheet));
  EXPECT_EQ(ut::CurrentPageId(sheet), 512);
  EXPECT_EQ(HeardSince(mark),
            (std::vector<std::pair<int, UINT>>{{510, PSN_WIZNEXT}, {510, PSN_KILLACTIVE}, {512, PSN_SETACTIVE}}));
  b = ut::Buttons(sheet);
  EXPECT_TRUE(b.finishShown);
  EXPECT_TRUE(b.finishEnabled);
  EXPECT_FALSE(b.nextShown);

  // Back returning 0 takes the neighbour in the add order.
  EXPECT_TRUE(ut::PressBack(sheet));
  EXPECT_EQ(ut::CurrentPageId(sheet), 511);
  EXPECT_EQ(ut::CurrentPageIndex(sheet), 1);
  // A page that keeps itself on PSN_KILLACTIVE stays.
  script_.answers[{511, PSN_KILLACTIVE}] = TRUE;
  EXPECT_TRUE(ut::PressNext(sheet));
  EXPECT_EQ(ut::CurrentPageId(sheet), 511);
  script_.answers.erase({511, PSN_KILLACTIVE});
  EXPECT_TRUE(ut::PressNext(sheet));
  EXPECT_EQ(ut::CurrentPageId(sheet), 512);
  // A page that skips itself on PSN_SETACTIVE (-1) passes the sheet on in the direction of travel.
  script_.answers[{511, PSN_SETACTIVE}] = -1;
  EXPECT_TRUE(ut::PressBack(sheet));
  EXPECT_EQ(ut::CurrentPageId(sheet), 510);
  EXPECT_FALSE(ut::Visible(ut::Control(sheet, 1102)));
  script_.answers.erase({511, PSN_SETACTIVE});
  // The page's controls are found through the sheet.
  EXPECT_TRUE(ut::Type(ut::Control(sheet, 1101), u"abc"));
  EXPECT_EQ(ut::Text(ut::Control(ut::CurrentPage(sheet), 1101)), u"abc");

  // Finish refused by the page keeps the wizard; accepted, the sheet ends with 1.
  script_.answers[{510, PSN_WIZNEXT}] = 0;
  EXPECT_TRUE(ut::PressNext(sheet));
  EXPECT_TRUE(ut::PressNext(sheet));
  EXPECT_EQ(ut::CurrentPageId(sheet), 512);
  script_.answers[{512, PSN_WIZFINISH}] = TRUE;
  EXPECT_TRUE(ut::PressFinish(sheet));
  EXPECT_TRUE(ut::Visible(sheet));
  script_.answers[{512, PSN_WIZFINISH}] = FALSE;
  EXPECT_TRUE(ut::PressFinish(sheet));
  ui_.join();
  EXPECT_EQ(script_.result, 1);
}

TEST_F(UiSheet, CancelAsksThePageAndResetsEveryPageMade) {
  HWND sheet = Run(PSH_WIZARD);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(ut::PressNext(sheet));
  script_.answers[{511, PSN_QUERYCANCEL}] = TRUE;
  EXPECT_TRUE(ut::PressCancel(sheet));
  EXPECT_TRUE(ut::Visible(sheet));
  script_.answers[{511, PSN_QUERYCANCEL}] = FALSE;
  std::size_t mark = script_.heard.size();
  // Escape is the Cancel button.
  EXPECT_TRUE(ut::PressEscape(sheet));
  ui_.join();
  EXPECT_EQ(script_.result, 0);
  EXPECT_EQ(HeardSince(mark),
            (std::vector<std::pair<int, UINT>>{{511, PSN_QUERYCANCEL}, {510, PSN_RESET}, {511, PSN_RESET}}));
}

TEST_F(UiSheet, SheetMessagesMapPagesAndPressButtons) {
  HWND sheet = Run(PSH_WIZARD);
  ASSERT_NE(sheet, nullptr);
  HWND first = ut::CurrentPage(sheet);
  LRESULT index = -2, id = 0, byId = -2;
  HWND second = nullptr;
  ut::RunOnWindowThread(sheet, [&] {
    index = SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(first), 0);
    id = SendMessageW(sheet, PSM_INDEXTOID, 2, 0);
    byId = SendMessageW(sheet, PSM_IDTOINDEX, 0, 511);
    SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
    second = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_INDEXTOHWND, 1, 0));
  });
  EXPECT_EQ(index, 0);
  EXPECT_EQ(id, 512);
  EXPECT_EQ(byId, 1);
  EXPECT_EQ(ut::CurrentPage(sheet), second);
  EXPECT_FALSE(ut::Visible(first));
  // PSM_PRESSBUTTON is queued: the press happens when the sheet's thread takes it.
  EXPECT_TRUE(ut::Post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0));
  EXPECT_EQ(ut::CurrentPageId(sheet), 512);
  EXPECT_TRUE(ut::Post(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0));
  ui_.join();
  EXPECT_EQ(script_.result, 0);
}

TEST_F(UiSheet, PropertySheetAppliesEveryPageMadeOnOk) {
  HWND sheet = Run(0);
  ASSERT_NE(sheet, nullptr);
  auto b = ut::Buttons(sheet);
  EXPECT_TRUE(b.okShown);
  EXPECT_TRUE(b.applyShown);
  EXPECT_FALSE(b.applyEnabled);
  EXPECT_FALSE(b.nextShown);
  ut::RunOnWindowThread(sheet,
                        [&] { SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(ut::CurrentPage(sheet)), 0); });
  EXPECT_TRUE(ut::Buttons(sheet).applyEnabled);
  std::size_t mark = script_.heard.size();
  EXPECT_TRUE(ut::PressOk(sheet));
  ui_.join();
  EXPECT_EQ(script_.result, 1);
  EXPECT_EQ(HeardSince(mark), (std::vector<std::pair<int, UINT>>{{510, PSN_KILLACTIVE}, {510, PSN_APPLY}}));
}

// The sheet's own buttons speak the machine's UI language: a wizard's and a property sheet's,
// in the ten languages the package carries, English for any other.
TEST_F(UiSheet, TheButtonsSpeakTheMachinesLanguage) {
  struct Case {
    LANGID language;
    std::u16string back, next, cancel, ok, apply;
  };
  const Case cases[] = {
      {1033, u"< &Back", u"&Next >", u"Cancel", u"OK", u"&Apply"},
      {1031, u"< &Zurück", u"&Weiter >", u"Abbrechen", u"OK", u"Ü&bernehmen"},
      {1036, u"< &Précédent", u"&Suivant >", u"Annuler", u"OK", u"&Appliquer"},
      {1040, u"< &Indietro", u"&Avanti >", u"Annulla", u"OK", u"&Applica"},
      {3082, u"< &Atrás", u"&Siguiente >", u"Cancelar", u"Aceptar", u"&Aplicar"},
      {1041, u"< 戻る(&B)", u"次へ(&N) >", u"キャンセル", u"OK", u"適用(&A)"},
      {1042, u"< 뒤로(&B)", u"다음(&N) >", u"취소", u"확인", u"적용(&A)"},
      {1049, u"< &Назад", u"&Далее >", u"Отмена", u"ОК", u"&Применить"},
      {1055, u"< &Geri", u"İ&leri >", u"İptal", u"Tamam", u"&Uygula"},
      {2052, u"< 上一步(&B)", u"下一步(&N) >", u"取消", u"确定", u"应用(&A)"},
      {1043, u"< &Back", u"&Next >", u"Cancel", u"OK", u"&Apply"},  // Dutch: not carried
  };
  auto text = [](HWND sheet, int id) { return ut::Text(GetDlgItem(sheet, id)); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    kq::host::SetUserDefaultUILanguage(c.language);
    HWND wizard = Run(PSH_WIZARD | PSH_WIZARDHASFINISH);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(text(wizard, IDC_PS_BACK), c.back);
    EXPECT_EQ(text(wizard, IDC_PS_NEXT), c.next);
    EXPECT_EQ(text(wizard, IDCANCEL), c.cancel);
    EXPECT_TRUE(ut::PressEscape(wizard));
    ui_.join();
    HWND sheet = Run(0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(text(sheet, IDOK), c.ok);
    EXPECT_EQ(text(sheet, IDC_PS_APPLYNOW), c.apply);
    EXPECT_TRUE(ut::PressEscape(sheet));
    ui_.join();
  }
}

// A machine that names no UI language of its own speaks the one of the user's locale, as a
// desktop's programs do; one the machine names goes before it.
TEST_F(UiSheet, AMachineWithoutALanguageSpeaksTheLocales) {
  struct Case {
    const char* all;  // LC_ALL
    const char* lang;
    LANGID machine;  // the machine's own, 0: none
    std::u16string next;
  } cases[] = {
      {"", "de_DE.UTF-8", 0, u"&Weiter >"},
      {"", "es_ES.UTF-8", 0, u"&Siguiente >"},
      {"ja_JP.UTF-8", "de_DE.UTF-8", 0, u"次へ(&N) >"},  // LC_ALL first
      {"", "pt_BR.UTF-8", 0, u"&Next >"},                // not one of the ten
      {"", "C.UTF-8", 0, u"&Next >"},
      {"", "de_DE.UTF-8", 1036, u"&Suivant >"},
  };
  const std::string all = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
  const std::string lang = std::getenv("LANG") ? std::getenv("LANG") : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.all) + " " + c.lang);
    kq::testkit::TempHostRoot fresh;
    ::setenv("LC_ALL", c.all, 1);
    ::setenv("LANG", c.lang, 1);
    if (c.machine) kq::host::SetUserDefaultUILanguage(c.machine);
    HWND wizard = Run(PSH_WIZARD | PSH_WIZARDHASFINISH);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(ut::Text(GetDlgItem(wizard, IDC_PS_NEXT)), c.next);
    EXPECT_TRUE(ut::PressEscape(wizard));
    ui_.join();
  }
  ::setenv("LC_ALL", all.c_str(), 1);
  ::setenv("LANG", lang.c_str(), 1);
}

// ---- Through the input path ---------------------------------------------------------------

TEST_F(UiSheet, AWizardGoesOnByMouseAndKeys) {
  script_.buttonsOnActive = {{510, PSWIZB_NEXT}, {511, PSWIZB_BACK | PSWIZB_NEXT}, {512, PSWIZB_BACK | PSWIZB_FINISH}};
  HWND sheet = Run(PSH_WIZARD);
  ASSERT_NE(sheet, nullptr);
  // A click on Next, Enter for the default button (Next, then Finish), Alt+B for "< &Back".
  ASSERT_TRUE(ut::ClickAt(GetDlgItem(sheet, IDC_PS_NEXT)));
  EXPECT_EQ(ut::CurrentPageId(sheet), 511);
  ASSERT_TRUE(ut::Keystroke(sheet, VK_RETURN));
  EXPECT_EQ(ut::CurrentPageId(sheet), 512);
  EXPECT_EQ(ut::Style(GetDlgItem(sheet, IDC_PS_FINISH)) & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  ASSERT_TRUE(ut::Keystroke(sheet, 'B', {VK_MENU}));
  EXPECT_EQ(ut::CurrentPageId(sheet), 511);
  ASSERT_TRUE(ut::Keystroke(sheet, VK_RETURN));
  ASSERT_TRUE(ut::Keystroke(sheet, VK_RETURN));
  ui_.join();
  EXPECT_EQ(script_.result, 1);
}

TEST_F(UiSheet, EscapeCancelsAWizard) {
  HWND sheet = Run(PSH_WIZARD);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(ut::Keystroke(sheet, VK_ESCAPE));
  ui_.join();
  EXPECT_EQ(script_.result, 0);
}

TEST_F(UiSheet, APropertySheetsTabsTurnItsPages) {
  HWND sheet = Run(0);
  ASSERT_NE(sheet, nullptr);
  HWND tabs = GetDlgItem(sheet, IDC_PS_TABCONTROL);
  ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
  // The tabs carry the pages' captions.
  WCHAR text[32] = {};
  TCITEMW item{TCIF_TEXT, 0, 0, text, 32, 0, 0};
  SendMessageW(tabs, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(std::u16string(text), u"Second");
  auto clickTab = [&](int index) {
    RECT r{};
    SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return ut::ClickAt(tabs, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  };
  ASSERT_TRUE(clickTab(2));
  EXPECT_EQ(ut::CurrentPageId(sheet), 512);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
  // A page that keeps the sheet keeps its tab too.
  script_.answers[{512, PSN_KILLACTIVE}] = TRUE;
  ASSERT_TRUE(clickTab(0));
  EXPECT_EQ(ut::CurrentPageId(sheet), 512);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
  script_.answers.erase({512, PSN_KILLACTIVE});
  // Ctrl+Tab goes round to the next page, Ctrl+Shift+Tab back.
  ASSERT_TRUE(ut::Keystroke(sheet, VK_TAB, {VK_CONTROL}));
  EXPECT_EQ(ut::CurrentPageId(sheet), 510);
  ASSERT_TRUE(ut::Keystroke(sheet, VK_TAB, {VK_CONTROL, VK_SHIFT}));
  EXPECT_EQ(ut::CurrentPageId(sheet), 512);
  // A click on a page's control reaches it through the tab control's display area.
  ASSERT_TRUE(clickTab(1));
  HWND confirm = ut::Control(sheet, 1102);
  ASSERT_TRUE(ut::ClickAt(confirm));
  EXPECT_TRUE(ut::Checked(confirm));
  ASSERT_TRUE(ut::Keystroke(sheet, VK_ESCAPE));
  ui_.join();
  EXPECT_EQ(script_.result, 0);
}

}  // namespace
