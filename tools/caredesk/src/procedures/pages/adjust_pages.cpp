/*
 * Implements the page kinds that the adjustment wizards configure through constructor arguments,
 * step tables and virtual hooks. The sheet holds the state the pages share, above all the return
 * marker: a page writes its own id there before it sends the operator elsewhere, and the page
 * entered reads it to decide how to start or where Back leads. OnSetActive sets up controls on
 * each visit, and command handlers then adjust the wizard buttons to the answers given.
 */
#include "procedures/pages/adjust_pages.h"

#include "procedures/adjust_values.h"

namespace caredesk {

CConfirmPage::CConfirmPage(UINT dialogId, CMelvoSheet& sheet, LRESULT next, bool consumeMarker)
    : CProcedurePage(dialogId, sheet), next_(next), consumeMarker_(consumeMarker) {}

BOOL CConfirmPage::OnSetActive() {
  // On any other entry, such as Back from the next page, the check box and buttons are left as
  // they were.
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
  // Runs on each activation, not once at creation, because the operator may have chosen another
  // head or pair since the last visit.
  Describe();
  return CProcedurePage::OnSetActive();
}

CSendStepPage::CSendStepPage(CMelvoSheet& sheet, const AdjustmentSteps& steps)
    : CProcedurePage(steps.sendPage, sheet), steps_(steps) {}

BOOL CSendStepPage::OnSetActive() {
  Buttons(PSWIZB_BACK | PSWIZB_NEXT);
  if (steps_.resetOptional) SetChecked(kIdResetBox, false);
  // The resources are looked up from the sheet's current choice. A 0 leaves the control as it is,
  // so a table should supply a text for each choice or for none, or an earlier choice's text would
  // remain.
  const StepResources shown = steps_.resources(*Sheet());
  if (shown.sendText != 0) SetText(steps_.sendTextControl, shown.sendText);
  if (shown.sendPicture != 0) SetPicture(shown.sendPicture);
  if (shown.resetNote != 0) SetText(steps_.resetNoteControl, shown.resetNote);
  return CProcedurePage::OnSetActive();
}

LRESULT CSendStepPage::OnWizardBack() {
  // The marker tells the page behind Back that it was reached from here and not from the main
  // page.
  Sheet()->SetReturnMarker(static_cast<std::int32_t>(steps_.sendPage));
  return steps_.sendBack;
}

LRESULT CSendStepPage::OnWizardNext() {
  CMelvoSheet& s = *Sheet();
  return ResetAndPrint(
      !steps_.resetOptional || IsChecked(kIdResetBox), [&] { return steps_.reset(s); },
      static_cast<UINT>(steps_.pattern(s)), 0);
}

CPrintStepPage::CPrintStepPage(CMelvoSheet& sheet, const AdjustmentSteps& steps, bool reprint)
    : CPrintPage(reprint ? steps.reprintPage : steps.printPage, sheet,
                 reprint ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_NEXT),
      steps_(steps),
      reprint_(reprint) {}

void CPrintStepPage::Describe() {
  const StepResources shown = steps_.resources(*Sheet());
  // There is a separate text for reprinting but no separate picture, so both variants use
  // printPicture.
  const UINT text = reprint_ ? shown.reprintText : shown.printText;
  if (text != 0) SetText(reprint_ ? steps_.reprintTextControl : steps_.printTextControl, text);
  if (shown.printPicture != 0) SetPicture(shown.printPicture);
}

CFourListValuePage::CFourListValuePage(UINT dialogId, CMelvoSheet& sheet, std::vector<std::u16string> items,
                                       int neutral, UINT printPage, UINT resultPage)
    : CProcedurePage(dialogId, sheet),
      items_(std::move(items)),
      neutral_(neutral),
      printPage_(printPage),
      resultPage_(resultPage) {}

BOOL CFourListValuePage::OnInitDialog() {
  CProcedurePage::OnInitDialog();
  // Hides three of the four lists and their companion controls. OnSetActive still fills the hidden
  // lists and sets them to neutral, so they hold a valid selection.
  for (int control : {1026, 1030, 1027, 1031, 1028, 1032}) Show(control, false);
  return TRUE;
}

BOOL CFourListValuePage::OnSetActive() {
  Buttons(PSWIZB_BACK | PSWIZB_NEXT);
  Describe();
  for (int list : kLists) {
    FillList(list, items_);
    // Selecting neutral again discards the choice of an earlier visit.
    SelectPosition(list, neutral_);
  }
  // Kept in a member because Back needs it later, after the sheet's marker may have changed.
  entryMarker_ = TakeReturnMarker();
  return CProcedurePage::OnSetActive();
}

LRESULT CFourListValuePage::OnWizardBack() {
  return entryMarker_ == static_cast<std::int32_t>(resultPage_) ? resultPage_ : printPage_;
}

LRESULT CFourListValuePage::OnWizardNext() {
  const int code = Send();
  // 0 moves on to the neighbouring page; an error code leaves the destination to Failed.
  return code != 0 ? Failed(code) : 0;
}

BOOL CFourListValuePage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kIdExample && HIWORD(wParam) == BN_CLICKED) OpenExample();
  return CProcedurePage::OnCommand(wParam, lParam);
}

CTwoPairPage::CTwoPairPage(UINT dialogId, CMelvoSheet& sheet, bool hideSpecialRow, LRESULT back, LRESULT next)
    : CProcedurePage(dialogId, sheet), hideSpecialRow_(hideSpecialRow), back_(back), next_(next) {}

BOOL CTwoPairPage::OnSetActive() {
  Buttons(PSWIZB_BACK | PSWIZB_NEXT);
  const bool special = Sheet()->HasSpecialHeads();
  if (hideSpecialRow_) ShowSpecialRows(special, false);
  for (int pair : {0, 4}) ShowHeadStatus(pair, IsDone(pair));
  // PL/VM is preselected only with such heads present, pair 0 done and pair 4 not done. Both
  // radios are set explicitly, so no tick survives from an earlier visit.
  const int pair = procedures::PreselectPairOfTwo(DoneFlagsOf([this](int p) { return IsDone(p); }), special);
  SetChecked(kIdHeadRadio, pair == 0);
  SetChecked(kIdHeadRadio + 4, pair == 4);
  return CProcedurePage::OnSetActive();
}

LRESULT CTwoPairPage::OnWizardNext() {
  // Anything but the first radio means pair 4. The pair is stored before the page changes, so
  // later pages can look it up.
  StorePair(IsChecked(kIdHeadRadio) ? 0 : 4);
  return next_;
}

CResultPage::CResultPage(UINT dialogId, CMelvoSheet& sheet, const Layout& layout)
    : CProcedurePage(dialogId, sheet), layout_(layout) {}

BOOL CResultPage::OnSetActive() {
  // Next stays unavailable until Yes is clicked, so each visit needs a fresh answer.
  Buttons(PSWIZB_BACK);
  SetChecked(kIdYes, false);
  SetChecked(kIdNo, false);
  Show(kIdReadjust, false);
  Show(layout_.nextText, false);
  return CProcedurePage::OnSetActive();
}

LRESULT CResultPage::OnWizardNext() { return Confirmed(); }

void CResultPage::SetResultButtons(DWORD flags) const {
  if (layout_.deferButtons)
    Buttons(flags);
  else
    PostButtons(flags);
}

BOOL CResultPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kIdYes:
        SetResultButtons(PSWIZB_BACK | PSWIZB_NEXT);
        // Yes and No each hide what the other showed, so the operator can change the answer
        // freely.
        Show(kIdReadjust, false);
        Show(layout_.nextText, true);
        break;
      case kIdNo:
        SetResultButtons(PSWIZB_BACK);
        Show(kIdReadjust, true);
        Show(layout_.nextText, false);
        break;
      case kIdReadjust:
        // The marker must be set before the page change: a CFourListValuePage reads it on
        // activation, and its Back returns here only if it finds this page's id.
        Sheet()->SetReturnMarker(static_cast<std::int32_t>(DialogId()));
        Sheet()->ShowPageById(layout_.valuePage);
        break;
      case kIdRestart:
        Sheet()->SetReturnMarker(static_cast<std::int32_t>(DialogId()));
        Sheet()->ShowPageById(layout_.restartPage);
        break;
      case kIdExample: OpenExample(); break;
      default: break;
    }
  }
  return CProcedurePage::OnCommand(wParam, lParam);
}

}  // namespace caredesk
