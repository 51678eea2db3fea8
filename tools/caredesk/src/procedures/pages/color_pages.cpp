// The colour head adjustment wizard: confirmation (159), pair selection (512), send (160),
// print (161), value (162), reprint (163) and result (164), with the example dialog 165. It
// balances the density of the two heads of the colour or PL/VM pair: the chosen number v is
// sent as the V-rating adjustment v, -v.
#include "procedures/adjust_values.h"
#include "procedures/pages/adjust_pages.h"
#include "procedures/resource_ids.h"

namespace caredesk {
namespace {

using namespace procedures;

namespace pic = procedures::picture;

bool ColourPair(const CMelvoSheet& s) { return s.ColorPairIsColor(); }

// A white sheet at the front centre for either pair; the colour pair's texts or the PL/VM pair's
// (the reprint page has no text of its own).
StepResources ColorTexts(const CMelvoSheet& s) {
  const bool colour = ColourPair(s);
  return {
      .sendPicture = pic::kWhiteSheetFrontCentre,
      .resetNote = colour ? text::kResetColorHeadsAdjustment : text::kResetPlvmHeadsAdjustment,
      .printText = colour ? text::kPanelColorAdjustColor : text::kPanelColorAdjustPlvm,
      .printPicture = pic::kWhiteSheetFrontCentrePrint,
  };
}

// The reset of the V-rating adjustment is the operator's choice.
constexpr AdjustmentSteps kColorSteps{
    .sendPage = kPageColor2,
    .printPage = kPageColor3,
    .reprintPage = kPageColor5,
    .sendBack = kPageColor0,
    .resetOptional = true,
    .sendTextControl = 0,
    .resetNoteControl = 1118,
    .printTextControl = 1122,
    .reprintTextControl = 0,
    .resources = ColorTexts,
    .reset = [](CMelvoSheet& s) { return s.ResetVRatingAdjustment(); },
    .pattern = [](const CMelvoSheet& s) { return ColorPattern(s.GetColorPair()); },
};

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

class CColorExam1Dlg : public CExampleDialog {
 public:
  explicit CColorExam1Dlg(CMelvoSheet* sheet)
      : CExampleDialog(example::kColorPatches, sheet, nullptr, {{kIdPicture, pic::kDensityPatches}}) {}
};

class CColor4Page : public CFourListValuePage {
 public:
  explicit CColor4Page(CMelvoSheet& sheet)
      : CFourListValuePage(kPageColor4, sheet, NumberListItems(-4, 4, true), kColorNeutralPosition, kPageColor3,
                           kPageColor6) {}

 protected:
  void Describe() override { SetText(1125, ColourPair(*Sheet()) ? text::kAdjustColorHeads : text::kAdjustPlvmHeads); }
  int Send() override {
    const auto v = ColorAdjustmentValues(Position(kLists[0]));
    return Sheet()->UpdateVRatingAdjustment(v[0], v[1]);
  }
  void OpenExample() override { ShowExample<CColorExam1Dlg>(); }
};

class CColor6Page : public CResultPage {
 public:
  explicit CColor6Page(CMelvoSheet& sheet) : CResultPage(kPageColor6, sheet, {1138, kPageColor4, kPageColor0, false}) {}

 protected:
  LRESULT Confirmed() override {
    CMelvoSheet& s = *Sheet();
    s.MarkColorDone();
    if (s.AllColorDone()) {
      ShowInfo(text::kColorAllDone);
      return kMainPage;
    }
    return kPageColor0;
  }
  void OpenExample() override { ShowExample<CColorExam1Dlg>(); }
};

using CColor2Page = CSendStep<kColorSteps>;
using CColor3Page = CPrintStep<kColorSteps, false>;
using CColor5Page = CPrintStep<kColorSteps, true>;

}  // namespace

CAREDESK_REGISTER_PAGE(CColor0Page, kPageColor0);
CAREDESK_REGISTER_PAGE(CColor1Page, kPageColor1);
CAREDESK_REGISTER_PAGE(CColor2Page, kPageColor2);
CAREDESK_REGISTER_PAGE(CColor3Page, kPageColor3);
CAREDESK_REGISTER_PAGE(CColor4Page, kPageColor4);
CAREDESK_REGISTER_PAGE(CColor5Page, kPageColor5);
CAREDESK_REGISTER_PAGE(CColor6Page, kPageColor6);

}  // namespace caredesk
