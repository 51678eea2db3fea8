// CAboutDlg: the About box (dialog 100) the sheet's system menu shows.
#pragma once

#include "platform/afx.h"

namespace caredesk {

class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
};

}  // namespace caredesk
