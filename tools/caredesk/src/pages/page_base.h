// CMelvoPage: the base of every wizard page of the sheet. A page reaches the sheet's state and
// printer operations through Sheet(); its Back and Next handlers (OnWizardBack, OnWizardNext)
// return the page flow's value: 0 (kNextNeighbour) for the neighbour in the page order, -1
// (kStay) to stay, or the dialog id of the page to show (101 for the main page).
//
// A page class registers itself in its source file, at namespace scope:
//   CAREDESK_REGISTER_PAGE(CFire0Page, kPageFire0);
// and its constructor takes the sheet:
//   explicit CFire0Page(CMelvoSheet& sheet) : CMelvoPage(kPageFire0, sheet) {}
#pragma once

#include "page_table.h"
#include "sheet.h"

namespace caredesk {

class CMelvoPage : public CPropertyPage {
 public:
  // The page of that dialog template, without a Help button.
  CMelvoPage(UINT dialogId, CMelvoSheet& sheet);
  CMelvoSheet* Sheet() const { return sheet_; }
  UINT DialogId() const { return dialogId_; }

  // Helpers over the page's controls.
  HWND Item(int id) const { return ::GetDlgItem(GetSafeHwnd(), id); }
  void SetText(int control, UINT stringId) const;      // SetLangWindowText
  void SetBoldText(int control, UINT stringId) const;  // the bold font and the string
  std::u16string ItemText(int id) const;

 private:
  CMelvoSheet* sheet_;
  UINT dialogId_;
};

}  // namespace caredesk
