// The firing timing wizard: confirmation (103), head selection (104), send (105), print (106),
// value (107), reprint (108) and result (109), with the example dialogs 110 and 111. One head at
// a time: the head's firing adjustment is reset and its check pattern sent; the operator picks
// the smoothest of nine patterns; the value is sent, the pattern printed again and confirmed.
#include <array>

#include "procedures/adjust_values.h"
#include "procedures/pages/adjust_pages.h"

namespace caredesk {
namespace {

using namespace procedures;

// What the pages show for each head: the send page's text and picture, the print page's panel
// text, the print and reprint picture and the reprint text.
struct FiringHeadTexts {
  UINT sendText, sendPicture, printText, printPicture, reprintText;
};
constexpr std::array<FiringHeadTexts, 6> kHeadTexts = {{
    {300, 199, 309, 200, 321},
    {300, 199, 310, 200, 321},
    {303, 201, 311, 198, 323},
    {303, 201, 312, 198, 323},
    {302, 190, 313, 191, 322},
    {302, 190, 314, 191, 322},
}};

const FiringHeadTexts& TextsOf(const CMelvoSheet& sheet) {
  const int head = sheet.GetFiringHead();
  return kHeadTexts[static_cast<std::size_t>(head >= 0 && head < 6 ? head : 0)];
}

class CFire0Page : public CConfirmPage {
 public:
  explicit CFire0Page(CMelvoSheet& sheet) : CConfirmPage(kPageFire0, sheet, kPageFire1) {}
};

class CFire1Page : public CProcedurePage {
 public:
  explicit CFire1Page(CMelvoSheet& sheet) : CProcedurePage(kPageFire1, sheet) {}

  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    const CMelvoSheet& s = *Sheet();
    ShowSpecialRows(s.HasSpecialHeads(), true);
    for (int head = 0; head < s.HeadCount(); ++head) ShowHeadStatus(head, s.IsFiringDone(head));
    entryMarker_ = TakeReturnMarker();
    if (entryMarker_ != kPageFire2 && entryMarker_ != kPageFire6) {
      const DoneFlags done = DoneFlagsOf([&](int head) { return s.IsFiringDone(head); });
      ::CheckRadioButton(m_hWnd, kIdHeadRadio, kIdHeadRadio + 5, kIdHeadRadio + FirstHeadNotDone(done, s.HeadCount()));
    }
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override { return entryMarker_ == kPageFire6 ? kPageFire6 : kPageFire0; }
  LRESULT OnWizardNext() override {
    const int checked = CheckedButton(kIdHeadRadio, kIdHeadRadio + 5);
    Sheet()->SetFiringHead(checked ? checked - kIdHeadRadio : 0);
    return kPageFire2;
  }

 private:
  std::int32_t entryMarker_ = -1;
};

class CFire2Page : public CProcedurePage {
 public:
  explicit CFire2Page(CMelvoSheet& sheet) : CProcedurePage(kPageFire2, sheet) {}

  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    SetText(1115, TextsOf(*Sheet()).sendText);
    SetPicture(TextsOf(*Sheet()).sendPicture);
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override {
    Sheet()->SetReturnMarker(kPageFire2);
    return 0;
  }
  LRESULT OnWizardNext() override {
    CMelvoSheet& s = *Sheet();
    return ResetAndPrint(
        true, [&] { return s.ResetFiringAdjustment(); }, static_cast<UINT>(FiringPattern(s.GetFiringHead())), 0);
  }
};

class CFire3Page : public CPrintPage {
 public:
  explicit CFire3Page(CMelvoSheet& sheet) : CPrintPage(kPageFire3, sheet, PSWIZB_BACK | PSWIZB_NEXT) {}

 protected:
  void Describe() override {
    SetText(1122, TextsOf(*Sheet()).printText);
    SetPicture(TextsOf(*Sheet()).printPicture);
  }
};

class CFireExam1Dlg : public CExampleDialog {
 public:
  explicit CFireExam1Dlg(CMelvoSheet* sheet) : CExampleDialog(110, sheet, nullptr, {{kIdPicture, 195}}) {}
};

class CFireExam2Dlg : public CExampleDialog {
 public:
  explicit CFireExam2Dlg(CMelvoSheet* sheet) : CExampleDialog(111, sheet, sheet, {{kIdPicture, 196}, {1023, 197}}) {}
};

// The value lists ("1" to "9"); only 1029 is shown.
class CFire4Page : public CFourListValuePage {
 public:
  explicit CFire4Page(CMelvoSheet& sheet)
      : CFourListValuePage(kPageFire4, sheet, NumberListItems(1, 9, false), kFiringNeutralPosition, kPageFire3,
                           kPageFire6) {}

 protected:
  void Describe() override { SetText(1025, FiringRowLabel(Sheet()->GetFiringHead())); }
  int Send() override {
    std::array<int, 4> positions{};
    for (std::size_t i = 0; i < 4; ++i) positions[i] = Position(kLists[i]);
    const auto v = FiringAdjustmentValues(positions);
    return Sheet()->UpdateFiringAdjustment(v[0], v[1], v[2], v[3]);
  }
  void OpenExample() override { ShowExample<CFireExam1Dlg>(); }
};

class CFire5Page : public CPrintPage {
 public:
  explicit CFire5Page(CMelvoSheet& sheet) : CPrintPage(kPageFire5, sheet, PSWIZB_NEXT) {}

 protected:
  void Describe() override {
    SetText(1130, TextsOf(*Sheet()).reprintText);
    SetPicture(TextsOf(*Sheet()).printPicture);
  }
};

class CFire6Page : public CResultPage {
 public:
  explicit CFire6Page(CMelvoSheet& sheet) : CResultPage(kPageFire6, sheet, {1138, kPageFire4, kPageFire1, false}) {}

 protected:
  LRESULT Confirmed() override {
    CMelvoSheet& s = *Sheet();
    s.MarkFiringDone();
    if (s.AllFiringDone()) {
      ShowInfo(332);
      return kMainPage;
    }
    s.SetReturnMarker(kPageFire1);
    return kPageFire1;
  }
  void OpenExample() override { ShowExample<CFireExam2Dlg>(); }
};

}  // namespace

CAREDESK_REGISTER_PAGE(CFire0Page, kPageFire0);
CAREDESK_REGISTER_PAGE(CFire1Page, kPageFire1);
CAREDESK_REGISTER_PAGE(CFire2Page, kPageFire2);
CAREDESK_REGISTER_PAGE(CFire3Page, kPageFire3);
CAREDESK_REGISTER_PAGE(CFire4Page, kPageFire4);
CAREDESK_REGISTER_PAGE(CFire5Page, kPageFire5);
CAREDESK_REGISTER_PAGE(CFire6Page, kPageFire6);

}  // namespace caredesk
