// The white and colour alignment wizard: background choice (112), pair selection (517), send
// (113), print (114), X and Y offsets (115), reprint (116) and result (117), with the example
// dialogs 118 and 119. It aligns the white heads with the colour or the PL/VM heads from the
// square of a 13 x 13 matrix where no white line shows.
#include "hosthelpers/hostenv.h"
#include "messages.h"
#include "procedures/adjust_values.h"
#include "procedures/pages/adjust_pages.h"
#include "procedures/resource_ids.h"

namespace caredesk {
namespace {

using namespace procedures;

constexpr int kRadioShirt = 1009, kRadioPaper = 1010;
// The Y list has the lower id. Take care not to swap the two, since they hold the same items and a
// mix-up would not show on the page.
constexpr int kListY = 1091, kListX = 1092;
namespace pic = procedures::picture;

// The background is stored as a number: 1 is paper, and any other value counts as a shirt.
bool OnPaper(const CMelvoSheet& s) { return s.GetAlignBackground() == 1; }

// Black paper in the middle of the platen or a shirt; the colour pair's texts or the PL/VM
// pair's.
StepResources AlignTexts(const CMelvoSheet& s) {
  // The two choices are independent: the background selects sheet, pictures and reprint text, the
  // pair selects the reset note and panel text. Paper with the PL/VM pair, for example, gives
  // kBlackSheetMiddle together with kPanelAlignPlvm.
  const bool paper = OnPaper(s), colour = s.AlignPairIsColor();
  return {
      .sendText = paper ? text::kBlackPaperMiddle : text::kShirtOnPlaten,
      .sendPicture = paper ? pic::kBlackSheetMiddle : pic::kShirt,
      .resetNote = colour ? text::kResetWhiteColorAlignment : text::kResetWhitePlvmAlignment,
      .printText = colour ? text::kPanelAlignColor : text::kPanelAlignPlvm,
      .printPicture = paper ? pic::kBlackSheetMiddlePrint : pic::kShirtPrint,
      .reprintText = paper ? text::kReprintBlackPaperMiddle : text::kReprintShirt,
  };
}

// The reset of the white alignment is the operator's choice.
constexpr AdjustmentSteps kAlignSteps{
    .sendPage = kPagePos2,
    .printPage = kPagePos3,
    .reprintPage = kPagePos5,
    .sendBack = kPagePos0,
    .resetOptional = true,
    .sendTextControl = 1075,
    .resetNoteControl = 1079,
    .printTextControl = 1083,
    .reprintTextControl = 1095,
    .resources = AlignTexts,
    .reset = [](CMelvoSheet& s) { return s.ResetWhiteAlignment(); },
    .pattern = [](const CMelvoSheet& s) { return AlignPattern(s.GetAlignPair(), s.GetAlignBackground()); },
};

// Chooses the background, which later decides the texts, the pictures and the pattern of the
// wizard.
class CPos1Page : public CProcedurePage {
 public:
  explicit CPos1Page(CMelvoSheet& sheet) : CProcedurePage(kPagePos1, sheet) {}

  BOOL OnInitDialog() override {
    CProcedurePage::OnInitDialog();
    // The shirt button is disabled here and nothing in this class enables it again, so paper is
    // the choice the operator can make.
    Enable(kRadioShirt, false);
    SetChecked(kRadioPaper, true);
    return TRUE;
  }
  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    entryMarker_ = TakeReturnMarker();
    // With the marker of the send or result page the present choice stays. Otherwise paper is set
    // again; both buttons are written because checking one through CheckDlgButton does not clear
    // the other.
    if (entryMarker_ != kPagePos2 && entryMarker_ != kPagePos6) {
      SetChecked(kRadioShirt, false);
      SetChecked(kRadioPaper, true);
    }
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override { return entryMarker_ == kPagePos6 ? LRESULT{kPagePos6} : kMainPage; }
  LRESULT OnWizardNext() override {
    // Must be stored before the wizard goes on, because AlignTexts and the pattern callback read
    // it from the sheet.
    Sheet()->SetAlignBackground(IsChecked(kRadioPaper) ? 1 : 0);
    return kPagePos0;
  }

 private:
  std::int32_t entryMarker_ = -1;
};

// The base page runs the choice of the pair; the two overrides connect it to the alignment's own
// done flags and pair, separate from those of the colour wizard.
class CPos0Page : public CTwoPairPage {
 public:
  explicit CPos0Page(CMelvoSheet& sheet) : CTwoPairPage(kPagePos0, sheet, false, kPagePos1, kPagePos2) {}

 protected:
  bool IsDone(int pair) const override { return Sheet()->IsAlignDone(pair); }
  void StorePair(int pair) override { Sheet()->SetAlignPair(pair); }
};

// The picture depends on the background, which is read while the dialog is constructed. The sheet
// is dereferenced there and must not be null.
class CPosExam1Dlg : public CExampleDialog {
 public:
  explicit CPosExam1Dlg(CMelvoSheet* sheet)
      : CExampleDialog(example::kAlignMatrix, sheet, nullptr,
                       {{kIdPicture, OnPaper(*sheet) ? pic::kMatrixOnBlackPaper : pic::kMatrixOnShirt}}) {}
};

// Control 1023 shows the aligned matrix and 1024 the unaligned one, which is the picture
// CPosExam1Dlg uses.
class CPosExam2Dlg : public CExampleDialog {
 public:
  explicit CPosExam2Dlg(CMelvoSheet* sheet)
      : CExampleDialog(example::kAlignResults, sheet, sheet,
                       {{1023, OnPaper(*sheet) ? pic::kMatrixOnBlackPaperAligned : pic::kMatrixOnShirtAligned},
                        {1024, OnPaper(*sheet) ? pic::kMatrixOnBlackPaper : pic::kMatrixOnShirt}}) {}
};

class CPos4Page : public CProcedurePage {
 public:
  explicit CPos4Page(CMelvoSheet& sheet) : CProcedurePage(kPagePos4, sheet) {}

  BOOL OnInitDialog() override {
    CProcedurePage::OnInitDialog();
    FillOffsetList();
    return TRUE;
  }
  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    // Offsets start from neutral on every activation, so those of an earlier round do not carry
    // over.
    SelectPosition(kListX, kAlignNeutralPosition);
    SelectPosition(kListY, kAlignNeutralPosition);
    entryMarker_ = TakeReturnMarker();
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override { return entryMarker_ == kPagePos6 ? kPagePos6 : kPagePos3; }
  // The wait cursor lasts until the function returns and so covers both the reading of the block
  // and the update.
  LRESULT OnWizardNext() override {
    CWaitCursor wait;
    return Send();
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    ShowExampleOnClick<CPosExam1Dlg>(wParam);
    return CProcedurePage::OnCommand(wParam, lParam);
  }

 private:
  void FillOffsetList() const {
    // From 6 down to -6 there are 13 items, one for each row or column of the matrix.
    const auto items = NumberListItems(6, -6, false);
    for (int list : {kListY, kListX}) {
      FillList(list, items);
      SelectPosition(list, kAlignNeutralPosition);
    }
  }
  // Reads the present alignment, checks the new X offset against it and only then sends. Each
  // failure shows its message and returns -1, which keeps the page open; success returns 0, which
  // lets the property sheet go to its next page.
  LRESULT Send() const {
    const AlignOffsets offsets = AlignmentOffsets(Position(kListX), Position(kListY));
    CMelvoSheet& s = *Sheet();
    std::int32_t stored = 0, currentX = 0;
    const int code = s.LoadAlignmentBlock(stored, currentX);
    if (code != 0) return Failed(code);
    // The check needs currentX from the block just loaded, so the load cannot be moved below it.
    // When the check fails, nothing is sent to the printer.
    if (!AlignXInRange(currentX, offsets.x)) {
      ShowStop(text::kAlignXOutOfRange);
      return -1;
    }
    // Here Y comes before X, the reverse of the call to AlignmentOffsets above. Both are plain
    // numbers, so the compiler would not notice a swap.
    const int update = s.UpdateWhiteAlignment(offsets.y, offsets.x);
    return update != 0 ? Failed(update) : 0;
  }
  // The application's standard message box: the text, a stop icon, OK.
  void ShowStop(UINT stringId) const {
    std::u16string text;
    // LoadLangCString returns 0 on success; without the text no box appears, but the caller still
    // refuses the value.
    if (hosthelpers::LoadLangCString(stringId, text) == 0)
      ::MessageBoxW(m_hWnd, text.c_str(), kCaption, MB_OK | MB_ICONSTOP);
  }

  std::int32_t entryMarker_ = -1;
};

class CPos6Page : public CResultPage {
 public:
  explicit CPos6Page(CMelvoSheet& sheet) : CResultPage(kPagePos6, sheet, {1101, kPagePos4, kPagePos1, true}) {}

 protected:
  // The pair is marked done before AllAlignDone is asked, so that the last pair ends the wizard.
  // If a pair remains, the pair selection comes next and the background is kept.
  LRESULT Confirmed() override {
    CMelvoSheet& s = *Sheet();
    s.MarkAlignDone();
    if (s.AllAlignDone()) {
      ShowInfo(text::kAlignAllDone);
      return kMainPage;
    }
    s.SetReturnMarker(kPagePos6);
    return kPagePos0;
  }
  void OpenExample() override { ShowExample<CPosExam2Dlg>(); }
};

using CPos2Page = CSendStep<kAlignSteps>;
using CPos3Page = CPrintStep<kAlignSteps, false>;
using CPos5Page = CPrintStep<kAlignSteps, true>;

}  // namespace

// Pages 2, 3 and 5 are step templates over kAlignSteps; their ids must agree with sendPage,
// printPage and reprintPage there.
CAREDESK_REGISTER_PAGE(CPos0Page, kPagePos0);
CAREDESK_REGISTER_PAGE(CPos1Page, kPagePos1);
CAREDESK_REGISTER_PAGE(CPos2Page, kPagePos2);
CAREDESK_REGISTER_PAGE(CPos3Page, kPagePos3);
CAREDESK_REGISTER_PAGE(CPos4Page, kPagePos4);
CAREDESK_REGISTER_PAGE(CPos5Page, kPagePos5);
CAREDESK_REGISTER_PAGE(CPos6Page, kPagePos6);

}  // namespace caredesk
