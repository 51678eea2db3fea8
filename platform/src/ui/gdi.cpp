// GDI stand-ins: fonts, brushes, bitmaps, icons, device contexts, system colours, menus and the
// screen.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <variant>

#include "../host/wide_text.h"
#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

struct FontObject {
  LOGFONTW font;
};
struct BrushObject {
  LOGBRUSH brush;
};
struct PenObject {
  COLORREF color;
};
struct BitmapObject {
  BITMAP bitmap;
};
using GdiObject = std::variant<FontObject, BrushObject, PenObject, BitmapObject>;

struct DcObject {
  HWND window = nullptr;
  DcState state;
  HGDIOBJ font = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ bitmap = nullptr;
};

struct IconObject {
  int cx = 32, cy = 32;
  bool cursor = false;
};

struct MenuObject {
  std::vector<kq::ui::MenuItem> items;
};

struct GdiState {
  std::map<std::uintptr_t, GdiObject> objects;
  std::map<std::uintptr_t, bool> stock;  // handles that DeleteObject leaves alone
  std::map<std::uintptr_t, DcObject> dcs;
  std::map<std::uintptr_t, IconObject> icons;
  std::map<std::uintptr_t, MenuObject> menus;
  std::map<int, HGDIOBJ> stockObjects;
  std::map<int, HBRUSH> sysBrushes;
  std::uintptr_t next = 0x20000;
  int width = 1920, height = 1080, dpi = 96;
  HCURSOR cursor = nullptr;
};

GdiState& G() {
  static auto* g = new GdiState;
  return *g;
}

std::uintptr_t NextHandleLocked() {
  auto h = G().next;
  G().next += 4;
  return h;
}

HGDIOBJ AddObjectLocked(GdiObject o, bool stock = false) {
  auto h = NextHandleLocked();
  G().objects.emplace(h, std::move(o));
  if (stock) G().stock[h] = true;
  return reinterpret_cast<HGDIOBJ>(h);
}

GdiObject* ObjectLocked(HGDIOBJ h) {
  auto it = G().objects.find(reinterpret_cast<std::uintptr_t>(h));
  return it == G().objects.end() ? nullptr : &it->second;
}

DcObject* DcLocked(HDC dc) {
  auto it = G().dcs.find(reinterpret_cast<std::uintptr_t>(dc));
  return it == G().dcs.end() ? nullptr : &it->second;
}

LOGFONTW ShellFont(int points) {
  LOGFONTW lf{};
  lf.lfHeight = -((points * G().dpi + 36) / 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  const char16_t face[] = u"MS Shell Dlg";
  std::memcpy(lf.lfFaceName, face, sizeof face);
  return lf;
}

constexpr COLORREF kSysColors[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
    0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x544E43,
    0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};

}  // namespace

HFONT MakeFont(const LOGFONTW& font) {
  Lock lock(Mutex());
  return AddObjectLocked(FontObject{font});
}

HFONT DefaultGuiFont() { return GetStockObject(DEFAULT_GUI_FONT); }

int ScreenDpi() {
  Lock lock(Mutex());
  return G().dpi;
}
int ScreenWidth() {
  Lock lock(Mutex());
  return G().width;
}
int ScreenHeight() {
  Lock lock(Mutex());
  return G().height;
}

HDC MakeDc(HWND window) {
  Lock lock(Mutex());
  auto h = NextHandleLocked();
  DcObject dc;
  dc.window = window;
  dc.state.text = kSysColors[COLOR_WINDOWTEXT];
  dc.state.background = kSysColors[COLOR_WINDOW];
  dc.state.mode = OPAQUE;
  G().dcs.emplace(h, dc);
  return reinterpret_cast<HDC>(h);
}

void FreeDc(HDC dc) {
  Lock lock(Mutex());
  G().dcs.erase(reinterpret_cast<std::uintptr_t>(dc));
}

DcState DcStateOf(HDC dc) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  return d ? d->state : DcState{};
}

HBITMAP LoadBitmapResource(HINSTANCE instance, LPCWSTR name) {
  HRSRC r = FindResourceW(instance, name, RT_BITMAP);
  if (!r) return nullptr;
  const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(instance, r)));
  DWORD size = SizeofResource(instance, r);
  BITMAP bm{};
  // RT_BITMAP data starts with the BITMAPINFOHEADER (the file header is dropped).
  if (p && size >= sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof h);
    bm.bmWidth = h.biWidth;
    bm.bmHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = h.biBitCount;
    bm.bmWidthBytes = ((bm.bmWidth * h.biBitCount + 15) / 16) * 2;
  }
  Lock lock(Mutex());
  return AddObjectLocked(BitmapObject{bm});
}

HICON MakeIcon(HINSTANCE, LPCWSTR, int cx, int cy, bool cursor) {
  Lock lock(Mutex());
  auto h = NextHandleLocked();
  G().icons.emplace(h, IconObject{cx > 0 ? cx : 32, cy > 0 ? cy : 32, cursor});
  return reinterpret_cast<HICON>(h);
}

HMENU MakeSystemMenu() {
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, SC_RESTORE, u"&Restore");
  AppendMenuW(m, MF_STRING, SC_MOVE, u"&Move");
  AppendMenuW(m, MF_STRING, SC_SIZE, u"&Size");
  AppendMenuW(m, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
  AppendMenuW(m, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
  return m;
}

HCURSOR CursorShown() {
  Lock lock(Mutex());
  return G().cursor;
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;
using kq::host::detail::Wide;

void kq::ui::SetScreen(int width, int height, int dpi) {
  Lock lock(Mutex());
  G().width = width;
  G().height = height;
  G().dpi = dpi;
}

bool kq::ui::FontOf(HFONT font, LOGFONTW* out) {
  Lock lock(Mutex());
  GdiObject* o = ObjectLocked(font);
  auto* f = o ? std::get_if<FontObject>(o) : nullptr;
  if (!f) return false;
  if (out) *out = f->font;
  return true;
}

std::vector<kq::ui::MenuItem> kq::ui::MenuItems(HMENU menu) {
  Lock lock(Mutex());
  auto it = G().menus.find(reinterpret_cast<std::uintptr_t>(menu));
  return it == G().menus.end() ? std::vector<MenuItem>{} : it->second.items;
}

// ---- Objects -------------------------------------------------------------------------------------

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return MakeFont(*font);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  std::u16string f = Wide(face).substr(0, LF_FACESIZE - 1);
  std::memcpy(lf.lfFaceName, f.data(), f.size() * sizeof(WCHAR));
  return MakeFont(lf);
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  Lock lock(Mutex());
  GdiObject* o = ObjectLocked(object);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto copy = [&](const auto& v) {
    int n = static_cast<int>(sizeof v);
    if (!buffer) return n;
    n = std::min(n, size);
    if (n <= 0) return 0;
    std::memcpy(buffer, &v, static_cast<std::size_t>(n));
    return n;
  };
  if (auto* f = std::get_if<FontObject>(o)) return copy(f->font);
  if (auto* b = std::get_if<BrushObject>(o)) return copy(b->brush);
  if (auto* bm = std::get_if<BitmapObject>(o)) return copy(bm->bitmap);
  if (auto* p = std::get_if<PenObject>(o)) return copy(p->color);
  return 0;
}

BOOL DeleteObject(HGDIOBJ object) {
  Lock lock(Mutex());
  auto key = reinterpret_cast<std::uintptr_t>(object);
  if (G().stock.count(key)) return TRUE;
  return G().objects.erase(key) ? TRUE : FALSE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  Lock lock(Mutex());
  return AddObjectLocked(BrushObject{LOGBRUSH{BS_SOLID, color, 0}});
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  Lock lock(Mutex());
  return AddObjectLocked(BrushObject{*brush});
}

HPEN CreatePen(int, int, COLORREF color) {
  Lock lock(Mutex());
  return AddObjectLocked(PenObject{color});
}

HGDIOBJ GetStockObject(int object) {
  Lock lock(Mutex());
  auto& stock = G().stockObjects;
  auto it = stock.find(object);
  if (it != stock.end()) return it->second;
  HGDIOBJ h = nullptr;
  switch (object) {
    case WHITE_BRUSH: h = AddObjectLocked(BrushObject{LOGBRUSH{BS_SOLID, 0xFFFFFF, 0}}, true); break;
    case LTGRAY_BRUSH: h = AddObjectLocked(BrushObject{LOGBRUSH{BS_SOLID, 0xC0C0C0, 0}}, true); break;
    case GRAY_BRUSH: h = AddObjectLocked(BrushObject{LOGBRUSH{BS_SOLID, 0x808080, 0}}, true); break;
    case DKGRAY_BRUSH: h = AddObjectLocked(BrushObject{LOGBRUSH{BS_SOLID, 0x404040, 0}}, true); break;
    case BLACK_BRUSH: h = AddObjectLocked(BrushObject{LOGBRUSH{BS_SOLID, 0x000000, 0}}, true); break;
    case NULL_BRUSH: h = AddObjectLocked(BrushObject{LOGBRUSH{BS_NULL, 0, 0}}, true); break;
    case WHITE_PEN: h = AddObjectLocked(PenObject{0xFFFFFF}, true); break;
    case BLACK_PEN: h = AddObjectLocked(PenObject{0}, true); break;
    case NULL_PEN: h = AddObjectLocked(PenObject{0}, true); break;
    case DEFAULT_GUI_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case ANSI_FIXED_FONT:
    case OEM_FIXED_FONT: h = AddObjectLocked(FontObject{ShellFont(8)}, true); break;
    default: return nullptr;
  }
  stock[object] = h;
  return h;
}

DWORD GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kSysColors))) return 0;
  return kSysColors[index];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kSysColors))) return nullptr;
  Lock lock(Mutex());
  auto& b = G().sysBrushes;
  auto it = b.find(index);
  if (it != b.end()) return it->second;
  HBRUSH h = AddObjectLocked(BrushObject{LOGBRUSH{BS_SOLID, kSysColors[index], 0}}, true);
  b[index] = h;
  return h;
}

// ---- Device contexts -----------------------------------------------------------------------------

HDC GetDC(HWND window) {
  if (window && window != GetDesktopWindow() && !IsWindow(window)) return nullptr;
  return MakeDc(window);
}
HDC GetWindowDC(HWND window) { return GetDC(window); }
int ReleaseDC(HWND, HDC dc) {
  FreeDc(dc);
  return 1;
}
HDC CreateCompatibleDC(HDC) { return MakeDc(nullptr); }
BOOL DeleteDC(HDC dc) {
  Lock lock(Mutex());
  return G().dcs.erase(reinterpret_cast<std::uintptr_t>(dc)) ? TRUE : FALSE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  RECT area{};
  bool erase = false;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    if (!w) return nullptr;
    area = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    if (w->hasUpdate) area = w->update;
    erase = w->erase;
    w->hasUpdate = w->erase = w->paintDue = false;
    if (ThreadQueue* q = QueueLocked(w->thread)) q->paints.erase(window);
  }
  HDC dc = GetDC(window);
  bool erased = erase && SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
  if (paint) {
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->fErase = erase && !erased ? TRUE : FALSE;
    paint->rcPaint = area;
  }
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint) FreeDc(paint->hdc);
  return TRUE;
}

int GetDeviceCaps(HDC, int index) {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return ScreenDpi();
    case HORZRES:
      return ScreenWidth();
    case VERTRES:
      return ScreenHeight();
    case BITSPIXEL:
      return 32;
    default:
      return 0;
  }
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->state.text;
  d->state.text = color;
  return old;
}

COLORREF GetTextColor(HDC dc) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  return d ? d->state.text : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->state.background;
  d->state.background = color;
  return old;
}

COLORREF GetBkColor(HDC dc) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  return d ? d->state.background : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  if (!d) return 0;
  int old = d->state.mode;
  d->state.mode = mode;
  return old;
}

int GetBkMode(HDC dc) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  return d ? d->state.mode : 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  GdiObject* o = ObjectLocked(object);
  if (!d || !o) return nullptr;
  HGDIOBJ* slot = std::holds_alternative<FontObject>(*o)    ? &d->font
                  : std::holds_alternative<BrushObject>(*o) ? &d->brush
                  : std::holds_alternative<PenObject>(*o)   ? &d->pen
                                                            : &d->bitmap;
  HGDIOBJ old = *slot;
  *slot = object;
  if (!old) {
    if (slot == &d->font) return GetStockObject(SYSTEM_FONT);
    if (slot == &d->brush) return GetStockObject(WHITE_BRUSH);
    if (slot == &d->pen) return GetStockObject(BLACK_PEN);
  }
  return old;
}

int FillRect(HDC, const RECT*, HBRUSH) { return 1; }
int FrameRect(HDC, const RECT*, HBRUSH) { return 1; }
BOOL Rectangle(HDC, int, int, int, int) { return TRUE; }
BOOL DrawFocusRect(HDC, const RECT*) { return TRUE; }
BOOL TextOutW(HDC, int, int, LPCWSTR, int) { return TRUE; }
BOOL BitBlt(HDC, int, int, int, int, HDC, int, int, DWORD) { return TRUE; }
int StretchDIBits(HDC, int, int, int, int, int, int, int, int srcHeight, const void*, const void*, UINT, DWORD) {
  return srcHeight;
}
HBITMAP CreateCompatibleBitmap(HDC, int cx, int cy) {
  Lock lock(Mutex());
  return AddObjectLocked(BitmapObject{BITMAP{0, cx, cy, cx * 4, 1, 32, nullptr}});
}
int SetStretchBltMode(HDC, int) { return COLORONCOLOR; }
int GetStretchBltMode(HDC) { return COLORONCOLOR; }
BOOL MoveToEx(HDC, int, int, POINT* old) {
  if (old) *old = POINT{0, 0};
  return TRUE;
}
BOOL LineTo(HDC, int, int) { return TRUE; }
COLORREF SetPixel(HDC, int, int, COLORREF color) { return color; }
COLORREF GetPixel(HDC, int, int) { return CLR_INVALID; }
BOOL PatBlt(HDC, int, int, int, int, DWORD) { return TRUE; }
BOOL StretchBlt(HDC, int, int, int, int, HDC, int, int, int, int, DWORD) { return TRUE; }
int SetDIBitsToDevice(HDC, int, int, DWORD, DWORD, int, int, UINT, UINT lines, const void*, const BITMAPINFO*, UINT) {
  return static_cast<int>(lines);
}
HBITMAP CreateDIBSection(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD) { return nullptr; }
BOOL DrawIconEx(HDC, int, int, HICON icon, int, int, UINT, HBRUSH, UINT) { return icon ? TRUE : FALSE; }

namespace {
LOGFONTW FontOrDefault(HGDIOBJ font) {
  Lock lock(Mutex());
  if (font)
    if (GdiObject* o = ObjectLocked(font))
      if (auto* f = std::get_if<FontObject>(o)) return f->font;
  return ShellFont(8);
}

// Text sizes from the selected font: the average width is a little over half the height.
SIZE TextSize(HDC dc, std::u16string_view text) {
  HGDIOBJ font = nullptr;
  {
    Lock lock(Mutex());
    if (DcObject* d = DcLocked(dc)) font = d->font;
  }
  LOGFONTW lf = FontOrDefault(font);
  LONG h = lf.lfHeight < 0 ? -lf.lfHeight : (lf.lfHeight ? lf.lfHeight : 11);
  LONG line = h + (h + 4) / 5;
  LONG width = 0, widest = 0, lines = 1;
  for (char16_t c : text) {
    if (c == u'\n') {
      ++lines;
      widest = std::max(widest, width);
      width = 0;
    } else if (c != u'\r') {
      width += (h * 55 + 50) / 100;
    }
  }
  return SIZE{std::max(widest, width), lines * line};
}
}  // namespace

int kq::ui::detail::LineHeightOf(HFONT font) {
  LOGFONTW lf = FontOrDefault(font);
  LONG h = lf.lfHeight < 0 ? -lf.lfHeight : (lf.lfHeight ? lf.lfHeight : 11);
  return static_cast<int>(h + (h + 4) / 5);
}

int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
  std::u16string t = length < 0 ? Wide(text) : std::u16string(text ? text : u"", text ? static_cast<std::size_t>(length) : 0);
  SIZE s = TextSize(dc, t);
  if (rect && (format & DT_CALCRECT)) {
    rect->right = rect->left + s.cx;
    rect->bottom = rect->top + s.cy;
  }
  return s.cy;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size) {
  if (!size) return FALSE;
  *size = TextSize(dc, std::u16string_view(text ? text : u"", text ? static_cast<std::size_t>(std::max(length, 0)) : 0));
  return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  if (!metrics) return FALSE;
  SIZE s = TextSize(dc, u"x");
  *metrics = TEXTMETRICW{};
  metrics->tmHeight = s.cy;
  metrics->tmAscent = s.cy * 4 / 5;
  metrics->tmDescent = s.cy - metrics->tmAscent;
  metrics->tmAveCharWidth = s.cx;
  metrics->tmMaxCharWidth = s.cx * 2;
  metrics->tmWeight = FW_NORMAL;
  return TRUE;
}

// ---- Images, icons and cursors -------------------------------------------------------------------

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type == IMAGE_BITMAP) {
    if (flags & LR_LOADFROMFILE) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return nullptr;
    }
    return LoadBitmapResource(instance, name);
  }
  if (flags & LR_DEFAULTSIZE) cx = cy = 0;
  return MakeIcon(instance, name, cx, cy, type == IMAGE_CURSOR);
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) { return LoadBitmapResource(instance, name); }
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) { return MakeIcon(instance, name, 32, 32, false); }
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // Cursors are shared: the same id gives the same handle.
  static std::map<std::uintptr_t, HCURSOR>* shared = new std::map<std::uintptr_t, HCURSOR>;
  auto key = reinterpret_cast<std::uintptr_t>(name);
  if (IS_INTRESOURCE(name) && !instance) {
    Lock lock(Mutex());
    auto it = shared->find(key);
    if (it != shared->end()) return it->second;
  }
  HCURSOR c = MakeIcon(instance, name, 32, 32, true);
  if (IS_INTRESOURCE(name) && !instance) {
    Lock lock(Mutex());
    (*shared)[key] = c;
  }
  return c;
}
BOOL DestroyIcon(HICON icon) {
  Lock lock(Mutex());
  return G().icons.erase(reinterpret_cast<std::uintptr_t>(icon)) ? TRUE : FALSE;
}
BOOL DestroyCursor(HCURSOR cursor) { return cursor ? TRUE : FALSE; }
HCURSOR SetCursor(HCURSOR cursor) {
  Lock lock(Mutex());
  HCURSOR old = G().cursor;
  G().cursor = cursor;
  return old;
}
HCURSOR GetCursor() {
  Lock lock(Mutex());
  return G().cursor;
}
BOOL DrawIcon(HDC, int, int, HICON icon) { return icon ? TRUE : FALSE; }

// ---- Menus ---------------------------------------------------------------------------------------

HMENU CreateMenu() {
  Lock lock(Mutex());
  auto h = NextHandleLocked();
  G().menus.emplace(h, MenuObject{});
  return reinterpret_cast<HMENU>(h);
}

HMENU CreatePopupMenu() { return CreateMenu(); }

BOOL DestroyMenu(HMENU menu) {
  Lock lock(Mutex());
  return G().menus.erase(reinterpret_cast<std::uintptr_t>(menu)) ? TRUE : FALSE;
}

namespace {
MenuObject* MenuLocked(HMENU menu) {
  auto it = G().menus.find(reinterpret_cast<std::uintptr_t>(menu));
  if (it == G().menus.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}
// The index of an item named by command id or position; -1 when none.
int ItemIndex(const MenuObject& m, UINT item, UINT flags) {
  if (flags & MF_BYPOSITION) return item < m.items.size() ? static_cast<int>(item) : -1;
  for (std::size_t i = 0; i < m.items.size(); ++i)
    if (!(m.items[i].flags & MF_SEPARATOR) && m.items[i].id == item) return static_cast<int>(i);
  return -1;
}
}  // namespace

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  return InsertMenuW(menu, 0xFFFFFFFFu, flags | MF_BYPOSITION, id, text);
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  Lock lock(Mutex());
  MenuObject* m = MenuLocked(menu);
  if (!m) return FALSE;
  kq::ui::MenuItem item{flags & ~MF_BYPOSITION, id, (flags & MF_SEPARATOR) ? std::u16string() : Wide(text)};
  std::size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    if (position < m->items.size()) at = position;
  } else {
    int i = ItemIndex(*m, position, 0);
    if (i >= 0) at = static_cast<std::size_t>(i);
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return RemoveMenu(menu, position, flags); }

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  Lock lock(Mutex());
  MenuObject* m = MenuLocked(menu);
  if (!m) return FALSE;
  int i = ItemIndex(*m, position, flags);
  if (i < 0) return FALSE;
  m->items.erase(m->items.begin() + i);
  return TRUE;
}

BOOL EnableMenuItem(HMENU menu, UINT id, UINT flags) {
  Lock lock(Mutex());
  MenuObject* m = MenuLocked(menu);
  if (!m) return -1;
  int i = ItemIndex(*m, id, flags);
  if (i < 0) return -1;
  auto& f = m->items[static_cast<std::size_t>(i)].flags;
  BOOL old = static_cast<BOOL>(f & (MF_GRAYED | MF_DISABLED));
  f = (f & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT flags) {
  Lock lock(Mutex());
  MenuObject* m = MenuLocked(menu);
  if (!m) return 0xFFFFFFFFu;
  int i = ItemIndex(*m, id, flags);
  if (i < 0) return 0xFFFFFFFFu;
  auto& f = m->items[static_cast<std::size_t>(i)].flags;
  DWORD old = f & MF_CHECKED;
  f = (f & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

int GetMenuItemCount(HMENU menu) {
  Lock lock(Mutex());
  MenuObject* m = MenuLocked(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Lock lock(Mutex());
  MenuObject* m = MenuLocked(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return 0xFFFFFFFFu;
  return static_cast<UINT>(m->items[static_cast<std::size_t>(position)].id);
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int size, UINT flags) {
  Lock lock(Mutex());
  MenuObject* m = MenuLocked(menu);
  if (!m) return 0;
  int i = ItemIndex(*m, item, flags);
  if (i < 0) return 0;
  const auto& t = m->items[static_cast<std::size_t>(i)].text;
  if (!text) return static_cast<int>(t.size());
  return CopyOut(t, text, size);
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
  HMENU existing = nullptr;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    if (!w) return nullptr;
    existing = w->systemMenu;
  }
  if (revert) {
    if (existing) DestroyMenu(existing);
    Lock lock(Mutex());
    if (Window* w = FindLocked(window)) w->systemMenu = nullptr;
    return nullptr;
  }
  if (existing) return existing;
  HMENU m = MakeSystemMenu();
  Lock lock(Mutex());
  if (Window* w = FindLocked(window)) w->systemMenu = m;
  return m;
}

HMENU GetMenu(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL SetMenu(HWND window, HMENU menu) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  w->menu = menu;
  return TRUE;
}
