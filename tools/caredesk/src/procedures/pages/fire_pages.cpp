// The firing timing wizard: confirmation (103), head selection (104), send (105), print (106),
// value (107), reprint (108) and result (109), with the example dialogs 110 and 111. One head at
// a time: the head's firing adjustment is reset and its check pattern sent; the operator picks
// the smoothest of nine patterns; the value is sent, the pattern printed again and confirmed.
#include <array>

#include "procedures/adjust_values.h"
#include "procedures/pages/adjust_pages.h"
#include "procedures/resource_ids.h"

namespace caredesk {
namespace {

using namespace procedures;

namespace pic = procedures::picture;

// What the send, print and reprint pages show for each head: where the sheet goes, the panel's
// firing check of the head, the reprint.
constexpr std::array<StepResources, 6> kHeadTexts = {{
    {text::kWhitePaperFrontRight, pic::kWhiteSheetFrontRight, 0, text::kPanelFiringColorA,
     pic::kWhiteSheetFrontRightPrint, text::kReprintWhitePaper},
    {text::kWhitePaperFrontRight, pic::kWhiteSheetFrontRight, 0, text::kPanelFiringColorB,
     pic::kWhiteSheetFrontRightPrint, text::kReprintWhitePaper},
    {text::kBlackPaperFrontRight, pic::kBlackSheetFrontRight, 0, text::kPanelFiringWhiteA,
     pic::kBlackSheetFrontRightPrint, text::kReprintBlackPaper},
    {text::kBlackPaperFrontRight, pic::kBlackSheetFrontRight, 0, text::kPanelFiringWhiteB,
     pic::kBlackSheetFrontRightPrint, text::kReprintBlackPaper},
    {text::kWhitePaperFrontRightPlvm, pic::kWhiteSheetFrontRightPlvm, 0, text::kPanelFiringPlvmA,
     pic::kWhiteSheetFrontRightPlvmPrint, text::kReprintWhitePaperPlvm},
    {text::kWhitePaperFrontRightPlvm, pic::kWhiteSheetFrontRightPlvm, 0, text::kPanelFiringPlvmB,
     pic::kWhiteSheetFrontRightPlvmPrint, text::kReprintWhitePaperPlvm},
}};

// One head at a time; the head's firing adjustment is always reset before its pattern.
constexpr AdjustmentSteps kFiringSteps{
    .sendPage = kPageFire2,
    .printPage = kPageFire3,
    .reprintPage = kPageFire5,
    .sendBack = 0,
    .resetOptional = false,
    .sendTextControl = 1115,
    .resetNoteControl = 0,
    .printTextControl = 1122,
    .reprintTextControl = 1130,
    .resources =
        [](const CMelvoSheet& s) {
          // The head chosen on CFire1Page indexes kHeadTexts: rows 0 and 1 are the colour heads, 2
          // and 3 the white heads on black paper, 4 and 5 the PL/VM heads. A value outside 0 to 5
          // falls back to row 0, so the table is never read past its end.
          const int head = s.GetFiringHead();
          return kHeadTexts[static_cast<std::size_t>(head >= 0 && head < 6 ? head : 0)];
        },
    .reset = [](CMelvoSheet& s) { return s.ResetFiringAdjustment(); },
    .pattern = [](const CMelvoSheet& s) { return FiringPattern(s.GetFiringHead()); },
};

class CFire0Page : public CConfirmPage {
 public:
  explicit CFire0Page(CMelvoSheet& sheet) : CConfirmPage(kPageFire0, sheet, kPageFire1) {}
};

// The head radio buttons have consecutive ids from kIdHeadRadio, so an id minus that base is the
// head index. Both the preselection and Next depend on this numbering.
class CFire1Page : public CProcedurePage {
 public:
  explicit CFire1Page(CMelvoSheet& sheet) : CProcedurePage(kPageFire1, sheet) {}

  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    const CMelvoSheet& s = *Sheet();
    // Heads 4 and 5 have rows only on a printer with special heads; otherwise both rows are
    // hidden.
    ShowSpecialRows(s.HasSpecialHeads(), true);
    for (int head = 0; head < s.HeadCount(); ++head) ShowHeadStatus(head, s.IsFiringDone(head));
    // TakeReturnMarker clears the marker on the sheet, so the value is kept in a member for
    // OnWizardBack, which runs much later.
    entryMarker_ = TakeReturnMarker();
    // With a marker of the send or result page the operator's earlier choice stays checked. On any
    // other entry the radio moves to the head that FirstHeadNotDone picks from the current flags.
    if (entryMarker_ != kPageFire2 && entryMarker_ != kPageFire6) {
      const DoneFlags done = DoneFlagsOf([&](int head) { return s.IsFiringDone(head); });
      ::CheckRadioButton(m_hWnd, kIdHeadRadio, kIdHeadRadio + 5, kIdHeadRadio + FirstHeadNotDone(done, s.HeadCount()));
    }
    return CProcedurePage::OnSetActive();
  }
  // Back returns to the result page only if this page was entered with that page's marker;
  // otherwise it goes to the confirmation.
  LRESULT OnWizardBack() override { return entryMarker_ == kPageFire6 ? kPageFire6 : kPageFire0; }
  LRESULT OnWizardNext() override {
    const int checked = CheckedButton(kIdHeadRadio, kIdHeadRadio + 5);
    // CheckedButton gives 0 when nothing is checked, and head 0 is stored then. With the button
    // kIdHeadRadio + 3 checked, head 3 is stored. The send and print steps read this head for
    // their texts and pattern, so it must be stored before the page changes.
    Sheet()->SetFiringHead(checked ? checked - kIdHeadRadio : 0);
    return kPageFire2;
  }

 private:
  // Marker seen at the last activation; -1 stands for none.
  std::int32_t entryMarker_ = -1;
};

// The null third argument means that no bold fonts are applied in this dialog.
class CFireExam1Dlg : public CExampleDialog {
 public:
  explicit CFireExam1Dlg(CMelvoSheet* sheet)
      : CExampleDialog(example::kFiringPatterns, sheet, nullptr, {{kIdPicture, pic::kFiringPatterns}}) {}
};

// The sheet is passed twice: as the parent window and as the source of the bold font.
class CFireExam2Dlg : public CExampleDialog {
 public:
  explicit CFireExam2Dlg(CMelvoSheet* sheet)
      : CExampleDialog(example::kFiringResults, sheet, sheet,
                       {{kIdPicture, pic::kFiringGoodResult}, {1023, pic::kFiringBadResult}}) {}
};

// The value lists ("1" to "9"); only 1029 is shown.
class CFire4Page : public CFourListValuePage {
 public:
  explicit CFire4Page(CMelvoSheet& sheet)
      : CFourListValuePage(kPageFire4, sheet, NumberListItems(1, 9, false), kFiringNeutralPosition, kPageFire3,
                           kPageFire6) {}

 protected:
  // The label is set from the head currently stored on the sheet, because the same page serves
  // every head in turn.
  void Describe() override { SetText(1025, FiringRowLabel(Sheet()->GetFiringHead())); }
  // All four lists are read, also the hidden ones, because FiringAdjustmentValues takes four
  // positions in the order of kLists. Its four results go to the sheet in the same order, and the
  // sheet's code is returned to the base page.
  int Send() override {
    std::array<int, 4> positions{};
    for (std::size_t i = 0; i < 4; ++i) positions[i] = Position(kLists[i]);
    const auto v = FiringAdjustmentValues(positions);
    return Sheet()->UpdateFiringAdjustment(v[0], v[1], v[2], v[3]);
  }
  void OpenExample() override { ShowExample<CFireExam1Dlg>(); }
};

class CFire6Page : public CResultPage {
 public:
  explicit CFire6Page(CMelvoSheet& sheet) : CResultPage(kPageFire6, sheet, {1138, kPageFire4, kPageFire1, false}) {}

 protected:
  // The head is marked done before AllFiringDone is asked, so that the head just confirmed counts.
  // While heads remain, the marker is set to kPageFire1, which is neither of the two values that
  // make CFire1Page keep its old choice; the page therefore preselects a new head.
  LRESULT Confirmed() override {
    CMelvoSheet& s = *Sheet();
    s.MarkFiringDone();
    if (s.AllFiringDone()) {
      ShowInfo(text::kFiringAllDone);
      return kMainPage;
    }
    s.SetReturnMarker(kPageFire1);
    return kPageFire1;
  }
  void OpenExample() override { ShowExample<CFireExam2Dlg>(); }
};

using CFire2Page = CSendStep<kFiringSteps>;
using CFire3Page = CPrintStep<kFiringSteps, false>;
using CFire5Page = CPrintStep<kFiringSteps, true>;

}  // namespace

// Each class is registered under the id its constructor passes to the base. Pages 2, 3 and 5 are
// aliases of the step templates, and their ids must agree with sendPage, printPage and reprintPage
// in kFiringSteps.
CAREDESK_REGISTER_PAGE(CFire0Page, kPageFire0);
CAREDESK_REGISTER_PAGE(CFire1Page, kPageFire1);
CAREDESK_REGISTER_PAGE(CFire2Page, kPageFire2);
CAREDESK_REGISTER_PAGE(CFire3Page, kPageFire3);
CAREDESK_REGISTER_PAGE(CFire4Page, kPageFire4);
CAREDESK_REGISTER_PAGE(CFire5Page, kPageFire5);
CAREDESK_REGISTER_PAGE(CFire6Page, kPageFire6);

}  // namespace caredesk
