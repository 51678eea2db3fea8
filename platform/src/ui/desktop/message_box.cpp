// A message box on the desktop: a modal dialog of the window system with the box's text and its
// buttons, laid out for the text once its font is known.
#include "message_box.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// Dialog template bytes: the classic header and items, each item on a 4-byte boundary.
class TemplateWriter {
 public:
  void Word(WORD w) { bytes_.push_back(w); }
  void Dword(DWORD d) {
    Word(static_cast<WORD>(d & 0xFFFF));
    Word(static_cast<WORD>(d >> 16));
  }
  void Text(std::u16string_view s) {
    for (char16_t c : s) Word(static_cast<WORD>(c));
    Word(0);
  }
  void Align() {
    if (bytes_.size() % 2) Word(0);
  }
  void Item(DWORD style, WORD id, WORD classAtom, std::u16string_view text) {
    Align();
    Dword(style);
    Dword(0);
    for (int i = 0; i < 4; ++i) Word(0);  // placed in pixels once the font is known
    Word(id);
    Word(0xFFFF);
    Word(classAtom);
    Text(text);
    Word(0);  // no creation data
  }
  const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }
  std::vector<WORD>& bytes() { return bytes_; }

 private:
  std::vector<WORD> bytes_;  // WORD-sized, so the start is aligned for the header's DWORDs
};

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
  // Centred on its owner, or on the screen without one.
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (HWND owner = GetWindow(box, GW_OWNER)) GetWindowRect(owner, &around);
  const int left = std::max<int>(0, around.left + (around.right - around.left - width) / 2);
  const int top = std::max<int>(0, around.top + (around.bottom - around.top - height) / 2);
  SetWindowPos(box, nullptr, left, top, width, height, SWP_NOZORDER);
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
  TemplateWriter t;
  constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.Dword(kBoxStyle);
  t.Dword(0);
  t.Word(static_cast<WORD>(1 + state.buttons.size()));
  for (int i = 0; i < 4; ++i) t.Word(i < 2 ? 0 : 100);  // placed in pixels by Layout
  t.Word(0);                                            // no menu
  t.Word(0);                                            // the dialog class
  t.Text(caption);
  t.Word(8);
  t.Text(u"MS Shell Dlg");
  t.Item(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kTextId, 0x0082, text);
  for (const ButtonRow& b : state.buttons) {
    const bool def = b.id == kq::ui::DefaultButton(type);
    t.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | (def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), static_cast<WORD>(b.id),
           0x0080, b.text);
  }
  const INT_PTR answer = DialogBoxIndirectParamW(nullptr, t.Data(), owner, BoxProc, reinterpret_cast<LPARAM>(&state));
  return answer > 0 ? static_cast<int>(answer) : 0;
}

}  // namespace kq::ui::detail
