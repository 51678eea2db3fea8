// The copying window (dialog 129, modeless and disabled while the installer works) and the main
// thread's message pump between its waits.
#include "installer.h"
#include "hosthelpers/hostenv.h"
#include "platform/ui.h"
#include "platform/uigdi.h"

namespace pkgsetup {

// The window behind CCopyingDlg: made once, destroyed by CloseCopyingDialog.
class CCopyingDlg {
 public:
  HWND window = nullptr;
};

namespace {

constexpr int kDialogCopying = 129;
constexpr int kIconControl = 1004;
constexpr int kTextControl = 1003;
constexpr int kIcon = 128;

struct InitData {
  LANGID language;
};

// Centres the window on the desktop, kept inside the desktop rectangle, size unchanged.
void CentreInDesktop(HWND window) {
  RECT desktop{}, own{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(window, &own);
  const LONG w = own.right - own.left, h = own.bottom - own.top;
  LONG x = desktop.left + (desktop.right - desktop.left - w) / 2, y = desktop.top + (desktop.bottom - desktop.top - h) / 2;
  x = std::max(desktop.left, std::min(x, desktop.right - w));
  y = std::max(desktop.top, std::min(y, desktop.bottom - h));
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

INT_PTR CopyingProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  const auto* init = reinterpret_cast<const InitData*>(lParam);
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIcon));
  SendDlgItemMessageW(dialog, kIconControl, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  const std::u16string text = LoadLangString(kStrCopying, init->language);
  SetDlgItemTextW(dialog, kTextControl, text.c_str());
  CentreInDesktop(dialog);
  return TRUE;
}

}  // namespace

void ShowCopyingDialog(InstallContext& context, LANGID language) {
  if (context.copyingDialog) return;
  InitData init{language};
  HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialogCopying), nullptr, CopyingProc,
                                   reinterpret_cast<LPARAM>(&init));
  if (!window) return;
  ShowWindow(window, SW_SHOW);
  EnableWindow(window, FALSE);  // the user cannot close it
  context.copyingDialog = new CCopyingDlg{window};
}

void CloseCopyingDialog(InstallContext& context) {
  if (!context.copyingDialog) return;
  EnableWindow(context.copyingDialog->window, TRUE);
  DestroyWindow(context.copyingDialog->window);
  delete context.copyingDialog;
  context.copyingDialog = nullptr;
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(0);
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace pkgsetup
