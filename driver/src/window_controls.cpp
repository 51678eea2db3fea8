/*
 * Gives access to a dialog's controls by id, mostly by sending standard button, slider and combo
 * box messages through dialog_. Operations that need a window handle look it up first, so a
 * missing control is skipped or reads as 0. ControlsRect stands apart and measures a group of
 * controls for layout.
 */
#include "driver/window_controls.h"

namespace kq::driver {

// The indeterminate state counts as not checked.
bool WindowControls::Checked(int id) { return IsDlgButtonChecked(dialog_, id) == BST_CHECKED; }
void WindowControls::Check(int id, bool on) { CheckDlgButton(dialog_, id, on ? BST_CHECKED : BST_UNCHECKED); }
int WindowControls::Pos(int id) { return static_cast<int>(SendDlgItemMessageW(dialog_, id, TBM_GETPOS, 0, 0)); }
void WindowControls::SetPos(int id, int pos) { SendDlgItemMessageW(dialog_, id, TBM_SETPOS, TRUE, pos); }
void WindowControls::SetRange(int id, int low, int high) {
  // Only the second message asks for a redraw, so the slider repaints once with both limits in
  // place.
  SendDlgItemMessageW(dialog_, id, TBM_SETRANGEMIN, FALSE, low);
  SendDlgItemMessageW(dialog_, id, TBM_SETRANGEMAX, TRUE, high);
}
// Gives -1 (CB_ERR) when nothing is selected; passing -1 to SetSel clears the selection.
int WindowControls::Sel(int id) { return static_cast<int>(SendDlgItemMessageW(dialog_, id, CB_GETCURSEL, 0, 0)); }
void WindowControls::SetSel(int id, int index) {
  SendDlgItemMessageW(dialog_, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
void WindowControls::ResetList(int id) { SendDlgItemMessageW(dialog_, id, CB_RESETCONTENT, 0, 0); }
void WindowControls::AddItem(int id, const std::u16string& text) {
  SendDlgItemMessageW(dialog_, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}
void WindowControls::Show(int id, bool visible) {
  if (HWND control = GetDlgItem(dialog_, id)) ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}
void WindowControls::Enable(int id, bool enabled) {
  if (HWND control = GetDlgItem(dialog_, id)) EnableWindow(control, enabled ? TRUE : FALSE);
}
void WindowControls::SetText(int id, const std::u16string& text) { SetDlgItemTextW(dialog_, id, text.c_str()); }
// A result of 0 can mean a missing control as well as a stored 0.
LONG_PTR WindowControls::UserData(int id) {
  HWND control = GetDlgItem(dialog_, id);
  return control ? GetWindowLongPtrW(control, GWLP_USERDATA) : 0;
}
void WindowControls::SetUserData(int id, LONG_PTR value) {
  if (HWND control = GetDlgItem(dialog_, id)) SetWindowLongPtrW(control, GWLP_USERDATA, value);
}

// Returns the smallest rectangle around the listed controls in the dialog's client coordinates.
// Ids without a window are skipped; if none is found, the result is all zeros.
RECT ControlsRect(HWND dialog, const int* ids, std::size_t count) {
  RECT all{0, 0, 0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    HWND control = GetDlgItem(dialog, ids[i]);
    RECT r;
    if (!control || !GetWindowRect(control, &r)) continue;
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    // GetWindowRect gives screen coordinates, and a null source window stands for the screen.
    MapWindowPoints(nullptr, dialog, corners, 2);
    RECT client{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // While nothing has been gathered the first rectangle is taken whole. (10,10,50,20) followed
    // by (40,30,90,45) gives (10,10,90,45).
    if (IsRectEmpty(&all))
      all = client;
    else
      UnionRect(&all, &all, &client);
  }
  return all;
}

}  // namespace kq::driver
