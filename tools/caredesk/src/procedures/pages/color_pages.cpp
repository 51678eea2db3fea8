// The colour head adjustment wizard: confirmation (159), pair selection (512), send (160),
// print (161), value (162), reprint (163) and result (164), with the example dialog 165. It
// balances the density of the two heads of the colour or PL/VM pair: the chosen number v is
// sent as the V-rating adjustment v, -v.
#include "procedures/adjust_values.h"
#include "procedures/pages/adjust_pages.h"

namespace caredesk {
namespace {

using namespace procedures;

bool ColourPair(const CMelvoSheet& s) { return s.ColorPairIsColor(); }

class CColor1Page : public CConfirmPage {
 public:
  explicit CColor1Page(CMelvoSheet& sheet) : CConfirmPage(kPageColor1, sheet, kPageColor0) {}
};

class CColor0Page : public CProcedurePage {
 public:
  explicit CColor0Page(CMelvoSheet& sheet) : CProcedurePage(kPageColor0, sheet) {}

  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    const CMelvoSheet& s = *Sheet();
    ShowSpecialRows(s.HasSpecialHeads(), false);
    ShowHeadStatus(0, s.IsColorDone(0));
    ShowHeadStatus(4, s.IsColorDone(4));
    DoneFlags done{};
    done[0] = s.IsColorDone(0) ? 1 : 0;
    done[4] = s.IsColorDone(4) ? 1 : 0;
    const int pair = PreselectPairOfTwo(done, s.HasSpecialHeads());
    SetChecked(kIdHeadRadio, pair == 0);
    SetChecked(kIdHeadRadio + 4, pair == 4);
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override { return kPageColor1; }
  LRESULT OnWizardNext() override {
    Sheet()->SetColorPair(IsChecked(kIdHeadRadio) ? 0 : 4);
    return kPageColor2;
  }
};

class CColor2Page : public CProcedurePage {
 public:
  explicit CColor2Page(CMelvoSheet& sheet) : CProcedurePage(kPageColor2, sheet) {}

  BOOL OnInitDialog() override {
    CProcedurePage::OnInitDialog();
    SetPicture(182);
    return TRUE;
  }
  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    SetChecked(kIdResetBox, false);
    SetText(1118, ColourPair(*Sheet()) ? 472 : 526);
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override {
    Sheet()->SetReturnMarker(kPageColor2);
    return kPageColor0;
  }
  LRESULT OnWizardNext() override {
    CMelvoSheet& s = *Sheet();
    return ResetAndPrint(IsChecked(kIdResetBox), [&] { return s.ResetVRatingAdjustment(); },
                         static_cast<UINT>(ColorPattern(s.GetColorPair())), 0);
  }
};

class CColor3Page : public CPrintPage {
 public:
  explicit CColor3Page(CMelvoSheet& sheet) : CPrintPage(kPageColor3, sheet, PSWIZB_BACK | PSWIZB_NEXT) {}
  BOOL OnInitDialog() override {
    CPrintPage::OnInitDialog();
    SetPicture(183);
    return TRUE;
  }

 protected:
  void Describe() override { SetText(1122, ColourPair(*Sheet()) ? 513 : 514); }
};

class CColorExam1Dlg : public CExampleDialog {
 public:
  explicit CColorExam1Dlg(CMelvoSheet* sheet) : CExampleDialog(165, sheet, nullptr, {{kIdPicture, 194}}) {}
};

constexpr int kColorLists[4] = {1029, 1030, 1031, 1032};

class CColor4Page : public CProcedurePage {
 public:
  explicit CColor4Page(CMelvoSheet& sheet) : CProcedurePage(kPageColor4, sheet) {}

  BOOL OnInitDialog() override {
    CProcedurePage::OnInitDialog();
    for (int control : {1026, 1030, 1027, 1031, 1028, 1032}) Show(control, false);
    return TRUE;
  }
  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    const auto items = NumberListItems(-4, 4, true);
    for (int list : kColorLists) {
      FillList(list, items);
      SelectPosition(list, kColorNeutralPosition);
    }
    SetText(1125, ColourPair(*Sheet()) ? 474 : 527);
    entryMarker_ = TakeReturnMarker();
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override { return entryMarker_ == kPageColor6 ? kPageColor6 : kPageColor3; }
  LRESULT OnWizardNext() override {
    const auto v = ColorAdjustmentValues(Position(1029));
    const int code = Sheet()->UpdateVRatingAdjustment(v[0], v[1]);
    return code != 0 ? Failed(code) : 0;
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kIdExample && HIWORD(wParam) == BN_CLICKED) {
      CColorExam1Dlg dialog(Sheet());
      dialog.DoModal();
    }
    return CProcedurePage::OnCommand(wParam, lParam);
  }

 private:
  std::int32_t entryMarker_ = -1;
};

class CColor5Page : public CPrintPage {
 public:
  explicit CColor5Page(CMelvoSheet& sheet) : CPrintPage(kPageColor5, sheet, PSWIZB_NEXT) {}
  BOOL OnInitDialog() override {
    CPrintPage::OnInitDialog();
    SetPicture(183);
    return TRUE;
  }
};

class CColor6Page : public CResultPage {
 public:
  explicit CColor6Page(CMelvoSheet& sheet) : CResultPage(kPageColor6, sheet, {1138, kPageColor4, kPageColor0, false}) {}

 protected:
  LRESULT Confirmed() override {
    CMelvoSheet& s = *Sheet();
    s.MarkColorDone();
    if (s.AllColorDone()) {
      ShowInfo(478);
      return kMainPage;
    }
    return kPageColor0;
  }
  void OpenExample() override {
    CColorExam1Dlg dialog(Sheet());
    dialog.DoModal();
  }
};

}  // namespace

CAREDESK_REGISTER_PAGE(CColor0Page, kPageColor0);
CAREDESK_REGISTER_PAGE(CColor1Page, kPageColor1);
CAREDESK_REGISTER_PAGE(CColor2Page, kPageColor2);
CAREDESK_REGISTER_PAGE(CColor3Page, kPageColor3);
CAREDESK_REGISTER_PAGE(CColor4Page, kPageColor4);
CAREDESK_REGISTER_PAGE(CColor5Page, kPageColor5);
CAREDESK_REGISTER_PAGE(CColor6Page, kPageColor6);

}  // namespace caredesk
