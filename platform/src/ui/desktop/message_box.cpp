// A message box on the desktop: a modal dialog of the window system with the box's text and its
// buttons, laid out for the text once its font is known.
#include "message_box.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "own_dialogs.h"
#include "platform/uigdi.h"

namespace kq::ui::detail {
namespace {

constexpr WORD kTextId = 0xFFFF;
constexpr int kMargin = 12;  // pixels around the text and the buttons
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kTextWidthLimit = 420;

struct ButtonRow {
  int id;
  const char16_t* text;
};

// The buttons of each button set, left to right.
std::vector<ButtonRow> ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
    default: return {{IDOK, u"OK"}};
  }
}

struct BoxState {
  std::u16string text;
  UINT type = 0;
  std::vector<ButtonRow> buttons;
};

// Sizes the box to its text and places the text and the buttons, in pixels.
void Layout(HWND box, const BoxState& s) {
  HWND text = GetDlgItem(box, static_cast<short>(kTextId));
  HDC dc = GetDC(text);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
  RECT measure{0, 0, kTextWidthLimit, 0};
  DrawTextW(dc, s.text.c_str(), static_cast<int>(s.text.size()), &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(text, dc);
  const int textWidth = std::max<int>(measure.right - measure.left, 1);
  const int textHeight = std::max<int>(measure.bottom - measure.top, 1);
  const int count = static_cast<int>(s.buttons.size());
  const int rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
  const int width = std::max(textWidth, rowWidth) + 2 * kMargin;
  const int height = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
  MoveWindow(text, kMargin, kMargin, textWidth, textHeight, TRUE);
  int x = (width - rowWidth) / 2;
  for (const ButtonRow& b : s.buttons) {
    MoveWindow(GetDlgItem(box, b.id), x, kMargin + textHeight + kMargin, kButtonWidth, kButtonHeight, TRUE);
    x += kButtonWidth + kButtonGap;
  }
  SetWindowPos(box, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  CentreOnOwner(box);
}

INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<BoxState*>(GetWindowLongPtrW(box, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<BoxState*>(lParam);
      SetWindowLongPtrW(box, DWLP_USER, lParam);
      Layout(box, *s);
      const int def = kq::ui::DefaultButton(s->type);
      SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(def), 0);
      SetFocus(GetDlgItem(box, def));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      if (!s || HIWORD(wParam) != BN_CLICKED) return FALSE;
      const int id = LOWORD(wParam);
      const bool shown =
          std::any_of(s->buttons.begin(), s->buttons.end(), [id](const ButtonRow& b) { return b.id == id; });
      if (shown) {
        EndDialog(box, id);
      } else if (id == IDCANCEL && s->buttons.size() == 1) {
        EndDialog(box, s->buttons.front().id);  // Escape and the close box answer a lone OK
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

int DesktopMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
  BoxState state{text, type, ButtonsOf(type)};
  constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // Placed in pixels by Layout once the font is known.
  TemplateWriter t(kBoxStyle, static_cast<WORD>(1 + state.buttons.size()), Units{0, 0, 100, 100}, caption);
  t.Item(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kTextId, ItemClass::Static, text);
  for (const ButtonRow& b : state.buttons) {
    const bool def = b.id == kq::ui::DefaultButton(type);
    t.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | (def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), static_cast<WORD>(b.id),
           ItemClass::Button, b.text);
  }
  const INT_PTR answer = DialogBoxIndirectParamW(nullptr, t.Data(), owner, BoxProc, reinterpret_cast<LPARAM>(&state));
  return answer > 0 ? static_cast<int>(answer) : 0;
}

}  // namespace kq::ui::detail
