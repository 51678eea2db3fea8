// CProcedurePage: the base of the procedure pages (schedules, clock, adjustment wizards, head
// replacement). On dialog initialisation it sets the page's fixed texts from the string table
// (procedures/page_texts.h) and gives its title the bold font; it offers the small steps every
// page takes: texts, check marks, lists, the picture of control 1022, the wizard buttons and the
// message boxes.
//
// UI thread only. A page owns the bitmap it last showed and deletes it when it shows another or
// is destroyed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pages/page_base.h"
#include "platform/ui.h"
#include "procedures/adjust_values.h"

namespace caredesk {

// The six done flags of a wizard, from the sheet's test of one head.
template <class IsDone>
procedures::DoneFlags DoneFlagsOf(IsDone&& isDone) {
  procedures::DoneFlags done{};
  for (int head = 0; head < procedures::kHeads; ++head) done[static_cast<std::size_t>(head)] = isDone(head) ? 1 : 0;
  return done;
}

class CProcedurePage : public CMelvoPage {
 public:
  CProcedurePage(UINT dialogId, CMelvoSheet& sheet);
  ~CProcedurePage() override;

 protected:
  BOOL OnInitDialog() override;

  // SetText(control, string id) and ItemText(control) of the base; a plain text too.
  using CMelvoPage::SetText;
  void SetText(int control, std::u16string_view text) const;
  std::u16string Text(int control) const { return ItemText(control); }
  void Show(int control, bool shown) const;
  void Enable(int control, bool enabled) const;
  void SetChecked(int control, bool checked) const;
  bool IsChecked(int control) const;
  // The first checked button of first..last, 0 for none.
  int CheckedButton(int first, int last) const;

  // Drop-down lists: the items (emptying the list first), the selected position (-1 none).
  void FillList(int control, const std::vector<std::u16string>& items) const;
  void SelectPosition(int control, int position) const;
  int Position(int control) const;

  // The picture of control 1022 (or another static) becomes the bitmap of that id.
  void SetPicture(UINT bitmapId, int control = 1022);

  // The wizard buttons: through the sheet's deferred setting, or posted at once.
  void Buttons(DWORD flags) const;
  void PostButtons(DWORD flags) const;

  // Head selection: the status text beside a head's radio button ("Done" / "Not Done"), and
  // the PL/VM rows (radio buttons 1015/1016 and status texts 1005/1006; the B head's only when
  // `bothHeads`) shown or hidden.
  void ShowHeadStatus(int head, bool done) const;
  void ShowSpecialRows(bool shown, bool bothHeads) const;

  // A check pattern sent after an optional reset: the first non-zero code is shown and the page
  // stays (-1); with both 0 the result is `next`.
  template <class Reset>
  LRESULT ResetAndPrint(bool reset, Reset&& resetOperation, UINT pattern, LRESULT next) const {
    if (reset) {
      const int code = resetOperation();
      if (code != 0) return Failed(code);
    }
    const int code = Sheet()->PrintCheckPattern(pattern);
    return code != 0 ? Failed(code) : next;
  }
  // Opens a print-example dialog modally (owned by the sheet); OnClick when the message is a
  // click of button 1019.
  template <class Dialog>
  void ShowExample() const {
    Dialog dialog(Sheet());
    dialog.DoModal();
  }
  template <class Dialog>
  void ShowExampleOnClick(WPARAM wParam) const {
    if (LOWORD(wParam) == 1019 && HIWORD(wParam) == BN_CLICKED) ShowExample<Dialog>();
  }

  // Shows the code's error and answers -1 (stay).
  LRESULT Failed(int code) const;

  // A static that shows the PC's local time "%H:%M": shown at once and again every second by a
  // timer whose id is the control's id (started again when called again).
  void StartClock(int control);
  void ShowCurrentTime() const;
  // A static drawn in red (RGB 255, 0, 0).
  void SetRedText(int control) { redText_ = control; }

  // The clock's timer and the red static's colour; everything else to the class library.
  void OnTimer(UINT_PTR id) override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) override;

  // ReturnMarker as the page found it; the sheet's marker becomes -1.
  std::int32_t TakeReturnMarker() const;

  // Message boxes: a printer operation's error (nothing for 0), information, a bare warning.
  void ShowError(int code) const;
  void ShowInfo(UINT stringId) const;
  void ShowWarning(UINT stringId) const;

 private:
  HBITMAP picture_ = nullptr;
  int clock_ = 0;
  int redText_ = 0;
};

// The print-example dialogs: a modal dialog owned by the sheet, its fixed texts from the string
// table, its headings in bold when the opening page passes the sheet, its pictures (control and
// bitmap id) shown when it opens.
struct ExamplePicture {
  int control;
  UINT bitmap;
};
class CExampleDialog : public CDialog {
 public:
  CExampleDialog(UINT dialogId, CMelvoSheet* sheet, CMelvoSheet* boldFrom, std::vector<ExamplePicture> pictures);
  ~CExampleDialog() override;
  BOOL OnInitDialog() override;

 protected:
  void SetPicture(int control, UINT bitmapId);
  CMelvoSheet* Sheet() const { return sheet_; }

 private:
  UINT dialogId_;
  CMelvoSheet* sheet_;
  CMelvoSheet* boldFrom_;
  std::vector<ExamplePicture> shown_;
  std::vector<HBITMAP> pictures_;
};

}  // namespace caredesk
