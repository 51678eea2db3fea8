// The updater's wizard: the sheet (the update state of UpdateLogic, the deferred wizard
// buttons, the About item of the system menu) and its six pages, each bound to its dialog
// template. UI thread only: the sheet runs modally on the thread that calls DoModal, and every
// printer call of a page blocks that thread until the printer answers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "firmup_app.h"
#include "platform/ui.h"
#include "toolscommon/fontsize.h"
#include "update_logic.h"

class CFirmUpSheet;

// One page: its dialog id, its window once the sheet has made it, and the handlers the sheet's
// notifications reach. A handler's page result is 0 for the neighbouring page in the sheet's
// order, -1 to stay, or the dialog id of the page to go to.
class CFirmUpPage {
 public:
  CFirmUpPage(CFirmUpSheet& sheet, int dialogId) : sheet_(sheet), dialogId_(dialogId) {}
  virtual ~CFirmUpPage() = default;
  CFirmUpPage(const CFirmUpPage&) = delete;
  CFirmUpPage& operator=(const CFirmUpPage&) = delete;

  int DialogId() const { return dialogId_; }
  HWND Window() const { return window_; }
  CFirmUpSheet& Sheet() const { return sheet_; }

  virtual BOOL OnInitDialog() { return TRUE; }
  virtual BOOL OnSetActive() { return TRUE; }
  virtual LRESULT OnWizardNext() { return 0; }
  virtual LRESULT OnWizardBack() { return 0; }
  // A control's notification (WM_COMMAND); true when handled.
  virtual bool OnCommand(int id, WORD code) { return false; }
  // WM_CTLCOLOR* of a control: a brush to draw it with, or null for the default.
  virtual HBRUSH OnCtlColor(HDC dc, HWND control) { return nullptr; }
  virtual void OnDropFiles(HDROP drop) {}

  // The dialog procedure of every page; the page object comes with WM_INITDIALOG.
  static INT_PTR PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  HWND Item(int id) const { return GetDlgItem(window_, id); }
  void SetItemString(int id, UINT stringId) const;
  // Posts PSM_SETWIZBUTTONS to the sheet at once.
  void PostWizButtons(DWORD flags) const;

 private:
  CFirmUpSheet& sheet_;
  int dialogId_;
  HWND window_ = nullptr;
};

class CFirmUpSelectFile : public CFirmUpPage {
 public:
  explicit CFirmUpSelectFile(CFirmUpSheet& sheet) : CFirmUpPage(sheet, 183) {}
  void DoDataExchange(bool save);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  bool OnCommand(int id, WORD code) override;
  void OnDropFiles(HDROP drop) override;
  void OnBrowse();

  std::u16string PathText;  // exchanged with edit 1031
};

class CFirmUpFirst : public CFirmUpPage {
 public:
  explicit CFirmUpFirst(CFirmUpSheet& sheet) : CFirmUpPage(sheet, 106) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  HBRUSH OnCtlColor(HDC dc, HWND control) override;
};

class CFirmUpSelectPrinter : public CFirmUpPage {
 public:
  explicit CFirmUpSelectPrinter(CFirmUpSheet& sheet) : CFirmUpPage(sheet, 156) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  bool OnCommand(int id, WORD code) override;
  void FillPrinterCombo();
  void OnSelectionChange();
  void OnResearch();

  std::u16string ChosenName;

 private:
  void PostButtonsForList() const;
};

class CFirmUp1Time : public CFirmUpPage {
 public:
  explicit CFirmUp1Time(CFirmUpSheet& sheet) : CFirmUpPage(sheet, 166) {}
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  HBRUSH OnCtlColor(HDC dc, HWND control) override;
};

class CFirmUpFinish : public CFirmUpPage {
 public:
  explicit CFirmUpFinish(CFirmUpSheet& sheet) : CFirmUpPage(sheet, 154) {}
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
};

class CFirmUp3_From3 : public CFirmUpPage {
 public:
  explicit CFirmUp3_From3(CFirmUpSheet& sheet) : CFirmUpPage(sheet, 169) {}
  void DoDataExchange(bool save);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  bool OnCommand(int id, WORD code) override;
  HBRUSH OnCtlColor(HDC dc, HWND control) override;

  std::int32_t ConfirmState = 0;  // exchanged with check box 1027
};

class CFirmUpSheet : public flashkit::UpdateLogic {
 public:
  explicit CFirmUpSheet(CKQFirmUpApp& app);

  // Runs the wizard modally: 1 after Finish, 0 after Cancel, -1 when it can't be made.
  INT_PTR DoModal();

  BOOL OnInitDialog();
  // WM_SYSCOMMAND: true when handled (the About item).
  bool OnSysCommand(UINT id);
  void OnTimer(UINT_PTR id);

  // No buttons at once, the asked ones 20 ms later.
  void SetWizButtonsDeferred(DWORD flags);
  void EnableCancelButton(bool enable);
  // Gives a control of a page the large bold font of the sheet's fonts.
  void ApplyLargeBoldFont(HWND control);
  // Control and Shift both held down now.
  static bool IsDemoHotkey();

  CKQFirmUpApp& App() const { return app_; }
  HWND Window() const { return window_; }

  CFirmUpSelectFile SelectFilePage{*this};
  CFirmUpFirst FirstPage{*this};
  CFirmUpSelectPrinter SelectPrinterPage{*this};
  CFirmUp1Time OneTimePage{*this};
  CFirmUpFinish FinishPage{*this};
  CFirmUp3_From3 UpdatingPage{*this};

 private:
  static LRESULT SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR ref);
  static int SheetCallback(HWND window, UINT message, LPARAM lParam);

  CKQFirmUpApp& app_;
  HWND window_ = nullptr;
  toolscommon::CFontSize fonts_;
};

// The About box (dialog 155).
class CAboutDlg {
 public:
  INT_PTR DoModal(HWND owner);
  static INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
