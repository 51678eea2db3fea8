// The page kinds that the adjustment wizards share (firing timing, colour heads, white and colour
// alignment, same-colour heads, platen rolling): the confirmation page, the print and reprint
// pages and the result page, each configured by its wizard.
//
// Page flow values: 0 the neighbour in the sheet's page order, -1 stay, else a dialog id.
#pragma once

#include <cstdint>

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
