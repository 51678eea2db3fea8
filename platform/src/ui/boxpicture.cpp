// A picture of a message box as the desktop shows one: its icon, its text wrapped to a readable
// width, its buttons on a strip below, in a dialog frame with the caption. Message boxes are
// answered without a window here (the test's answerer or the default button); this lays one out
// for the eye, from what the program passed.
#include <algorithm>
#include <cstring>

#include "platform/host.h"
#include "platform/uitest.h"
#include "system_texts.h"

namespace kq::ui::test {
namespace {

// Builds a real window that looks like the message box, takes its picture and destroys it again.
// PictureOfMessageBox measures the text and caption, picks the button labels and works out a
// Layout. The window keeps a pointer to that Layout, and BoxProc reads it to paint the two
// background areas and the icon. The text and buttons are child windows that paint themselves. The
// Layout is a local variable, so the window has to be destroyed before the function returns.
constexpr int kMargin = 12;
constexpr int kIcon = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 8;
// 23 + 20 = 43 pixels, ten above and ten below the buttons. The same 10 places each button's top
// further down, so change both together.
constexpr int kStrip = kButtonHeight + 2 * 10;
constexpr int kTextWidth = 420;  // the widest a line of the text runs before it wraps

constexpr char16_t kClass[] = u"KqMessageBoxPicture";

struct Layout {
  UINT icon = 0;  // MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK or 0
  int width = 0;
  int height = 0;
  int stripTop = 0;
};

// The icon of the box: a disc or a triangle in its colour with its mark in white.
void PaintIcon(HDC dc, UINT icon, int x0, int y0) {
  // The question mark and the asterisk share the blue.
  const COLORREF colour = icon == MB_ICONHAND          ? RGB(0xD0, 0x30, 0x30)
                          : icon == MB_ICONEXCLAMATION ? RGB(0xF0, 0xC0, 0x20)
                                                       : RGB(0x20, 0x60, 0xC0);
  for (int y = 0; y < kIcon; ++y)
    for (int x = 0; x < kIcon; ++x) {
      // Measured from the centre at 15.5, so pixels 0 to 31 run from -15.5 to 15.5 and the shape
      // is symmetrical.
      const double cx = x - (kIcon - 1) / 2.0, cy = y - (kIcon - 1) / 2.0;
      // The triangle fills rows 3 to 29: two pixels wide at row 3 (limit 1.1), 30 wide at row 29
      // (limit 29.7). The disc has radius 15, which leaves the outermost rows and columns empty.
      const bool inside = icon == MB_ICONEXCLAMATION ? y >= 2 && y < kIcon - 2 && 2 * std::abs(cx) <= (y - 2) * 1.1
                                                     : cx * cx + cy * cy <= (kIcon / 2.0 - 1) * (kIcon / 2.0 - 1);
      if (inside) SetPixel(dc, x0 + x, y0 + y, colour);
    }
  LOGFONTW lf{};
  // A negative height asks for the character height in pixels, not the height of the whole cell.
  lf.lfHeight = -20;
  lf.lfWeight = FW_BOLD;
  const char16_t face[] = u"Segoe UI";
  std::memcpy(lf.lfFaceName, face, sizeof face);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, icon == MB_ICONEXCLAMATION ? RGB(0, 0, 0) : RGB(0xFF, 0xFF, 0xFF));
  // Lowering the top by 4 moves the centred mark down by 2, towards the wide part of the triangle.
  RECT r{x0, y0 + (icon == MB_ICONEXCLAMATION ? 4 : 0), x0 + kIcon, y0 + kIcon};
  const char16_t* mark = icon == MB_ICONHAND          ? u"\u00D7"
                         : icon == MB_ICONQUESTION    ? u"?"
                         : icon == MB_ICONEXCLAMATION ? u"!"
                                                      : u"i";
  DrawTextW(dc, mark, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The font must be out of the DC before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
}

LRESULT CALLBACK BoxProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Null for messages that arrive during creation, before the pointer is stored; the cases below
  // allow for that.
  const auto* layout = reinterpret_cast<const Layout*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  switch (m) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wp);
      RECT r{};
      GetClientRect(w, &r);
      const LONG split = layout ? layout->stripTop : r.bottom;
      const RECT paper{0, 0, r.right, split}, strip{0, split, r.right, r.bottom};
      FillRect(dc, &paper, GetSysColorBrush(COLOR_WINDOW));
      FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (layout && layout->icon) PaintIcon(dc, layout->icon, kMargin + 2, kMargin);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    default: return DefWindowProcW(w, m, wp, lp);
  }
}

// The box's buttons in the machine's UI language, as the desktop's boxes show them.
std::vector<const char16_t*> Buttons(UINT type) {
  using kq::ui::detail::SystemText;
  const LANGID language = kq::host::GetUserDefaultUILanguage();
  auto text = [language](SystemText t) { return kq::ui::detail::SystemTextOf(t, language); };
  // The low four bits choose the set, listed from left to right. MB_OK and unlisted values get the
  // single OK button.
  switch (type & 0xF) {
    case MB_OKCANCEL: return {text(SystemText::Ok), text(SystemText::Cancel)};
    case MB_ABORTRETRYIGNORE: return {text(SystemText::Abort), text(SystemText::Retry), text(SystemText::Ignore)};
    case MB_YESNOCANCEL: return {text(SystemText::Yes), text(SystemText::No), text(SystemText::Cancel)};
    case MB_YESNO: return {text(SystemText::Yes), text(SystemText::No)};
    case MB_RETRYCANCEL: return {text(SystemText::Retry), text(SystemText::Cancel)};
    default: return {text(SystemText::Ok)};
  }
}

}  // namespace

Picture PictureOfMessageBox(const kq::ui::MessageBoxCall& box) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(nullptr, kClass, &wc)) {
    wc.lpfnWndProc = BoxProc;
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
  }
  Layout layout;
  // Bits 4 to 7 hold the icon: MB_YESNO with MB_ICONEXCLAMATION is 0x34 and gives 0x30. Other
  // values there count as no icon.
  layout.icon = box.type & 0xF0;
  if (layout.icon != MB_ICONHAND && layout.icon != MB_ICONQUESTION && layout.icon != MB_ICONEXCLAMATION &&
      layout.icon != MB_ICONASTERISK)
    layout.icon = 0;
  // The message font, and the text's own size when wrapped at the readable width.
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  const char16_t face[] = u"Segoe UI";
  std::memcpy(lf.lfFaceName, face, sizeof face);
  HFONT font = CreateFontIndirectW(&lf);
  HDC measure = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(measure, font);
  constexpr UINT kFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
  RECT text{0, 0, kTextWidth, 0};
  // DT_CALCRECT draws nothing; it sets the rectangle to the size of the wrapped text, which the
  // layout below reads.
  DrawTextW(measure, box.text.c_str(), static_cast<int>(box.text.size()), &text, kFormat | DT_CALCRECT);
  SIZE caption{};
  GetTextExtentPoint32W(measure, box.caption.c_str(), static_cast<int>(box.caption.size()), &caption);
  SelectObject(measure, old);
  DeleteDC(measure);
  const auto labels = Buttons(box.type);
  // The last button has no gap after it: three take 3 * 83 - 8 = 241.
  const int buttons = static_cast<int>(labels.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
  const int textLeft = kMargin + (layout.icon ? kIcon + 12 : 0);
  const int textHeight = std::max<int>(text.bottom, 1);
  const int body = std::max(textHeight, layout.icon ? kIcon : 0);
  // The widest demand wins: text 200 wide without an icon needs 224, but three buttons need 241 +
  // 24 = 265.
  layout.width = std::max(
      {textLeft + static_cast<int>(text.right) + kMargin, buttons + 2 * kMargin, static_cast<int>(caption.cx) + 80});
  layout.stripTop = kMargin + body + kMargin + 4;
  layout.height = layout.stripTop + kStrip;

  // Created hidden, so that the layout pointer and the children are in place before ShowWindow
  // makes it paint.
  HWND w = CreateWindowExW(0, kClass, box.caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0,
                           layout.width, layout.height, nullptr, nullptr, nullptr, nullptr);
  Picture p;
  if (!w) {
    DeleteObject(font);
    return p;
  }
  SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&layout));
  // Centres short text beside the icon: 15 high in a body of 32 starts at 12 + 8 = 20.
  const int textTop = kMargin + (body - textHeight) / 2;
  HWND label = CreateWindowExW(0, u"Static", box.text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft,
                               textTop, text.right + 1, textHeight, w, nullptr, nullptr, nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  int x = layout.width - kMargin - buttons;
  // Bits 8 to 11 give the default button from zero: MB_DEFBUTTON2 is 0x100, so index 1.
  const int def = static_cast<int>((box.type >> 8) & 0xF);
  for (std::size_t i = 0; i < labels.size(); ++i, x += kButtonWidth + kButtonGap) {
    const DWORD style = WS_CHILD | WS_VISIBLE | (static_cast<int>(i) == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND b = CreateWindowExW(0, u"Button", labels[i], style, x, layout.stripTop + 10, kButtonWidth, kButtonHeight, w,
                             nullptr, nullptr, nullptr);
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  ShowWindow(w, SW_SHOW);
  p = TakePicture(w);
  DestroyWindow(w);
  // The controls use the font without owning it, so it goes after the window.
  DeleteObject(font);
  return p;
}

}  // namespace kq::ui::test
