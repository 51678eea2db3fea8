/*
 * Provides what the wizard pages and their example dialogs share: dialog texts and fonts, access
 * to controls and lists, pictures, a clock and messages. On creation a page or dialog looks up its
 * texts by dialog id and writes them to its controls. Pages pass the return marker to each other
 * through the sheet, and reading it with TakeReturnMarker also clears it. Both classes own the
 * bitmaps they load and delete them in their destructors, since a static control does not free an
 * image set by message.
 */
#include "procedures/pages/procedure_page.h"

#include "hosthelpers/hostenv.h"
#include "messages.h"
#include "platform/uigdi.h"
#include "procedures/adjust_values.h"
#include "procedures/page_texts.h"
#include "procedures/time_text.h"

namespace caredesk {
namespace {

// The fixed texts of a dialog and its bold and large bold controls.
void ApplyDialogTexts(HWND dialog, UINT dialogId, CMelvoSheet* fonts) {
  // A dialog without an entry keeps the texts of its template and gets no fonts.
  const auto* texts = procedures::FindDialogTexts(static_cast<int>(dialogId));
  if (!texts) return;
  for (const auto& t : texts->texts) hosthelpers::SetLangWindowText(::GetDlgItem(dialog, t.control), t.string);
  if (!fonts) return;
  // A control missing from the dialog is skipped, so a table entry may name one that is not there.
  const auto apply = [&](int control, bool large) {
    HWND item = ::GetDlgItem(dialog, control);
    if (!item) return;
    if (large)
      fonts->ApplyLargeBoldFont(item);
    else
      fonts->ApplyBoldFont(item);
  };
  if (texts->title) apply(texts->title, false);
  for (int c : texts->bold) apply(c, false);
  for (int c : texts->largeBold) apply(c, true);
}

// Returns null if the bitmap cannot be loaded. The caller owns the handle and must delete it.
HBITMAP LoadPicture(UINT bitmapId) {
  return ::LoadBitmapW(reinterpret_cast<HINSTANCE>(hosthelpers::OwnModule()), MAKEINTRESOURCEW(bitmapId));
}

}  // namespace

CProcedurePage::CProcedurePage(UINT dialogId, CMelvoSheet& sheet) : CMelvoPage(dialogId, sheet) {}

CProcedurePage::~CProcedurePage() {
  if (picture_) ::DeleteObject(picture_);
}

BOOL CProcedurePage::OnInitDialog() {
  CMelvoPage::OnInitDialog();
  ApplyDialogTexts(m_hWnd, DialogId(), Sheet());
  return TRUE;
}

void CProcedurePage::SetText(int control, std::u16string_view text) const {
  // A string_view need not end in a null character, which the Windows call requires, hence the
  // copy.
  const std::u16string copy(text);
  ::SetDlgItemTextW(m_hWnd, control, copy.c_str());
}

void CProcedurePage::Show(int control, bool shown) const { ::ShowWindow(Item(control), shown ? SW_SHOW : SW_HIDE); }
void CProcedurePage::Enable(int control, bool enabled) const { ::EnableWindow(Item(control), enabled ? TRUE : FALSE); }
void CProcedurePage::SetChecked(int control, bool checked) const {
  ::CheckDlgButton(m_hWnd, control, checked ? BST_CHECKED : BST_UNCHECKED);
}
bool CProcedurePage::IsChecked(int control) const { return ::IsDlgButtonChecked(m_hWnd, control) == BST_CHECKED; }

// Both ends of the range are included. The result is the control id, or 0 if none is checked, so
// callers must test for 0 before they subtract a base.
int CProcedurePage::CheckedButton(int first, int last) const {
  for (int id = first; id <= last; ++id)
    if (IsChecked(id)) return id;
  return 0;
}

// Old items are removed first, so a second call does not double them. Positions match the vector
// only if the combo box does not sort its items.
void CProcedurePage::FillList(int control, const std::vector<std::u16string>& items) const {
  ::SendDlgItemMessageW(m_hWnd, control, CB_RESETCONTENT, 0, 0);
  for (const auto& item : items)
    ::SendDlgItemMessageW(m_hWnd, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

void CProcedurePage::SelectPosition(int control, int position) const {
  ::SendDlgItemMessageW(m_hWnd, control, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}

// Counts from 0, and is -1 while nothing is selected.
int CProcedurePage::Position(int control) const {
  return static_cast<int>(::SendDlgItemMessageW(m_hWnd, control, CB_GETCURSEL, 0, 0));
}

void CProcedurePage::SetPicture(UINT bitmapId, int control) {
  HBITMAP next = LoadPicture(bitmapId);
  ::SendDlgItemMessageW(m_hWnd, control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(next));
  // The old bitmap is deleted only after the control has received the new one, so the control does
  // not keep a deleted handle. If loading failed, the control is left without a picture.
  if (picture_) ::DeleteObject(picture_);
  picture_ = next;
}

void CProcedurePage::Buttons(DWORD flags) const { Sheet()->SetWizButtonsDeferred(flags); }

// The message is posted, not sent, so it takes effect only after the current handler has returned
// to the message loop.
void CProcedurePage::PostButtons(DWORD flags) const {
  ::PostMessageW(Sheet()->m_hWnd, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
}

// Reading resets the marker to -1, so it counts for one entry only; a page that needs it later
// must keep its own copy.
std::int32_t CProcedurePage::TakeReturnMarker() const {
  const std::int32_t marker = Sheet()->GetReturnMarker();
  Sheet()->SetReturnMarker(-1);
  return marker;
}

void CProcedurePage::ShowHeadStatus(int head, bool done) const {
  // Status controls follow the head index: head 0 is 1001 and head 5 is 1006.
  SetText(1001 + head, done ? procedures::kStringDone : procedures::kStringNotDone);
}

void CProcedurePage::ShowSpecialRows(bool shown, bool bothHeads) const {
  // Head 4 has the controls 1015 and 1005, head 5 has 1016 and 1006. Without bothHeads only the
  // first of these pairs is touched.
  for (int head = 4; head <= (bothHeads ? 5 : 4); ++head) {
    Show(1011 + head, shown);
    Show(1001 + head, shown);
  }
}

// For use as the result of a Next handler: -1 stops the page change after the error has been
// shown.
LRESULT CProcedurePage::Failed(int code) const {
  ShowError(code);
  return -1;
}

// The control id also serves as the timer id. The time is written at once because the first tick
// comes only after a second.
void CProcedurePage::StartClock(int control) {
  clock_ = control;
  ShowCurrentTime();
  ::SetTimer(m_hWnd, static_cast<UINT_PTR>(control), 1000, nullptr);
}

void CProcedurePage::ShowCurrentTime() const {
  if (clock_) SetText(clock_, procedures::PcClockText());
}

void CProcedurePage::OnTimer(UINT_PTR id) {
  // Ticks of any other timer go to the base class.
  if (clock_ != 0 && id == static_cast<UINT_PTR>(clock_))
    ShowCurrentTime();
  else
    CMelvoPage::OnTimer(id);
}

HBRUSH CProcedurePage::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
  HBRUSH brush = CMelvoPage::OnCtlColor(dc, control, ctlColor);
  // The colour is set after the base call, so that the base cannot overwrite it. A redText_ of 0
  // means that no control is red.
  if (redText_ != 0 && control && control->GetSafeHwnd() == Item(redText_)) dc->SetTextColor(RGB(255, 0, 0));
  return brush;
}

void CProcedurePage::ShowError(int code) const { ShowKqBidiError(code); }
void CProcedurePage::ShowInfo(UINT stringId) const { ShowInfoBox(stringId, m_hWnd); }
void CProcedurePage::ShowWarning(UINT stringId) const { ShowWarningBox(stringId, 0); }

CExampleDialog::CExampleDialog(UINT dialogId, CMelvoSheet* sheet, CMelvoSheet* boldFrom,
                               std::vector<ExamplePicture> pictures)
    : CDialog(dialogId, sheet), dialogId_(dialogId), sheet_(sheet), boldFrom_(boldFrom), shown_(std::move(pictures)) {}

CExampleDialog::~CExampleDialog() {
  for (HBITMAP b : pictures_) ::DeleteObject(b);
}

BOOL CExampleDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  const auto* texts = procedures::FindDialogTexts(static_cast<int>(dialogId_));
  if (texts)
    for (const auto& t : texts->texts) hosthelpers::SetLangWindowText(::GetDlgItem(m_hWnd, t.control), t.string);
  // Bold fonts need both a text entry and a sheet to take them from; callers pass null to leave
  // the fonts alone.
  if (texts && boldFrom_)
    for (int c : texts->bold)
      if (HWND item = ::GetDlgItem(m_hWnd, c)) boldFrom_->ApplyBoldFont(item);
  for (const auto& p : shown_) SetPicture(p.control, p.bitmap);
  return TRUE;
}

void CExampleDialog::SetPicture(int control, UINT bitmapId) {
  HBITMAP b = LoadPicture(bitmapId);
  // Only loaded bitmaps are kept for the destructor. The dialog may hold several at once, so they
  // are collected, not replaced as on a page.
  if (b) pictures_.push_back(b);
  ::SendDlgItemMessageW(m_hWnd, control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b));
}

}  // namespace caredesk
