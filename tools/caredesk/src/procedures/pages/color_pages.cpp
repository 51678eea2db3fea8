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

class CColor0Page : public CTwoPairPage {
 public:
  explicit CColor0Page(CMelvoSheet& sheet) : CTwoPairPage(kPageColor0, sheet, true, kPageColor1, kPageColor2) {}

 protected:
  bool IsDone(int pair) const override { return Sheet()->IsColorDone(pair); }
  void StorePair(int pair) override { Sheet()->SetColorPair(pair); }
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
    return ResetAndPrint(
        IsChecked(kIdResetBox), [&] { return s.ResetVRatingAdjustment(); },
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

class CColor4Page : public CFourListValuePage {
 public:
  explicit CColor4Page(CMelvoSheet& sheet)
      : CFourListValuePage(kPageColor4, sheet, NumberListItems(-4, 4, true), kColorNeutralPosition, kPageColor3,
                           kPageColor6) {}

 protected:
  void Describe() override { SetText(1125, ColourPair(*Sheet()) ? 474 : 527); }
  int Send() override {
    const auto v = ColorAdjustmentValues(Position(kLists[0]));
    return Sheet()->UpdateVRatingAdjustment(v[0], v[1]);
  }
  void OpenExample() override { ShowExample<CColorExam1Dlg>(); }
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
  void OpenExample() override { ShowExample<CColorExam1Dlg>(); }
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
