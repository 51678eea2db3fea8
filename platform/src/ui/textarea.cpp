// Where the standard controls draw their text (see textarea.h).
#include "textarea.h"

#include <algorithm>

#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

constexpr int kMark = 13;  // a check box's or radio button's mark
constexpr int kMarkGap = 4;

// The edges a control's styles give it, as its painting draws them.
RECT InsideBorder(DWORD style, DWORD exStyle, RECT r) {
  if (exStyle & WS_EX_CLIENTEDGE)
    InflateRect(&r, -2, -2);
  else if ((exStyle & WS_EX_STATICEDGE) || (style & WS_BORDER))
    InflateRect(&r, -1, -1);
  return r;
}

}  // namespace

kq::ui::test::TextArea TextAreaFor(const char16_t* className, DWORD style, DWORD exStyle, RECT r, HFONT font) {
  kq::ui::test::TextArea a;
  a.font = font;
  std::u16string_view cls(className ? className : u"");
  if (EqualNoCase(cls, u"Button")) {
    const DWORD type = style & BS_TYPEMASK;
    if (type == BS_OWNERDRAW || type == BS_USERBUTTON || (style & (BS_BITMAP | BS_ICON))) return a;
    a.shown = true;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE)) {
      // Inside the raised edges (and the default button's dark frame).
      InflateRect(&r, type == BS_DEFPUSHBUTTON ? -3 : -2, type == BS_DEFPUSHBUTTON ? -3 : -2);
      a.rect = r;
      a.format = (style & BS_MULTILINE) ? DT_CENTER | DT_WORDBREAK : DT_CENTER | DT_VCENTER | DT_SINGLELINE;
      return a;
    }
    if (type == BS_GROUPBOX) {
      // On the frame's top line, from a gap at its left to its right corner.
      a.rect = RECT{r.left + 8, r.top, r.right - 2, r.bottom};
      a.format = DT_LEFT | DT_SINGLELINE;
      return a;
    }
    const bool right = (style & BS_LEFTTEXT) != 0;
    a.rect = right ? RECT{r.left, r.top, r.right - kMark - kMarkGap, r.bottom}
                   : RECT{r.left + kMark + kMarkGap, r.top, r.right, r.bottom};
    a.format = ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER) | (right ? DT_RIGHT : DT_LEFT);
    return a;
  }
  if (EqualNoCase(cls, u"Static")) {
    const DWORD type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != 0xB && type != 0xC) return a;
    a.shown = true;
    if (style & SS_SUNKEN) InflateRect(&r, -1, -1);
    a.rect = InsideBorder(style, exStyle, r);
    UINT format = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    if (type == 0xB || type == 0xC)
      format |= DT_SINGLELINE;  // SS_SIMPLE, SS_LEFTNOWORDWRAP
    else if (style & SS_CENTERIMAGE)
      format |= DT_SINGLELINE | DT_VCENTER;
    else
      format |= DT_WORDBREAK;
    if (type == SS_CENTER)
      format |= DT_CENTER;
    else if (type == SS_RIGHT)
      format |= DT_RIGHT;
    if (style & 0xC000) format |= DT_END_ELLIPSIS;  // SS_ENDELLIPSIS and the other ellipses
    a.format = format;
    return a;
  }
  return a;
}

}  // namespace kq::ui::detail

kq::ui::test::TextArea kq::ui::test::TextAreaOf(HWND control) {
  std::u16string cls;
  DWORD style = 0, exStyle = 0;
  RECT client{};
  std::u16string text;
  HFONT font = nullptr;
  {
    detail::Lock lock(detail::Mutex());
    detail::Window* w = detail::FindLocked(control);
    if (!w) return {};
    cls = w->className;
    style = w->style;
    exStyle = w->exStyle;
    client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    text = w->text;
    font = w->font;
  }
  TextArea a = detail::TextAreaFor(cls.c_str(), style, exStyle, client, font);
  if (a.shown) a.text = text;
  return a;
}
