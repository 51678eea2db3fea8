// CMelvoSheet: the maintenance tool's one modal property sheet in wizard mode. It owns the 52
// pages (built from the page table, page_table.h), the state the procedures share and the
// printer operations (both from caredesk::SheetCore), the derived fonts of the pages, the
// deferred setting of the wizard buttons and the About entry of the system menu.
//
// UI thread only (the log worker reaches the sheet only through SheetCore::DownloadLog).
#pragma once

#include <memory>
#include <vector>

#include "page_table.h"
#include "sheet_core.h"
// The class library (CPropertySheet, CPropertyPage, CWnd) and the derived fonts.
#include "kqmfc/afxwin.h"
#include "toolscommon/fontsize.h"

namespace caredesk {

class CMelvoPage;

class CMelvoSheet : public CPropertySheet, public SheetCore {
 public:
  // Caption string 258, the given parent and start page; the pages of the page table are
  // built and added; wizard mode, no Help button, small icon 166.
  CMelvoSheet(int& demoMode, CWnd* parent = nullptr, UINT startPage = 0);
  ~CMelvoSheet() override;

  // Posts PSM_SETWIZBUTTONS with every button off (only a disabled Finish when flags ask for
  // Finish), then the flags themselves 50 ms later (timer id = flags).
  void SetWizButtonsDeferred(DWORD flags);
  // The first page whose dialog id is id becomes the active page; nothing for an unknown id.
  void ShowPageById(UINT id);
  // The Cancel button's text becomes the string.
  void SetCancelButtonText(UINT stringId);
  // Enables or disables the sheet's Cancel button.
  void EnableCancelButton(bool enable);

  void ApplyBoldFont(CWnd* window);
  void ApplyLargeBoldFont(CWnd* window);
  void ApplySmallFont(CWnd* window);

  BOOL OnInitDialog() override;

 protected:
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<std::unique_ptr<CMelvoPage>> pages_;
  toolscommon::CFontSize fonts_;
};

}  // namespace caredesk
