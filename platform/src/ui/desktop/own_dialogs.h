// What the desktop's own dialogs (message boxes, the file and folder choosers) share: their
// templates written in code (the classic header and items, each item on a 4-byte boundary, the
// controls named by their predefined class atoms) and their place over their owner.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace kq::ui::detail {

// The predefined classes of dialog items.
enum class ItemClass : WORD { Button = 0x0080, Edit = 0x0081, Static = 0x0082, ListBox = 0x0083, ComboBox = 0x0085 };

// A place in dialog units: left, top, width, height (all 0 where the dialog places it itself).
struct Units {
  int x = 0, y = 0, cx = 0, cy = 0;
};

class TemplateWriter {
 public:
  // The header: style (DS_SETFONT is added), the item count, the place in dialog units, the
  // caption and the font.
  TemplateWriter(DWORD style, WORD items, Units place, std::u16string_view caption,
                 std::u16string_view face = u"MS Shell Dlg", WORD points = 8) {
    Dword(style | DS_SETFONT);
    Dword(0);
    Word(items);
    Place(place);
    Word(0);  // no menu
    Word(0);  // the dialog class
    Text(caption);
    Word(points);
    Text(face);
  }
  void Item(DWORD style, WORD id, ItemClass kind, std::u16string_view text, Units place = {}) {
    if (bytes_.size() % 2) Word(0);
    Dword(style);
    Dword(0);
    Place(place);
    Word(id);
    Word(0xFFFF);
    Word(static_cast<WORD>(kind));
    Text(text);
    Word(0);  // no creation data
  }
  const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  void Word(WORD w) { bytes_.push_back(w); }
  void Dword(DWORD d) {
    Word(static_cast<WORD>(d & 0xFFFF));
    Word(static_cast<WORD>(d >> 16));
  }
  void Place(Units u) {
    for (int v : {u.x, u.y, u.cx, u.cy}) Word(static_cast<WORD>(v));
  }
  void Text(std::u16string_view s) {
    for (char16_t c : s) Word(static_cast<WORD>(c));
    Word(0);
  }
  std::vector<WORD> bytes_;  // WORD-sized, so the start is aligned for the header's DWORDs
};

// Centres the window on its owner (on the screen without one), kept on the screen.
inline void CentreOnOwner(HWND window) {
  RECT own{};
  GetWindowRect(window, &own);
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (HWND owner = GetWindow(window, GW_OWNER)) GetWindowRect(owner, &around);
  const int width = own.right - own.left, height = own.bottom - own.top;
  const int left = std::max<int>(0, around.left + (around.right - around.left - width) / 2);
  const int top = std::max<int>(0, around.top + (around.bottom - around.top - height) / 2);
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace kq::ui::detail
