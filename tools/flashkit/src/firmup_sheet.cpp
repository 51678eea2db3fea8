#include "firmup_sheet.h"

#include <vector>

#include "hosthelpers/discovery.h"
#include "hosthelpers/hostenv.h"
#include "platform/host.h"
#include "platform/loader.h"
#include "resource.h"

namespace {

constexpr UINT kAboutCommand = 16;
constexpr UINT kDeferMs = 20;
constexpr std::uint32_t kPrinterMask = 0x60000010;  // this model, network or local port
constexpr const WCHAR* kVirtualPrinter = u"Virtual printer";

// The sheet a DoModal on this thread is making, for the sheet callback (which has no context).
thread_local CFirmUpSheet* t_creating = nullptr;

std::u16string WindowText(HWND window) {
  const int n = GetWindowTextLengthW(window);
  std::u16string text(static_cast<std::size_t>(n > 0 ? n : 0) + 1, u'\0');
  const int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

std::u16string LoadString(UINT id) {
  std::u16string text;
  hosthelpers::LoadLangCString(id, text);
  return text;
}

// "%01x.%02x.%04x" in a loaded format, filled with the version's major, minor and build; other
// text, other conversions included, is kept as it stands.
std::u16string FillVersionFormat(const std::u16string& format, std::uint32_t version) {
  const std::u16string numbers = flashkit::VersionText(version);  // "m.mm.bbbb"
  const std::u16string conversion = u"%01x.%02x.%04x";
  const std::size_t at = format.find(conversion);
  if (at == std::u16string::npos) return format;
  return format.substr(0, at) + numbers + format.substr(at + conversion.size());
}

int AddPrinterToCombo(std::uint32_t, const WCHAR* queueName, void* context) {
  SendMessageW(static_cast<HWND>(context), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(queueName));
  return 1;
}

HBRUSH RedText(HDC dc) {
  SetTextColor(dc, RGB(255, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  return GetSysColorBrush(COLOR_BTNFACE);
}

}  // namespace

// ---- Page base -----------------------------------------------------------------------------------

INT_PTR CFirmUpPage::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* page = reinterpret_cast<CFirmUpPage*>(GetWindowLongPtrW(window, DWLP_USER));
  if (message == WM_INITDIALOG) {
    page = reinterpret_cast<CFirmUpPage*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
    page->window_ = window;
    return page->OnInitDialog();
  }
  if (!page) return FALSE;
  switch (message) {
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      LRESULT result = 0;
      switch (header->code) {
        case PSN_SETACTIVE:
          result = page->OnSetActive() ? 0 : -1;
          break;
        case PSN_WIZNEXT:
          result = page->OnWizardNext();
          break;
        case PSN_WIZBACK:
          result = page->OnWizardBack();
          break;
        default:
          return FALSE;
      }
      SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
      return TRUE;
    }
    case WM_COMMAND:
      return page->OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(page->OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_DROPFILES:
      page->OnDropFiles(reinterpret_cast<HDROP>(wParam));
      return TRUE;
    case WM_DESTROY:
      page->window_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

void CFirmUpPage::SetItemString(int id, UINT stringId) const { hosthelpers::SetLangWindowText(Item(id), stringId); }

void CFirmUpPage::PostWizButtons(DWORD flags) const { PostMessageW(sheet_.Window(), PSM_SETWIZBUTTONS, 0, flags); }

// ---- Page 1: the update file ---------------------------------------------------------------------

void CFirmUpSelectFile::DoDataExchange(bool save) {
  if (save) PathText = WindowText(Item(IDC_FILE_PATH));
  else SetWindowTextW(Item(IDC_FILE_PATH), PathText.c_str());
}

BOOL CFirmUpSelectFile::OnInitDialog() {
  SetItemString(IDC_TEXT_1005, IDS_SELECT_FILE);
  SetItemString(IDC_BROWSE, IDS_BROWSE);
  DragAcceptFiles(Window(), TRUE);
  DoDataExchange(false);
  return TRUE;
}

BOOL CFirmUpSelectFile::OnSetActive() {
  PostWizButtons(PSWIZB_NEXT);
  return TRUE;
}

LRESULT CFirmUpSelectFile::OnWizardNext() {
  DoDataExchange(true);
  if (Sheet().ValidateUpdateFile(PathText)) return 0;
  flashkit::ShowWarningBox(Sheet().Window(), IDS_NOT_VWF, 0);
  return -1;
}

bool CFirmUpSelectFile::OnCommand(int id, WORD code) {
  if (id != IDC_BROWSE || code != BN_CLICKED) return false;
  OnBrowse();
  return true;
}

void CFirmUpSelectFile::OnBrowse() {
  DoDataExchange(true);
  std::vector<WCHAR> file(MAX_PATH * 4, u'\0');
  const std::size_t n = std::min(PathText.size(), file.size() - 1);
  std::copy_n(PathText.begin(), n, file.begin());
  static constexpr WCHAR kFilter[] = u"VWF File (*.vwf)\0*.vwf\0All files (*.*)\0*.*\0";
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = Window();
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrDefExt = u"vwf";
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING;
  if (!GetOpenFileNameW(&ofn)) return;
  PathText = file.data();
  DoDataExchange(false);
  InvalidateRect(Window(), nullptr, TRUE);
}

void CFirmUpSelectFile::OnDropFiles(HDROP drop) {
  WCHAR path[360] = {};
  if (DragQueryFileW(drop, 0, path, 360) > 0) {
    PathText = path;
    DoDataExchange(false);
  }
  DragFinish(drop);
}

// ---- Page 2: target version and precautions ------------------------------------------------------

BOOL CFirmUpFirst::OnInitDialog() {
  Sheet().ApplyLargeBoldFont(Item(IDC_TEXT_1009));
  return TRUE;
}

BOOL CFirmUpFirst::OnSetActive() {
  PostWizButtons(PSWIZB_BACK | PSWIZB_NEXT);
  const std::u16string text = FillVersionFormat(LoadString(IDS_FIRST_VERSION), Sheet().FileMainVersion());
  SetWindowTextW(Item(IDC_TEXT_1005), text.c_str());
  SetItemString(IDC_TEXT_1009, IDS_FIRST_WARNING);
  SetItemString(IDC_TEXT_1010, IDS_FIRST_CHECK);
  SetItemString(IDC_TEXT_1011, IDS_FIRST_POINT1);
  SetItemString(IDC_TEXT_1015, IDS_FIRST_POINT2);
  SetItemString(IDC_TEXT_1013, IDS_FIRST_POINT3);
  return TRUE;
}

HBRUSH CFirmUpFirst::OnCtlColor(HDC dc, HWND control) {
  return GetDlgCtrlID(control) == IDC_TEXT_1009 ? RedText(dc) : nullptr;
}

// ---- Page 3: the printer -------------------------------------------------------------------------

BOOL CFirmUpSelectPrinter::OnInitDialog() {
  SetItemString(IDC_TEXT_1005, IDS_PRINTER_SELECT);
  SetItemString(IDC_TEXT_1008, IDS_PRINTER_NONE);
  SetItemString(IDC_TEXT_1009, IDS_PRINTER_NEXT);
  SetItemString(IDC_RESEARCH, IDS_RESEARCH);
  return TRUE;
}

void CFirmUpSelectPrinter::PostButtonsForList() const {
  const LRESULT count = SendMessageW(Item(IDC_PRINTER_COMBO), CB_GETCOUNT, 0, 0);
  PostWizButtons(count > 0 ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}

BOOL CFirmUpSelectPrinter::OnSetActive() {
  FillPrinterCombo();
  PostButtonsForList();
  return TRUE;
}

void CFirmUpSelectPrinter::FillPrinterCombo() {
  const HWND combo = Item(IDC_PRINTER_COMBO);
  std::u16string remembered;
  const LRESULT current = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (current != CB_ERR) {
    const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(current), 0);
    remembered.assign(static_cast<std::size_t>(n > 0 ? n : 0) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(remembered.data()));
    remembered.resize(kq::host::WideLength(remembered.c_str()));
  }
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  if (Sheet().App().DemoMode) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kVirtualPrinter));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
  } else {
    hosthelpers::EnumTargetPrinters(kPrinterMask, AddPrinterToCombo, combo);
    const LRESULT found = remembered.empty() ? CB_ERR
                                             : SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                            reinterpret_cast<LPARAM>(remembered.c_str()));
    SendMessageW(combo, CB_SETCURSEL, found != CB_ERR ? static_cast<WPARAM>(found) : 0, 0);
  }
  OnSelectionChange();
}

void CFirmUpSelectPrinter::OnSelectionChange() {
  const HWND combo = Item(IDC_PRINTER_COMBO);
  const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  ChosenName.clear();
  if (index == CB_ERR) return;
  const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  ChosenName.assign(static_cast<std::size_t>(n > 0 ? n : 0) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(ChosenName.data()));
  ChosenName.resize(kq::host::WideLength(ChosenName.c_str()));
}

void CFirmUpSelectPrinter::OnResearch() {
  if (CFirmUpSheet::IsDemoHotkey()) Sheet().App().DemoMode = 1;
  FillPrinterCombo();
  PostButtonsForList();
}

bool CFirmUpSelectPrinter::OnCommand(int id, WORD code) {
  if (id == IDC_PRINTER_COMBO && code == CBN_SELCHANGE) {
    OnSelectionChange();
    return true;
  }
  if (id == IDC_RESEARCH && code == BN_CLICKED) {
    OnResearch();
    return true;
  }
  return false;
}

LRESULT CFirmUpSelectPrinter::OnWizardNext() {
  CFirmUpSheet& sheet = Sheet();
  const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  sheet.SetPrinterName(ChosenName.c_str());
  PostWizButtons(PSWIZB_BACK);

  std::int32_t modelOk = 1;
  int code = 0;
  if (!CFirmUpSheet::IsDemoHotkey()) code = sheet.CheckPrinterModel(modelOk);
  std::int32_t anyUpdate = 1;
  if (code == 0 && modelOk == 1) code = sheet.CompareVersions(anyUpdate);
  SetCursor(previous);

  if (const UINT warning = flashkit::UpdateLogic::ShowUpdateError(code)) {
    PostWizButtons(PSWIZB_BACK | PSWIZB_NEXT);
    flashkit::ShowWarningBox(sheet.Window(), warning, code);
    return -1;
  }
  if (const UINT result = flashkit::UpdateLogic::ResultTextForError(code)) {
    sheet.SetResultText(result, 1);
    return IDD_FINISH;
  }
  if (modelOk == 0) {
    flashkit::ShowWarningBox(sheet.Window(), IDS_NOT_SUPPORTED, 0);
    return -1;
  }
  if (anyUpdate == 0) {
    sheet.SetResultText(IDS_ALREADY_NEWER, 0);
    return IDD_FINISH;
  }
  return IDD_ONE_TIME;
}

// ---- Page 4: what the update sends ---------------------------------------------------------------

BOOL CFirmUp1Time::OnSetActive() {
  CFirmUpSheet& sheet = Sheet();
  sheet.SetWizButtonsDeferred(PSWIZB_BACK | PSWIZB_NEXT);
  SetItemString(IDC_TEXT_1005, IDS_ONE_TIME_NEXT);
  SetItemString(IDC_TEXT_1008, IDS_ONE_TIME_POWER);
  SetItemString(IDC_TEXT_1009, IDS_ONE_TIME_NOTE);
  std::u16string names, versions, skippedNames, skippedVersions;
  sheet.BuildUpdateList(names, versions);
  sheet.BuildSkippedList(skippedNames, skippedVersions);
  std::u16string left = LoadString(IDS_UPDATE_LIST) + u"\r\n" + names;
  std::u16string right = u"\r\n" + versions;
  if (!skippedNames.empty()) {
    left += u"\r\n" + LoadString(IDS_SKIPPED_LIST) + u"\r\n" + skippedNames;
    right += u"\r\n\r\n" + skippedVersions;
  }
  SetWindowTextW(Item(IDC_TEXT_1010), left.c_str());
  SetWindowTextW(Item(IDC_TEXT_1011), right.c_str());
  return TRUE;
}

LRESULT CFirmUp1Time::OnWizardNext() {
  CFirmUpSheet& sheet = Sheet();
  const int code = sheet.SendUpdateParts();
  if (const UINT warning = flashkit::UpdateLogic::ShowUpdateError(code)) {
    flashkit::ShowWarningBox(sheet.Window(), warning, code);
    return -1;
  }
  if (const UINT result = flashkit::UpdateLogic::ResultTextForError(code)) {
    sheet.SetResultText(result, 1);
    return IDD_FINISH;
  }
  return IDD_UPDATING;
}

HBRUSH CFirmUp1Time::OnCtlColor(HDC dc, HWND control) {
  if (GetDlgCtrlID(control) != IDC_TEXT_1011) return nullptr;
  SetBkMode(dc, TRANSPARENT);
  return static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
}

// ---- Page 5: the result --------------------------------------------------------------------------

BOOL CFirmUpFinish::OnSetActive() {
  CFirmUpSheet& sheet = Sheet();
  std::u16string text;
  const std::int32_t failure = sheet.GetResultText(text);
  if (failure == 1) {
    sheet.SetWizButtonsDeferred(PSWIZB_NEXT);
  } else {
    sheet.EnableCancelButton(false);
    sheet.SetWizButtonsDeferred(PSWIZB_FINISH);
  }
  if (text.empty()) text = LoadString(IDS_UPDATED);
  SetWindowTextW(Item(IDC_TEXT_1005), text.c_str());
  return TRUE;
}

LRESULT CFirmUpFinish::OnWizardNext() {
  Sheet().ClearResultText();
  return IDD_SELECT_FILE;
}

// ---- Page 6: the printer restarts ----------------------------------------------------------------

void CFirmUp3_From3::DoDataExchange(bool save) {
  if (save) ConfirmState = SendMessageW(Item(IDC_CONFIRM), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
  else SendMessageW(Item(IDC_CONFIRM), BM_SETCHECK, ConfirmState ? BST_CHECKED : BST_UNCHECKED, 0);
}

BOOL CFirmUp3_From3::OnInitDialog() {
  Sheet().ApplyLargeBoldFont(Item(IDC_TEXT_1024));
  return TRUE;
}

BOOL CFirmUp3_From3::OnSetActive() {
  CFirmUpSheet& sheet = Sheet();
  PostWizButtons(0);
  sheet.EnableCancelButton(false);
  ConfirmState = 0;
  DoDataExchange(false);
  SetItemString(IDC_TEXT_1023, IDS_UPDATING);
  SetItemString(IDC_TEXT_1024, IDS_UPDATING_WARNING);
  SetItemString(IDC_TEXT_1025, IDS_UPDATING_STEPS);
  SetItemString(IDC_TEXT_1026, IDS_UPDATING_DONE);
  SetItemString(IDC_CONFIRM, IDS_CONFIRM);
  return TRUE;
}

bool CFirmUp3_From3::OnCommand(int id, WORD code) {
  if (id != IDC_CONFIRM || code != BN_CLICKED) return false;
  DoDataExchange(true);
  PostWizButtons(ConfirmState ? PSWIZB_NEXT : 0);
  Sheet().EnableCancelButton(ConfirmState != 0);
  return true;
}

LRESULT CFirmUp3_From3::OnWizardNext() {
  CFirmUpSheet& sheet = Sheet();
  if (sheet.App().DemoMode) return IDD_FINISH;
  std::int32_t anyUpdate = 0;
  const int code = sheet.CompareVersions(anyUpdate);
  if (const UINT warning = flashkit::UpdateLogic::ShowUpdateError(code)) {
    flashkit::ShowWarningBox(sheet.Window(), warning, code);
    return -1;
  }
  if (code != 0 || anyUpdate != 0) sheet.SetResultText(IDS_UPDATE_FAILED, 1);
  return IDD_FINISH;
}

HBRUSH CFirmUp3_From3::OnCtlColor(HDC dc, HWND control) {
  return GetDlgCtrlID(control) == IDC_TEXT_1024 ? RedText(dc) : nullptr;
}

// ---- Sheet ---------------------------------------------------------------------------------------

CFirmUpSheet::CFirmUpSheet(CKQFirmUpApp& app) : UpdateLogic(app.DemoMode), app_(app) {}

INT_PTR CFirmUpSheet::DoModal() {
  CFirmUpPage* pages[] = {&SelectFilePage, &FirstPage, &SelectPrinterPage, &OneTimePage, &FinishPage, &UpdatingPage};
  PROPSHEETPAGEW records[std::size(pages)] = {};
  for (std::size_t i = 0; i < std::size(pages); ++i) {
    records[i].dwSize = sizeof(PROPSHEETPAGEW);
    records[i].dwFlags = PSP_DEFAULT;  // no help button on any page
    records[i].hInstance = GetModuleHandleW(nullptr);
    records[i].pszTemplate = MAKEINTRESOURCEW(pages[i]->DialogId());
    records[i].pfnDlgProc = CFirmUpPage::PageProc;
    records[i].lParam = reinterpret_cast<LPARAM>(pages[i]);
  }
  PROPSHEETHEADERW header = {};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_USEHICON | PSH_USECALLBACK;
  header.hInstance = GetModuleHandleW(nullptr);
  header.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
  header.pszCaption = flashkit::kSheetCaption;
  header.nPages = static_cast<UINT>(std::size(pages));
  header.ppsp = records;
  header.pfnCallback = SheetCallback;
  t_creating = this;
  const INT_PTR result = PropertySheetW(&header);
  t_creating = nullptr;
  window_ = nullptr;
  return result;
}

int CFirmUpSheet::SheetCallback(HWND window, UINT message, LPARAM) {
  if (message == PSCB_INITIALIZED && t_creating) {
    t_creating->window_ = window;
    SetWindowSubclass(window, SheetProc, 1, reinterpret_cast<DWORD_PTR>(t_creating));
  }
  return 0;
}

LRESULT CFirmUpSheet::SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref) {
  auto* sheet = reinterpret_cast<CFirmUpSheet*>(ref);
  switch (message) {
    case WM_INITDIALOG: {
      const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
      sheet->OnInitDialog();
      return result;
    }
    case WM_SYSCOMMAND:
      if (sheet->OnSysCommand(static_cast<UINT>(wParam))) return 0;
      break;
    case WM_TIMER:
      sheet->OnTimer(wParam);
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, SheetProc, 1);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

BOOL CFirmUpSheet::OnInitDialog() {
  ClearFailureFlag();
  std::u16string about;
  if (hosthelpers::LoadLangCString(IDS_ABOUTBOX, about) == 0 && !about.empty()) {
    if (HMENU menu = GetSystemMenu(window_, FALSE)) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, kAboutCommand, about.c_str());
    }
  }
  return TRUE;
}

bool CFirmUpSheet::OnSysCommand(UINT id) {
  if ((id & 0xFFF0) != kAboutCommand) return false;
  CAboutDlg about;
  about.DoModal(window_);
  return true;
}

void CFirmUpSheet::OnTimer(UINT_PTR id) {
  KillTimer(window_, id);
  PostMessageW(window_, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(id));
}

void CFirmUpSheet::SetWizButtonsDeferred(DWORD flags) {
  PostMessageW(window_, PSM_SETWIZBUTTONS, 0, 0);
  SetTimer(window_, flags, kDeferMs, nullptr);
}

void CFirmUpSheet::EnableCancelButton(bool enable) { EnableWindow(GetDlgItem(window_, IDCANCEL), enable ? TRUE : FALSE); }

void CFirmUpSheet::ApplyLargeBoldFont(HWND control) {
  if (control) fonts_.ApplyLargeBoldFont(control);
}

bool CFirmUpSheet::IsDemoHotkey() { return GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) < 0; }

// ---- About ---------------------------------------------------------------------------------------

INT_PTR CAboutDlg::DoModal(HWND owner) {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX), owner, DialogProc, 0);
}

INT_PTR CAboutDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      hosthelpers::SetLangWindowText(GetDlgItem(window, IDC_TEXT_1005), IDS_ABOUT_VERSION);
      hosthelpers::SetLangWindowText(GetDlgItem(window, IDC_TEXT_1008), IDS_ABOUT_RIGHTS);
      // The picture keeps its top-left corner and grows with the screen's dots per inch.
      if (HWND picture = GetDlgItem(window, IDC_ABOUT_PICTURE)) {
        RECT r = {};
        GetWindowRect(picture, &r);
        POINT corner = {r.left, r.top};
        ScreenToClient(window, &corner);
        HDC dc = GetDC(window);
        const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(window, dc);
        MoveWindow(picture, corner.x, corner.y, (r.right - r.left) * dpi / 96, (r.bottom - r.top) * dpi / 96, TRUE);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
