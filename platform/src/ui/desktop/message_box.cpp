// A message box on the desktop: a modal dialog of the window system with the box's icon, its text
// and its buttons, laid out for the text once its font is known.
#include "message_box.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "own_dialogs.h"
#include "platform/host.h"
#include "platform/uigdi.h"
#include "system_texts.h"

namespace kq::ui::detail {
namespace {

constexpr WORD kTextId = 0xFFFF;
constexpr WORD kIconId = 100;  // apart from the buttons' ids (IDOK to IDNO)
constexpr int kMargin = 12;    // pixels around the text and the buttons
constexpr int kIconSize = 32;
constexpr int kIconGap = 10;  // between the icon and the text
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kTextWidthLimit = 420;

struct ButtonRow {
  int id;
  const char16_t* text;
};

// The buttons of each button set, left to right, in the machine's UI language.
std::vector<ButtonRow> ButtonsOf(UINT type) {
  const LANGID language = kq::host::GetUserDefaultUILanguage();
  auto Text = [language](SystemText t) { return SystemTextOf(t, language); };
  switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, Text(SystemText::Ok)}, {IDCANCEL, Text(SystemText::Cancel)}};
    case MB_ABORTRETRYIGNORE:
      return {
          {IDABORT, Text(SystemText::Abort)}, {IDRETRY, Text(SystemText::Retry)}, {IDIGNORE, Text(SystemText::Ignore)}};
    case MB_YESNOCANCEL:
      return {{IDYES, Text(SystemText::Yes)}, {IDNO, Text(SystemText::No)}, {IDCANCEL, Text(SystemText::Cancel)}};
    case MB_YESNO: return {{IDYES, Text(SystemText::Yes)}, {IDNO, Text(SystemText::No)}};
    case MB_RETRYCANCEL: return {{IDRETRY, Text(SystemText::Retry)}, {IDCANCEL, Text(SystemText::Cancel)}};
    default: return {{IDOK, Text(SystemText::Ok)}};
  }
}

// The icons the box's type names: a red disc with a cross (error), a blue disc with a question
// mark or an "i", a yellow triangle with an exclamation mark (warning).
enum class Icon { None, Error, Question, Warning, Information };

Icon IconOf(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONERROR: return Icon::Error;
    case MB_ICONQUESTION: return Icon::Question;
    case MB_ICONWARNING: return Icon::Warning;
    case MB_ICONINFORMATION: return Icon::Information;
    default: return Icon::None;
  }
}

// Fills one row of the icon's shape, from x0 to x1 (exclusive).
void Span(HDC dc, HBRUSH brush, int y, int x0, int x1) {
  RECT r{x0, y, x1, y + 1};
  if (x1 > x0) FillRect(dc, &r, brush);
}

void DrawBoxIcon(HDC dc, RECT at, Icon icon) {
  const int size = std::min(at.right - at.left, at.bottom - at.top);
  const bool warning = icon == Icon::Warning;
  const COLORREF fill = icon == Icon::Error ? RGB(0xD8, 0x1E, 0x1E)
                        : warning           ? RGB(0xF5, 0xC2, 0x11)
                                            : RGB(0x1A, 0x6F, 0xD0);
  HBRUSH brush = CreateSolidBrush(fill);
  for (int y = 0; y < size; ++y) {
    if (warning) {
      // A triangle standing on its base: half as wide at each row as it is far down.
      const int half = (y * size / 2 + size / 2) / size;
      Span(dc, brush, at.top + y, at.left + size / 2 - half, at.left + size / 2 + half);
    } else {
      // A disc: the row's half width from the circle's equation.
      const double r = size / 2.0, dy = y + 0.5 - r;
      int half = 0;
      while (half < size && (half + 0.5) * (half + 0.5) + dy * dy <= r * r) ++half;
      Span(dc, brush, at.top + y, at.left + size / 2 - half, at.left + size / 2 + half);
    }
  }
  DeleteObject(brush);
  const char16_t* glyph = icon == Icon::Error ? u"\u00D7" : icon == Icon::Question ? u"?" : warning ? u"!" : u"i";
  LOGFONTW lf{};
  lf.lfHeight = -(size * (icon == Icon::Error ? 7 : 5) / 8);
  lf.lfWeight = FW_BOLD;
  std::memcpy(lf.lfFaceName, u"MS Shell Dlg", sizeof(u"MS Shell Dlg"));
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, warning ? RGB(0, 0, 0) : RGB(0xFF, 0xFF, 0xFF));
  RECT text = at;
  if (warning) text.top += size / 8;  // the triangle's middle is low
  DrawTextW(dc, glyph, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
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
  // The icon stands left of the text, the text centred beside it when it is the lower.
  const bool icon = IconOf(s.type) != Icon::None;
  const int textLeft = kMargin + (icon ? kIconSize + kIconGap : 0);
  const int bodyHeight = std::max(textHeight, icon ? kIconSize : 0);
  const int width = std::max(textLeft - kMargin + textWidth, rowWidth) + 2 * kMargin;
  const int height = kMargin + bodyHeight + kMargin + kButtonHeight + kMargin;
  if (icon) MoveWindow(GetDlgItem(box, kIconId), kMargin, kMargin, kIconSize, kIconSize, TRUE);
  MoveWindow(text, textLeft, kMargin + (bodyHeight - textHeight) / 2, textWidth, textHeight, TRUE);
  int x = (width - rowWidth) / 2;
  for (const ButtonRow& b : s.buttons) {
    MoveWindow(GetDlgItem(box, b.id), x, kMargin + bodyHeight + kMargin, kButtonWidth, kButtonHeight, TRUE);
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
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!s || !item || item->CtlID != kIconId) return FALSE;
      DrawBoxIcon(item->hDC, item->rcItem, IconOf(s->type));
      return TRUE;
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
  const bool icon = IconOf(type) != Icon::None;
  TemplateWriter t(kBoxStyle, static_cast<WORD>(1 + state.buttons.size() + (icon ? 1 : 0)), Units{0, 0, 100, 100},
                   caption);
  t.Item(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kTextId, ItemClass::Static, text);
  if (icon) t.Item(WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, kIconId, ItemClass::Static, u"");
  for (const ButtonRow& b : state.buttons) {
    const bool def = b.id == kq::ui::DefaultButton(type);
    t.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | (def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), static_cast<WORD>(b.id),
           ItemClass::Button, b.text);
  }
  const INT_PTR answer = DialogBoxIndirectParamW(nullptr, t.Data(), owner, BoxProc, reinterpret_cast<LPARAM>(&state));
  return answer > 0 ? static_cast<int>(answer) : 0;
}

}  // namespace kq::ui::detail
