// Dialogs made from templates (the extended layout kqrc writes, and the classic one): reading
// the template, making the dialog and its controls in dialog units of its font, and the calls
// that make modal and modeless dialogs from a template.
#include <algorithm>
#include <cstring>
#include <string>

#include "fonts.h"
#include "platform/host.h"
#include "ui_internal.h"
#include "wide_text.h"

namespace kq::ui::detail {
namespace {

thread_local int t_templateId = 0;  // the id DialogBoxParamW / CreateDialogParamW found the template by

// Reads a template's fields with bounds checks (indirect templates carry no size: they are the
// caller's own bytes).
class TemplateReader {
 public:
  TemplateReader(const BYTE* p, std::size_t size) : p_(p), size_(size) {}
  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  WORD Word() {
    WORD v = 0;
    Read(&v, 2);
    return v;
  }
  DWORD Dword() {
    DWORD v = 0;
    Read(&v, 4);
    return v;
  }
  SHORT Short() { return static_cast<SHORT>(Word()); }
  BYTE Byte() {
    BYTE v = 0;
    Read(&v, 1);
    return v;
  }
  // A failed read ends the text as a zero does, so a missing terminator cannot keep the loop
  // going.
  std::u16string String() {
    std::u16string s;
    for (;;) {
      WORD c = Word();
      if (!ok_ || c == 0) return s;
      s.push_back(static_cast<char16_t>(c));
    }
  }
  // A name-or-ordinal field: empty text and ordinal 0 when absent.
  void NameOrOrdinal(std::u16string& name, WORD& ordinal) {
    name.clear();
    ordinal = 0;
    WORD first = Word();
    if (first == 0) return;
    // 0xFFFF marks an ordinal in the next word; any other nonzero word is already the first
    // character of the name.
    if (first == 0xFFFF) {
      ordinal = Word();
      return;
    }
    name.push_back(static_cast<char16_t>(first));
    name += String();
  }
  // Aligns the offset from the template's start, not the address: 13 becomes 16, and 16 stays.
  void Align4() { pos_ = (pos_ + 3) & ~static_cast<std::size_t>(3); }
  void Skip(std::size_t n) {
    if (pos_ + n > size_)
      ok_ = false;
    else
      pos_ += n;
  }
  const BYTE* Here() const { return p_ + pos_; }

 private:
  // Reads the whole field or nothing. A failure is never cleared, and later reads then leave their
  // zero values, so Parse can read on and ask ok() at the end.
  void Read(void* out, std::size_t n) {
    if (!ok_ || pos_ + n > size_) {
      ok_ = false;
      return;
    }
    std::memcpy(out, p_ + pos_, n);
    pos_ += n;
  }
  const BYTE* p_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Positions and sizes are in dialog units. creationData points into the template's own bytes,
// which must stay in place until the control is made.
struct ItemTemplate {
  DWORD style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  std::u16string className;
  WORD classOrdinal = 0;
  std::u16string title;
  WORD titleOrdinal = 0;
  const BYTE* creationData = nullptr;
  WORD creationSize = 0;
};

struct DialogTemplate {
  bool extended = false;
  DWORD style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::u16string className;
  WORD classOrdinal = 0;
  std::u16string caption;
  bool hasFont = false;
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 1;
  std::u16string face;
  std::vector<ItemTemplate> items;
};

// Reads the header, the optional font and then the items, in the order they are stored. The fields
// have no markers, so one read too many or too few shifts all that follow.
bool Parse(const void* bytes, std::size_t size, DialogTemplate& t) {
  TemplateReader r(static_cast<const BYTE*>(bytes), size);
  WORD ver = r.Word();
  WORD sig = r.Word();
  WORD count;
  std::u16string menuName;
  WORD menuOrdinal;
  if (ver == 1 && sig == 0xFFFF) {
    t.extended = true;
    r.Dword();  // help id
    t.exStyle = r.Dword();
    t.style = r.Dword();
  } else {
    // A classic template starts with its style, already read as two words: 0x00C0 and 0x80C8 make
    // 0x80C800C0.
    t.style = static_cast<DWORD>(ver) | (static_cast<DWORD>(sig) << 16);
    t.exStyle = r.Dword();
  }
  count = r.Word();
  t.x = r.Short();
  t.y = r.Short();
  t.cx = r.Short();
  t.cy = r.Short();
  r.NameOrOrdinal(menuName, menuOrdinal);
  r.NameOrOrdinal(t.className, t.classOrdinal);
  t.caption = r.String();
  // The font fields are present only with this style bit; the classic layout has just the size and
  // the face name.
  if (t.style & DS_SETFONT) {
    t.hasFont = true;
    t.pointSize = r.Word();
    if (t.extended) {
      t.weight = r.Word();
      t.italic = r.Byte();
      t.charset = r.Byte();
    }
    t.face = r.String();
  }
  for (WORD i = 0; i < count && r.ok(); ++i) {
    // Each item starts on a 4-byte boundary, while the strings and creation data before it may end
    // anywhere.
    r.Align4();
    ItemTemplate it;
    if (t.extended) {
      r.Dword();  // help id
      it.exStyle = r.Dword();
      it.style = r.Dword();
    } else {
      // The classic layout stores the two styles in the opposite order to the extended one.
      it.style = r.Dword();
      it.exStyle = r.Dword();
    }
    it.x = r.Short();
    it.y = r.Short();
    it.cx = r.Short();
    it.cy = r.Short();
    // A classic id is 16 bits and sign-extended, so 0xFFFF becomes -1; an extended id has all 32
    // bits.
    it.id = t.extended ? static_cast<int>(r.Dword()) : static_cast<SHORT>(r.Word());
    r.NameOrOrdinal(it.className, it.classOrdinal);
    r.NameOrOrdinal(it.title, it.titleOrdinal);
    it.creationSize = r.Word();
    if (it.creationSize) {
      it.creationData = r.Here();
      r.Skip(it.creationSize);
    }
    t.items.push_back(std::move(it));
  }
  return r.ok();
}

// Null for an unknown ordinal, on which CreateDialogFromTemplate leaves the control out.
const char16_t* OrdinalClass(WORD ordinal) {
  switch (ordinal) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: return nullptr;
  }
}

// Multiplies in 64 bits and rounds to the nearest for a positive c: 8 points at 96 dpi give (768 +
// 36) / 72 = 11.
int MulDiv(int a, int b, int c) {
  return static_cast<int>((static_cast<long long>(a) * b + (a >= 0 ? c / 2 : -c / 2)) / c);
}

// The font a template names (DS_SETFONT), at the screen's dpi.
LOGFONTW TemplateFont(const DialogTemplate& t) {
  LOGFONTW lf{};
  // A negative height asks for the height of the characters rather than of the line's cell.
  lf.lfHeight = -MulDiv(t.pointSize, ScreenDpi(), 72);
  lf.lfWeight = t.weight ? t.weight : FW_NORMAL;
  lf.lfItalic = t.italic;
  lf.lfCharSet = t.charset;
  // Cut one short of the array, so the zeroed structure keeps a terminator after the name.
  std::u16string face = t.face.substr(0, LF_FACESIZE - 1);
  std::memcpy(lf.lfFaceName, face.data(), face.size() * sizeof(WCHAR));
  return lf;
}

// The template's base units: its font's (see DialogBaseUnits), else the system font's.
void BaseUnits(const DialogTemplate& t, int& bx, int& by) {
  bx = 8;
  by = 16;
  if (t.hasFont) DialogBaseUnits(TemplateFont(t), ScreenDpi(), bx, by);
}

HWND FirstTabStop(HWND dialog) { return GetNextDlgTabItem(dialog, nullptr, FALSE); }

}  // namespace

// The size is that of the template's area in pixels, with no frame added: 200 by 100 units at base
// 8 by 16 are 400 by 200.
bool DialogTemplateSize(const void* bytes, SIZE& size) {
  DialogTemplate t;
  // The bytes come without a length, so 1 MiB is given as the reader's limit.
  if (!bytes || !Parse(bytes, static_cast<std::size_t>(1) << 20, t)) return false;
  int bx = 8, by = 16;
  BaseUnits(t, bx, by);
  size = SIZE{MulDiv(t.cx, bx, 4), MulDiv(t.cy, by, 8)};
  return true;
}

const void* FindDialogTemplate(HINSTANCE instance, LPCWSTR name) {
  HRSRC r = FindResourceW(instance, name, RT_DIALOG);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(instance, r);
  return g ? LockResource(g) : nullptr;
}

std::u16string TemplateCaption(const void* bytes) {
  DialogTemplate t;
  return bytes && Parse(bytes, static_cast<std::size_t>(1) << 20, t) ? t.caption : std::u16string();
}

// Makes the window hidden, records its data, adds the controls in template order, sends
// WM_INITDIALOG and only then shows it. Null means that nothing was made or that the dialog is
// already destroyed again.
HWND CreateDialogFromTemplate(HINSTANCE instance, const void* bytes, HWND parent, DLGPROC proc, LPARAM param,
                              int templateId, bool forceChild) {
  DialogTemplate t;
  if (!bytes || !Parse(bytes, static_cast<std::size_t>(1) << 20, t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int bx = 8, by = 16;
  BaseUnits(t, bx, by);
  HFONT font = t.hasFont ? MakeFont(TemplateFont(t)) : nullptr;
  // Held back until the end, so the dialog does not appear half built or before its procedure has
  // filled it.
  DWORD style = t.style & ~WS_VISIBLE;
  if (forceChild) {
    // A page inside another window can have no frame or popup style of its own. DS_CONTROL lets
    // the Tab order and mnemonics of the outer dialog walk into its controls.
    style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_DISABLED);
    style |= WS_CHILD | DS_CONTROL;
  }
  int px = MulDiv(t.x, bx, 4), py = MulDiv(t.y, by, 8), pcx = MulDiv(t.cx, bx, 4), pcy = MulDiv(t.cy, by, 8);
  if (!(style & WS_CHILD)) {
    // A dialog that asks for no place of its own (DS_CENTER, or none in its template) shows
    // centred on its owner, or on the screen without one, and whole on the screen.
    const bool noPlace = (style & DS_CENTER) || (t.x == 0 && t.y == 0 && !(style & DS_ABSALIGN));
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    RECT around{0, 0, ScreenWidth(), ScreenHeight()};
    // DS_CENTER centres on the screen even when there is an owner; a hidden owner is passed over
    // too.
    if (noPlace && owner && !(style & DS_CENTER) && IsWindowVisible(owner)) GetWindowRect(owner, &around);
    if (noPlace) {
      px = around.left + (around.right - around.left - pcx) / 2;
      py = around.top + (around.bottom - around.top - pcy) / 2;
      // The lower bound is applied last, so a dialog too large for the screen starts at 0: width
      // 1200 on 1024 gives min(px, -176), then 0.
      px = std::max(0, std::min(px, ScreenWidth() - pcx));
      py = std::max(0, std::min(py, ScreenHeight() - pcy));
    } else if (parent && !(style & DS_ABSALIGN)) {
      POINT o{0, 0};
      // A place given in the template counts from the parent's client area, but a popup is placed
      // in screen coordinates.
      ClientToScreen(parent, &o);
      px += o.x;
      py += o.y;
    }
  }
  std::u16string cls = t.className.empty() ? std::u16string(u"#32770") : t.className;
  // A name wins over an ordinal, and with neither the standard dialog class is used.
  LPCWSTR clsName = t.className.empty() && t.classOrdinal ? MAKEINTRESOURCEW(t.classOrdinal) : cls.c_str();
  HWND dlg = CreateWindowExW(t.exStyle, clsName, t.caption.c_str(), style, px, py, pcx, pcy, parent, nullptr, instance,
                             nullptr);
  if (!dlg) {
    // No dialog data holds the font yet, so it must be deleted here; once recorded below,
    // DefDlgProcW deletes it at WM_NCDESTROY.
    if (font) DeleteObject(font);
    return nullptr;
  }
  {
    Lock lock(Mutex());
    DialogData* d = DialogLocked(dlg);
    // Stored only now that the window exists, so the procedure does not get the messages sent
    // during its creation.
    d->proc = proc;
    d->module = instance;
    d->templateId = templateId;
    d->baseX = bx;
    d->baseY = by;
    d->font = font;
    d->ownsFont = font != nullptr;
  }
  if (font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const auto& it : t.items) {
    std::u16string itemClass = it.className;
    if (itemClass.empty()) {
      const char16_t* c = OrdinalClass(it.classOrdinal);
      if (!c) continue;
      itemClass = c;
    }
    DWORD s = it.style | WS_CHILD;
    // For an icon or bitmap label the title's ordinal is the resource id of the image, not a text.
    bool image = it.titleOrdinal && EqualNoCase(itemClass, u"Static") &&
                 ((s & SS_TYPEMASK) == SS_ICON || (s & SS_TYPEMASK) == SS_BITMAP);
    std::u16string title = it.title;
    HWND c = CreateWindowExW(it.exStyle, itemClass.c_str(), title.c_str(), s, MulDiv(it.x, bx, 4), MulDiv(it.y, by, 8),
                             MulDiv(it.cx, bx, 4), MulDiv(it.cy, by, 8), dlg,
                             reinterpret_cast<HMENU>(static_cast<std::intptr_t>(it.id)), instance,
                             it.creationSize ? const_cast<BYTE*>(it.creationData) : nullptr);
    if (!c) {
      // With this style a control that cannot be made is left out; otherwise the whole dialog
      // fails.
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      // Set after DestroyWindow, which could otherwise replace the error code.
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (image) {
      bool icon = (s & SS_TYPEMASK) == SS_ICON;
      HANDLE img = icon ? static_cast<HANDLE>(LoadIconW(instance, MAKEINTRESOURCEW(it.titleOrdinal)))
                        : static_cast<HANDLE>(LoadBitmapW(instance, MAKEINTRESOURCEW(it.titleOrdinal)));
      if (img) SendMessageW(c, STM_SETIMAGE, icon ? IMAGE_ICON : IMAGE_BITMAP, reinterpret_cast<LPARAM>(img));
    }
    // The class is checked too, as the same style bits mean other things in other classes. With
    // several default buttons the last one counts.
    if ((s & BS_TYPEMASK) == BS_DEFPUSHBUTTON && EqualNoCase(itemClass, u"Button")) {
      Lock lock(Mutex());
      DialogLocked(dlg)->defId = static_cast<WORD>(it.id);
    }
  }
  HWND first = FirstTabStop(dlg);
  // A nonzero answer asks for the focus on the first tab stop; 0 says the procedure has placed it
  // itself. The procedure may also have destroyed the control or the dialog, hence both IsWindow
  // checks.
  if (SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first && IsWindow(first))
    SetFocus(first);
  if (!IsWindow(dlg)) return nullptr;
  if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
  return dlg;
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;

namespace {

// Creates the dialog, disables the owner's top window, runs the loop, and then restores the owner
// before destroying the dialog. A dialog that cannot be made gives -1 and leaves the owner
// untouched.
INT_PTR DialogBoxFrom(HINSTANCE instance, const void* bytes, HWND owner, DLGPROC proc, LPARAM param, int templateId) {
  HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  HWND dlg = CreateDialogFromTemplate(instance, bytes, top, proc, param, templateId, false);
  if (!dlg) return -1;
  // Remembered, so that an owner already disabled, say by an outer modal dialog, is not enabled
  // when this one ends.
  bool disabledOwner = top && IsWindowEnabled(top);
  if (disabledOwner) EnableWindow(top, FALSE);
  {
    Lock lock(Mutex());
    DialogData* d = DialogLocked(dlg);
    if (d) d->modal = true;
  }
  bool ended;
  {
    Lock lock(Mutex());
    DialogData* d = DialogLocked(dlg);
    ended = !d || d->ended;
  }
  // A modal dialog is shown even without WS_VISIBLE in its template, since nobody could end it
  // unseen; one ended in WM_INITDIALOG stays hidden.
  if (!ended && !IsWindowVisible(dlg)) ShowWindow(dlg, SW_SHOW);
  INT_PTR r = RunModalLoop(dlg);
  // Enabled while the dialog still exists, because a disabled window could not take over the
  // activation.
  if (disabledOwner && IsWindow(top)) EnableWindow(top, TRUE);
  // The owner takes over as the active window (with its focus back) when the dialog goes.
  if (disabledOwner && IsWindowVisible(top) && !GetActiveWindow()) ActivateTop(top, WA_ACTIVE);
  DestroyWindow(dlg);
  return r;
}

// A name given as text has no number and yields 0.
int TemplateIdOf(LPCWSTR name) {
  return IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(name)) : 0;
}

}  // namespace

// A missing template returns -1, just as a failed creation does, so a procedure that ends with -1
// cannot be told from either.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  const void* t = FindDialogTemplate(instance, name);
  if (!t) return -1;
  return DialogBoxFrom(instance, t, owner, proc, param, TemplateIdOf(name));
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param) {
  return DialogBoxFrom(instance, dialogTemplate, owner, proc, param, t_templateId);
}

// Returns at once without a loop: the caller passes messages through IsDialogMessageW and destroys
// the window itself. The parent is used as given, not raised to its top window as for a modal
// dialog.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const void* t = FindDialogTemplate(instance, name);
  if (!t) return nullptr;
  return CreateDialogFromTemplate(instance, t, parent, proc, param, TemplateIdOf(name), false);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM param) {
  return CreateDialogFromTemplate(instance, dialogTemplate, parent, proc, param, t_templateId, false);
}
