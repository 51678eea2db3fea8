// The page kinds that the adjustment wizards share (firing timing, colour heads, white and colour
// alignment, same-colour heads, platen rolling): the confirmation page, the print and reprint
// pages and the result page, each configured by its wizard.
//
// Page flow values: 0 the neighbour in the sheet's page order, -1 stay, else a dialog id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procedures/pages/procedure_page.h"

namespace caredesk {

// Control ids the wizards share.
constexpr int kIdYes = 1017, kIdNo = 1018, kIdExample = 1019, kIdRestart = 1020, kIdReadjust = 1021;
constexpr int kIdPicture = 1022;
constexpr int kIdResetBox = 1080;
constexpr int kIdConfirmBox = 1181;
constexpr int kIdHeadRadio = 1011;   // + HeadIndex
constexpr int kIdHeadStatus = 1001;  // + HeadIndex
constexpr LRESULT kMainPage = 101;

// First page of a procedure: a check box stating that the earlier procedures were done. Entered
// from the main page (ReturnMarker 101) it offers Back only and clears the box (and, with
// `consumeMarker`, sets ReturnMarker to -1); the box offers Next while checked.
class CConfirmPage : public CProcedurePage {
 public:
  CConfirmPage(UINT dialogId, CMelvoSheet& sheet, LRESULT next, bool consumeMarker = false);
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  LRESULT next_;
  bool consumeMarker_;
};

// "The Check Pattern will be printed." / the reprint page: Back and Next (reprint: Next only);
// the wizard's Describe sets the texts and picture of the head or pair.
class CPrintPage : public CProcedurePage {
 public:
  CPrintPage(UINT dialogId, CMelvoSheet& sheet, DWORD buttons);
  BOOL OnSetActive() override;

 protected:
  virtual void Describe() {}

 private:
  DWORD buttons_;
};

// What an adjustment's send, print and reprint pages show for the head, pair or medium the
// operator chose; 0 sets nothing (the reprint page shows the print page's picture).
struct StepResources {
  UINT sendText = 0, sendPicture = 0, resetNote = 0, printText = 0, printPicture = 0, reprintText = 0;
};

// The procedure table of an adjustment's send, print and reprint pages: their ids, the controls
// of their texts, the resources of the operator's choice, the reset and the check pattern.
struct AdjustmentSteps {
  UINT sendPage, printPage, reprintPage;
  LRESULT sendBack;    // the send page's Back (0: its neighbour)
  bool resetOptional;  // the send page's reset box; without it the send page always resets
  int sendTextControl, resetNoteControl, printTextControl, reprintTextControl;
  StepResources (*resources)(const CMelvoSheet& sheet);
  int (*reset)(CMelvoSheet& sheet);
  int (*pattern)(const CMelvoSheet& sheet);
};

// The send page: Back and Next; the medium's text and picture (and the reset note) of the choice.
// Back sets ReturnMarker to this page; Next resets (always, or when the box is checked) and
// sends the check pattern, staying on the first error.
class CSendStepPage : public CProcedurePage {
 public:
  CSendStepPage(CMelvoSheet& sheet, const AdjustmentSteps& steps);
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;

 private:
  const AdjustmentSteps& steps_;
};

// The print page (Back and Next) or the reprint page (Next) of the table: the choice's text and
// the print picture.
class CPrintStepPage : public CPrintPage {
 public:
  CPrintStepPage(CMelvoSheet& sheet, const AdjustmentSteps& steps, bool reprint);

 protected:
  void Describe() override;

 private:
  const AdjustmentSteps& steps_;
  bool reprint_;
};

// The registered classes of a table's pages.
template <const AdjustmentSteps& Steps>
class CSendStep : public CSendStepPage {
 public:
  explicit CSendStep(CMelvoSheet& sheet) : CSendStepPage(sheet, Steps) {}
};
template <const AdjustmentSteps& Steps, bool Reprint>
class CPrintStep : public CPrintStepPage {
 public:
  explicit CPrintStep(CMelvoSheet& sheet) : CPrintStepPage(sheet, Steps, Reprint) {}
};

// The value page of the firing timing and colour wizards: four lists 1029-1032 with the same
// items, only the first shown; on activation every list is refilled and set to the neutral item,
// the entry marker taken from ReturnMarker. Back returns to the result page when Re-adjust opened
// the page, else to the print page; Next sends the wizard's values (Send) and goes on.
class CFourListValuePage : public CProcedurePage {
 public:
  CFourListValuePage(UINT dialogId, CMelvoSheet& sheet, std::vector<std::u16string> items, int neutral, UINT printPage,
                     UINT resultPage);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;

 protected:
  static constexpr int kLists[4] = {1029, 1030, 1031, 1032};
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  virtual void Describe() {}
  virtual int Send() = 0;
  virtual void OpenExample() {}

 private:
  std::vector<std::u16string> items_;
  int neutral_;
  UINT printPage_, resultPage_;
  std::int32_t entryMarker_ = -1;
};

// A selection of two pairs, the colour or white/colour pair (radio 1011) and the PL/VM pair
// (1015), with their Done states; the PL/VM pair is offered first when the first pair is done
// and it is not (with PL/VM heads). `hideSpecialRow`: without PL/VM heads the PL/VM row is hidden.
class CTwoPairPage : public CProcedurePage {
 public:
  CTwoPairPage(UINT dialogId, CMelvoSheet& sheet, bool hideSpecialRow, LRESULT back, LRESULT next);
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override { return back_; }
  LRESULT OnWizardNext() override;

 protected:
  virtual bool IsDone(int pair) const = 0;
  virtual void StorePair(int pair) = 0;

 private:
  bool hideSpecialRow_;
  LRESULT back_, next_;
};

// The result page: Yes offers Next, No offers Re-adjust; Re-adjust goes to the value page and
// Return to Step n to the selection page, each with ReturnMarker = this page's id. The wizard's
// Confirmed runs on Next (after Yes) and returns the page to go to.
class CResultPage : public CProcedurePage {
 public:
  struct Layout {
    int nextText;       // the "- Click "Next"." text shown after Yes
    UINT valuePage;     // Re-adjust
    UINT restartPage;   // Return to Step n
    bool deferButtons;  // Yes and No set the buttons through the sheet's deferred setting
  };
  CResultPage(UINT dialogId, CMelvoSheet& sheet, const Layout& layout);
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  virtual LRESULT Confirmed() = 0;
  virtual void OpenExample() {}

 private:
  void SetResultButtons(DWORD flags) const;
  Layout layout_;
};

}  // namespace caredesk
