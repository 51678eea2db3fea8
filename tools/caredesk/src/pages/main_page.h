// CMainPage (dialog 101): the printer list and the procedure menu, the first page of the
// wizard and the page every procedure returns to. CMainPanelDlg (dialog 102) is the menu: a
// scrolling child dialog of the page holding the eleven procedure radio buttons.
#pragma once

#include <cstdint>

#include "page_base.h"

namespace caredesk {

class CMainPanelDlg : public CDialog {
 public:
  CMainPanelDlg() : CDialog(kDialogMainPanel) {}
  // Enter and Escape inside the panel go on to the page and the sheet instead of ending it.
  BOOL PreTranslateMessage(MSG* message) override;
  void ScrollToTop();
  void ScrollToBottom();

 protected:
  void OnVScroll(UINT code, UINT position, CScrollBar* bar) override;

 private:
  void ScrollTo(int target);
};

class CMainPage : public CMelvoPage {
 public:
  explicit CMainPage(CMelvoSheet& sheet) : CMelvoPage(kPageMain, sheet) {}
  ~CMainPage() override;

  // Refills the printer list (demo mode: "Virtual printer" alone), selects the previous choice
  // again by its text (else the first entry) and runs the selection logic; the discovery's
  // result (0 in demo mode).
  int FillPrinterCombo();

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;

 protected:
  void OnSearch();
  void OnVariant();
  void OnPrinterChanged();

 private:
  HWND PanelItem(int id) const;
  bool PanelChecked(int id) const;
  int PrinterCount() const;

  CMainPanelDlg panel_;
  bool panelMade_ = false;
};

}  // namespace caredesk
