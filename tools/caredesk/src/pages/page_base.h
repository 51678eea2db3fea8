// CMelvoPage: the base of every wizard page of the sheet. A page reaches the sheet's state and
// printer operations through Sheet(); its Back and Next handlers return the page flow's value:
// 0 (kNextNeighbour) for the neighbour in the page order, -1 (kStay) to stay, or the dialog id
// of the page to show (101 for the main page).
//
// A page class registers itself in its source file: CAREDESK_REGISTER_PAGE(CFire0Page, kPageFire0);
// its constructor takes the sheet: CFire0Page(CMelvoSheet& sheet) : CMelvoPage(kPageFire0, sheet) {}
#pragma once

#include "page_table.h"
#include "sheet.h"

namespace caredesk {

class CMelvoPage : public CPropertyPage {
 public:
  CMelvoPage(UINT dialogId, CMelvoSheet& sheet);
  CMelvoSheet* Sheet() const { return sheet_; }
  UINT DialogId() const { return dialogId_; }

 private:
  CMelvoSheet* sheet_;
  UINT dialogId_;
};

}  // namespace caredesk
