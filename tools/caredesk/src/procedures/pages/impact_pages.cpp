// The platen-rolling adjustment wizard: confirmation (131); first phase: reset and feeding
// pattern 1 (124), print (125), forward and reverse values (126), reprint (127), result (130);
// second phase: feeding pattern 2 (135), print (136), belt pitch and head length values (132).
// Example dialogs 128, 129 and 134. The wizard keeps no Done state.
#include <array>

#include "procedures/adjust_values.h"
#include "procedures/pages/adjust_pages.h"

namespace caredesk {
namespace {

// A value as the printer's signed byte carries it: the low eight bits, two's complement.
constexpr int SignedByte(int value) { return ((value & 0xFF) ^ 0x80) - 0x80; }

using namespace procedures;

// Controls of the two platen values; both lists get the same items and the same neutral position.
constexpr int kListForward = 1037, kListReverse = 1038;
// The order of these ids is the order of the arguments of UpdateBeltPitchCorrection, so it must
// not be changed on its own.
constexpr std::array<int, 4> kPitchLists = {1219, 1220, 1221, 1222};

class CImpactPreCheckPage : public CConfirmPage {
 public:
  explicit CImpactPreCheckPage(CMelvoSheet& sheet) : CConfirmPage(kPageImpactPreCheck, sheet, kPageImpact1, true) {}
};

// A send page of the wizard: feeding pattern 1 after the reset, or feeding pattern 2 alone.
class CFeedingSendPage : public CProcedurePage {
 public:
  CFeedingSendPage(UINT dialogId, CMelvoSheet& sheet, bool reset, UINT pattern, LRESULT back, LRESULT next)
      : CProcedurePage(dialogId, sheet), reset_(reset), pattern_(pattern), back_(back), next_(next) {}

  // The picture is loaded again on each activation; SetPicture releases the one before it.
  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    SetPicture(205);
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override { return back_; }
  // The reset callback holds a reference to the sheet and is passed together with the flag, the
  // pattern and the page to go to. One handler thus serves both phases, which differ only in the
  // constructor arguments.
  LRESULT OnWizardNext() override {
    CMelvoSheet& s = *Sheet();
    return ResetAndPrint(
        reset_, [&] { return s.ResetCarriageCorrection(); }, pattern_, next_);
  }

 private:
  // These four values are fixed by the derived class at construction and decide the whole
  // behaviour of the page.
  bool reset_;
  UINT pattern_;
  LRESULT back_, next_;
};

class CImpact1Page : public CFeedingSendPage {
 public:
  explicit CImpact1Page(CMelvoSheet& sheet)
      : CFeedingSendPage(kPageImpact1, sheet, true, kFeedingPattern1, kPageImpactPreCheck, kPageImpact2) {}
};

// The second phase passes false for the reset: by now CImpact3Page has sent its forward and
// reverse values through UpdateCarriageCorrection, and pattern 2 is printed on top of them.
class CImpact6Page : public CFeedingSendPage {
 public:
  explicit CImpact6Page(CMelvoSheet& sheet)
      : CFeedingSendPage(kPageImpact6, sheet, false, kFeedingPattern2, kPageImpact5, kPageImpact7) {}
};

// A print or reprint page whose Next records itself in ReturnMarker.
class CFeedingPrintPage : public CPrintPage {
 public:
  CFeedingPrintPage(UINT dialogId, CMelvoSheet& sheet, DWORD buttons, LRESULT back, LRESULT next)
      : CPrintPage(dialogId, sheet, buttons), back_(back), next_(next) {}
  LRESULT OnWizardBack() override { return back_; }
  // The dialog id serves as the marker, so the page that follows can tell which print page led to
  // it.
  LRESULT OnWizardNext() override {
    Sheet()->SetReturnMarker(static_cast<std::int32_t>(DialogId()));
    return next_;
  }

 protected:
  void Describe() override { SetPicture(206); }

 private:
  LRESULT back_, next_;
};

class CImpact2Page : public CFeedingPrintPage {
 public:
  explicit CImpact2Page(CMelvoSheet& sheet)
      : CFeedingPrintPage(kPageImpact2, sheet, PSWIZB_BACK | PSWIZB_NEXT, kPageImpact1, kPageImpact3) {}
};

// PSWIZB_NEXT alone leaves Back disabled: the values have already been sent when this page
// appears, and the only way on is to the result.
class CImpact4Page : public CFeedingPrintPage {
 public:
  explicit CImpact4Page(CMelvoSheet& sheet)
      : CFeedingPrintPage(kPageImpact4, sheet, PSWIZB_NEXT, kPageImpact3, kPageImpact5) {}
};

class CImpact7Page : public CFeedingPrintPage {
 public:
  explicit CImpact7Page(CMelvoSheet& sheet)
      : CFeedingPrintPage(kPageImpact7, sheet, PSWIZB_BACK | PSWIZB_NEXT, kPageImpact6, kPageImpact8) {}
};

class CImpactExam1Dlg : public CExampleDialog {
 public:
  explicit CImpactExam1Dlg(CMelvoSheet* sheet)
      : CExampleDialog(128, sheet, nullptr, {{kIdPicture, 207}, {1023, 208}}) {}
};
// Shows four pictures, and passes the sheet a second time so that the bold controls of the dialog
// get their font.
class CImpactExam2Dlg : public CExampleDialog {
 public:
  explicit CImpactExam2Dlg(CMelvoSheet* sheet)
      : CExampleDialog(129, sheet, sheet, {{kIdPicture, 211}, {1023, 212}, {1024, 209}, {1025, 210}}) {}
};
class CImpactExam3Dlg : public CExampleDialog {
 public:
  explicit CImpactExam3Dlg(CMelvoSheet* sheet) : CExampleDialog(134, sheet, nullptr, {{kIdPicture, 207}}) {}
};

// Takes the forward and reverse values of the first phase. The page is used for the first choice
// and again when the result page sends the operator back.
class CImpact3Page : public CProcedurePage {
 public:
  explicit CImpact3Page(CMelvoSheet& sheet) : CProcedurePage(kPageImpact3, sheet) {}

  // The base call comes first because it sets the dialog's texts. Both lists run from 10 down to
  // -10 and are filled once; the selection is made on each activation.
  BOOL OnInitDialog() override {
    CProcedurePage::OnInitDialog();
    const auto items = NumberListItems(10, -10, true);
    FillList(kListForward, items);
    FillList(kListReverse, items);
    return TRUE;
  }
  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    // Both lists return to neutral on every activation, so a choice from an earlier round is not
    // sent again by accident.
    SelectPosition(kListForward, kPlatenNeutralPosition);
    SelectPosition(kListReverse, kPlatenNeutralPosition);
    // The marker is read but not cleared, unlike with TakeReturnMarker. It stays on the sheet
    // until Next replaces it.
    entryMarker_ = Sheet()->GetReturnMarker();
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override { return entryMarker_ == kPageImpact5 ? kPageImpact5 : kPageImpact2; }
  LRESULT OnWizardNext() override {
    // SignedByte leaves values from -128 to 127 as they are: -3 has the low byte 0xFD, the
    // exclusive or gives 0x7D, which is 125, and 125 - 128 is -3. Anything outside wraps, for
    // example 200 to -56.
    const int forward = SignedByte(PlatenValue(Position(kListForward)));
    const int reverse = SignedByte(PlatenValue(Position(kListReverse)));
    const int code = Sheet()->UpdateCarriageCorrection(forward, reverse);
    // Failed shows the error and returns -1, which keeps the wizard on this page. The marker is
    // set only after a successful update.
    if (code != 0) return Failed(code);
    Sheet()->SetReturnMarker(kPageImpact3);
    return kPageImpact4;
  }

 protected:
  // The click is checked for the example button first; the base class still gets every command
  // afterwards.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    ShowExampleOnClick<CImpactExam1Dlg>(wParam);
    return CProcedurePage::OnCommand(wParam, lParam);
  }

 private:
  std::int32_t entryMarker_ = -1;
};

class CImpact5Page : public CResultPage {
 public:
  explicit CImpact5Page(CMelvoSheet& sheet)
      : CResultPage(kPageImpact5, sheet, {1203, kPageImpact3, kPageImpact1, false}) {}
  LRESULT OnWizardBack() override { return kPageImpact4; }

 protected:
  // There is no Done flag to set here. Confirming the first phase only records the marker and
  // moves on to feeding pattern 2.
  LRESULT Confirmed() override {
    Sheet()->SetReturnMarker(kPageImpact5);
    return kPageImpact6;
  }
  void OpenExample() override { ShowExample<CImpactExam2Dlg>(); }
};

// Last page of the wizard: sends the four values of the second phase and returns to the main page.
class CImpact8Page : public CProcedurePage {
 public:
  explicit CImpact8Page(CMelvoSheet& sheet) : CProcedurePage(kPageImpact8, sheet) {}

  BOOL OnInitDialog() override {
    CProcedurePage::OnInitDialog();
    FillPitchLists();
    return TRUE;
  }
  BOOL OnSetActive() override {
    for (int list : kPitchLists) SelectPosition(list, kPlatenNeutralPosition);
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    return CProcedurePage::OnSetActive();
  }
  // Zero lets the property sheet go to the page before this one in its own order, instead of
  // naming a target.
  LRESULT OnWizardBack() override { return 0; }
  LRESULT OnWizardNext() override {
    std::array<int, 4> v{};
    // The value comes from the text of the selected item, not from its position as in
    // CImpact3Page. The wording of the list items is therefore part of the calculation, and a
    // change to their format must suit ListTextValue.
    for (std::size_t i = 0; i < 4; ++i) v[i] = SignedByte(ListTextValue(Text(kPitchLists[i])));
    const int code = Sheet()->UpdateBeltPitchCorrection(v[0], v[1], v[2], v[3]);
    // On failure the page stays open with the operator's selections, and neither the message nor
    // the marker below is reached.
    if (code != 0) return Failed(code);
    ShowInfo(443);
    Sheet()->SetReturnMarker(kPageImpact8);
    return kMainPage;
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    ShowExampleOnClick<CImpactExam3Dlg>(wParam);
    return CProcedurePage::OnCommand(wParam, lParam);
  }

 private:
  // FillList empties a list before it adds the items, which also drops the selection, so the
  // neutral position must be selected after the filling.
  void FillPitchLists() const {
    const auto items = NumberListItems(10, -10, true);
    for (int list : kPitchLists) {
      FillList(list, items);
      SelectPosition(list, kPlatenNeutralPosition);
    }
  }
};

}  // namespace

// The ids here must match those in the constructors. The page numbers do not follow the order of
// the wizard's two phases; that order lies in the back and next targets.
CAREDESK_REGISTER_PAGE(CImpactPreCheckPage, kPageImpactPreCheck);
CAREDESK_REGISTER_PAGE(CImpact1Page, kPageImpact1);
CAREDESK_REGISTER_PAGE(CImpact2Page, kPageImpact2);
CAREDESK_REGISTER_PAGE(CImpact3Page, kPageImpact3);
CAREDESK_REGISTER_PAGE(CImpact4Page, kPageImpact4);
CAREDESK_REGISTER_PAGE(CImpact5Page, kPageImpact5);
CAREDESK_REGISTER_PAGE(CImpact6Page, kPageImpact6);
CAREDESK_REGISTER_PAGE(CImpact7Page, kPageImpact7);
CAREDESK_REGISTER_PAGE(CImpact8Page, kPageImpact8);

}  // namespace caredesk
