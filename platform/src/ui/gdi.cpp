// GDI stand-ins: fonts, brushes, bitmaps, icons, device contexts, system colours, menus and the
// screen.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <variant>

#include "desktop/hooks.h"
#include "fonts.h"
#include "platform/uitest.h"
#include "surface.h"
#include "system_texts.h"
#include "ui_internal.h"
#include "wide_text.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

// Each kind of object wraps the Windows structure GetObjectW hands out. The wrappers are also what
// tells the kinds apart in the variant, so std::get_if doubles as the check that a handle is of
// the right kind.
struct FontObject {
  LOGFONTW font;
};
struct BrushObject {
  LOGBRUSH brush;
};
struct PenObject {
  LOGPEN pen;
};
struct BitmapObject {
  // bmBits is set just for a DIB section; the other bitmaps here keep it null.
  BITMAP bitmap;
  std::shared_ptr<Surface> surface;  // its pixels (a DIB section's are the caller's bits)
};
using GdiObject = std::variant<FontObject, BrushObject, PenObject, BitmapObject>;

// A null handle stands for the default object: the 8-point shell font, a white brush, a black
// one-pixel pen, the 1 x 1 bitmap. Handles are kept, not pointers, and TargetOf looks them up anew
// for each drawing call.
struct DcObject {
  HWND window = nullptr;
  DcState state;
  HGDIOBJ font = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ bitmap = nullptr;
  bool memory = false;              // CreateCompatibleDC: draws on the bitmap selected into it
  // Sharing ownership keeps the pixels alive when the bitmap is deleted while it is still
  // selected.
  std::shared_ptr<Surface> target;  // the window's surface or the selected bitmap's; null: the screen
  POINT position{0, 0};             // MoveToEx / LineTo
  int stretchMode = COLORONCOLOR;
  UINT textAlign = TA_LEFT | TA_TOP;
};

struct IconObject {
  // The size DrawIconEx uses when its caller gives none; the picture itself may have another size
  // and is scaled.
  int cx = 32, cy = 32;
  bool cursor = false;
  std::shared_ptr<Surface> image;  // alpha 0: transparent; null: an icon without a picture
};

struct MenuObject {
  std::vector<kq::ui::MenuItem> items;
};

// Everything GDI remembers, keyed by handle value. Mutex() guards all of it.
struct GdiState {
  std::map<std::uintptr_t, GdiObject> objects;
  std::map<std::uintptr_t, bool> stock;  // handles that DeleteObject leaves alone
  std::map<std::uintptr_t, DcObject> dcs;
  std::map<std::uintptr_t, IconObject> icons;
  std::map<std::uintptr_t, MenuObject> menus;
  // Stock object and system colour brush by index, so that repeated requests give the same handle.
  std::map<int, HGDIOBJ> stockObjects;
  std::map<int, HBRUSH> sysBrushes;
  // One counter serves every kind of handle, so a font, a context and a menu never share a value.
  // It starts far above the small numbers that stand for system colour brushes.
  std::uintptr_t next = 0x20000;
  int width = 1920, height = 1080, dpi = 96;
  HCURSOR cursor = nullptr;
};

// Made on first use and never destroyed, so it can still be used while other static objects are
// torn down at exit. Callers hold the lock.
GdiState& G() {
  static auto* g = new GdiState;
  return *g;
}

std::uintptr_t NextHandleLocked() {
  auto h = G().next;
  G().next += 4;
  return h;
}

// As with the other functions ending in Locked, the caller holds Mutex(). An object added with
// stock set outlives DeleteObject.
HGDIOBJ AddObjectLocked(GdiObject o, bool stock = false) {
  auto h = NextHandleLocked();
  G().objects.emplace(h, std::move(o));
  if (stock) G().stock[h] = true;
  return reinterpret_cast<HGDIOBJ>(h);
}

// Null for a handle that names no object. The pointer holds until the object is erased, since
// adding to a std::map moves no element; do not keep it past the lock.
GdiObject* ObjectLocked(HGDIOBJ h) {
  auto it = G().objects.find(reinterpret_cast<std::uintptr_t>(h));
  return it == G().objects.end() ? nullptr : &it->second;
}

DcObject* DcLocked(HDC dc) {
  auto it = G().dcs.find(reinterpret_cast<std::uintptr_t>(dc));
  return it == G().dcs.end() ? nullptr : &it->second;
}

// Null for an unknown handle and equally for an object of another kind.
BitmapObject* BitmapLocked(HGDIOBJ h) {
  GdiObject* o = ObjectLocked(h);
  return o ? std::get_if<BitmapObject>(o) : nullptr;
}

// The surface of a window, sized to its client area (made on first use).
std::shared_ptr<Surface> WindowSurfaceLocked(HWND window) {
  Window* w = FindLocked(window);
  if (!w) return nullptr;
  // TargetOf comes through here for every drawing call on a window's context, so the surface
  // follows the window when its size changes between two calls.
  int cx = w->rect.right - w->rect.left, cy = w->rect.bottom - w->rect.top;
  if (!w->surface)
    w->surface = std::make_shared<Surface>(cx, cy);
  else
    w->surface->Resize(cx, cy);
  return w->surface;
}

// A memory device context starts with a 1 x 1 bitmap of its own, as on Windows.
HGDIOBJ DefaultBitmapLocked();

LOGFONTW ShellFont(int points) {
  LOGFONTW lf{};
  // Points to pixels, rounded to the nearest: 8 points at 96 dpi give (768 + 36) / 72 = 11. The
  // minus sign marks a character height rather than a cell height.
  lf.lfHeight = -((points * G().dpi + 36) / 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  const char16_t face[] = u"MS Shell Dlg";
  std::memcpy(lf.lfFaceName, face, sizeof face);
  return lf;
}

LOGFONTW FontOrDefault(HGDIOBJ font);

// COLORREFs, red in the lowest byte, each at the place of its COLOR_ index. The order must not
// change, and the table's length is the limit for valid indexes.
constexpr COLORREF kSysColors[] = {0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
                                   0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
                                   0xA0A0A0, 0x6D6D6D, 0x000000, 0x544E43, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
                                   0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};

LOGFONTW FontOrDefault(HGDIOBJ font) {
  // Returns a copy, so the caller may go on without the lock. TargetOf and DrawTextW's helpers
  // reach this with or without it held: the mutex has to let one thread take it again.
  Lock lock(Mutex());
  if (font)
    if (GdiObject* o = ObjectLocked(font))
      if (auto* f = std::get_if<FontObject>(o)) return f->font;
  return ShellFont(8);
}

HGDIOBJ DefaultBitmapLocked() {
  // One bitmap serves all memory contexts. Being stock, it survives a DeleteObject from a program
  // that selected it out and cleaned up, and CreateCompatibleDC can rely on finding it.
  static HGDIOBJ bitmap = nullptr;
  if (!bitmap)
    bitmap = AddObjectLocked(BitmapObject{BITMAP{0, 1, 1, 4, 1, 32, nullptr}, std::make_shared<Surface>(1, 1)}, true);
  return bitmap;
}

}  // namespace

// Every call gives a new handle, even for an equal LOGFONTW. No face is opened here: FontFor
// resolves the description when something is measured or drawn.
HFONT MakeFont(const LOGFONTW& font) {
  Lock lock(Mutex());
  return AddObjectLocked(FontObject{font});
}

HFONT DefaultGuiFont() { return GetStockObject(DEFAULT_GUI_FONT); }

// Comes from SetScreen alone; unlike the width and height, no desktop overrides it.
int ScreenDpi() {
  Lock lock(Mutex());
  return G().dpi;
}
int ScreenWidth() {
  // A desktop's own size wins when there is one; otherwise the size given to SetScreen holds.
  if (SIZE desktop; DesktopScreenSize(&desktop)) return desktop.cx;
  Lock lock(Mutex());
  return G().width;
}
int ScreenHeight() {
  if (SIZE desktop; DesktopScreenSize(&desktop)) return desktop.cy;
  Lock lock(Mutex());
  return G().height;
}

// Without a window the context has no surface: calls on it succeed and draw nothing, unless
// CreateCompatibleDC then gives it a bitmap.
HDC MakeDc(HWND window) {
  Lock lock(Mutex());
  auto h = NextHandleLocked();
  DcObject dc;
  dc.window = window;
  if (window) {
    dc.target = WindowSurfaceLocked(window);
    DesktopDrawn(window);  // what is drawn through it shows on the desktop
  }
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

// A copy of the state, or a default one when the handle is unknown.
DcState DcStateOf(HDC dc) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  return d ? d->state : DcState{};
}

// Null when the module has no such bitmap. The decoding runs without the lock, which is taken just
// to add the finished object.
HBITMAP LoadBitmapResource(HINSTANCE instance, LPCWSTR name) {
  HRSRC r = FindResourceW(instance, name, RT_BITMAP);
  if (!r) return nullptr;
  const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(instance, r)));
  DWORD size = SizeofResource(instance, r);
  BitmapObject b{};
  // RT_BITMAP data starts with the BITMAPINFOHEADER (the file header is dropped).
  BITMAPINFOHEADER h{};
  auto surface = std::make_shared<Surface>();
  // Data that cannot be decoded still gives a bitmap when its header is readable: GetObjectW then
  // reports the stated size and the surface is blank.
  if (ReadPackedDib(p, size, h, *surface))
    b.surface = surface;
  else if (p && size >= sizeof(BITMAPINFOHEADER))
    std::memcpy(&h, p, sizeof h);
  if (h.biSize) {
    b.bitmap.bmWidth = h.biWidth;
    // A negative height marks a top-down DIB; BITMAP reports the plain row count.
    b.bitmap.bmHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    b.bitmap.bmPlanes = 1;
    b.bitmap.bmBitsPixel = h.biBitCount;
    // Rows are rounded up to 16-bit words, as BITMAP counts them: 3 pixels of 24 bits are 72 bits
    // or 9 bytes, and become (72 + 15) / 16 * 2 = 10.
    b.bitmap.bmWidthBytes = ((b.bitmap.bmWidth * h.biBitCount + 15) / 16) * 2;
  }
  if (!b.surface)
    b.surface = std::make_shared<Surface>(std::max<LONG>(b.bitmap.bmWidth, 0), std::max<LONG>(b.bitmap.bmHeight, 0));
  Lock lock(Mutex());
  return AddObjectLocked(std::move(b));
}

namespace {
// The picture of an icon resource: of the images its RT_GROUP_ICON lists, the smallest at least
// `want` pixels wide, else the largest; null when the module has no such icon.
std::shared_ptr<Surface> IconResource(HINSTANCE instance, LPCWSTR name, int want) {
  HRSRC group = FindResourceW(instance, name, RT_GROUP_ICON);
  if (!group) return nullptr;
  const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(instance, group)));
  DWORD size = SizeofResource(instance, group);
  if (!p || size < 6) return nullptr;
  // Little-endian, read byte by byte, so the position need not be aligned.
  auto u16 = [&](std::size_t at) { return static_cast<int>(p[at] | (p[at + 1] << 8)); };
  int count = u16(4), best = -1, bestWidth = 0;
  // The directory is a 6-byte header followed by 14-byte entries. An entry that does not fit whole
  // in the resource ends the search, whatever the count says.
  for (int k = 0; k < count && 6 + 14 * static_cast<std::size_t>(k + 1) <= size; ++k) {
    std::size_t e = 6 + 14 * static_cast<std::size_t>(k);
    // The width is a single byte, in which 0 means 256.
    int width = p[e] ? p[e] : 256;
    // For a want of 32 and widths 16, 48, 32 the choice goes 16, then 48 because 16 is too small,
    // then 32 because it is nearer. For a want of 64 it stays at 48, the largest. Of equal widths
    // the first is kept.
    bool better =
        best < 0 || (width >= want ? (bestWidth < want || width < bestWidth) : (bestWidth < want && width > bestWidth));
    if (better) {
      // The last field of an entry is the id of the RT_ICON resource that holds the image.
      best = u16(e + 12);
      bestWidth = width;
    }
  }
  if (best < 0) return nullptr;
  HRSRC image = FindResourceW(instance, MAKEINTRESOURCEW(best), RT_ICON);
  if (!image) return nullptr;
  const BYTE* bits = static_cast<const BYTE*>(LockResource(LoadResource(instance, image)));
  auto surface = std::make_shared<Surface>();
  if (!ReadIconImage(bits, SizeofResource(instance, image), *surface)) return nullptr;
  return surface;
}
}  // namespace

HICON MakeIcon(HINSTANCE instance, LPCWSTR name, int cx, int cy, bool cursor) {
  // An icon the module does not carry still gives a handle (drawn as nothing), as programs that
  // set an icon by id expect.
  DWORD error = GetLastError();
  // Cursors and nameless icons get a handle without a picture. A width of zero or less asks for 32
  // pixels.
  std::shared_ptr<Surface> image = cursor || !name ? nullptr : IconResource(instance, name, cx > 0 ? cx : 32);
  SetLastError(error);
  Lock lock(Mutex());
  auto h = NextHandleLocked();
  G().icons.emplace(h, IconObject{cx > 0 ? cx : 32, cy > 0 ? cy : 32, cursor, image});
  return reinterpret_cast<HICON>(h);
}

HMENU MakeSystemMenu() {
  // The items in the machine's UI language; Close shows its key after a tab, as every language does.
  HMENU m = CreatePopupMenu();
  // The ids are the SC_ commands a window receives with WM_SYSCOMMAND. The caller owns the menu;
  // GetSystemMenu stores it in the window.
  AppendMenuW(m, MF_STRING, SC_RESTORE, SystemTextOf(SystemText::Restore));
  AppendMenuW(m, MF_STRING, SC_MOVE, SystemTextOf(SystemText::Move));
  AppendMenuW(m, MF_STRING, SC_SIZE, SystemTextOf(SystemText::Size));
  AppendMenuW(m, MF_STRING, SC_MINIMIZE, SystemTextOf(SystemText::Minimize));
  AppendMenuW(m, MF_STRING, SC_MAXIMIZE, SystemTextOf(SystemText::Maximize));
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  // Held in a variable so the pointer stays valid through AppendMenuW, which makes its own copy of
  // the text.
  const std::u16string close = std::u16string(SystemTextOf(SystemText::Close)) + u"\tAlt+F4";
  AppendMenuW(m, MF_STRING, SC_CLOSE, close.c_str());
  return m;
}

HCURSOR CursorShown() {
  Lock lock(Mutex());
  return G().cursor;
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;
using kq::host::detail::Wide;

// Call it before the first stock font is asked for: those are sized with the dpi of that moment
// and then kept.
void kq::ui::SetScreen(int width, int height, int dpi) {
  Lock lock(Mutex());
  G().width = width;
  G().height = height;
  G().dpi = dpi;
}

// out may be null, which makes this a plain test for whether the handle is a font.
bool kq::ui::FontOf(HFONT font, LOGFONTW* out) {
  Lock lock(Mutex());
  GdiObject* o = ObjectLocked(font);
  auto* f = o ? std::get_if<FontObject>(o) : nullptr;
  if (!f) return false;
  if (out) *out = f->font;
  return true;
}

// A copy of the items, empty for an unknown menu.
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
  // Cut to 31 units so the zeroed structure keeps its terminating zero; a longer name would fill
  // lfFaceName to the end.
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
  // A null buffer asks for the size needed. A buffer that is too small gets the first size bytes
  // and their count: 40 bytes of a LOGFONTW for a size of 40. A size of zero or less copies
  // nothing.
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
  if (auto* p = std::get_if<PenObject>(o)) return copy(p->pen);
  return 0;
}

BOOL DeleteObject(HGDIOBJ object) {
  Lock lock(Mutex());
  auto key = reinterpret_cast<std::uintptr_t>(object);
  // Deleting a stock object reports success and leaves it in place, so programs may delete
  // whatever SelectObject gave back.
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

HPEN CreatePen(int style, int width, COLORREF color) {
  Lock lock(Mutex());
  // A width of 0 becomes 1, the thinnest line. LOGPEN keeps the width in the x of a POINT.
  return AddObjectLocked(PenObject{LOGPEN{static_cast<UINT>(style), {std::max(width, 1), 0}, color}});
}

// Objects are made on first request and remembered, so comparing a handle with GetStockObject(...)
// works, as FillRect does for NULL_BRUSH.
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
    case WHITE_PEN: h = AddObjectLocked(PenObject{LOGPEN{PS_SOLID, {1, 0}, 0xFFFFFF}}, true); break;
    case BLACK_PEN: h = AddObjectLocked(PenObject{LOGPEN{PS_SOLID, {1, 0}, 0}}, true); break;
    case NULL_PEN: h = AddObjectLocked(PenObject{LOGPEN{PS_NULL, {1, 0}, 0}}, true); break;
    // All the stock fonts look the same, the shell face at 8 points, but each id has a handle of
    // its own.
    case DEFAULT_GUI_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case ANSI_FIXED_FONT:
    case OEM_FIXED_FONT: h = AddObjectLocked(FontObject{ShellFont(8)}, true); break;
    // Returns before the map is written, so an unknown id leaves no entry behind.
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
  // Added as stock, because the same brush is handed to every caller and one of them deleting it
  // must not take it from the rest.
  HBRUSH h = AddObjectLocked(BrushObject{LOGBRUSH{BS_SOLID, kSysColors[index], 0}}, true);
  b[index] = h;
  return h;
}

// ---- Device contexts -----------------------------------------------------------------------------

HDC GetDC(HWND window) {
  // Null asks for the screen's context and the desktop window is accepted without asking IsWindow;
  // any other handle must name a window.
  if (window && window != GetDesktopWindow() && !IsWindow(window)) return nullptr;
  return MakeDc(window);
}
// A window's surface covers its client area, so both calls give the same kind of context; the
// frame is drawn apart, by DrawFrame.
HDC GetWindowDC(HWND window) { return GetDC(window); }
int ReleaseDC(HWND, HDC dc) {
  FreeDc(dc);
  return 1;
}
HDC CreateCompatibleDC(HDC) {
  HDC dc = MakeDc(nullptr);
  Lock lock(Mutex());
  // MakeDc has let go of the lock, so the context is looked up again. Its bitmap handle stays
  // null, which is how SelectObject knows that the default bitmap is the one being replaced.
  if (DcObject* d = DcLocked(dc)) {
    d->memory = true;
    d->target = BitmapLocked(DefaultBitmapLocked())->surface;
  }
  return dc;
}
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
    // The update rectangle when one is pending, else the whole client area.
    if (w->hasUpdate) area = w->update;
    erase = w->erase;
    // Cleared before WM_ERASEBKGND goes out, so that what the handler invalidates counts as new
    // and is not wiped here.
    w->hasUpdate = w->erase = w->paintDue = false;
    // The window also leaves its thread's list of paints due, which must agree with the flags just
    // cleared.
    if (ThreadQueue* q = QueueLocked(w->thread)) q->paints.erase(window);
  }
  HDC dc = GetDC(window);
  // Sent without the lock, since the window procedure may run for long or call back from another
  // thread. The answer is non-zero when the window erased its own background.
  bool erased = erase && SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
  if (paint) {
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    // Set when an erase was due and the handler left it undone, so the program paints the
    // background itself.
    paint->fErase = erase && !erased ? TRUE : FALSE;
    paint->rcPaint = area;
  }
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  // Frees the context BeginPaint made; each BeginPaint needs its EndPaint or the context stays in
  // the map.
  if (paint) FreeDc(paint->hdc);
  return TRUE;
}

int GetDeviceCaps(HDC, int index) {
  // The answers describe the screen whatever context is passed, since every surface here is
  // 32-bit.
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return ScreenDpi();
    case HORZRES: return ScreenWidth();
    case VERTRES: return ScreenHeight();
    case BITSPIXEL: return 32;
    default: return 0;
  }
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  if (!d) return CLR_INVALID;
  // Like the other setters of context state, this returns the value it replaces so the caller can
  // restore it, and an error value for an unknown context.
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
  // Both handles must be known, otherwise the selection stays as it was.
  if (!d || !o) return nullptr;
  if (auto* b = std::get_if<BitmapObject>(o)) {
    // Only a memory device context takes a bitmap; it then draws on the bitmap's pixels.
    if (!d->memory) return nullptr;
    // The first selection gives back the default bitmap, so the usual pattern of selecting the old
    // one again works from the start.
    HGDIOBJ old = d->bitmap ? d->bitmap : DefaultBitmapLocked();
    d->bitmap = object;
    // The surface is shared, not copied: drawing through the context changes the bitmap at once.
    d->target = b->surface;
    return old;
  }
  // Bitmaps have returned above, so what is neither font nor brush is a pen.
  HGDIOBJ* slot = std::holds_alternative<FontObject>(*o)    ? &d->font
                  : std::holds_alternative<BrushObject>(*o) ? &d->brush
                                                            : &d->pen;
  HGDIOBJ old = *slot;
  *slot = object;
  // Nothing was selected yet, so the stock object that draws like the default is given back;
  // selecting it again restores the look of a fresh context.
  if (!old) {
    if (slot == &d->font) return GetStockObject(SYSTEM_FONT);
    if (slot == &d->brush) return GetStockObject(WHITE_BRUSH);
    if (slot == &d->pen) return GetStockObject(BLACK_PEN);
  }
  return old;
}

namespace {

// What one drawing call needs of its device context, taken under the lock; the pixels are then
// drawn without it (a surface is used by one thread at a time).
struct Target {
  std::shared_ptr<Surface> surface;  // null: nothing to draw on (the screen's context)
  DcState state;
  bool brush = true;  // false: a null brush
  std::uint32_t brushPixel = 0xFFFFFFFFu;
  bool pen = true;  // false: a null pen
  LOGPEN logPen{PS_SOLID, {1, 0}, 0};
  LOGFONTW font{};
  POINT position{0, 0};
  UINT textAlign = TA_LEFT | TA_TOP;
};

// The colour a brush paints (a system colour index + 1 stands for that colour's brush); false
// for a null or hollow brush or a handle that is not a brush.
bool BrushColorLocked(HGDIOBJ brush, COLORREF* color) {
  auto v = reinterpret_cast<std::uintptr_t>(brush);
  // The test comes before the handle lookup: COLOR_WINDOW + 1 is 6 and gives entry 5. Real handles
  // start far higher, so the two cannot be confused. On false, color is left untouched.
  if (v >= 1 && v <= std::size(kSysColors)) {
    *color = kSysColors[v - 1];
    return true;
  }
  GdiObject* o = ObjectLocked(brush);
  auto* b = o ? std::get_if<BrushObject>(o) : nullptr;
  if (!b || b->brush.lbStyle == BS_NULL) return false;
  *color = b->brush.lbColor;
  return true;
}

// Every drawing and measuring call starts here. False, with the last error set, for an unknown
// context; true with a null surface means the call should succeed without drawing.
bool TargetOf(HDC dc, Target& t) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Fetched again on each call so the surface has the window's present size. When the window is
  // gone this gives null and the drawing is dropped.
  if (d->window && !d->memory) d->target = WindowSurfaceLocked(d->window);
  t.surface = d->target;
  t.state = d->state;
  COLORREF c = 0xFFFFFF;
  // Without a selected brush the white set in c is used; with a null brush the flag goes false and
  // shapes stay unfilled.
  t.brush = d->brush ? BrushColorLocked(d->brush, &c) : true;
  t.brushPixel = PixelOf(c);
  if (d->pen) {
    GdiObject* o = ObjectLocked(d->pen);
    // A pen handle that no longer names a pen leaves the default black one in place.
    if (auto* p = o ? std::get_if<PenObject>(o) : nullptr) t.logPen = p->pen;
  }
  t.pen = t.logPen.lopnStyle != PS_NULL;
  t.font = FontOrDefault(d->font);
  t.position = d->position;
  t.textAlign = d->textAlign;
  return true;
}

RECT Normal(int x, int y, int cx, int cy) {
  // A negative size reaches back from the starting point: x 10 with cx -4 covers 6..10. The result
  // has left <= right and top <= bottom.
  return RECT{std::min(x, x + cx), std::min(y, y + cy), std::max(x, x + cx), std::max(y, y + cy)};
}

}  // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Target t;
  if (!rect || !TargetOf(dc, t)) return 0;
  COLORREF c;
  {
    Lock lock(Mutex());
    // The null brush paints nothing and that is a success; any other handle without a colour makes
    // the call fail.
    if (!BrushColorLocked(brush, &c)) return GetStockObject(NULL_BRUSH) == brush ? 1 : 0;
  }
  if (t.surface) Fill(*t.surface, *rect, PixelOf(c));
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Target t;
  if (!rect || !TargetOf(dc, t)) return 0;
  COLORREF c;
  {
    Lock lock(Mutex());
    if (!BrushColorLocked(brush, &c)) return 0;
  }
  // The border is one pixel in the brush's colour; the selected pen plays no part.
  if (t.surface) Frame(*t.surface, *rect, 1, PixelOf(c));
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  Target t;
  if (!TargetOf(dc, t)) return FALSE;
  if (!t.surface) return TRUE;
  // The corners may come in any order.
  RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  // Inside first, outline second, so the pen's line lies on top of the fill.
  if (t.brush) Fill(*t.surface, r, t.brushPixel);
  if (t.pen) Frame(*t.surface, r, static_cast<int>(t.logPen.lopnWidth.x), PixelOf(t.logPen.lopnColor));
  return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  Target t;
  if (!rect || !TargetOf(dc, t)) return FALSE;
  if (t.surface) FocusFrame(*t.surface, *rect);
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  if (!d) return FALSE;
  if (old) *old = d->position;
  // The same position is used by text drawn with TA_UPDATECP, which starts there and moves it.
  d->position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  Target t;
  if (!TargetOf(dc, t)) return FALSE;
  if (t.surface && t.pen)
    Line(*t.surface, t.position.x, t.position.y, x, y, static_cast<int>(t.logPen.lopnWidth.x),
         static_cast<int>(t.logPen.lopnStyle), PixelOf(t.logPen.lopnColor));
  // The position moves even when nothing was drawn, for a null pen or without a surface, so the
  // next LineTo goes on from the right point.
  Lock lock(Mutex());
  if (DcObject* d = DcLocked(dc)) d->position = POINT{x, y};
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  Target t;
  if (!TargetOf(dc, t) || !t.surface || !t.surface->Inside(x, y)) return CLR_INVALID;
  Plot(*t.surface, x, y, PixelOf(color));
  // The high byte of a COLORREF is no part of the colour and is dropped from the answer.
  return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  // A point outside the surface gives CLR_INVALID, as does a context with nothing to draw on.
  Target t;
  if (!TargetOf(dc, t) || !t.surface || !t.surface->Inside(x, y)) return CLR_INVALID;
  return ColorOf(t.surface->Row(y)[x]);
}

BOOL PatBlt(HDC dc, int x, int y, int cx, int cy, DWORD rop) {
  Target t;
  if (!TargetOf(dc, t)) return FALSE;
  if (t.surface) {
    // There is no source here. An operation that would read one is turned into PATCOPY, so Blit is
    // not asked to read from the empty surface.
    Surface none;
    Blit(*t.surface, Normal(x, y, cx, cy), none, RECT{0, 0, 0, 0}, RopUsesSource(rop) ? PATCOPY : rop, t.brushPixel,
         false);
  }
  return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int x1, int y1, int cx1, int cy1, DWORD rop) {
  Target t;
  if (!TargetOf(dest, t)) return FALSE;
  Target from;
  // The source context matters just when the operation reads it; for a pure pattern or fill the
  // caller may pass null.
  if (RopUsesSource(rop) && !TargetOf(source, from)) return FALSE;
  if (!t.surface) return TRUE;
  // Copying from the screen's context, which has no pixels, succeeds and leaves the destination as
  // it was.
  if (RopUsesSource(rop) && !from.surface) return TRUE;
  Surface none;
  Blit(*t.surface, Normal(x, y, cx, cy), from.surface ? *from.surface : none, Normal(x1, y1, cx1, cy1), rop,
       t.brushPixel, false);
  return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int x1, int y1, DWORD rop) {
  // A copy of equal size is a stretch by one, so both calls share one path.
  return StretchBlt(dest, x, y, cx, cy, source, x1, y1, cx, cy, rop);
}

namespace {

// A DIB handed to StretchDIBits or SetDIBitsToDevice: its colour table follows the header.
std::optional<DibReader> DibOf(const void* bits, const void* info, UINT usage, std::size_t rows) {
  if (!bits || !info || usage != DIB_RGB_COLORS) return std::nullopt;
  BITMAPINFOHEADER h;
  std::memcpy(&h, info, sizeof h);
  // Up to 8 bits a pixel is an index into a colour table: biClrUsed entries, or all of them when
  // that is 0, 16 for 4 bits. Deeper pixels carry their colour and count no table.
  std::size_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (std::size_t{1} << h.biBitCount)) : 0;
  const auto* table = reinterpret_cast<const RGBQUAD*>(static_cast<const BYTE*>(info) + h.biSize);
  // A first reader without any bits, made to check the header and learn the row length and height;
  // from these follows how many bytes the second may read.
  DibReader probe(h, table, colours, static_cast<const BYTE*>(bits), 0);
  if (!probe.ok()) return std::nullopt;
  // The caller's bits are the rows it says it passes; nothing beyond them is read.
  std::size_t size = probe.stride() * std::min<std::size_t>(rows, static_cast<std::size_t>(probe.height()));
  // The table is limited to 256 entries, the most an 8-bit index can reach.
  return DibReader(h, table, std::min<std::size_t>(colours, 256), static_cast<const BYTE*>(bits), size);
}

}  // namespace

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const void* bitmapInfo, UINT usage, DWORD rop) {
  Target t;
  if (!TargetOf(dc, t)) return 0;
  // This call passes no row count, so the bits must hold the whole DIB: DibOf cuts the huge number
  // down to the DIB's own height.
  auto dib = DibOf(bits, bitmapInfo, usage, static_cast<std::size_t>(-1) / 2);
  if (!dib) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!t.surface) return srcHeight;
  RECT to = Normal(xDest, yDest, destWidth, destHeight);
  RECT from = Normal(xSrc, ySrc, srcWidth, srcHeight);
  int tw = to.right - to.left, th = to.bottom - to.top, fw = from.right - from.left, fh = from.bottom - from.top;
  if (tw <= 0 || th <= 0 || fw <= 0 || fh <= 0) return 0;
  // A bottom-up DIB counts the source rectangle's y from its last row.
  int top = dib->bottomUp() ? dib->height() - from.bottom : from.top;
  // The loops run over the visible part, while the positions below still count from the full
  // rectangle, so a picture partly outside is cut and not shifted.
  RECT r = Clipped(*t.surface, to);
  for (LONG y = r.top; y < r.bottom; ++y) {
    // Takes the nearest source row without blending: stretching 100 rows to 200, row 51 shows
    // source row 25. The product is formed in 64 bits so large sizes do not overflow.
    int sy = top + static_cast<int>((static_cast<long long>(y - to.top) * fh) / th);
    // Where the source rectangle reaches past the DIB, the destination keeps its pixels.
    if (sy < 0 || sy >= dib->height()) continue;
    // sy counts from the picture's top, the storage of a bottom-up DIB from its bottom. With
    // height 100, ySrc 0 and 20 rows, top is 80, and sy 80 is stored row 19.
    int row = dib->bottomUp() ? dib->height() - 1 - sy : sy;
    std::uint32_t* out = t.surface->Row(y);
    for (LONG x = r.left; x < r.right; ++x) {
      int sx = from.left + static_cast<int>((static_cast<long long>(x - to.left) * fw) / tw);
      if (sx < 0 || sx >= dib->width()) continue;
      out[x] = Rop(rop, out[x], dib->At(sx, row), t.brushPixel);
    }
  }
  return fh;
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  Target t;
  if (!TargetOf(dc, t)) return 0;
  // The bits hold just the given number of scan lines, beginning with startScan, so a program can
  // send a picture in bands.
  auto dib = DibOf(bits, info, usage, lines);
  if (!dib) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!t.surface) return static_cast<int>(lines);
  RECT r = Clipped(*t.surface, RECT{xDest, yDest, xDest + static_cast<LONG>(width), yDest + static_cast<LONG>(height)});
  for (LONG y = r.top; y < r.bottom; ++y) {
    // The scan line of the DIB this row shows: bottom-up DIBs count scans from their last row.
    long long scan = dib->bottomUp() ? static_cast<long long>(ySrc) + (static_cast<long long>(height) - 1 - (y - yDest))
                                     : static_cast<long long>(ySrc) + (y - yDest);
    // Rows of the rectangle outside this band are left for another call. For a bottom-up picture
    // of height 100 with ySrc 0, the band of scans 0..9 fills destination rows 99 up to 90.
    if (scan < startScan || scan >= static_cast<long long>(startScan) + lines) continue;
    int row = static_cast<int>(scan - startScan);  // scans are stored in the DIB's own row order
    std::uint32_t* out = t.surface->Row(y);
    for (LONG x = r.left; x < r.right; ++x) {
      int sx = xSrc + (x - xDest);
      if (sx >= 0 && sx < dib->width()) out[x] = dib->At(sx, row);
    }
  }
  return static_cast<int>(lines);
}

HBITMAP CreateCompatibleBitmap(HDC, int cx, int cy) {
  // Counted in 64 bits so the product cannot overflow; the limit of 2^28 pixels is 1 GiB at 4
  // bytes each. A zero width or height passes.
  if (cx < 0 || cy < 0 || static_cast<long long>(cx) * cy > (1LL << 28)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The bitmap has 32 bits a pixel whatever the context, and bmBits is null because the caller
  // gets no access to the pixels.
  BitmapObject b{BITMAP{0, cx, cy, cx * 4, 1, 32, nullptr}, std::make_shared<Surface>(cx, cy)};
  Lock lock(Mutex());
  return AddObjectLocked(std::move(b));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared first, so after a failure the caller finds null.
  if (bits) *bits = nullptr;
  // 32-bit uncompressed DIB sections in memory of the system's own: the bits are the surface's.
  if (!info || usage != DIB_RGB_COLORS || section || info->bmiHeader.biBitCount != 32 ||
      (info->bmiHeader.biCompression != BI_RGB && info->bmiHeader.biCompression != BI_BITFIELDS) ||
      info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0 || info->bmiHeader.biWidth > 32768 ||
      std::abs(static_cast<long long>(info->bmiHeader.biHeight)) > 32768) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LONG w = info->bmiHeader.biWidth,
       h = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  // The sign of biHeight gives the row order, positive for bottom-up; it goes to the surface as
  // its own flag, since h is made positive.
  auto surface = std::make_shared<Surface>(w, h, info->bmiHeader.biHeight > 0);
  // The program's pointer leads straight into the surface's pixels: what it writes is what a later
  // blit shows. The vector must not be resized while the bitmap lives, or that pointer would
  // dangle.
  BitmapObject b{BITMAP{0, w, h, w * 4, 1, 32, surface->pixels.data()}, surface};
  if (bits) *bits = surface->pixels.data();
  Lock lock(Mutex());
  return AddObjectLocked(std::move(b));
}

int SetStretchBltMode(HDC dc, int mode) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  if (!d) return 0;
  int old = d->stretchMode;
  d->stretchMode = mode;
  return old;
}

int GetStretchBltMode(HDC dc) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  return d ? d->stretchMode : 0;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
  Target t;
  if (!TargetOf(dc, t)) return FALSE;
  std::shared_ptr<Surface> image;
  int w = 32, h = 32;
  {
    Lock lock(Mutex());
    auto it = G().icons.find(reinterpret_cast<std::uintptr_t>(icon));
    if (it == G().icons.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Holding a share of the picture keeps it alive after the lock is gone, even when another
    // thread destroys the icon.
    image = it->second.image;
    w = it->second.cx;
    h = it->second.cy;
  }
  // A size of zero or less means the icon's own; with DI_DEFAULTSIZE the arguments are not looked
  // at.
  if (!(flags & DI_DEFAULTSIZE)) {
    if (cx > 0) w = cx;
    if (cy > 0) h = cy;
  }
  // The whole picture is scaled to the size chosen. An icon without one draws nothing and the call
  // still succeeds.
  if (t.surface && image && (flags & DI_IMAGE))
    Blit(*t.surface, RECT{x, y, x + w, y + h}, *image, RECT{0, 0, image->width, image->height}, SRCCOPY, 0, true);
  return TRUE;
}

int kq::ui::detail::LineHeightOf(HFONT font) { return FontFor(FontOrDefault(font), ScreenDpi())->Measures().height; }

namespace {

struct TextLine {
  std::u16string text;
  int underline = -1;  // the index of the mnemonic's character, or -1
  // One pen step per UTF-16 unit of text; width is their sum. Measuring and drawing share these
  // numbers, so a line comes out as wide as it was laid out.
  std::vector<int> advances;
  int width = 0;
};

// Where a line may break before position i of a text: after a run of blanks, and beside the
// characters of scripts written without blanks (kana, Han, full-width forms), though never
// before their closing punctuation nor after an opening bracket.
bool IsWide(char16_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}
bool NoBreakBefore(char16_t c) {
  return std::u16string_view(u"、。，．・：；？！ー）」』】〕〉》｝］ゃゅょっャュョッ").find(c) !=
         std::u16string_view::npos;
}
bool NoBreakAfter(char16_t c) {
  return std::u16string_view(u"（「『【〔〈《｛［").find(c) != std::u16string_view::npos;
}
// A colon standing alone after a label's last word ("Double Printing :") goes with that word: a
// line never starts with it.
bool LoneColonAt(std::u16string_view t, std::size_t i) {
  if (t[i] != u':' && t[i] != u'\uFF1A') return false;
  // In "Printing :" the colon ends the text and counts as alone; in ":a" it does not. A line feed
  // or blank after it counts as an end too.
  return i + 1 == t.size() || t[i + 1] == u' ' || t[i + 1] == u'\n';
}

bool BreakBefore(std::u16string_view t, std::size_t i) {
  if (i == 0 || i >= t.size()) return false;
  char16_t a = t[i - 1], b = t[i];
  // A blank does not begin a line: a run of blanks stays with the word before it and is trimmed
  // there.
  if (b == u' ') return false;
  if (a == u' ') return !LoneColonAt(t, i);
  if (b >= 0xDC00 && b < 0xE000) return false;  // inside a surrogate pair
  // In "日本。" a line may break between the two Han characters, but not before the full stop. One
  // wide neighbour is enough, so Latin text may break next to a Han character.
  if ((IsWide(a) || IsWide(b)) && !NoBreakBefore(b) && !NoBreakAfter(a)) return true;
  return false;
}

// The pen steps of a line: tabs (when expanded) reach the next stop of eight average
// characters.
std::vector<int> LineAdvances(Font& font, std::u16string_view text, HanForms forms, bool expandTabs) {
  std::vector<int> a = Advances(font, text, forms);
  if (expandTabs) {
    // At least 1, so the remainder below is never taken by zero.
    const int stop = std::max(1, 8 * font.Measures().aveCharWidth);
    int x = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // With an average width of 6 the stops are 48 apart: a tab at 50 advances 46 and reaches 96,
      // one exactly at 48 advances a full 48. Positions count from the start of the text passed
      // in, so a line cut elsewhere must be measured again.
      if (text[i] == u'\t') a[i] = stop - x % stop;
      x += a[i];
    }
  }
  return a;
}

TextLine MakeLine(Font& font, std::u16string_view text, HanForms forms, bool expandTabs, int underline) {
  TextLine l{std::u16string(text), underline, LineAdvances(font, text, forms, expandTabs), 0};
  for (int a : l.advances) l.width += a;
  return l;
}

// The text DrawText shows: '&' marks the next character as a mnemonic and is not shown ("&&"
// shows one) unless DT_NOPREFIX; carriage returns go, and tabs are blanks unless DT_EXPANDTABS.
// underline gets the mnemonic's index in the result, or -1.
std::u16string ShownText(std::u16string_view in, UINT format, int& underline) {
  std::u16string text;
  underline = -1;
  for (std::size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    // "&Save && E&xit" gives "Save & Exit" with the mnemonic at 8, the x: of several marks the
    // last one wins. A single '&' at the very end just disappears.
    if (!(format & DT_NOPREFIX) && c == u'&') {
      if (i + 1 < in.size() && in[i + 1] == u'&') {
        text.push_back(u'&');
        ++i;
      } else if (i + 1 < in.size()) {
        underline = static_cast<int>(text.size());
      }
      // Skips the mark alone; the character it marks is handled by the next round like any other.
      continue;
    }
    if (c == u'\r') continue;
    if (c == u'\t' && !(format & DT_EXPANDTABS)) c = u' ';
    text.push_back(c);
  }
  return text;
}

// Cuts the shown text into lines, each measured with the font.
class LineCutter {
 public:
  // One cutter serves one call of SingleLine or Lines: both move the collected lines out, and
  // SingleLine also changes the text. The font is held by reference and must outlive it.
  LineCutter(std::u16string text, int underline, Font& font, HanForms forms, bool tabs)
      : text_(std::move(text)), underline_(underline), font_(font), forms_(forms), tabs_(tabs) {}

  std::vector<TextLine> SingleLine() {
    // Replaced one for one, not removed, so the mnemonic's index still fits.
    for (auto& c : text_)
      if (c == u'\n') c = u' ';
    Push(0, text_.size());
    return std::move(lines_);
  }

  // Lines end at line feeds; with wordBreak (and a width) also where the next word would pass
  // the width. Blanks at a wrapped line's end are not shown.
  std::vector<TextLine> Lines(bool wordBreak, int width) {
    std::size_t start = 0;
    // The <= lets an empty text give one empty line, and "a\n" two: a closing line feed opens a
    // last, empty line that counts in the height.
    while (start <= text_.size()) {
      std::size_t end = text_.find(u'\n', start);
      if (end == std::u16string::npos) end = text_.size();
      // Wrap pushes all lines of the paragraph but the last and says where that one begins; the
      // Push below adds it.
      const std::size_t from = wordBreak && width > 0 ? Wrap(start, end, width) : start;
      Push(from, wordBreak ? TrimBlanks(from, end) : end);
      if (end >= text_.size()) break;
      start = end + 1;
    }
    return std::move(lines_);
  }

 private:
  void Push(std::size_t start, std::size_t end) {
    const bool inside = underline_ >= static_cast<int>(start) && underline_ < static_cast<int>(end);
    // The index is counted from the line's own start: mnemonic 8 in a line beginning at 5 becomes
    // 3. Lines without it get -1.
    const int u = inside ? underline_ - static_cast<int>(start) : -1;
    lines_.push_back(MakeLine(font_, std::u16string_view(text_).substr(start, end - start), forms_, tabs_, u));
  }
  std::size_t TrimBlanks(std::size_t from, std::size_t end) const {
    while (end > from && text_[end - 1] == u' ') --end;
    return end;
  }
  // Pushes the full lines of the paragraph from..end that pass the width, each cut at its last
  // break (a word longer than the line at the last character that fits); returns where the
  // paragraph's last line starts.
  std::size_t Wrap(std::size_t from, std::size_t end, int width) {
    // The view starts at the beginning of the whole text, so i means the same in para and text_,
    // and it ends with the paragraph. The advances count from the line's start, hence the i - from
    // below.
    const std::u16string_view para = std::u16string_view(text_).substr(0, end);
    std::vector<int> adv = LineAdvances(font_, para.substr(from), forms_, tabs_);
    int x = 0;
    std::size_t lastBreak = std::u16string::npos;
    for (std::size_t i = from; i < end; ++i) {
      if (i > from && BreakBefore(para, i)) lastBreak = i;
      const int step = adv[i - from];
      // A blank may hang over the edge, since it is trimmed when the line is cut. The first
      // character of a line is taken even when it is too wide, otherwise a very narrow width would
      // loop forever.
      if (x + step <= width || i == from || para[i] == u' ') {
        x += step;
        continue;
      }
      // With characters 10 wide and a width of 50, "abc defg" reaches 50 at the d, and the e does
      // not fit. The last break is before the d, so "abc" is pushed and the scan starts again at
      // the d. A single long word is cut at i.
      const std::size_t cut = lastBreak != std::u16string::npos && lastBreak > from ? lastBreak : i;
      Push(from, TrimBlanks(from, cut));
      from = cut;
      // Measured anew because tab widths depend on where the line starts, and the indexes count
      // from there.
      adv = LineAdvances(font_, para.substr(from), forms_, tabs_);
      lastBreak = std::u16string::npos;
      x = 0;
      // The loop's ++i brings this to from. It cannot wrap below zero, as the cut lies past the
      // old start.
      i = from - 1;
    }
    return from;
  }

  std::u16string text_;
  int underline_;
  Font& font_;
  HanForms forms_;
  bool tabs_;
  std::vector<TextLine> lines_;
};

// Ends every line wider than width with "...", after as much of it as fits (never half a
// surrogate pair).
void EndWithEllipsis(std::vector<TextLine>& lines, Font& font, HanForms forms, bool tabs, int width) {
  const int dots = WidthOf(font, u"...", forms);
  for (TextLine& l : lines) {
    if (l.width <= width) continue;
    std::size_t keep = l.text.size();
    // Characters are dropped from the end until the rest and the dots fit: 8 characters of 10 with
    // dots of 12 in a width of 55 keep 4. When nothing fits the dots stand alone, even if they are
    // too wide.
    int w = l.width;
    while (keep > 0 && w + dots > width) w -= l.advances[--keep];
    // If what is left ends in the first half of a surrogate pair, that half goes as well.
    if (keep > 0 && l.text[keep - 1] >= 0xD800 && l.text[keep - 1] < 0xDC00) w -= l.advances[--keep];
    // The shortened line is measured afresh, and a mnemonic that was cut away is no longer
    // underlined.
    l = MakeLine(font, l.text.substr(0, keep) + u"...", forms, tabs,
                 l.underline < static_cast<int>(keep) ? l.underline : -1);
  }
}

// The lines DrawText shows (the shown text as above): lines end at line feeds unless
// DT_SINGLELINE; DT_WORDBREAK also breaks where the next word would pass the width (a word
// longer than the line at the last character that fits); DT_END_ELLIPSIS ends a line that does
// not fit with "...".
std::vector<TextLine> LayOut(std::u16string_view in, UINT format, Font& font, HanForms forms, int width) {
  int underline = -1;
  // Comes before any measuring, so the '&' marks and carriage returns that are not shown take no
  // width.
  std::u16string text = ShownText(in, format, underline);
  const bool tabs = (format & DT_EXPANDTABS) != 0;
  LineCutter cutter(std::move(text), underline, font, forms, tabs);
  std::vector<TextLine> lines =
      (format & DT_SINGLELINE) ? cutter.SingleLine() : cutter.Lines((format & DT_WORDBREAK) != 0, width);
  if ((format & DT_END_ELLIPSIS) && width > 0) EndWithEllipsis(lines, font, forms, tabs, width);
  return lines;
}

// The pen's distance from the start of a line to a position in it.
int PenAt(const TextLine& l, int index) {
  int x = 0;
  // An index past the end gives the full width. The underline is drawn between PenAt of the
  // mnemonic and PenAt of the index after it.
  for (int i = 0; i < index && i < static_cast<int>(l.advances.size()); ++i)
    x += l.advances[static_cast<std::size_t>(i)];
  return x;
}

std::u16string TextArg(LPCWSTR text, int length) {
  if (!text) return {};
  // A negative length means the text ends at its zero; otherwise exactly length units are taken,
  // zeros included.
  return length < 0 ? Wide(text) : std::u16string(text, static_cast<std::size_t>(length));
}

}  // namespace

std::vector<std::u16string> kq::ui::test::DrawnLines(HDC dc, std::u16string_view text, UINT format, int width) {
  Target target;
  if (!TargetOf(dc, target)) return {};
  auto font = FontFor(target.font, ScreenDpi());
  std::vector<std::u16string> out;
  // Uses the same LayOut as DrawTextW, so it tells how that text would be cut with the context's
  // font, and needs no surface.
  for (auto& l : LayOut(text, format, *font, FormsOf(text, target.font), width)) out.push_back(std::move(l.text));
  return out;
}

int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
  if (!rect) return 0;
  std::u16string t = TextArg(text, length);
  Target target;
  if (!TargetOf(dc, target)) return 0;
  auto font = FontFor(target.font, ScreenDpi());
  const HanForms forms = FormsOf(t, target.font);
  const FontMeasures& m = font->Measures();
  // A copy, for the width to lay out in and the place to draw; rect itself is written when the
  // caller asks for the size.
  RECT box = *rect;
  auto lines = LayOut(t, format, *font, forms, box.right - box.left);
  int height = static_cast<int>(lines.size()) * m.height;
  int widest = 0;
  for (const auto& l : lines) widest = std::max(widest, l.width);
  // Keeps the top left corner and sets the other two sides to the text's extent, then returns
  // without drawing. The width can grow or shrink, and DT_WORDBREAK wraps at the width that came
  // in.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  if (!target.surface) return height;
  int y = box.top;
  // Vertical placing is for single lines; text of several lines starts at the top. In a box 30
  // high a line of 16 starts 7 pixels down.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = box.top + ((box.bottom - box.top) - m.height) / 2;
    else if (format & DT_BOTTOM)
      y = box.bottom - m.height;
  }
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : &box;
  const std::uint32_t ink = PixelOf(target.state.text);
  for (const auto& l : lines) {
    int x = box.left;
    if (format & DT_CENTER)
      x = box.left + ((box.right - box.left) - l.width) / 2;
    else if (format & DT_RIGHT)
      x = box.right - l.width;
    // The opaque background lies behind each line's own width, not the whole box.
    if (target.state.mode == OPAQUE)
      Fill(*target.surface, RECT{x, y, x + l.width, y + m.height}, PixelOf(target.state.background), clip);
    // The steps that were measured are passed on, so expanded tabs are drawn where the layout put
    // them.
    DrawRun(*target.surface, x, y + m.ascent, l.text, *font, forms, ink, clip, l.advances);
    if (l.underline >= 0) {
      // The line runs from the pen position before the mnemonic to the one after it.
      int from = x + PenAt(l, l.underline), to = x + PenAt(l, l.underline + 1);
      int top = y + m.ascent + m.underlineOffset;
      Fill(*target.surface, RECT{from, top, to, top + m.underlineThickness}, ink, clip);
    }
    y += m.height;
  }
  return height;
}

namespace {

// Text drawn at a reference point by the text alignment (TextOutW, ExtTextOutW): the pen start
// on the baseline, after TA_UPDATECP moves the context's current position.
struct Placed {
  int x = 0;
  int baseline = 0;
  int width = 0;
};
Placed PlaceText(HDC dc, const Target& t, int x, int y, int width, const FontMeasures& m) {
  // With TA_UPDATECP the x and y of the call are ignored and the context's current position is
  // used.
  if (t.textAlign & TA_UPDATECP) {
    x = t.position.x;
    y = t.position.y;
  }
  // Without a vertical flag y is the top of the line, so the baseline lies one ascent below it.
  Placed p{x, y + m.ascent, width};
  // TA_CENTER contains the bit of TA_RIGHT, so the full value is compared and tested first;
  // otherwise centred text would be taken for right-aligned. TA_BASELINE and TA_BOTTOM overlap in
  // the same way.
  if ((t.textAlign & TA_CENTER) == TA_CENTER)
    p.x = x - width / 2;
  else if (t.textAlign & TA_RIGHT)
    p.x = x - width;
  if ((t.textAlign & TA_BASELINE) == TA_BASELINE)
    p.baseline = y;
  else if (t.textAlign & TA_BOTTOM)
    p.baseline = y - m.descent;
  if (t.textAlign & TA_UPDATECP) {
    Lock lock(Mutex());
    if (DcObject* d = DcLocked(dc)) {
      // The position moves to the end where the next text joins: right-aligned text 40 wide at 100
      // covers 60..100 and leaves it at 60, left-aligned text leaves it at 140. The y does not
      // change.
      if ((t.textAlign & TA_CENTER) == TA_CENTER)
        ;  // a centred text leaves the position where it was
      else if (t.textAlign & TA_RIGHT)
        d->position.x = x - width;
      else
        d->position.x = x + width;
    }
  }
  return p;
}

}  // namespace

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
  Target target;
  if (!TargetOf(dc, target)) return FALSE;
  // Null text counts as empty, which lets a program use the call just to fill a rectangle with
  // ETO_OPAQUE.
  std::u16string_view t(text ? text : u"", text ? count : 0);
  auto font = FontFor(target.font, ScreenDpi());
  const HanForms forms = FormsOf(t, target.font);
  const FontMeasures& m = font->Measures();
  // The caller's dx must hold one step per UTF-16 unit; it replaces the font's advances for both
  // width and drawing.
  std::vector<int> steps = dx ? std::vector<int>(dx, dx + t.size()) : Advances(*font, t, forms);
  int width = 0;
  for (int s : steps) width += s;
  // Comes before the surface is checked, because the current position moves even when there is
  // nothing to draw on.
  Placed p = PlaceText(dc, target, x, y, width, m);
  if (!target.surface) return TRUE;
  const RECT* clip = rect && (options & ETO_CLIPPED) ? rect : nullptr;
  // ETO_OPAQUE fills the whole rectangle whatever the background mode. The text's own background
  // is then skipped below, as the rectangle already supplies it.
  if (rect && (options & ETO_OPAQUE)) Fill(*target.surface, *rect, PixelOf(target.state.background));
  if (target.state.mode == OPAQUE && !(rect && (options & ETO_OPAQUE)))
    Fill(*target.surface, RECT{p.x, p.baseline - m.ascent, p.x + width, p.baseline + m.descent},
         PixelOf(target.state.background), clip);
  DrawRun(*target.surface, p.x, p.baseline, t, *font, forms, PixelOf(target.state.text), clip, steps);
  return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length) {
  // Refused before the cast below, which would turn a negative length into a huge count.
  if (length < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

UINT SetTextAlign(HDC dc, UINT align) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  if (!d) return GDI_ERROR;
  UINT old = d->textAlign;
  d->textAlign = align;
  return old;
}

UINT GetTextAlign(HDC dc) {
  Lock lock(Mutex());
  DcObject* d = DcLocked(dc);
  return d ? d->textAlign : GDI_ERROR;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size) {
  Target target;
  // Null text is accepted with length 0 and measures 0 wide, still one line high.
  if (!size || length < 0 || (!text && length > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!TargetOf(dc, target)) return FALSE;
  std::u16string_view t(text ? text : u"", static_cast<std::size_t>(length));
  auto font = FontFor(target.font, ScreenDpi());
  *size = SIZE{WidthOf(*font, t, FormsOf(t, target.font)), font->Measures().height};
  return TRUE;
}

BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, INT* widths) {
  Target target;
  if (!widths || last < first || last - first > 0x10FFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!TargetOf(dc, target)) return FALSE;
  auto font = FontFor(target.font, ScreenDpi());
  // There is no text to judge by, so the Han forms come from the font's character set or face.
  const HanForms forms = FormsOf(u"", target.font);
  // widths must have room for last - first + 1 numbers: 26 for A to Z. The values are code points,
  // so one call can cover characters above U+FFFF.
  for (UINT c = first; c <= last; ++c) widths[c - first] = font->GlyphOf(c, forms).advance;
  return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  Target target;
  if (!metrics) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!TargetOf(dc, target)) return FALSE;
  const FontMeasures& m = FontFor(target.font, ScreenDpi())->Measures();
  *metrics = TEXTMETRICW{};
  metrics->tmHeight = m.height;
  metrics->tmAscent = m.ascent;
  metrics->tmDescent = m.descent;
  metrics->tmInternalLeading = m.internalLeading;
  metrics->tmExternalLeading = m.externalLeading;
  metrics->tmAveCharWidth = m.aveCharWidth;
  metrics->tmMaxCharWidth = m.maxCharWidth;
  metrics->tmWeight = m.weight;
  // Both aspects are the screen's dpi, since pixels are square here.
  metrics->tmDigitizedAspectX = metrics->tmDigitizedAspectY = ScreenDpi();
  metrics->tmFirstChar = u' ';
  metrics->tmLastChar = 0xFFFC;
  metrics->tmDefaultChar = 0x1F;
  metrics->tmBreakChar = u' ';
  metrics->tmItalic = m.italic ? 0xFF : 0;
  metrics->tmUnderlined = m.underline ? 0xFF : 0;
  metrics->tmStruckOut = m.strikeOut ? 0xFF : 0;
  metrics->tmPitchAndFamily = m.pitchAndFamily;
  // The character set the program asked for, taken from its LOGFONTW and not from the font's
  // measures.
  metrics->tmCharSet = target.font.lfCharSet;
  return TRUE;
}

std::u16string kq::ui::MissingCharacters(HFONT font, std::u16string_view text) {
  LOGFONTW lf = FontOrDefault(font);
  auto f = FontFor(lf, ScreenDpi());
  const HanForms forms = FormsOf(text, lf);
  std::u16string missing;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    std::size_t n = 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      n = 2;
    }
    // Both units of a pair are added together. A character that occurs twice in the text is listed
    // twice.
    if (!f->GlyphOf(c, forms).found) missing += text.substr(i, n);
    i += n - 1;
  }
  return missing;
}

std::u16string kq::ui::FontFamily(HFONT font) { return FontFor(FontOrDefault(font), ScreenDpi())->Family(); }

// ---- Images, icons and cursors -------------------------------------------------------------------

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type == IMAGE_BITMAP) {
    // Bitmaps come from the module's resources alone; a file is refused with an error.
    if (flags & LR_LOADFROMFILE) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return nullptr;
    }
    return LoadBitmapResource(instance, name);
  }
  // Zero makes MakeIcon take its own default of 32 pixels.
  if (flags & LR_DEFAULTSIZE) cx = cy = 0;
  return MakeIcon(instance, name, cx, cy, type == IMAGE_CURSOR);
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) { return LoadBitmapResource(instance, name); }
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) { return MakeIcon(instance, name, 32, 32, false); }
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // Cursors are shared: the same id gives the same handle.
  static std::map<std::uintptr_t, HCURSOR>* shared = new std::map<std::uintptr_t, HCURSOR>;
  auto key = reinterpret_cast<std::uintptr_t>(name);
  // Sharing covers the ids asked for without a module, the system's own cursors. A module's cursor
  // or a named one gets a new handle each time, since an id means something else in each module
  // and a name's address is no key.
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
// The handle is left alive, because LoadCursorW may have given the same one to other callers and
// would return it again.
BOOL DestroyCursor(HCURSOR cursor) { return cursor ? TRUE : FALSE; }
HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    Lock lock(Mutex());
    old = G().cursor;
    G().cursor = cursor;
  }
  // The desktop is told after the lock is released, and just when the cursor really changes.
  if (cursor != old) DesktopCursorSet(cursor);
  return old;
}
HCURSOR GetCursor() {
  Lock lock(Mutex());
  return G().cursor;
}
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  // Zero sizes with DI_DEFAULTSIZE draw the icon at the size it was made with.
  return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

// ---- Menus ---------------------------------------------------------------------------------------

HMENU CreateMenu() {
  Lock lock(Mutex());
  auto h = NextHandleLocked();
  G().menus.emplace(h, MenuObject{});
  return reinterpret_cast<HMENU>(h);
}

// Menu bars and popups are the same object here; nothing records which call made one.
HMENU CreatePopupMenu() { return CreateMenu(); }

BOOL DestroyMenu(HMENU menu) {
  Lock lock(Mutex());
  return G().menus.erase(reinterpret_cast<std::uintptr_t>(menu)) ? TRUE : FALSE;
}

namespace {
// Sets the last error for an unknown handle, so callers just return their own failure value. The
// pointer holds as long as the lock does.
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
  // Positions count separators, while ids pass over them because a separator's id names no
  // command. In the system menu the separator is position 5 and Close 6.
  if (flags & MF_BYPOSITION) return item < m.items.size() ? static_cast<int>(item) : -1;
  for (std::size_t i = 0; i < m.items.size(); ++i)
    if (!(m.items[i].flags & MF_SEPARATOR) && m.items[i].id == item) return static_cast<int>(i);
  return -1;
}
}  // namespace

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  // The position is past the end of every menu, which InsertMenuW takes as the end.
  return InsertMenuW(menu, 0xFFFFFFFFu, flags | MF_BYPOSITION, id, text);
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  Lock lock(Mutex());
  MenuObject* m = MenuLocked(menu);
  if (!m) return FALSE;
  // MF_BYPOSITION says how to read the position argument and is no property of the item, so it is
  // not stored. A separator keeps no text.
  kq::ui::MenuItem item{flags & ~MF_BYPOSITION, id, (flags & MF_SEPARATOR) ? std::u16string() : Wide(text)};
  std::size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    if (position < m->items.size()) at = position;
  } else {
    // An id that is not found puts the new item at the end instead of failing.
    int i = ItemIndex(*m, position, 0);
    if (i >= 0) at = static_cast<std::size_t>(i);
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  return TRUE;
}

// Both calls take the item out of the list and leave other menus alone.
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
  // The answer is the item's former grey and disabled bits, 0 when it was enabled; -1 means no
  // such menu or item.
  BOOL old = static_cast<BOOL>(f & (MF_GRAYED | MF_DISABLED));
  // Both bits are replaced together, so MF_ENABLED, which is 0, clears them. The other flags stay.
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
  // Passing MF_UNCHECKED, which is 0, clears the mark. The former mark is returned, so a caller
  // can toggle by looking at it.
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
  // Without a buffer the answer is the text's length, not counting a terminating zero.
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
  // Reverting destroys the window's menu and returns null; the next call without revert builds a
  // fresh one, so changes a program made are lost and its old handle is no longer valid.
  if (revert) {
    if (existing) DestroyMenu(existing);
    Lock lock(Mutex());
    if (Window* w = FindLocked(window)) w->systemMenu = nullptr;
    return nullptr;
  }
  if (existing) return existing;
  HMENU m = MakeSystemMenu();
  Lock lock(Mutex());
  // The window is looked up again because the lock was released while the menu was built, and the
  // window may have gone since.
  if (Window* w = FindLocked(window)) w->systemMenu = m;
  return m;
}

HMENU GetMenu(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  // For a child window Windows uses the menu argument as the control's id, so no menu is reported
  // for one.
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL SetMenu(HWND window, HMENU menu) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  // The former menu is not destroyed: it stays the program's to reuse or delete.
  w->menu = menu;
  return TRUE;
}
