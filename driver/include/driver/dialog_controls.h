// The controls of one dialog or property page as the driver's dialog logic sees them, by
// control id. The pages' and dialogs' rules (which control enables or shows what, value
// mapping to and from the settings) are written once against this interface; the window
// layer implements it over the dialog's real controls, and tests over a plain model.
#pragma once

#include <string>

#include "platform/win.h"

namespace kq::driver {

class DialogControls {
 public:
  // Check boxes and radio buttons.
  virtual bool Checked(int id) = 0;
  virtual void Check(int id, bool on) = 0;
  // Trackbars: range and position (the position is kept within the range).
  virtual int Pos(int id) = 0;
  virtual void SetPos(int id, int pos) = 0;
  virtual void SetRange(int id, int low, int high) = 0;
  // Drop-down lists: the selection (-1 none) and the items.
  virtual int Sel(int id) = 0;
  virtual void SetSel(int id, int index) = 0;
  virtual void ResetList(int id) = 0;
  virtual void AddItem(int id, const std::u16string& text) = 0;
  // Visibility, enabling, texts and the control's user data.
  virtual void Show(int id, bool visible) = 0;
  virtual void Enable(int id, bool enabled) = 0;
  virtual void SetText(int id, const std::u16string& text) = 0;
  virtual LONG_PTR UserData(int id) = 0;
  virtual void SetUserData(int id, LONG_PTR value) = 0;

  // Checks `id` and clears the other radio buttons first..last.
  void CheckRadio(int first, int last, int id) {
    for (int r = first; r <= last; ++r) Check(r, r == id);
  }
  void ShowRange(int first, int last, bool visible) {
    for (int i = first; i <= last; ++i) Show(i, visible);
  }
  void EnableRange(int first, int last, bool enabled) {
    for (int i = first; i <= last; ++i) Enable(i, enabled);
  }

 protected:
  ~DialogControls() = default;
};

}  // namespace kq::driver
