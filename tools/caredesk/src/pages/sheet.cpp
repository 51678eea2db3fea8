#include "sheet.h"

#include "about.h"
#include "hosthelpers/hostenv.h"
#include "messages.h"
#include "page_base.h"

namespace caredesk {
namespace {

constexpr UINT kCaptionString = 258;
constexpr UINT kAboutString = 213;
constexpr int kSheetIcon = 166;
constexpr UINT kDeferMs = 50;

std::u16string Caption() {
  std::u16string caption = kCaption;
  hosthelpers::LoadLangCString(kCaptionString, caption);
  return caption;
}

}  // namespace

CMelvoSheet::CMelvoSheet(int& demoMode, CWnd* parent, UINT startPage)
    : CPropertySheet(Caption().c_str(), parent, startPage), SheetCore(demoMode) {
  m_psh.dwFlags &= ~PSH_HASHELP;
  m_psh.dwFlags |= PSH_USEHICON;
  m_psh.hIcon = static_cast<HICON>(
      LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kSheetIcon), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  for (std::uint32_t id : kPageOrder) {
    PageFactory factory = FindPageFactory(id);
    if (!factory) continue;
    pages_.emplace_back(factory(*this));
    AddPage(pages_.back().get());
  }
  SetWizardMode();
}

CMelvoSheet::~CMelvoSheet() = default;

BOOL CMelvoSheet::OnInitDialog() {
  BOOL result = CPropertySheet::OnInitDialog();
  SetThreadMainWindow(GetSafeHwnd());
  std::u16string about;
  if (hosthelpers::LoadLangCString(kAboutString, about) == 0 && !about.empty()) {
    HMENU menu = ::GetSystemMenu(GetSafeHwnd(), FALSE);
    if (menu) {
      ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      ::AppendMenuW(menu, MF_STRING, kAboutCommand, about.c_str());
    }
  }
  return result;
}

void CMelvoSheet::OnSysCommand(UINT id, LPARAM lParam) {
  if ((id & 0xFFF0) == kAboutCommand) {
    CAboutDlg about(this);
    about.DoModal();
    return;
  }
  CPropertySheet::OnSysCommand(id, lParam);
}

void CMelvoSheet::SetWizButtonsDeferred(DWORD flags) {
  HWND sheet = GetSafeHwnd();
  DWORD first = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0 ? PSWIZB_DISABLEDFINISH : 0;
  ::PostMessageW(sheet, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(first));
  ::SetTimer(sheet, flags, kDeferMs, nullptr);
}

void CMelvoSheet::OnTimer(UINT_PTR id) {
  ::KillTimer(GetSafeHwnd(), id);
  ::PostMessageW(GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(id));
  CPropertySheet::OnTimer(id);
}

void CMelvoSheet::ShowPageById(UINT id) {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i]->DialogId() == id) {
      SetActivePage(static_cast<int>(i));
      return;
    }
  }
}

void CMelvoSheet::SetCancelButtonText(UINT stringId) {
  hosthelpers::SetLangWindowText(::GetDlgItem(GetSafeHwnd(), IDCANCEL), stringId);
}

void CMelvoSheet::EnableCancelButton(bool enable) {
  ::EnableWindow(::GetDlgItem(GetSafeHwnd(), IDCANCEL), enable ? TRUE : FALSE);
}

void CMelvoSheet::ApplyBoldFont(CWnd* window) {
  if (window) fonts_.ApplyBoldFont(window->GetSafeHwnd());
}
void CMelvoSheet::ApplyLargeBoldFont(CWnd* window) {
  if (window) fonts_.ApplyLargeBoldFont(window->GetSafeHwnd());
}
void CMelvoSheet::ApplySmallFont(CWnd* window) {
  if (window) fonts_.ApplySmallFont(window->GetSafeHwnd());
}

CMelvoPage::CMelvoPage(UINT dialogId, CMelvoSheet& sheet) : CPropertyPage(dialogId), sheet_(&sheet), dialogId_(dialogId) {
  m_psp.dwFlags &= ~PSP_HASHELP;
}

void CMelvoPage::SetText(int control, UINT stringId) const { hosthelpers::SetLangWindowText(Item(control), stringId); }

void CMelvoPage::SetBoldText(int control, UINT stringId) const {
  sheet_->ApplyBoldFont(Item(control));
  SetText(control, stringId);
}

std::u16string CMelvoPage::ItemText(int id) const {
  HWND item = Item(id);
  int n = item ? ::GetWindowTextLengthW(item) : 0;
  std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
  if (n > 0) ::GetWindowTextW(item, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace caredesk
