#include "app.h"

#include <string>
#include <vector>

#include "converter.h"
#include "hosthelpers/hostenv.h"
#include "platform/loader.h"
#include "platform/ui.h"
#include "platform/uichoosers.h"
#include "platform/uigdi.h"

namespace alphamaker {
namespace {

constexpr int kDialogMain = 101;
constexpr int kDialogAbout = 100;
constexpr int kIcon = 128;
constexpr UINT kAboutCommand = 16;
constexpr UINT kWmQueryDragIcon = 0x0037;

constexpr UINT kStrAboutItem = 102;
constexpr UINT kStrAboutVersion = 103;
constexpr UINT kStrAboutNotice = 104;
constexpr UINT kStrTitle = 105;
constexpr UINT kStrDrop = 106;
constexpr UINT kStrExplain = 107;

HICON ProgramIcon() { return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIcon)); }

INT_PTR AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      hosthelpers::SetLangWindowText(dialog, kStrTitle);
      hosthelpers::SetLangWindowText(GetDlgItem(dialog, 1001), kStrAboutVersion);
      hosthelpers::SetLangWindowText(GetDlgItem(dialog, 1002), kStrAboutNotice);
      // The banner grows with the screen's horizontal density, the same factor both ways.
      HWND banner = GetDlgItem(dialog, 1003);
      HDC screen = GetDC(nullptr);
      const int d = GetDeviceCaps(screen, LOGPIXELSX);
      ReleaseDC(nullptr, screen);
      RECT r{};
      GetWindowRect(banner, &r);
      POINT topLeft{r.left, r.top};
      ScreenToClient(dialog, &topLeft);
      const LONG width = d * (r.right - r.left) / 96, height = d * (r.bottom - r.top) / 96;
      MoveWindow(banner, topLeft.x, topLeft.y, width, height, TRUE);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void OnDropFiles(HDROP drop) {
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
  std::vector<std::u16string> paths;
  for (UINT i = 0; i < count; ++i) {
    WCHAR path[MAX_PATH] = {};
    const UINT n = DragQueryFileW(drop, i, path, MAX_PATH);
    paths.emplace_back(path, n < MAX_PATH ? n : MAX_PATH - 1);
  }
  ConvertDroppedFiles(paths);
  SetCursor(previous);
  DragFinish(drop);
}

INT_PTR MainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      std::u16string item;
      if (HMENU menu = GetSystemMenu(dialog, FALSE); menu && hosthelpers::LoadLangCString(kStrAboutItem, item) >= 0 &&
                                                      !item.empty()) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kAboutCommand, item.c_str());
      }
      HICON icon = ProgramIcon();
      SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
      SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
      hosthelpers::SetLangWindowText(dialog, kStrTitle);
      hosthelpers::SetLangWindowText(GetDlgItem(dialog, 1001), kStrDrop);
      hosthelpers::SetLangWindowText(GetDlgItem(dialog, 1002), kStrExplain);
      return TRUE;
    }
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wParam));
      return TRUE;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == kAboutCommand) {
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialogAbout), dialog, AboutProc, 0);
        return TRUE;
      }
      return FALSE;
    case kWmQueryDragIcon:
      return reinterpret_cast<INT_PTR>(ProgramIcon());
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

std::u16string OwnFileNamePart() {
  WCHAR path[520] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, 520);
  const std::u16string text(path, n < 520 ? n : 519);
  const auto cut = text.rfind(u'\\');
  return cut == std::u16string::npos ? text : text.substr(cut);
}

INT_PTR RunMainDialog() {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialogMain), nullptr, MainProc, 0);
}

int RunApplication() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0x000000FF};  // ICC_WIN95_CLASSES
  InitCommonControlsEx(&controls);
  hosthelpers::SetAppLanguage(ChooseUiLanguage(OwnFileNamePart()));
  RunMainDialog();
  return 0;
}

}  // namespace alphamaker
