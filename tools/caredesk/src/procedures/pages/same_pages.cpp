// The same-colour heads wizard: confirmation (156), pair selection (150), send (151), print
// (152), value (153), reprint (154) and result (155), with the example dialog 157. It adjusts
// head B against head A of the colour, white or PL/VM pair by the line pair whose spacing is
// uniform (-8 to +8).
#include <array>

#include "hosthelpers/hostenv.h"
#include "procedures/adjust_values.h"
#include "procedures/pages/adjust_pages.h"
#include "procedures/resource_ids.h"

namespace caredesk {
namespace {

using namespace procedures;

constexpr int kListValue = 1092;

namespace pic = procedures::picture;

// By pair (0, 2, 4): where the sheet goes and the panel's head position check (the sheets and
// pictures of the firing timing wizard).
constexpr std::array<StepResources, 3> kPairTexts = {{
    {text::kWhitePaperFrontRight, pic::kWhiteSheetFrontRight, 0, text::kPanelHeadPositionColor,
     pic::kWhiteSheetFrontRightPrint, text::kReprintWhitePaper},
    {text::kBlackPaperFrontRight, pic::kBlackSheetFrontRight, 0, text::kPanelHeadPositionWhite,
     pic::kBlackSheetFrontRightPrint, text::kReprintBlackPaper},
    {text::kWhitePaperFrontRightPlvm, pic::kWhiteSheetFrontRightPlvm, 0, text::kPanelHeadPositionPlvm,
     pic::kWhiteSheetFrontRightPlvmPrint, text::kReprintWhitePaperPlvm},
}};

// The reset of the heads' alignment is the operator's choice.
constexpr AdjustmentSteps kSameSteps{
    .sendPage = kPageSame2,
    .printPage = kPageSame3,
    .reprintPage = kPageSame5,
    .sendBack = kPageSame1,
    .resetOptional = true,
    .sendTextControl = 1075,
    .resetNoteControl = 0,
    .printTextControl = 1083,
    .reprintTextControl = 1095,
    .resources =
        [](const CMelvoSheet& s) {
          // Pairs are numbered by their first head, 0, 2 or 4, and map to rows 0, 1 and 2: pair 2
          // fails the first test, passes the second and gives row 1. The comparisons keep the
          // index within the three rows for any number, so an odd or negative pair can't read past
          // the table.
          const int pair = s.GetSamePair();
          return kPairTexts[pair < 2 ? 0 : (pair < 4 ? 1 : 2)];
        },
    .reset = [](CMelvoSheet& s) { return s.ResetHeadsAlignment(); },
    .pattern = [](const CMelvoSheet& s) { return SamePattern(s.GetSamePair()); },
};

class CSame0Page : public CConfirmPage {
 public:
  explicit CSame0Page(CMelvoSheet& sheet) : CConfirmPage(kPageSame0, sheet, kPageSame1) {}
};

// Chooses the pair the later steps work on. The pair is stored in the sheet only on Next, and the
// send, print and reprint steps take their texts, pictures and pattern from it, so a change of
// radio button alone has no effect on them.
class CSame1Page : public CProcedurePage {
 public:
  explicit CSame1Page(CMelvoSheet& sheet) : CProcedurePage(kPageSame1, sheet) {}

  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    // Taking the marker also resets it to -1 in the sheet, so it is read once per activation and
    // kept in the page for Back, which comes later.
    entryMarker_ = TakeReturnMarker();
    const CMelvoSheet& s = *Sheet();
    // One radio button stands for a whole pair, so the row of the PL/VM pair's B head stays hidden
    // even with special heads.
    ShowSpecialRows(s.HasSpecialHeads(), false);
    for (int pair : {0, 2, 4})
      if (pair < 4 || s.HasSpecialHeads()) ShowHeadStatus(pair, s.IsSameDone(pair));
    // The flags cover all six head numbers, so the sheet is asked about odd numbers too, although
    // only 0, 2 and 4 have a button here.
    const int first = PreselectSamePair(DoneFlagsOf([&](int pair) { return s.IsSameDone(pair); }), s.HasSpecialHeads());
    for (int pair : {0, 2, 4}) SetChecked(kIdHeadRadio + pair, pair == first);
    return CProcedurePage::OnSetActive();
  }
  // An entry with the result page's marker goes back there; every other entry, also the one after
  // a confirmed pair, goes back to the confirmation.
  LRESULT OnWizardBack() override { return entryMarker_ == kPageSame6 ? kPageSame6 : kPageSame0; }
  LRESULT OnWizardNext() override {
    // The buttons lie two ids apart, so the offset from the first is the pair number. Pair 4 is
    // what remains when neither of the first two is checked.
    Sheet()->SetSamePair(IsChecked(kIdHeadRadio) ? 0 : (IsChecked(kIdHeadRadio + 2) ? 2 : 4));
    return kPageSame2;
  }

 private:
  std::int32_t entryMarker_ = -1;
};

// The example: its caption and the answer on two lines, the line-pair picture of the template.
class CSameExam1Dlg : public CExampleDialog {
 public:
  explicit CSameExam1Dlg(CMelvoSheet* sheet)
      : CExampleDialog(example::kSameLinePairs, sheet, nullptr, {{kIdPicture, pic::kLinePairs}}) {}
  BOOL OnInitDialog() override {
    CExampleDialog::OnInitDialog();
    hosthelpers::SetLangWindowTextPair(::GetDlgItem(m_hWnd, 1105), text::kSameExampleCaption,
                                       text::kSameExampleUniformSpacing);
    return TRUE;
  }
};

class CSame4Page : public CProcedurePage {
 public:
  explicit CSame4Page(CMelvoSheet& sheet) : CProcedurePage(kPageSame4, sheet) {}

  BOOL OnInitDialog() override {
    CProcedurePage::OnInitDialog();
    // Only the position in this list is read on Next, and SameValue turns it into the adjustment.
    // The order from 8 down to -8 must therefore stay in step with that function.
    FillList(kListValue, NumberListItems(8, -8, true));
    SelectPosition(kListValue, kSameNeutralPosition);
    return TRUE;
  }
  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    // OnInitDialog runs once per dialog window, but the page is shown again for the next pair.
    // Selecting the neutral position here keeps the last pair's value from being applied to it.
    SelectPosition(kListValue, kSameNeutralPosition);
    entryMarker_ = TakeReturnMarker();
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override { return entryMarker_ == kPageSame6 ? kPageSame6 : kPageSame3; }
  LRESULT OnWizardNext() override {
    CWaitCursor wait;
    const int code = Sheet()->UpdateHeadsAlignment(SameValue(Position(kListValue)));
    // Zero lets the wizard go on to the next page in its order, whereas the other handlers name
    // their target; after a failure the page stays with the chosen value.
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

class CSame6Page : public CResultPage {
 public:
  explicit CSame6Page(CMelvoSheet& sheet) : CResultPage(kPageSame6, sheet, {1101, kPageSame4, kPageSame1, true}) {}

 protected:
  LRESULT Confirmed() override {
    CMelvoSheet& s = *Sheet();
    // The current pair has to be marked before AllSameDone is asked, otherwise the last pair would
    // lead back to the selection instead of the main page.
    s.MarkSameDone();
    if (s.AllSameDone()) {
      ShowInfo(text::kSameAllDone);
      return kMainPage;
    }
    s.SetReturnMarker(kPageSame1);
    return kPageSame1;
  }
  void OpenExample() override { ShowExample<CSameExam1Dlg>(); }
};

using CSame2Page = CSendStep<kSameSteps>;
using CSame3Page = CPrintStep<kSameSteps, false>;
using CSame5Page = CPrintStep<kSameSteps, true>;

}  // namespace

CAREDESK_REGISTER_PAGE(CSame0Page, kPageSame0);
CAREDESK_REGISTER_PAGE(CSame1Page, kPageSame1);
CAREDESK_REGISTER_PAGE(CSame2Page, kPageSame2);
CAREDESK_REGISTER_PAGE(CSame3Page, kPageSame3);
CAREDESK_REGISTER_PAGE(CSame4Page, kPageSame4);
CAREDESK_REGISTER_PAGE(CSame5Page, kPageSame5);
CAREDESK_REGISTER_PAGE(CSame6Page, kPageSame6);

}  // namespace caredesk
