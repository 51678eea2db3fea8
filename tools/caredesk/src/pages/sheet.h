// CMelvoSheet: the maintenance tool's one modal property sheet in wizard mode. It owns the 52
// pages (built from the page table, page_table.h), the state the procedures share and the
// printer operations (both from caredesk::SheetCore); the derived fonts of the pages, the
// deferred setting of the wizard buttons and the About entry of the system menu are those of
// the operator programs' shared sheet (toolscommon::CToolSheet).
//
// UI thread only (the log worker reaches the sheet only through SheetCore::DownloadLog).
#pragma once

#include <memory>
#include <vector>

#include "page_table.h"
#include "platform/afx.h"
#include "sheet_core.h"
#include "toolscommon/toolsheet.h"

namespace caredesk {

class CMelvoPage;

class CMelvoSheet : public toolscommon::CToolSheet, public SheetCore {
 public:
  // Caption string 258, the given parent and start page; the registered pages of the page
  // table are built and added in its order; wizard mode, no Help button, small icon 166.
  CMelvoSheet(int& demoMode, CWnd* parent = nullptr, UINT startPage = 0);
  ~CMelvoSheet() override;

  // Posts PSM_SETWIZBUTTONS with every button off (only a disabled Finish when flags ask for
  // Finish), then the flags themselves 50 ms later (a timer whose id is the flags).
  void SetWizButtonsDeferred(DWORD flags);
  // The first page whose dialog id is id becomes the active page; nothing for an unknown id.
  void ShowPageById(UINT id);
  // The Cancel button's text becomes the string (SetLangWindowText).
  void SetCancelButtonText(UINT stringId);

 protected:
  void ShowAbout() override;

 private:
  std::vector<std::unique_ptr<CMelvoPage>> pages_;
};

}  // namespace caredesk
