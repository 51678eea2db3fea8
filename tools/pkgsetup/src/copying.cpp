// The copying window (dialog 129, a modeless class-library dialog that is disabled while the
// installer works) and the main thread's message pump between its waits.
#include <algorithm>

#include "installer.h"
#include "platform/afx.h"
#include "platform/uigdi.h"

namespace pkgsetup {

namespace {

constexpr UINT kDialogCopying = 129;
constexpr int kIconControl = 1004;
constexpr int kTextControl = 1003;
constexpr UINT kIcon = 128;

}  // namespace

// The modeless copying window; it deletes itself when its window is gone.
class CCopyingDlg : public CDialog {
 public:
  explicit CCopyingDlg(LANGID language) : CDialog(kDialogCopying), language_(language) {}

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kIcon));
    SendDlgItemMessage(kIconControl, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    SetDlgItemText(kTextControl, LoadLangString(kStrCopying, language_));
    CentreInDesktop();
    return TRUE;
  }

  void PostNcDestroy() override { delete this; }

 private:
  // Centred on the desktop, kept inside the desktop rectangle, size unchanged.
  void CentreInDesktop() {
    CRect desktop, own;
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    GetWindowRect(&own);
    const LONG w = own.Width(), h = own.Height();
    LONG x = desktop.left + (desktop.Width() - w) / 2, y = desktop.top + (desktop.Height() - h) / 2;
    x = std::max(desktop.left, std::min(x, desktop.right - w));
    y = std::max(desktop.top, std::min(y, desktop.bottom - h));
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }

  LANGID language_;
};

void ShowCopyingDialog(InstallContext& context, LANGID language) {
  if (context.copyingDialog) return;
  auto* dialog = new CCopyingDlg(language);
  if (!dialog->Create(kDialogCopying, nullptr)) {
    delete dialog;
    return;
  }
  dialog->ShowWindow(SW_SHOW);
  dialog->EnableWindow(FALSE);  // the user cannot close it
  context.copyingDialog = dialog;
}

void CloseCopyingDialog(InstallContext& context) {
  if (!context.copyingDialog) return;
  context.copyingDialog->EnableWindow(TRUE);
  context.copyingDialog->DestroyWindow();  // the dialog deletes itself
  context.copyingDialog = nullptr;
}

void PumpMessages() {
  CWinApp* app = AfxGetApp();
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(0);
      return;
    }
    if (app ? app->PreTranslateMessage(&msg) : AfxPreTranslateMessage(&msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  if (app) {
    app->OnIdle(0);
    app->OnIdle(1);
  }
}

}  // namespace pkgsetup
