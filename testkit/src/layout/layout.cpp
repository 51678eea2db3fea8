// The layout check and the gallery (see layout.h).
#include "testkit/layout.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/host.h"
#include "platform/registry.h"
#include "platform/uitest.h"

namespace kq::testkit {
namespace {

namespace ut = kq::ui::test;

std::string Narrow(std::u16string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Name(HWND control) {
  return std::to_string(GetDlgCtrlID(control)) + " (" + Narrow(ut::ClassName(control)) + " \"" +
         Narrow(ut::Text(control)) + "\")";
}

// The text as drawn: without the mnemonic marks unless the format keeps them.
std::u16string Shown(std::u16string_view text, UINT format) {
  if (format & DT_NOPREFIX) return std::u16string(text);
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

bool Wide(char16_t c) { return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c >= 0xFF00; }

// The faults of one control's text in its area.
void CheckText(HWND control, std::vector<std::string>& out) {
  const ut::TextArea a = ut::TextAreaOf(control);
  if (!a.shown || a.text.empty()) return;
  const std::u16string missing = kq::ui::MissingCharacters(a.font, a.text);
  if (!missing.empty()) out.push_back(Name(control) + ": characters no face has: \"" + Narrow(missing) + "\"");
  if (a.format & DT_END_ELLIPSIS) return;  // cut to fit by design
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = a.font ? SelectObject(dc, a.font) : nullptr;
  const LONG width = a.rect.right - a.rect.left, height = a.rect.bottom - a.rect.top;
  const UINT measure = (a.format & (DT_SINGLELINE | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS)) | DT_CALCRECT;
  RECT r{0, 0, width, 0};
  DrawTextW(dc, a.text.c_str(), static_cast<int>(a.text.size()), &r, measure);
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (a.format & DT_SINGLELINE) {
    if (r.right > width || r.bottom > height)
      out.push_back(Name(control) + ": the text takes " + std::to_string(r.right) + " x " + std::to_string(r.bottom) +
                    " pixels of " + size);
  } else {
    if (r.bottom > height)
      out.push_back(Name(control) + ": the text's lines take " + std::to_string(r.bottom) + " pixels of " + size);
    // A word is never split: each one must fit the width on its own.
    const std::u16string shown = Shown(a.text, a.format);
    std::size_t start = 0;
    while (start < shown.size()) {
      std::size_t end = shown.find_first_of(u" \n\t", start);
      if (end == std::u16string::npos) end = shown.size();
      std::u16string word = shown.substr(start, end - start);
      bool wide = false;
      for (char16_t c : word) wide = wide || Wide(c);
      SIZE s{};
      if (!word.empty() && !wide && GetTextExtentPoint32W(dc, word.c_str(), static_cast<int>(word.size()), &s) &&
          s.cx > width)
        out.push_back(Name(control) + ": the word \"" + Narrow(word) + "\" takes " + std::to_string(s.cx) +
                      " pixels of " + std::to_string(width));
      start = end + 1;
    }
  }
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
}

// A drop-down combo box whose items do not fit its selection field: the text it shows for one
// of them is cut at the drop-down button (an owner-drawn one draws its own).
void CheckComboItems(HWND control, std::vector<std::string>& out) {
  if (ut::ClassName(control) != u"ComboBox" && ut::ClassName(control) != u"COMBOBOX") return;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  if ((style & 3) == CBS_SIMPLE || (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) return;
  RECT client{};
  GetClientRect(control, &client);
  // The field lies inside the sunken frame, left of the button, its text a pixel in.
  const LONG room = client.right - GetSystemMetrics(SM_CXVSCROLL) - 8;
  HDC dc = CreateCompatibleDC(nullptr);
  const ut::TextArea a = ut::TextAreaOf(control);
  HGDIOBJ old = a.font ? SelectObject(dc, a.font) : nullptr;
  for (const std::u16string& item : ut::Items(control)) {
    SIZE s{};
    if (!item.empty() && GetTextExtentPoint32W(dc, item.c_str(), static_cast<int>(item.size()), &s) && s.cx > room)
      out.push_back(Name(control) + ": the item \"" + Narrow(item) + "\" takes " + std::to_string(s.cx) +
                    " pixels of the " + std::to_string(room) + " its field shows");
  }
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
}

// A wrapped text that leaves a lone colon on a line of its own: the label reads "Double
// Printing" above a ":".
void CheckLoneMarks(HWND control, std::vector<std::string>& out) {
  const ut::TextArea a = ut::TextAreaOf(control);
  if (!a.shown || a.text.empty() || (a.format & DT_SINGLELINE) || !(a.format & DT_WORDBREAK)) return;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = a.font ? SelectObject(dc, a.font) : nullptr;
  const auto lines = ut::DrawnLines(dc, a.text, a.format, a.rect.right - a.rect.left);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  if (lines.size() < 2) return;
  for (const std::u16string& line : lines)
    if (line == u":" || line == u"\uFF1A")
      out.push_back(Name(control) + ": its colon stands alone on a line of its own");
}

// Where a shown control's text is drawn, in its parent's client coordinates: the measured text
// placed in its area as the alignment puts it, and no larger than the area (a text that does not
// fit is CheckText's fault). Empty when the control shows no text.
RECT InkOf(HWND control) {
  const ut::TextArea a = ut::TextAreaOf(control);
  if (!a.shown || a.text.empty() || !(GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE)) return RECT{};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = a.font ? SelectObject(dc, a.font) : nullptr;
  const LONG width = a.rect.right - a.rect.left, height = a.rect.bottom - a.rect.top;
  RECT r{0, 0, width, 0};
  DrawTextW(dc, a.text.c_str(), static_cast<int>(a.text.size()), &r,
            (a.format & (DT_SINGLELINE | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS)) | DT_CALCRECT);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  const LONG w = std::min(r.right, width), h = std::min(r.bottom, height);
  if (w <= 0 || h <= 0) return RECT{};
  const LONG x = (a.format & DT_CENTER)  ? a.rect.left + (width - w) / 2
                 : (a.format & DT_RIGHT) ? a.rect.right - w
                                         : a.rect.left;
  const LONG y = (a.format & DT_VCENTER) && (a.format & DT_SINGLELINE) ? a.rect.top + (height - h) / 2 : a.rect.top;
  POINT corner{x, y};
  MapWindowPoints(control, GetParent(control), &corner, 1);
  return RECT{corner.x, corner.y, corner.x + w, corner.y + h};
}

// The shown texts of a window's controls that run into each other: overlapping, or side by side
// with no gap between them (two texts that read as one).
void CheckTextsApart(HWND dialog, std::vector<std::string>& out) {
  std::vector<std::pair<HWND, RECT>> inks;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const RECT ink = InkOf(c);
    if (ink.right > ink.left) inks.emplace_back(c, ink);
  }
  for (std::size_t i = 0; i < inks.size(); ++i)
    for (std::size_t j = i + 1; j < inks.size(); ++j) {
      const RECT& a = inks[i].second;
      const RECT& b = inks[j].second;
      constexpr LONG kGap = 2;  // pixels between two texts on one line
      if (a.left < b.right + kGap && b.left < a.right + kGap && a.top < b.bottom && b.top < a.bottom)
        out.push_back(Name(inks[i].first) + " and " + Name(inks[j].first) + ": their texts run into each other");
    }
}

// A control that only frames or holds others (a group box, a frame or rectangle of a static):
// a text inside it is where it belongs.
bool Holder(HWND control) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  const std::u16string cls = ut::ClassName(control);
  if (cls == u"Button" || cls == u"BUTTON") return (style & BS_TYPEMASK) == BS_GROUPBOX;
  if (cls != u"Static" && cls != u"STATIC") return false;
  const DWORD type = style & SS_TYPEMASK;
  return (type >= 4 && type <= 9) || (type >= 0x10 && type <= 0x12);
}

bool Contains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// A control's window rectangle in its parent's client coordinates.
RECT PlaceInParent(HWND control) {
  const RECT w = ut::WindowRect(control);
  POINT corner{w.left, w.top};
  ScreenToClient(GetParent(control), &corner);
  return RECT{corner.x, corner.y, corner.x + (w.right - w.left), corner.y + (w.bottom - w.top)};
}

// Where a wrapped text's lines are drawn, all of them (also those below its area), in its
// parent's client coordinates; empty for a text of one line.
RECT WrappedLinesOf(HWND control) {
  const ut::TextArea a = ut::TextAreaOf(control);
  if (!a.shown || a.text.empty() || (a.format & DT_SINGLELINE) || !(a.format & DT_WORDBREAK) ||
      !(GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE))
    return RECT{};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = a.font ? SelectObject(dc, a.font) : nullptr;
  const LONG width = a.rect.right - a.rect.left;
  const std::size_t lines = ut::DrawnLines(dc, a.text, a.format, width).size();
  RECT r{0, 0, width, 0};
  DrawTextW(dc, a.text.c_str(), static_cast<int>(a.text.size()), &r,
            (a.format & (DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS)) | DT_CALCRECT);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  const LONG w = std::min(r.right, width);
  if (lines < 2 || w <= 0 || r.bottom <= 0) return RECT{};
  const LONG x = (a.format & DT_CENTER)  ? a.rect.left + (width - w) / 2
                 : (a.format & DT_RIGHT) ? a.rect.right - w
                                         : a.rect.left;
  POINT corner{x, a.rect.top};
  MapWindowPoints(control, GetParent(control), &corner, 1);
  return RECT{corner.x, corner.y, corner.x + w, corner.y + r.bottom};
}

// A wrapped text whose lines run into another shown control of the window (the next item of a
// list of them, a box or a button below it), whatever that control is.
void CheckWrappedLines(HWND dialog, std::vector<std::string>& out) {
  for (HWND a = GetWindow(dialog, GW_CHILD); a; a = GetWindow(a, GW_HWNDNEXT)) {
    const RECT lines = WrappedLinesOf(a);
    if (lines.right <= lines.left) continue;
    const RECT own = PlaceInParent(a);
    for (HWND b = GetWindow(dialog, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT)) {
      if (b == a || !(GetWindowLongW(b, GWL_STYLE) & WS_VISIBLE) || Holder(b)) continue;
      const RECT other = PlaceInParent(b);
      if (Contains(other, own) || Contains(own, other)) continue;
      if (lines.left < other.right && other.left < lines.right && lines.top < other.bottom && other.top < lines.bottom)
        out.push_back(Name(a) + ": its wrapped lines run into " + Name(b));
    }
  }
}

INT_PTR CALLBACK Plain(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

// LayoutProblems, and the texts that run into each other when apart asks for them.
std::vector<std::string> Problems(HWND dialog, bool apart) {
  std::vector<std::string> out;
  RECT client{};
  if (!GetClientRect(dialog, &client)) return {"not a window"};
  // A window that scrolls its controls holds them over the whole of its scroll range.
  RECT room = client;
  for (int bar : {SB_HORZ, SB_VERT}) {
    if (!(GetWindowLongW(dialog, GWL_STYLE) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) continue;
    const SCROLLINFO si = ut::ScrollInfo(dialog, bar);
    LONG& low = bar == SB_VERT ? room.top : room.left;
    LONG& high = bar == SB_VERT ? room.bottom : room.right;
    low -= si.nPos;
    high = std::max<LONG>(high, si.nMax - si.nPos + 1);
  }
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // The control's window rectangle in the dialog's client coordinates.
    RECT w = ut::WindowRect(c);
    POINT corner{w.left, w.top};
    ScreenToClient(dialog, &corner);
    const RECT r{corner.x, corner.y, corner.x + (w.right - w.left), corner.y + (w.bottom - w.top)};
    if (r.left < room.left || r.top < room.top || r.right > room.right || r.bottom > room.bottom)
      out.push_back(Name(c) + ": at " + std::to_string(r.left) + "," + std::to_string(r.top) + " to " +
                    std::to_string(r.right) + "," + std::to_string(r.bottom) + ", outside the dialog's " +
                    std::to_string(client.right) + " x " + std::to_string(client.bottom));
    CheckText(c, out);
    CheckComboItems(c, out);
    CheckLoneMarks(c, out);
    // A page of a sheet, a group of controls in a window of their own: held to the same check
    // while shown (a sheet's other pages wait hidden with the texts of their last showing).
    if (GetWindow(c, GW_CHILD) && (GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE))
      for (std::string& p : Problems(c, apart)) out.push_back(std::move(p));
  }
  if (apart) {
    CheckTextsApart(dialog, out);
    CheckWrappedLines(dialog, out);
  }
  return out;
}

}  // namespace

std::vector<std::string> LayoutProblems(HWND dialog) { return Problems(dialog, true); }

std::vector<std::string> TemplateProblems(HMODULE module, std::string_view moduleName) {
  std::vector<std::string> out;
  // Pages and other child dialogs are made in a window of their own size, as a sheet holds them.
  HWND holder = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 2000, 2000, nullptr, nullptr, nullptr, nullptr);
  for (const auto& res : kq::loader::ResourcesOf(module, RT_DIALOG)) {
    LPCWSTR name = res.id ? MAKEINTRESOURCEW(res.id) : res.name.c_str();
    HRSRC found = FindResourceExW(module, RT_DIALOG, name, res.language);
    const void* bytes = found ? LockResource(LoadResource(module, found)) : nullptr;
    const std::string label =
        (res.id ? std::to_string(res.id) : Narrow(res.name)) + " " + LanguageTag(res.language) + ": ";
    if (!bytes) {
      out.push_back(label + "the template cannot be read");
      continue;
    }
    // The style: the first field of a plain template, at offset 12 of an extended one (whose
    // second word is 0xFFFF).
    const auto* b = static_cast<const BYTE*>(bytes);
    const bool extended = SizeofResource(module, found) >= 16 && b[2] == 0xFF && b[3] == 0xFF;
    const std::size_t at = extended ? 12 : 0;
    const DWORD templateStyle = static_cast<DWORD>(b[at]) | (static_cast<DWORD>(b[at + 1]) << 8) |
                                (static_cast<DWORD>(b[at + 2]) << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
    HWND dlg = CreateDialogIndirectParamW(module, static_cast<LPCDLGTEMPLATEW>(bytes),
                                          (templateStyle & WS_CHILD) ? holder : nullptr, Plain, 0);
    if (!dlg) {
      out.push_back(label + "the dialog cannot be made");
      continue;
    }
    // A template as it stands shows at once the controls a program shows one at a time in one
    // place: their texts may meet there.
    for (const std::string& p : Problems(dlg, false)) out.push_back(label + p);
    ShowWindow(dlg, SW_SHOW);
    AddToGallery(dlg, moduleName, res.language, "template-" + (res.id ? std::to_string(res.id) : Narrow(res.name)));
    DestroyWindow(dlg);
  }
  DestroyWindow(holder);
  return out;
}

std::vector<std::pair<UINT, std::u16string>> StringTable(HMODULE module, LANGID language) {
  std::vector<std::pair<UINT, std::u16string>> out;
  for (const auto& res : kq::loader::ResourcesOf(module, RT_STRING)) {
    if (res.language != language || !res.id) continue;
    HRSRC found = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(res.id), language);
    const auto* p = found ? static_cast<const BYTE*>(LockResource(LoadResource(module, found))) : nullptr;
    const std::size_t size = found ? SizeofResource(module, found) : 0;
    // A block of 16 strings, each a 16-bit count and that many UTF-16 units.
    std::size_t at = 0;
    for (UINT i = 0; i < 16 && p && at + 2 <= size; ++i) {
      const std::size_t n = static_cast<std::size_t>(p[at] | (p[at + 1] << 8));
      at += 2;
      std::u16string text;
      for (std::size_t k = 0; k < n && at + 2 <= size; ++k, at += 2)
        text += static_cast<char16_t>(p[at] | (p[at + 1] << 8));
      if (!text.empty()) out.emplace_back((res.id - 1) * 16 + i, text);
    }
  }
  return out;
}

std::vector<std::string> MessagesToGallery(const std::vector<std::pair<UINT, std::u16string>>& texts,
                                           std::u16string_view caption, std::string_view module, LANGID language) {
  std::vector<std::string> out;
  for (const auto& [id, text] : texts) {
    kq::ui::MessageBoxCall box;
    box.caption = std::u16string(caption);
    box.text = text;
    box.type = MB_OK | MB_ICONEXCLAMATION;
    const std::u16string missing = kq::ui::MissingCharacters(nullptr, text);
    if (!missing.empty())
      out.push_back("message-" + std::to_string(id) + " " + LanguageTag(language) + ": characters no face has: \"" +
                    Narrow(missing) + "\"");
    AddToGallery(ut::PictureOfMessageBox(box), module, language, "message-" + std::to_string(id));
  }
  return out;
}

void SetToolsLanguage(LANGID language) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", 0, nullptr, 0,
                      KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  const DWORD primary = language & 0x3FF;
  RegSetValueExW(key, u"SetupLangID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&primary), 4);
  RegCloseKey(key);
  SetMachineLanguage(language);
}

void SetMachineLanguage(LANGID language) { kq::host::SetUserDefaultUILanguage(language); }

std::string LanguageTag(LANGID language) {
  switch (language) {
    case 0: return "neutral";
    case 1031: return "de";
    case 1033: return "en";
    case 1034:
    case 3082: return "es";
    case 1036: return "fr";
    case 1040: return "it";
    case 1041: return "ja";
    case 1042: return "ko";
    case 1049: return "ru";
    case 1055: return "tr";
    case 2052: return "zh";
    default: return std::to_string(language);
  }
}

std::vector<std::string> ShownProblems(HWND window, std::string_view module, LANGID language, std::string_view name) {
  std::vector<std::string> out;
  for (const std::string& p : LayoutProblems(window))
    out.push_back(std::string(name) + " " + LanguageTag(language) + ": " + p);
  AddToGallery(window, module, language, name);
  return out;
}

std::vector<std::string> BoxesToGallery(std::string_view module, LANGID language, int first) {
  std::vector<std::string> out;
  for (const auto& box : kq::ui::MessageBoxLog()) {
    const std::u16string missing = kq::ui::MissingCharacters(nullptr, box.caption + box.text);
    if (!missing.empty())
      out.push_back(Narrow(box.caption) + " " + LanguageTag(language) + ": characters no face has: \"" +
                    Narrow(missing) + "\"");
    AddToGallery(ut::PictureOfMessageBox(box), module, language, "box-" + std::to_string(first++));
  }
  kq::ui::ClearMessageBoxLog();
  return out;
}

bool AddToGallery(HWND window, std::string_view module, LANGID language, std::string_view name) {
  const char* folder = std::getenv("KQ_PICTURES");
  if (!folder || !*folder) return true;
  return AddToGallery(ut::TakePicture(window), module, language, name);
}

bool AddToGallery(const ut::Picture& p, std::string_view module, LANGID language, std::string_view name) {
  const char* folder = std::getenv("KQ_PICTURES");
  if (!folder || !*folder) return true;
  const std::u16string temp = u"C:\\Temp\\gallery.png";
  if (!ut::SavePicture(p, temp)) return false;
  std::filesystem::path to = std::filesystem::path(folder) / std::string(module) / LanguageTag(language);
  std::error_code e;
  std::filesystem::create_directories(to, e);
  std::filesystem::copy_file(kq::host::MapPath(temp), to / (std::string(name) + ".png"),
                             std::filesystem::copy_options::overwrite_existing, e);
  return !e;
}

}  // namespace kq::testkit
