// The updater's wizard: the sheet (the class library's property sheet in wizard mode, on the
// operator programs' shared sheet toolscommon::CToolSheet, holding the update state of
// UpdateLogic), its six pages (the class library's property pages, one per dialog template) and
// the About box. UI thread only: the sheet runs modally on the thread that calls DoModal, and every
// printer call of a page blocks that thread until the printer answers.
//
// A page's OnWizardNext and OnWizardBack name the following page by its dialog id: 0 is the
// neighbouring page in the sheet's order, -1 stays.
#pragma once

#include <cstdint>

#include "firmup_app.h"
#include "platform/afx.h"
#include "resource.h"
#include "toolscommon/toolsheet.h"
#include "update_logic.h"

class CFirmUpSelectFile : public CPropertyPage {
 public:
  CFirmUpSelectFile() : CPropertyPage(IDD_SELECT_FILE) {}
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  void OnDropFiles(HDROP drop) override;
  afx_msg void OnBrowse();

  CString PathText;  // exchanged with edit 1031

  DECLARE_MESSAGE_MAP()
};

class CFirmUpFirst : public CPropertyPage {
 public:
  CFirmUpFirst() : CPropertyPage(IDD_FIRST) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) override;
};

class CFirmUpSelectPrinter : public CPropertyPage {
 public:
  CFirmUpSelectPrinter() : CPropertyPage(IDD_SELECT_PRINTER) {}
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  void FillPrinterCombo();
  afx_msg void OnSelectionChange();
  afx_msg void OnResearch();

  CComboBox PrinterCombo;  // combo 1001
  CString ChosenName;

 private:
  // Back and Next with an entry in the list, Back alone without.
  void PostButtonsForList();

  DECLARE_MESSAGE_MAP()
};

class CFirmUp1Time : public CPropertyPage {
 public:
  CFirmUp1Time() : CPropertyPage(IDD_ONE_TIME) {}
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) override;
};

class CFirmUpFinish : public CPropertyPage {
 public:
  CFirmUpFinish() : CPropertyPage(IDD_FINISH) {}
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
};

class CFirmUp3_From3 : public CPropertyPage {
 public:
  CFirmUp3_From3() : CPropertyPage(IDD_UPDATING) {}
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) override;
  afx_msg void OnConfirm();

  int ConfirmState = 0;  // exchanged with check box 1027

  DECLARE_MESSAGE_MAP()
};

class CFirmUpSheet : public toolscommon::CToolSheet, public flashkit::UpdateLogic {
 public:
  // Caption "KQV-6 Update", the six pages in their order without Help, the program's icon (128),
  // wizard mode, the About item of string 101. The application's DemoMode is read at every use.
  explicit CFirmUpSheet(CKQFirmUpApp& app, CWnd* parent = nullptr);

  // The sheet a page of the wizard is in (a page's handlers run only while the sheet runs).
  static CFirmUpSheet& Of(const CPropertyPage& page);

  // The pages are made, the failure flag cleared.
  BOOL OnInitDialog() override;

  // Posts PSM_SETWIZBUTTONS with the flags at once.
  void PostWizButtons(DWORD flags);
  // No buttons at once (also when the flags ask for Finish), the asked ones 20 ms later.
  void SetWizButtonsDeferred(DWORD flags);
  // Control and Shift both held down now.
  static bool IsDemoHotkey();

  CKQFirmUpApp& App() const { return app_; }

  CFirmUpSelectFile SelectFilePage;
  CFirmUpFirst FirstPage;
  CFirmUpSelectPrinter SelectPrinterPage;
  CFirmUp1Time OneTimePage;
  CFirmUpFinish FinishPage;
  CFirmUp3_From3 UpdatingPage;

 protected:
  void ShowAbout() override;

 private:
  CKQFirmUpApp& app_;
};

// The About box (dialog 155).
class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* parent = nullptr) : CDialog(IDD_ABOUTBOX, parent) {}
  BOOL OnInitDialog() override;
};
