// The About box, the job details and the printer list.
#include <algorithm>

#include "details.h"
#include "dialogs.h"
#include "hosthelpers/hostenv.h"
#include "resource.h"

namespace kq::viewer {

namespace {

template <typename T>
T* Self(HWND dialog, UINT message, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  return reinterpret_cast<T*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

}  // namespace

HINSTANCE ViewerModule() { return hosthelpers::OwnModule(); }

double DpiFactor(HWND window) {
  HDC dc = GetDC(window);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ReleaseDC(window, dc);
  return dpi / 96.0;
}

// ---- About -------------------------------------------------------------------------------------

INT_PTR CAboutDlg::DoModal(HWND parent) {
  return DialogBoxParamW(ViewerModule(), MAKEINTRESOURCEW(IDD_ABOUT), parent, &CAboutDlg::Proc,
                         reinterpret_cast<LPARAM>(this));
}

void CAboutDlg::OnInitDialog(HWND dialog) {
  hosthelpers::SetLangWindowText(dialog, IDS_ABOUT_CAPTION);
  hosthelpers::SetLangWindowText(GetDlgItem(dialog, IDC_ABOUT_VERSION), IDS_ABOUT_VERSION);
  hosthelpers::SetLangWindowText(GetDlgItem(dialog, IDC_ABOUT_RIGHTS), IDS_ABOUT_RIGHTS);
  // The mark is enlarged by the screen's DPI factor.
  const double dpi = DpiFactor(dialog);
  HANDLE mark = LoadImageW(ViewerModule(), MAKEINTRESOURCEW(IDB_ABOUT), IMAGE_BITMAP, static_cast<int>(32 * dpi),
                           static_cast<int>(32 * dpi), 0);
  if (mark) SendDlgItemMessageW(dialog, IDC_ABOUT_BITMAP, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(mark));
}

INT_PTR CAboutDlg::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  CAboutDlg* self = Self<CAboutDlg>(dialog, message, lParam);
  switch (message) {
    case WM_INITDIALOG:
      self->OnInitDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY: {
      HANDLE mark = reinterpret_cast<HANDLE>(SendDlgItemMessageW(dialog, IDC_ABOUT_BITMAP, STM_GETIMAGE, IMAGE_BITMAP, 0));
      if (mark) DeleteObject(static_cast<HGDIOBJ>(mark));
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// ---- Details -----------------------------------------------------------------------------------

INT_PTR CDetailDlg::DoModal() {
  return DialogBoxParamW(ViewerModule(), MAKEINTRESOURCEW(IDD_DETAIL), parent_, &CDetailDlg::Proc,
                         reinterpret_cast<LPARAM>(this));
}

void CDetailDlg::OnInitDialog() {
  dpi_ = DpiFactor(dialog_);
  SendMessageW(dialog_, WM_SETICON, ICON_BIG, SendMessageW(parent_, WM_GETICON, ICON_BIG, 0));
  SendMessageW(dialog_, WM_SETICON, ICON_SMALL, SendMessageW(parent_, WM_GETICON, ICON_SMALL, 0));
  hosthelpers::SetLangWindowText(dialog_, IDS_DETAILS_CAPTION);
  hosthelpers::SetLangWindowText(GetDlgItem(dialog_, IDCANCEL), IDS_DETAILS_CLOSE);
  // One row per setting: the item, a tab, the value. The header row names the two columns.
  HWND list = GetDlgItem(dialog_, IDC_DETAIL_LIST);
  const std::u16string header = LangString(IDS_ITEM) + u"\t" + LangString(IDS_VALUE);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(header.c_str()));
  if (file_ != nullptr) {
    for (const DetailRow& row : DetailRows(*file_)) {
      const std::u16string text = row.label.empty() && row.value.empty() ? u"" : row.label + u"\t" + row.value;
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
  }
  // At the parent's top-left corner, 350 DPI-scaled pixels wide and as tall as the parent.
  RECT parent{};
  GetWindowRect(parent_, &parent);
  MoveWindow(dialog_, parent.left, parent.top, static_cast<int>(350 * dpi_), parent.bottom - parent.top, TRUE);
  RECT client{};
  GetClientRect(dialog_, &client);
  OnSize(client.right, client.bottom);
}

void CDetailDlg::OnSize(int width, int height) {
  if (IsIconic(dialog_)) return;
  auto scaled = [this](int v) { return static_cast<int>(v * dpi_); };
  MoveWindow(GetDlgItem(dialog_, IDCANCEL), scaled(12), height - scaled(36), scaled(95), scaled(24), TRUE);
  MoveWindow(GetDlgItem(dialog_, IDC_DETAIL_LIST), scaled(12), scaled(12), std::max(0, width - scaled(24)),
             std::max(0, height - scaled(60)), TRUE);
}

INT_PTR CDetailDlg::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  CDetailDlg* self = Self<CDetailDlg>(dialog, message, lParam);
  switch (message) {
    case WM_INITDIALOG:
      self->dialog_ = dialog;
      self->OnInitDialog();
      return TRUE;
    case WM_SIZE:
      if (self != nullptr && self->dialog_ != nullptr) self->OnSize(LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// ---- Printer list ------------------------------------------------------------------------------

INT_PTR CPrinterDlg::DoModal(HWND parent) {
  return DialogBoxParamW(ViewerModule(), MAKEINTRESOURCEW(IDD_PRINTER), parent, &CPrinterDlg::Proc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CPrinterDlg::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  CPrinterDlg* self = Self<CPrinterDlg>(dialog, message, lParam);
  switch (message) {
    case WM_INITDIALOG: {
      hosthelpers::SetLangWindowText(dialog, IDS_SELECT_PRINTER);
      for (const auto& p : self->candidates_.Printers())
        SendDlgItemMessageW(dialog, IDC_PRINTERS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_PRINTERS && HIWORD(wParam) == LBN_SELCHANGE) {
        self->chosen_ = static_cast<int>(SendDlgItemMessageW(dialog, IDC_PRINTERS, LB_GETCURSEL, 0, 0));
        return TRUE;
      }
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace kq::viewer
