// The converter's classes on the class library: the application object, which chooses the UI
// language from the program's own file name and runs the main dialog; the main dialog, on which
// image files are dropped; and the About box its system menu opens.
#pragma once

#include <string>

#include "platform/afx.h"

namespace alphamaker {

// The application: initialises the common controls, keeps the UI language of its own file
// name and runs the main dialog modally; InitInstance then returns FALSE, so the process ends
// without a message loop.
class CImgConvApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  LANGID m_LangId = 1033;
};

// Dialog 101: its texts in the UI language, the About item (command 16) appended to its system
// menu, icon 128; every dropped file is converted beside itself; minimised, it draws its icon.
class CImgConvDlg : public CDialog {
 public:
  explicit CImgConvDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnSysCommand(UINT id, LPARAM lParam) override;
  void OnDropFiles(HDROP drop) override;
  void OnPaint() override;
  afx_msg LRESULT OnQueryDragIcon(WPARAM, LPARAM);

 protected:
  HICON m_hIcon = nullptr;
  DECLARE_MESSAGE_MAP()
};

// Dialog 100: its texts in the UI language and banner bitmap 129, stretched for the screen's
// horizontal density.
class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
};

// The command of the About item in the main dialog's system menu.
constexpr UINT IDM_ABOUTBOX = 16;

// The part of the program's own path from its last backslash on (the file name with it).
std::u16string OwnFileNamePart();

}  // namespace alphamaker
