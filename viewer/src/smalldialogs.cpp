// The About box, the job details and the printer list.
#include <algorithm>

#include "details.h"
#include "dialogs.h"
#include "hosthelpers/hostenv.h"
#include "resource.h"

namespace kq::viewer {

HINSTANCE ViewerModule() { return hosthelpers::OwnModule(); }

// Screen DPI relative to 96, so 144 DPI gives 1.5. Without a device context it falls back to 96
// and the factor is 1.0. A context obtained here must be released again.
double DpiFactor(HWND window) {
  HDC dc = GetDC(window);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ReleaseDC(window, dc);
  return dpi / 96.0;
}

// ---- About -------------------------------------------------------------------------------------

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUT, parent) {}

// The base OnInitDialog runs this exchange, so m_mark has its window by the time the bitmap is
// set.
void CAboutDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_ABOUT_BITMAP, m_mark);
}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  hosthelpers::SetLangWindowText(m_hWnd, IDS_ABOUT_CAPTION);
  hosthelpers::SetLangWindowText(::GetDlgItem(m_hWnd, IDC_ABOUT_VERSION), IDS_ABOUT_VERSION);
  hosthelpers::SetLangWindowText(::GetDlgItem(m_hWnd, IDC_ABOUT_RIGHTS), IDS_ABOUT_RIGHTS);
  // The mark is enlarged by the screen's DPI factor.
  const double dpi = DpiFactor(m_hWnd);
  // At a factor of 1.5 the mark is loaded at 48 by 48 pixels. Without LR_SHARED the handle belongs
  // to this dialog. It is kept in a member, not a local, because the static control goes on
  // drawing from it.
  HANDLE mark = LoadImageW(ViewerModule(), MAKEINTRESOURCEW(IDB_ABOUT), IMAGE_BITMAP, static_cast<int>(32 * dpi),
                           static_cast<int>(32 * dpi), 0);
  if (mark != nullptr && m_markBitmap.Attach(static_cast<HGDIOBJ>(mark))) m_mark.SetBitmap(m_markBitmap);
  return TRUE;
}

// ---- Details -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDetailDlg, CDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

CDetailDlg::CDetailDlg(CWnd* parent, const CQdpFile* file) : CDialog(IDD_DETAIL, parent), m_file(file) {}

void CDetailDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_DETAIL_LIST, m_list);
}

BOOL CDetailDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Set before anything is laid out, since Arrange multiplies its distances by it.
  m_dpi = DpiFactor(m_hWnd);
  CWnd* parent = parent_;
  if (parent != nullptr) {
    SetIcon(parent->GetIcon(TRUE), TRUE);
    SetIcon(parent->GetIcon(FALSE), FALSE);
  }
  hosthelpers::SetLangWindowText(m_hWnd, IDS_DETAILS_CAPTION);
  hosthelpers::SetLangWindowText(::GetDlgItem(m_hWnd, IDCANCEL), IDS_DETAILS_CLOSE);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  m_list.InsertColumn(0, LangString(IDS_ITEM).c_str(), LVCFMT_LEFT, 100);
  m_list.InsertColumn(1, LangString(IDS_VALUE).c_str(), LVCFMT_LEFT, 100);
  // Both columns must exist first: the values go into subitem 1. The widths of 100 are only a
  // start, replaced by FillList and Arrange.
  FillList();
  // At the parent's top-left corner, 350 DPI-scaled pixels wide and as tall as the parent.
  if (parent != nullptr) {
    CRect frame;
    parent->GetWindowRect(&frame);
    MoveWindow(frame.left, frame.top, static_cast<int>(350 * m_dpi), frame.Height(), TRUE);
  }
  // Moving the window lays it out through OnSize only if its size changes, and without a parent
  // there is no move. This call covers both cases.
  CRect client;
  GetClientRect(&client);
  Arrange(client.Width(), client.Height());
  return TRUE;
}

void CDetailDlg::FillList() {
  if (m_file == nullptr) return;
  int at = 0;
  for (const DetailRow& row : DetailRows(*m_file)) {
    // The value goes to the index the list returns; a row that could not be inserted gets none.
    const int item = m_list.InsertItem(at++, row.label.c_str());
    if (item >= 0) m_list.SetItemText(item, 1, row.value.c_str());
  }
  // The item column fits its texts and its heading.
  m_list.SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
}

// A minimized window reports no usable client size, so the last layout is kept.
void CDetailDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (type != SIZE_MINIMIZED) Arrange(cx, cy);
}

// At a factor of 1.5 the button starts 54 pixels above the bottom and the list ends 72 above it,
// leaving the 18-pixel margin between them. The list's size stops at zero in a tiny window.
void CDetailDlg::Arrange(int cx, int cy) {
  if (m_list.m_hWnd == nullptr) return;  // a size message before the controls are attached
  auto scaled = [this](int v) { return static_cast<int>(v * m_dpi); };
  if (CWnd* close = GetDlgItem(IDCANCEL)) close->MoveWindow(scaled(12), cy - scaled(36), scaled(95), scaled(24), TRUE);
  m_list.MoveWindow(scaled(12), scaled(12), std::max(0, cx - scaled(24)), std::max(0, cy - scaled(60)), TRUE);
  // The value column takes what the item column leaves of the list's width.
  CRect inside;
  // Read after the list is moved, because the client width follows the new size and leaves out a
  // vertical scroll bar.
  m_list.GetClientRect(&inside);
  m_list.SetColumnWidth(1, std::max(0, inside.Width() - m_list.GetColumnWidth(0)));
}

// ---- Printer list ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPrinterDlg, CDialog)
ON_LBN_SELCHANGE(IDC_PRINTERS, &CPrinterDlg::OnSelChange)
END_MESSAGE_MAP()

CPrinterDlg::CPrinterDlg(const PrinterCandidates& candidates, CWnd* parent)
    : CDialog(IDD_PRINTER, parent), m_candidates(candidates) {}

void CPrinterDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PRINTERS, m_list);
}

BOOL CPrinterDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  hosthelpers::SetLangWindowText(m_hWnd, IDS_SELECT_PRINTER);
  for (const auto& p : m_candidates.Printers()) m_list.AddString(p.name.c_str());
  return TRUE;
}

// The row is stored at each change, as the list box can't be asked once its window is gone.
// Without a selection GetCurSel gives LB_ERR, which is -1.
void CPrinterDlg::OnSelChange() { m_chosen = m_list.GetCurSel(); }

}  // namespace kq::viewer
