/*
 * Builds the wizard from the registered page classes and implements the helpers its pages share.
 * The constructor looks up a factory for each id in the page order, keeps the page it makes and
 * adds it to the sheet. The positions in pages_ and in the sheet therefore agree, which
 * ShowPageById relies on.
 */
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
    : CToolSheet(Caption().c_str(), parent, startPage, kSheetIcon, kAboutString, kDeferMs), SheetCore(demoMode) {
  for (std::uint32_t id : kPageOrder) {
    PageFactory factory = FindPageFactory(id);
    // An id without a registered class is left out of pages_ and the sheet alike, so their indexes
    // still match.
    if (!factory) continue;
    // pages_ owns the page; AddPage gets a plain pointer, which must stay valid while the sheet
    // uses it.
    pages_.emplace_back(factory(*this));
    AddPage(pages_.back().get());
  }
}

// Defined here because unique_ptr needs the complete CMelvoPage to delete it, and the header only
// declares that class.
CMelvoSheet::~CMelvoSheet() = default;

void CMelvoSheet::ShowAbout() {
  CAboutDlg about(this);
  about.DoModal();
}

void CMelvoSheet::SetWizButtonsDeferred(DWORD flags) {
  DeferWizButtons((flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0 ? PSWIZB_DISABLEDFINISH : 0, flags);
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

CMelvoPage::CMelvoPage(UINT dialogId, CMelvoSheet& sheet)
    : CPropertyPage(dialogId), sheet_(&sheet), dialogId_(dialogId) {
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
  // One place more for the terminating zero. A missing control or an empty one gives an empty
  // text.
  std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
  if (n > 0) ::GetWindowTextW(item, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace caredesk
