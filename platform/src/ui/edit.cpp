// Edit controls: the text and its selection, what programs ask of them, and what the keyboard and
// mouse do to them (the caret, placing it by a click, selecting by drag or with Shift, the
// movement keys, deleting, the clipboard, number-only and password edits, the length limit, and
// multi-line edits that scroll to keep the caret in view).
#include <algorithm>

#include "control.h"
#include "input.h"
#include "looks.h"
#include "wide_text.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

struct EditData : ControlData {
  // The selection runs between the anchor and the caret (the end that moves); both are character
  // positions in the text.
  DWORD anchor = 0, caret = 0;
  DWORD limit = 30000;
  bool modified = false;
  WCHAR passwordChar = 0;
  int scrollX = 0;         // pixels of the text scrolled out at the left
  int topLine = 0;         // a multi-line edit's first line shown
  bool selecting = false;  // a drag selects: the edit holds the capture until the release
  int goalX = -1;          // the caret's x kept while Up and Down cross shorter lines
  DWORD SelStart() const { return std::min(anchor, caret); }
  DWORD SelEnd() const { return std::max(anchor, caret); }
};

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Reads under the lock: the text and the edit's state.
struct Snapshot {
  std::u16string text;
  DWORD style = 0;
  EditData data;
};

Snapshot SnapshotOf(HWND window, const EditData* d) {
  Lock lock(Mutex());
  Snapshot s;
  if (Window* w = FindLocked(window)) {
    s.text = w->text;
    s.style = w->style;
  }
  s.data = *d;
  return s;
}

bool Multiline(DWORD style) { return (style & ES_MULTILINE) != 0; }

// The lines of a text (each line's first character; "\r\n" and "\n" end a line).
std::vector<DWORD> LineStarts(const std::u16string& text, DWORD style) {
  std::vector<DWORD> starts{0};
  if (!Multiline(style)) return starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\n') starts.push_back(static_cast<DWORD>(i + 1));
  return starts;
}

int LineOf(const std::vector<DWORD>& starts, DWORD pos) {
  auto it = std::upper_bound(starts.begin(), starts.end(), pos);
  return static_cast<int>(it - starts.begin()) - 1;
}

// A line's own characters, without its "\r\n".
std::u16string_view LineText(const std::u16string& text, const std::vector<DWORD>& starts, int line) {
  DWORD from = starts[static_cast<std::size_t>(line)];
  DWORD to = static_cast<std::size_t>(line) + 1 < starts.size() ? starts[static_cast<std::size_t>(line) + 1] - 1
                                                                : static_cast<DWORD>(text.size());
  while (to > from && (text[to - 1] == u'\r' || text[to - 1] == u'\n')) --to;
  return std::u16string_view(text).substr(from, to - from);
}

// How the text lies in the control: where it is drawn, the font's line height, and the text as
// shown (a password's characters masked).
class Layout {
 public:
  Layout(HWND window, const Snapshot& s) : window_(window), style_(s.style) {
    RECT client{};
    GetClientRect(window, &client);
    area_ = InsideBorder(window, client);
    InflateRect(&area_, -1, -1);
    dc_ = GetDC(window);
    UseFont(window, dc_);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    lineHeight_ = std::max<int>(1, tm.tmHeight);
    shown_ = s.text;
    WCHAR mask = s.data.passwordChar ? s.data.passwordChar : ((s.style & ES_PASSWORD) ? u'*' : 0);
    if (mask)
      for (auto& c : shown_)
        if (c != u'\r' && c != u'\n') c = mask;
    starts_ = LineStarts(shown_, s.style);
  }
  ~Layout() { ReleaseDC(window_, dc_); }
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  const RECT& Area() const { return area_; }
  int LineHeight() const { return lineHeight_; }
  int Lines() const { return static_cast<int>(starts_.size()); }
  int VisibleLines() const { return std::max(1, static_cast<int>(area_.bottom - area_.top) / lineHeight_); }
  const std::vector<DWORD>& Starts() const { return starts_; }
  std::u16string_view Line(int line) const { return LineText(shown_, starts_, line); }
  int LineOfPos(DWORD pos) const { return LineOf(starts_, pos); }
  HDC Dc() const { return dc_; }

  // The width of a line's first n characters.
  int Width(int line, std::size_t n) const {
    std::u16string_view t = Line(line).substr(0, n);
    SIZE size{};
    if (!t.empty()) GetTextExtentPoint32W(dc_, t.data(), static_cast<int>(t.size()), &size);
    return size.cx;
  }
  // Where a line starts drawing, before scrolling (its alignment within the area).
  int LineLeft(int line) const {
    int width = Width(line, Line(line).size()), room = area_.right - area_.left;
    if (width >= room) return area_.left;
    if (style_ & ES_CENTER) return area_.left + (room - width) / 2;
    if (style_ & ES_RIGHT) return area_.right - width;
    return area_.left;
  }
  // The x of a position (unscrolled) and the position nearest to an x on a line.
  int XOf(DWORD pos) const {
    int line = LineOfPos(pos);
    return LineLeft(line) + Width(line, pos - starts_[static_cast<std::size_t>(line)]);
  }
  DWORD PosAt(int line, int x) const {
    line = std::clamp(line, 0, Lines() - 1);
    std::size_t n = Line(line).size();
    int left = LineLeft(line), previous = left;
    for (std::size_t i = 1; i <= n; ++i) {
      int at = left + Width(line, i);
      if (x < (previous + at) / 2) return starts_[static_cast<std::size_t>(line)] + static_cast<DWORD>(i - 1);
      previous = at;
    }
    return starts_[static_cast<std::size_t>(line)] + static_cast<DWORD>(n);
  }

 private:
  HWND window_;
  DWORD style_;
  HDC dc_ = nullptr;
  RECT area_{};
  int lineHeight_ = 1;
  std::u16string shown_;
  std::vector<DWORD> starts_;
};

// Scrolls so that the caret shows (sideways, and a multi-line edit's lines).
void ShowCaret(HWND window, EditData* d) {
  Snapshot s = SnapshotOf(window, d);
  Layout l(window, s);
  int x = l.XOf(s.data.caret);
  int room = l.Area().right - l.Area().left;
  int scrollX = s.data.scrollX;
  if (x - scrollX < l.Area().left) scrollX = x - l.Area().left;
  if (x - scrollX > l.Area().right - 1) scrollX = x - l.Area().right + 1 + room / 4;
  scrollX = std::max(scrollX, 0);
  int top = s.data.topLine;
  if (Multiline(s.style)) {
    int line = l.LineOfPos(s.data.caret);
    if (line < top) top = line;
    if (line >= top + l.VisibleLines()) top = line - l.VisibleLines() + 1;
  }
  // Where the caret stands, for the backend's input method.
  RECT caret{x - scrollX, l.Area().top + (l.LineOfPos(s.data.caret) - top) * l.LineHeight(), x - scrollX + 1, 0};
  caret.bottom = caret.top + l.LineHeight();
  bool moved;
  {
    Lock lock(Mutex());
    moved = d->scrollX != scrollX || d->topLine != top;
    d->scrollX = scrollX;
    d->topLine = top;
  }
  if (GetFocus() == window) SetCaret(window, &caret);
  if (moved) Invalidate(window, nullptr, true);
}

// Replaces the selection with a text and puts the caret after it; byUser: the limit applies (the
// rest is dropped, EN_MAXTEXT) and the text changes as typing does.
void ReplaceSelection(HWND window, EditData* d, std::u16string_view insert, bool byUser) {
  bool maxed = false, changed = false;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return;
    std::u16string& t = w->text;
    DWORD a = std::min<DWORD>(d->SelStart(), static_cast<DWORD>(t.size()));
    DWORD b = std::min<DWORD>(d->SelEnd(), static_cast<DWORD>(t.size()));
    std::u16string ins(insert);
    if (byUser) {
      std::size_t kept = t.size() - (b - a);
      std::size_t room = d->limit > kept ? d->limit - kept : 0;
      if (ins.size() > room) {
        // The limit does not split a character beyond the 16-bit range.
        if (room > 0 && IsHighSurrogate(ins[room - 1])) --room;
        ins.resize(room);
        maxed = true;
      }
    }
    if (w->style & ES_UPPERCASE) ins = Upper(ins);
    if (w->style & ES_LOWERCASE)
      for (auto& c : ins)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (!ins.empty() || a != b) {
      t.replace(a, b - a, ins);
      d->anchor = d->caret = a + static_cast<DWORD>(ins.size());
      d->modified = true;
      d->goalX = -1;
      changed = true;
    }
  }
  if (changed) {
    Invalidate(window, nullptr, true);
    ShowCaret(window, d);
    NotifyParent(window, EN_UPDATE);
    NotifyParent(window, EN_CHANGE);
  }
  if (maxed) NotifyParent(window, EN_MAXTEXT);
}

// Moves the caret; extend keeps the anchor (Shift), otherwise the selection collapses there.
void MoveCaret(HWND window, EditData* d, DWORD pos, bool extend, bool keepGoal = false) {
  {
    Lock lock(Mutex());
    d->caret = pos;
    if (!extend) d->anchor = pos;
    if (!keepGoal) d->goalX = -1;
  }
  Invalidate(window, nullptr, true);
  ShowCaret(window, d);
}

bool IsWordChar(char16_t c) { return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'; }

// Ctrl+Left / Ctrl+Right: the start of the word before or after a position.
DWORD WordLeft(const std::u16string& t, DWORD pos) {
  while (pos > 0 && !IsWordChar(t[pos - 1])) --pos;
  while (pos > 0 && IsWordChar(t[pos - 1])) --pos;
  return pos;
}
DWORD WordRight(const std::u16string& t, DWORD pos) {
  auto n = static_cast<DWORD>(t.size());
  while (pos < n && IsWordChar(t[pos])) ++pos;
  while (pos < n && !IsWordChar(t[pos])) ++pos;
  return pos;
}

// A step over one character: a line break ("\r\n") and a character beyond the 16-bit range (a
// surrogate pair) count as one.
DWORD CharLeft(const std::u16string& t, DWORD pos) {
  if (pos == 0) return 0;
  if (pos >= 2 && t[pos - 1] == u'\n' && t[pos - 2] == u'\r') return pos - 2;
  if (pos >= 2 && IsLowSurrogate(t[pos - 1]) && IsHighSurrogate(t[pos - 2])) return pos - 2;
  return pos - 1;
}
DWORD CharRight(const std::u16string& t, DWORD pos) {
  auto n = static_cast<DWORD>(t.size());
  if (pos >= n) return n;
  if (pos + 1 < n && t[pos] == u'\r' && t[pos + 1] == u'\n') return pos + 2;
  if (pos + 1 < n && IsHighSurrogate(t[pos]) && IsLowSurrogate(t[pos + 1])) return pos + 2;
  return pos + 1;
}

// The clipboard: a password edit gives nothing to it.
void Copy(HWND window, EditData* d) {
  Snapshot s = SnapshotOf(window, d);
  if ((s.style & ES_PASSWORD) || s.data.passwordChar || s.data.SelStart() == s.data.SelEnd()) return;
  input::SetClipboardText(s.text.substr(s.data.SelStart(), s.data.SelEnd() - s.data.SelStart()));
}

void Paste(HWND window, EditData* d) {
  DWORD style = StyleOf(window);
  if (style & ES_READONLY) return;
  std::u16string text;
  if (!input::ClipboardText(text)) return;
  // A single line takes the clipboard's first line.
  if (!Multiline(style)) text = text.substr(0, text.find_first_of(u"\r\n"));
  // A number edit takes digits only; anything else refuses the paste, as it refuses a letter typed.
  if ((style & ES_NUMBER) &&
      !std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    MessageBeep(0);
    return;
  }
  ReplaceSelection(window, d, text, true);
}

// The keys that move the caret and delete; typed characters come as WM_CHAR.
LRESULT EditKey(HWND window, EditData* d, WPARAM key) {
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0, control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  Snapshot s = SnapshotOf(window, d);
  const std::u16string& t = s.text;
  DWORD caret = std::min<DWORD>(s.data.caret, static_cast<DWORD>(t.size()));
  bool selection = s.data.SelStart() != s.data.SelEnd();
  bool multi = Multiline(s.style);
  switch (key) {
    case VK_LEFT:
      if (selection && !shift && !control)
        MoveCaret(window, d, s.data.SelStart(), false);
      else
        MoveCaret(window, d, control ? WordLeft(t, caret) : CharLeft(t, caret), shift);
      return 0;
    case VK_RIGHT:
      if (selection && !shift && !control)
        MoveCaret(window, d, s.data.SelEnd(), false);
      else
        MoveCaret(window, d, control ? WordRight(t, caret) : CharRight(t, caret), shift);
      return 0;
    case VK_HOME:
    case VK_END: {
      auto starts = LineStarts(t, s.style);
      int line = LineOf(starts, caret);
      DWORD pos = key == VK_HOME
                      ? starts[static_cast<std::size_t>(line)]
                      : starts[static_cast<std::size_t>(line)] + static_cast<DWORD>(LineText(t, starts, line).size());
      if (control) pos = key == VK_HOME ? 0 : static_cast<DWORD>(t.size());
      MoveCaret(window, d, pos, shift);
      return 0;
    }
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (!multi) {
        // A single line: Up and Down step as Left and Right do.
        if (key == VK_UP || key == VK_DOWN) return EditKey(window, d, key == VK_UP ? VK_LEFT : VK_RIGHT);
        return 0;
      }
      Layout l(window, s);
      int line = l.LineOfPos(caret);
      int step = key == VK_UP || key == VK_DOWN ? 1 : std::max(1, l.VisibleLines() - 1);
      int target = line + ((key == VK_UP || key == VK_PRIOR) ? -step : step);
      int x = s.data.goalX >= 0 ? s.data.goalX : l.XOf(caret);
      DWORD pos = target < 0 ? 0 : target >= l.Lines() ? static_cast<DWORD>(t.size()) : l.PosAt(target, x);
      {
        Lock lock(Mutex());
        d->goalX = x;
      }
      MoveCaret(window, d, pos, shift, true);
      return 0;
    }
    case VK_DELETE:
      if (s.style & ES_READONLY) return 0;
      if (shift) {
        // Shift+Delete cuts.
        Copy(window, d);
        ReplaceSelection(window, d, u"", false);
        return 0;
      }
      if (!selection) {
        Lock lock(Mutex());
        d->anchor = caret;
        d->caret = control ? WordRight(t, caret) : CharRight(t, caret);
      }
      ReplaceSelection(window, d, u"", false);
      return 0;
    case VK_INSERT:
      if (control) Copy(window, d);
      if (shift) Paste(window, d);
      return 0;
    default: return 0;
  }
}

// Characters: text typed, and the ones Ctrl+letter makes (select all, copy, cut, paste).
LRESULT EditChar(HWND window, EditData* d, char16_t c) {
  DWORD style = StyleOf(window);
  switch (c) {
    case 0x01: {  // Ctrl+A
      auto size = static_cast<DWORD>(TextOf(window).size());
      {
        Lock lock(Mutex());
        d->anchor = 0;
      }
      MoveCaret(window, d, size, true);
      return 0;
    }
    case 0x03: Copy(window, d); return 0;   // Ctrl+C
    case 0x16: Paste(window, d); return 0;  // Ctrl+V
    case 0x18:                              // Ctrl+X
      if (!(style & ES_READONLY) && !(style & ES_PASSWORD)) {
        Copy(window, d);
        ReplaceSelection(window, d, u"", false);
      }
      return 0;
    default: break;
  }
  if (style & ES_READONLY) return 0;
  if (c == VK_BACK) {
    {
      Lock lock(Mutex());
      if (d->anchor == d->caret && d->caret > 0) {
        std::u16string t = TextOf(window);
        d->anchor = std::min<DWORD>(d->caret, static_cast<DWORD>(t.size()));
        d->caret = CharLeft(t, d->anchor);
      }
    }
    ReplaceSelection(window, d, u"", false);
    return 0;
  }
  if (c == u'\r') {
    if (Multiline(style) && (style & ES_WANTRETURN)) ReplaceSelection(window, d, u"\r\n", true);
    return 0;
  }
  if (c < 0x20 && c != u'\t') return 0;
  if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
    MessageBeep(0);
    return 0;
  }
  ReplaceSelection(window, d, std::u16string_view(&c, 1), true);
  return 0;
}

// The mouse: a press places the caret (Shift extends the selection), a drag selects, a double
// click selects the word.
LRESULT EditMouse(HWND window, EditData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  auto posAt = [&] {
    Snapshot s = SnapshotOf(window, d);
    Layout l(window, s);
    int line = Multiline(s.style) ? s.data.topLine + (p.y - l.Area().top) / l.LineHeight() : 0;
    if (p.y < l.Area().top && Multiline(s.style)) line = s.data.topLine - 1;
    return l.PosAt(line, p.x + s.data.scrollX);
  };
  switch (message) {
    case WM_LBUTTONDOWN: {
      if (GetFocus() != window) SetFocus(window);
      DWORD pos = posAt();
      MoveCaret(window, d, pos, (wParam & MK_SHIFT) != 0);
      SetCapture(window);
      Lock lock(Mutex());
      d->selecting = true;
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      std::u16string t = TextOf(window);
      DWORD pos = std::min<DWORD>(posAt(), static_cast<DWORD>(t.size()));
      DWORD from = pos, to = pos;
      while (from > 0 && IsWordChar(t[from - 1])) --from;
      while (to < t.size() && IsWordChar(t[to])) ++to;
      {
        Lock lock(Mutex());
        d->anchor = from;
      }
      MoveCaret(window, d, to, true);
      return 0;
    }
    case WM_MOUSEMOVE: {
      bool selecting;
      {
        Lock lock(Mutex());
        selecting = d->selecting;
      }
      if (selecting) MoveCaret(window, d, posAt(), true);
      return 0;
    }
    case WM_LBUTTONUP: {
      bool selecting;
      {
        Lock lock(Mutex());
        selecting = d->selecting;
        d->selecting = false;
      }
      if (selecting) ReleaseCapture();
      return 0;
    }
    case WM_CAPTURECHANGED: {
      Lock lock(Mutex());
      d->selecting = false;
      return 0;
    }
    case WM_MOUSEWHEEL: {
      if (!Multiline(StyleOf(window))) return 0;
      int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      SendMessageW(window, EM_LINESCROLL, 0, static_cast<LPARAM>(-3) * notches);
      return 0;
    }
    default: return 0;
  }
}

// Messages that change the text: set, typed, cleared, cut, pasted, replaced.
LRESULT EditTextMessage(HWND window, EditData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      // Creation with a text selects nothing; the caret is at the end.
      Lock lock(Mutex());
      if (Window* w = FindLocked(window)) d->anchor = d->caret = static_cast<DWORD>(w->text.size());
      return 0;
    }
    case WM_SETTEXT: {
      bool same;
      {
        Lock lock(Mutex());
        Window* w = FindLocked(window);
        if (!w) return FALSE;
        std::u16string next = Wide(reinterpret_cast<LPCWSTR>(lParam));
        same = next == w->text;
        w->text = std::move(next);
        d->anchor = d->caret = 0;
        d->modified = false;
        d->scrollX = d->topLine = 0;
      }
      // A text set by the program notifies the parent too (as on Windows).
      if (!same) Invalidate(window, nullptr, true);
      if (GetFocus() == window) ShowCaret(window, d);
      NotifyParent(window, EN_UPDATE);
      NotifyParent(window, EN_CHANGE);
      return TRUE;
    }
    case WM_CHAR: return EditChar(window, d, static_cast<char16_t>(wParam));
    case WM_CLEAR:
      if (!(StyleOf(window) & ES_READONLY)) ReplaceSelection(window, d, u"", false);
      return 0;
    case WM_CUT:
      if (!(StyleOf(window) & ES_READONLY)) {
        Copy(window, d);
        ReplaceSelection(window, d, u"", false);
      }
      return 0;
    case WM_COPY: Copy(window, d); return 0;
    case WM_PASTE: Paste(window, d); return 0;
    case EM_REPLACESEL: ReplaceSelection(window, d, Wide(reinterpret_cast<LPCWSTR>(lParam)), false); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Messages that read or set the selection and the edit's state.
LRESULT EditStateMessage(HWND window, EditData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case EM_SETSEL: {
      {
        Lock lock(Mutex());
        Window* w = FindLocked(window);
        if (!w) return 0;
        auto size = static_cast<DWORD>(w->text.size());
        auto start = static_cast<LONG>(wParam), end = static_cast<LONG>(lParam);
        if (start == -1) {
          d->anchor = d->caret = size;
        } else {
          d->anchor = std::min<DWORD>(static_cast<DWORD>(std::max(start, 0)), size);
          d->caret = end < 0 ? size : std::min<DWORD>(static_cast<DWORD>(end), size);
          if (d->anchor > d->caret) std::swap(d->anchor, d->caret);
        }
        d->goalX = -1;
      }
      Invalidate(window, nullptr, true);
      ShowCaret(window, d);
      return 0;
    }
    case EM_GETSEL: {
      Lock lock(Mutex());
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = d->SelStart();
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = d->SelEnd();
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(d->SelStart()), static_cast<WORD>(d->SelEnd())));
    }
    case EM_LIMITTEXT: {
      Lock lock(Mutex());
      d->limit = wParam ? static_cast<DWORD>(wParam) : 0x7FFFFFFEu;
      return 0;
    }
    case EM_GETLIMITTEXT: {
      Lock lock(Mutex());
      return d->limit;
    }
    case EM_GETMODIFY: {
      Lock lock(Mutex());
      return d->modified ? TRUE : FALSE;
    }
    case EM_SETMODIFY: {
      Lock lock(Mutex());
      d->modified = wParam != 0;
      return 0;
    }
    case EM_SETREADONLY: {
      {
        Lock lock(Mutex());
        if (Window* w = FindLocked(window)) {
          if (wParam)
            w->style |= ES_READONLY;
          else
            w->style &= ~ES_READONLY;
        }
      }
      Invalidate(window, nullptr, true);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
      {
        Lock lock(Mutex());
        d->passwordChar = static_cast<WCHAR>(wParam);
      }
      Invalidate(window, nullptr, true);
      return 0;
    }
    case EM_GETLINECOUNT: {
      std::u16string t = TextOf(window);
      return 1 + std::count(t.begin(), t.end(), u'\n');
    }
    case EM_GETFIRSTVISIBLELINE: {
      Lock lock(Mutex());
      return d->topLine;
    }
    case EM_LINESCROLL: {
      Snapshot s = SnapshotOf(window, d);
      if (!Multiline(s.style)) return TRUE;
      Layout l(window, s);
      int top = std::clamp(s.data.topLine + static_cast<int>(lParam), 0, std::max(0, l.Lines() - l.VisibleLines()));
      {
        Lock lock(Mutex());
        d->topLine = top;
      }
      Invalidate(window, nullptr, true);
      return TRUE;
    }
    case EM_SCROLLCARET: ShowCaret(window, d); return TRUE;
    case EM_CANUNDO: return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<EditData>(window);
  if (!d) return 0;
  switch (message) {
    case WM_CREATE:
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_CLEAR:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case EM_REPLACESEL: return EditTextMessage(window, d.get(), message, wParam, lParam);
    case EM_SETSEL:
    case EM_GETSEL:
    case EM_LIMITTEXT:
    case EM_GETLIMITTEXT:
    case EM_GETMODIFY:
    case EM_SETMODIFY:
    case EM_SETREADONLY:
    case EM_SETPASSWORDCHAR:
    case EM_GETLINECOUNT:
    case EM_GETFIRSTVISIBLELINE:
    case EM_LINESCROLL:
    case EM_SCROLLCARET:
    case EM_CANUNDO: return EditStateMessage(window, d.get(), message, wParam, lParam);
    case WM_KEYDOWN: return EditKey(window, d.get(), wParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_MOUSEWHEEL: return EditMouse(window, d.get(), message, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      EditView view;
      {
        Lock lock(Mutex());
        view.passwordChar = d->passwordChar;
        view.selStart = d->SelStart();
        view.selEnd = d->SelEnd();
        view.caret = d->caret;
        view.scrollX = d->scrollX;
        view.topLine = d->topLine;
      }
      view.focused = GetFocus() == window;
      PaintEditLook(window, dc, view);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      DWORD style = StyleOf(window);
      if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS:
      ShowCaret(window, d.get());
      Invalidate(window, nullptr, true);
      NotifyParent(window, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      SetCaret(nullptr, nullptr);
      Invalidate(window, nullptr, true);
      NotifyParent(window, EN_KILLFOCUS);
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

void PaintEditLook(HWND w, HDC dc, const EditView& view) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
  RECT r{};
  GetClientRect(w, &r);
  bool plain = (style & ES_READONLY) || !IsWindowEnabled(w);
  ParentColours(w, dc, plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, r,
                GetSysColor(plain ? COLOR_BTNFACE : COLOR_WINDOW));
  Border(w, dc, r);
  if (!IsWindowEnabled(w)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  Snapshot s;
  s.text = TextOf(w);
  s.style = style;
  s.data.passwordChar = view.passwordChar;
  Layout l(w, s);
  const RECT& area = l.Area();
  COLORREF ink = GetTextColor(dc);
  int mode = SetBkMode(dc, TRANSPARENT);
  // The selection shows while the edit has the focus (or always, with ES_NOHIDESEL).
  bool showSelection = view.selStart != view.selEnd && (view.focused || (style & ES_NOHIDESEL));
  int first = Multiline(style) ? view.topLine : 0;
  for (int line = first; line < l.Lines(); ++line) {
    int top = area.top + (line - first) * l.LineHeight();
    if (top >= area.bottom) break;
    std::u16string_view text = l.Line(line);
    DWORD start = l.Starts()[static_cast<std::size_t>(line)];
    int left = l.LineLeft(line) - view.scrollX;
    RECT clip{area.left, std::max<LONG>(top, area.top), area.right, std::min<LONG>(top + l.LineHeight(), area.bottom)};
    // The runs before, in and after the selection.
    DWORD a = showSelection ? std::clamp<DWORD>(view.selStart, start, start + static_cast<DWORD>(text.size())) : start;
    DWORD b = showSelection ? std::clamp<DWORD>(view.selEnd, start, start + static_cast<DWORD>(text.size())) : start;
    auto run = [&](DWORD from, DWORD to, bool selected) {
      if (to <= from) return;
      int x0 = left + l.Width(line, from - start), x1 = left + l.Width(line, to - start);
      if (selected) {
        RECT band{x0, top, x1, top + l.LineHeight()};
        IntersectRect(&band, &band, &clip);
        HBRUSH brush = GetSysColorBrush(COLOR_HIGHLIGHT);
        FillRect(dc, &band, brush);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(dc, ink);
      }
      std::u16string_view part = text.substr(from - start, to - from);
      ExtTextOutW(dc, x0, top, ETO_CLIPPED, &clip, part.data(), static_cast<UINT>(part.size()), nullptr);
    };
    run(start, a, false);
    run(a, b, true);
    run(b, start + static_cast<DWORD>(text.size()), false);
    // A selection that runs over the line's end shows a little of it there.
    if (showSelection && view.selStart <= start + text.size() && view.selEnd > start + text.size()) {
      int x = left + l.Width(line, text.size());
      RECT band{x, top, x + 4, top + l.LineHeight()};
      IntersectRect(&band, &band, &clip);
      FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
  }
  SetTextColor(dc, ink);
  SetBkMode(dc, mode);
  // The caret: a line one pixel wide before the character it stands at.
  if (view.focused && IsWindowEnabled(w) && view.caret != kNoCaret) {
    int line = l.LineOfPos(std::min<DWORD>(view.caret, static_cast<DWORD>(s.text.size())));
    int top = area.top + (line - first) * l.LineHeight();
    int x = l.XOf(std::min<DWORD>(view.caret, static_cast<DWORD>(s.text.size()))) - view.scrollX;
    if (top >= area.top && top < area.bottom && x >= area.left - 1 && x < area.right + 1) {
      RECT caret{x, top, x + 1, std::min<LONG>(top + l.LineHeight(), area.bottom)};
      Solid(dc, caret, GetSysColor(COLOR_WINDOWTEXT));
    }
  }
}

}  // namespace kq::ui::detail
