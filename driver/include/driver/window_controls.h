// The driver's dialog rules over a real dialog's controls (a page or a dialog window).
#pragma once

#include "driver/dialog_controls.h"
#include "platform/ui.h"

namespace kq::driver {

// Trackbars, drop-down lists, buttons and statics of one dialog window, by control id. Lives
// as long as the calls it serves; the window stays the caller's.
class WindowControls final : public DialogControls {
 public:
  explicit WindowControls(HWND dialog) : dialog_(dialog) {}
  bool Checked(int id) override;
  void Check(int id, bool on) override;
  int Pos(int id) override;
  void SetPos(int id, int pos) override;
  void SetRange(int id, int low, int high) override;
  int Sel(int id) override;
  void SetSel(int id, int index) override;
  void ResetList(int id) override;
  void AddItem(int id, const std::u16string& text) override;
  void Show(int id, bool visible) override;
  void Enable(int id, bool enabled) override;
  void SetText(int id, const std::u16string& text) override;
  LONG_PTR UserData(int id) override;
  void SetUserData(int id, LONG_PTR value) override;

 private:
  HWND dialog_;
};

// The union of the window rectangles of controls, in the dialog's client coordinates (empty
// when none of them exists).
RECT ControlsRect(HWND dialog, const int* ids, std::size_t count);

}  // namespace kq::driver
