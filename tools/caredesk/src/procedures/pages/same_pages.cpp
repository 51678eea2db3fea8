// The same-colour heads wizard: confirmation (156), pair selection (150), send (151), print
// (152), value (153), reprint (154) and result (155), with the example dialog 157. It adjusts
// head B against head A of the colour, white or PL/VM pair by the line pair whose spacing is
// uniform (-8 to +8).
#include <array>

#include "hosthelpers/hostenv.h"
#include "procedures/adjust_values.h"
#include "procedures/pages/adjust_pages.h"

namespace caredesk {
namespace {

using namespace procedures;

constexpr int kListValue = 1092;

// By pair (0, 2, 4): the send page's text and picture, the print page's text, the print and
// reprint picture and the reprint text (the pictures of the firing timing wizard).
struct SamePairTexts {
  UINT sendText, sendPicture, printText, printPicture, reprintText;
};
const SamePairTexts& TextsOf(const CMelvoSheet& s) {
  static constexpr std::array<SamePairTexts, 3> kTexts = {{
      {300, 199, 395, 200, 321},
      {303, 201, 396, 198, 323},
      {302, 190, 397, 191, 322},
  }};
  const int pair = s.GetSamePair();
  return kTexts[pair < 2 ? 0 : (pair < 4 ? 1 : 2)];
}

class CSame0Page : public CConfirmPage {
 public:
  explicit CSame0Page(CMelvoSheet& sheet) : CConfirmPage(kPageSame0, sheet, kPageSame1) {}
};

class CSame1Page : public CProcedurePage {
 public:
  explicit CSame1Page(CMelvoSheet& sheet) : CProcedurePage(kPageSame1, sheet) {}

  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    entryMarker_ = TakeReturnMarker();
    const CMelvoSheet& s = *Sheet();
    ShowSpecialRows(s.HasSpecialHeads(), false);
    for (int pair : {0, 2, 4})
      if (pair < 4 || s.HasSpecialHeads()) ShowHeadStatus(pair, s.IsSameDone(pair));
    const int first = PreselectSamePair(DoneFlagsOf([&](int pair) { return s.IsSameDone(pair); }), s.HasSpecialHeads());
    for (int pair : {0, 2, 4}) SetChecked(kIdHeadRadio + pair, pair == first);
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override { return entryMarker_ == kPageSame6 ? kPageSame6 : kPageSame0; }
  LRESULT OnWizardNext() override {
    Sheet()->SetSamePair(IsChecked(kIdHeadRadio) ? 0 : (IsChecked(kIdHeadRadio + 2) ? 2 : 4));
    return kPageSame2;
  }

 private:
  std::int32_t entryMarker_ = -1;
};

class CSame2Page : public CProcedurePage {
 public:
  explicit CSame2Page(CMelvoSheet& sheet) : CProcedurePage(kPageSame2, sheet) {}

  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    SetChecked(kIdResetBox, false);
    SetText(1075, TextsOf(*Sheet()).sendText);
    SetPicture(TextsOf(*Sheet()).sendPicture);
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override {
    Sheet()->SetReturnMarker(kPageSame2);
    return kPageSame1;
  }
  LRESULT OnWizardNext() override {
    CMelvoSheet& s = *Sheet();
    return ResetAndPrint(
        IsChecked(kIdResetBox), [&] { return s.ResetHeadsAlignment(); },
        static_cast<UINT>(SamePattern(s.GetSamePair())), 0);
  }
};

class CSame3Page : public CPrintPage {
 public:
  explicit CSame3Page(CMelvoSheet& sheet) : CPrintPage(kPageSame3, sheet, PSWIZB_BACK | PSWIZB_NEXT) {}

 protected:
  void Describe() override {
    SetText(1083, TextsOf(*Sheet()).printText);
    SetPicture(TextsOf(*Sheet()).printPicture);
  }
};

// The example: strings 508 and 399 on two lines, the line-pair picture of the template.
class CSameExam1Dlg : public CExampleDialog {
 public:
  explicit CSameExam1Dlg(CMelvoSheet* sheet) : CExampleDialog(157, sheet, nullptr, {{kIdPicture, 192}}) {}
  BOOL OnInitDialog() override {
    CExampleDialog::OnInitDialog();
    hosthelpers::SetLangWindowTextPair(::GetDlgItem(m_hWnd, 1105), 508, 399);
    return TRUE;
  }
};

class CSame4Page : public CProcedurePage {
 public:
  explicit CSame4Page(CMelvoSheet& sheet) : CProcedurePage(kPageSame4, sheet) {}

  BOOL OnInitDialog() override {
    CProcedurePage::OnInitDialog();
    FillList(kListValue, NumberListItems(8, -8, true));
    SelectPosition(kListValue, kSameNeutralPosition);
    return TRUE;
  }
  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    SelectPosition(kListValue, kSameNeutralPosition);
    entryMarker_ = TakeReturnMarker();
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override { return entryMarker_ == kPageSame6 ? kPageSame6 : kPageSame3; }
  LRESULT OnWizardNext() override {
    CWaitCursor wait;
    const int code = Sheet()->UpdateHeadsAlignment(SameValue(Position(kListValue)));
    return code != 0 ? Failed(code) : 0;
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    ShowExampleOnClick<CSameExam1Dlg>(wParam);
    return CProcedurePage::OnCommand(wParam, lParam);
  }

 private:
  std::int32_t entryMarker_ = -1;
};

class CSame5Page : public CPrintPage {
 public:
  explicit CSame5Page(CMelvoSheet& sheet) : CPrintPage(kPageSame5, sheet, PSWIZB_NEXT) {}

 protected:
  void Describe() override {
    SetText(1095, TextsOf(*Sheet()).reprintText);
    SetPicture(TextsOf(*Sheet()).printPicture);
  }
};

class CSame6Page : public CResultPage {
 public:
  explicit CSame6Page(CMelvoSheet& sheet) : CResultPage(kPageSame6, sheet, {1101, kPageSame4, kPageSame1, true}) {}

 protected:
  LRESULT Confirmed() override {
    CMelvoSheet& s = *Sheet();
    s.MarkSameDone();
    if (s.AllSameDone()) {
      ShowInfo(401);
      return kMainPage;
    }
    s.SetReturnMarker(kPageSame1);
    return kPageSame1;
  }
  void OpenExample() override { ShowExample<CSameExam1Dlg>(); }
};

}  // namespace

CAREDESK_REGISTER_PAGE(CSame0Page, kPageSame0);
CAREDESK_REGISTER_PAGE(CSame1Page, kPageSame1);
CAREDESK_REGISTER_PAGE(CSame2Page, kPageSame2);
CAREDESK_REGISTER_PAGE(CSame3Page, kPageSame3);
CAREDESK_REGISTER_PAGE(CSame4Page, kPageSame4);
CAREDESK_REGISTER_PAGE(CSame5Page, kPageSame5);
CAREDESK_REGISTER_PAGE(CSame6Page, kPageSame6);

}  // namespace caredesk
