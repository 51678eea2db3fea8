#include "procedures/pages/adjust_pages.h"

namespace caredesk {

CConfirmPage::CConfirmPage(UINT dialogId, CMelvoSheet& sheet, LRESULT next, bool consumeMarker)
    : CProcedurePage(dialogId, sheet), next_(next), consumeMarker_(consumeMarker) {}

BOOL CConfirmPage::OnSetActive() {
  if (Sheet()->GetReturnMarker() == kMainPage) {
    if (consumeMarker_) Sheet()->SetReturnMarker(-1);
    Buttons(PSWIZB_BACK);
    SetChecked(kIdConfirmBox, false);
  }
  return CProcedurePage::OnSetActive();
}

LRESULT CConfirmPage::OnWizardBack() { return kMainPage; }
LRESULT CConfirmPage::OnWizardNext() { return next_; }

BOOL CConfirmPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kIdConfirmBox && HIWORD(wParam) == BN_CLICKED)
    PostButtons(IsChecked(kIdConfirmBox) ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
  return CProcedurePage::OnCommand(wParam, lParam);
}

CPrintPage::CPrintPage(UINT dialogId, CMelvoSheet& sheet, DWORD buttons)
    : CProcedurePage(dialogId, sheet), buttons_(buttons) {}

BOOL CPrintPage::OnSetActive() {
  Buttons(buttons_);
  Describe();
  return CProcedurePage::OnSetActive();
}

CResultPage::CResultPage(UINT dialogId, CMelvoSheet& sheet, const Layout& layout)
    : CProcedurePage(dialogId, sheet), layout_(layout) {}

BOOL CResultPage::OnSetActive() {
  Buttons(PSWIZB_BACK);
  SetChecked(kIdYes, false);
  SetChecked(kIdNo, false);
  Show(kIdReadjust, false);
  Show(layout_.nextText, false);
  return CProcedurePage::OnSetActive();
}

LRESULT CResultPage::OnWizardNext() { return Confirmed(); }

void CResultPage::SetResultButtons(DWORD flags) const {
  if (layout_.deferButtons) Buttons(flags);
  else PostButtons(flags);
}

BOOL CResultPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kIdYes:
        SetResultButtons(PSWIZB_BACK | PSWIZB_NEXT);
        Show(kIdReadjust, false);
        Show(layout_.nextText, true);
        break;
      case kIdNo:
        SetResultButtons(PSWIZB_BACK);
        Show(kIdReadjust, true);
        Show(layout_.nextText, false);
        break;
      case kIdReadjust:
        Sheet()->SetReturnMarker(static_cast<std::int32_t>(DialogId()));
        Sheet()->ShowPageById(layout_.valuePage);
        break;
      case kIdRestart:
        Sheet()->SetReturnMarker(static_cast<std::int32_t>(DialogId()));
        Sheet()->ShowPageById(layout_.restartPage);
        break;
      case kIdExample:
        OpenExample();
        break;
      default:
        break;
    }
  }
  return CProcedurePage::OnCommand(wParam, lParam);
}

}  // namespace caredesk
