/*
 * Runs the converter's user interface. InitInstance settles the language first, because both
 * dialogs load their texts by string id while they initialise. The main dialog then stays modal
 * until it closes; a drop on it is converted within the message handler, and its system menu opens
 * the About box as a nested modal dialog.
 */
#include "app.h"

#include <string>
#include <vector>

#include "converter.h"
#include "hosthelpers/hostenv.h"
#include "platform/uichoosers.h"
#include "platform/uigdi.h"

namespace alphamaker {
namespace {

constexpr UINT kDialogMain = 101;
constexpr UINT kDialogAbout = 100;
constexpr UINT kIcon = 128;
constexpr int kBanner = 1003;
constexpr UINT kWmQueryDragIcon = 0x0037;  // WM_QUERYDRAGICON

constexpr UINT kStrAboutItem = 102;
constexpr UINT kStrAboutVersion = 103;
constexpr UINT kStrAboutNotice = 104;
constexpr UINT kStrTitle = 105;
constexpr UINT kStrDrop = 106;
constexpr UINT kStrExplain = 107;

}  // namespace

// ---- The application ---------------------------------------------------------------------------

BOOL CImgConvApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0x000000FF};  // ICC_WIN95_CLASSES
  InitCommonControlsEx(&controls);
  CWinApp::InitInstance();
  m_LangId = ChooseUiLanguage(OwnFileNamePart());
  hosthelpers::SetAppLanguage(m_LangId);
  CImgConvDlg dialog;
  // The pointer refers to a local object, so it is cleared again before the dialog goes out of
  // scope.
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;  // the dialog has closed: the process ends
}

std::u16string OwnFileNamePart() {
  WCHAR path[520] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, 520);
  // A truncated path is reported as the full buffer size, 520, of which the last place holds the
  // terminator; hence 519.
  const std::u16string text(path, n < 520 ? n : 519);
  const auto cut = text.rfind(u'\\');
  return cut == std::u16string::npos ? text : text.substr(cut);
}

// ---- The main dialog ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CImgConvDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_DROPFILES()
ON_MESSAGE(kWmQueryDragIcon, &CImgConvDlg::OnQueryDragIcon)
END_MESSAGE_MAP()

CImgConvDlg::CImgConvDlg(CWnd* parent) : CDialog(kDialogMain, parent) {
  // The dialog can also be created without an application object; the icon then comes straight
  // from the resource module.
  m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(kIcon) : ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kIcon));
}

BOOL CImgConvDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  std::u16string item;
  // FALSE asks for the window's own copy of the system menu, which may be changed. The text is
  // loaded before anything is appended, so a missing string leaves no lone separator.
  if (CMenu* menu = GetSystemMenu(FALSE);
      menu && menu->m_hMenu && hosthelpers::LoadLangCString(kStrAboutItem, item) >= 0 && !item.empty()) {
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, item.c_str());
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  hosthelpers::SetLangWindowText(m_hWnd, kStrTitle);
  hosthelpers::SetLangWindowText(::GetDlgItem(m_hWnd, 1001), kStrDrop);
  hosthelpers::SetLangWindowText(::GetDlgItem(m_hWnd, 1002), kStrExplain);
  return TRUE;
}

void CImgConvDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // The system uses the low four bits of a system command itself, so they are masked off: 0x0013
  // still matches command 16 (0x0010). The command's id must therefore be a multiple of 16.
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about(this);
    about.DoModal();
  } else {
    CDialog::OnSysCommand(id, lParam);
  }
}

void CImgConvDlg::OnDropFiles(HDROP drop) {
  {
    // The inner block ends the wait cursor once the conversions are done.
    CWaitCursor wait;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    std::vector<std::u16string> paths;
    for (UINT i = 0; i < count; ++i) {
      WCHAR path[MAX_PATH] = {};
      const UINT n = DragQueryFileW(drop, i, path, MAX_PATH);
      paths.emplace_back(path, n < MAX_PATH ? n : MAX_PATH - 1);
    }
    ConvertDroppedFiles(paths);
  }
  CDialog::OnDropFiles(drop);
  // Releases the drop's memory, so the handle must not be used after this.
  DragFinish(drop);
}

void CImgConvDlg::OnPaint() {
  if (!::IsIconic(m_hWnd)) {
    CDialog::OnPaint();
    return;
  }
  CPaintDC dc(this);
  const int cxIcon = GetSystemMetrics(SM_CXICON), cyIcon = GetSystemMetrics(SM_CYICON);
  CRect client;
  GetClientRect(&client);
  // Adding 1 rounds the margin up: a 35-pixel client with a 32-pixel icon gives 2.
  const int x = (client.Width() - cxIcon + 1) / 2, y = (client.Height() - cyIcon + 1) / 2;
  ::DrawIcon(dc, x, y, m_hIcon);
}

LRESULT CImgConvDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }

// ---- The About box -----------------------------------------------------------------------------

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(kDialogAbout, parent) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  hosthelpers::SetLangWindowText(m_hWnd, kStrTitle);
  hosthelpers::SetLangWindowText(::GetDlgItem(m_hWnd, 1001), kStrAboutVersion);
  hosthelpers::SetLangWindowText(::GetDlgItem(m_hWnd, 1002), kStrAboutNotice);
  // The banner grows with the screen's horizontal density, the same factor both ways.
  if (CWnd* banner = GetDlgItem(kBanner)) {
    HDC screen = ::GetDC(nullptr);
    const int d = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    CRect r;
    banner->GetWindowRect(&r);
    // GetWindowRect answers in screen coordinates, while MoveWindow takes a child's position in
    // its parent's client area.
    ScreenToClient(&r);
    // Multiplying before dividing keeps the fraction: at 144 dpi a width of 100 becomes 150,
    // whereas 144 / 96 alone would be cut to 1.
    r.right = r.left + d * r.Width() / 96;
    r.bottom = r.top + d * r.Height() / 96;
    banner->MoveWindow(&r);
  }
  return TRUE;
}

}  // namespace alphamaker
