// The save flow's dialogs: the message dialog (129) and the Save As dialog.
#include "dialogs.h"

#include <vector>

#include "platform/host.h"
#include "platform/uichoosers.h"

namespace notifier {
namespace {

constexpr int kDialogMessage = 129;
constexpr int kMessageText = 1000;

// The first call only measures, counting the terminator; the second fills the string. A failed
// conversion leaves a single NUL, which the last resize turns into an empty text.
std::u16string FromAnsi(const std::string& text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(n > 0 ? n : 1), u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
  return wide;
}

// Centres a window on the desktop by halves of the two screen rectangles, topmost with its size
// unchanged, then brings it to the top, activates it and gives it the focus.
void CentreOnTop(HWND window) {
  RECT desktop{}, own{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(window, &own);
  SetWindowPos(window, HWND_TOPMOST, desktop.right / 2 - own.right / 2, desktop.bottom / 2 - own.bottom / 2, 0, 0,
               SWP_NOSIZE);
  BringWindowToTop(window);
  SetActiveWindow(window);
  SetFocus(window);
}

}  // namespace

INT_PTR MessageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemTextW(dialog, kMessageText, reinterpret_cast<LPCWSTR>(lParam));
      CentreOnTop(dialog);
      // FALSE tells the dialog manager that the focus is already set, by CentreOnTop; TRUE would
      // let it move the focus to its default control.
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        EndDialog(dialog, static_cast<INT_PTR>(wParam));
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, static_cast<INT_PTR>(wParam));
        return FALSE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// With an Explorer-style dialog the hook gets a child window, so the dialog to centre is its
// parent. Returning 0 leaves the message to the default handling.
UINT_PTR SaveDialogHook(HWND hook, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG)
    if (HWND dialog = GetParent(hook)) CentreOnTop(dialog);
  return 0;
}

void ShowMessageDialog(const std::string& text) {
  const std::u16string wide = FromAnsi(text);
  // The call returns only when the dialog has closed, so the pointer into wide stays valid while
  // the dialog uses it.
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialogMessage), GetForegroundWindow(), MessageDlgProc,
                  reinterpret_cast<LPARAM>(wide.c_str()));
}

bool RunSaveAsDialog(char* name, std::size_t size, const SaveChoice& choice, DWORD* error) {
  // Pairs of label and pattern, each ended by NUL; the literal's own terminator closes the list.
  // The order matters: filterIndex counts these pairs from 1, so an extended choice selects
  // *.qdv6e.
  static const char kFilter[] =
      "KQV6E Print File (*.qdv6e)\0*.qdv6e\0KQV6 Print File (*.qdv6)\0*.qdv6\0All Files\0*.*\0";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = nullptr;
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = static_cast<DWORD>(choice.filterIndex());
  ofn.lpstrFile = name;
  ofn.nMaxFile = static_cast<DWORD>(size);
  // OFN_ENABLEHOOK makes lpfnHook take effect, and OFN_ENABLESIZING keeps the dialog resizable,
  // which a hook would otherwise prevent.
  ofn.Flags =
      OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLESIZING;
  ofn.lpstrDefExt = "qdv6";
  ofn.lpfnHook = SaveDialogHook;
  const bool chosen = GetSaveFileNameA(&ofn) != FALSE;
  if (error) *error = chosen ? 0 : CommDlgExtendedError();
  return chosen;
}

}  // namespace notifier
