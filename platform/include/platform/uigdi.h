// The GDI the programs use, headless: fonts (kept as their LOGFONTW), brushes, pens, bitmaps and
// icons, device contexts that draw on 32-bit pixel surfaces, the system colours and the system
// menu. Included by platform/ui.h.
//
// Every window has a surface the size of its client area: GetDC, GetWindowDC and BeginPaint
// draw on it. CreateCompatibleDC makes a memory context that draws on the bitmap selected into it
// (CreateCompatibleBitmap, CreateDIBSection, LoadBitmapW); GetDC(null), the screen's, draws
// nothing. Drawing: FillRect, FrameRect, Rectangle (the pen's outline, the brush's inside),
// MoveToEx/LineTo (the end point excluded), SetPixel/GetPixel, PatBlt, BitBlt and StretchBlt
// (nearest pixel, whatever the stretch mode), StretchDIBits and SetDIBitsToDevice (1-, 4-, 8-,
// 24- and 32-bit uncompressed DIBs), DrawIcon/DrawIconEx, DrawFocusRect. A brush handle may be a
// system colour index + 1, as in a class's hbrBackground.
//
// Text is drawn in real letters on FreeType, with the faces found through fontconfig: the
// package's face names ("MS Shell Dlg", "MS UI Gothic", "Arial", ...) map to installed families,
// and a character the face lacks comes from the next installed face that has it (the CJK family
// of the text's language first), so every script of the package's languages shows. Glyphs are
// greyscale anti-aliased, blended over the surface in the text colour; metrics (GetTextMetricsW,
// GetTextExtentPoint32W, GetCharWidth32W) come from the face files at the font's pixel size.
// DrawTextW lays out lines (DT_SINGLELINE, DT_WORDBREAK, DT_LEFT/CENTER/RIGHT, DT_VCENTER/BOTTOM,
// DT_CALCRECT, DT_END_ELLIPSIS, DT_EXPANDTABS, '&' mnemonics underlined unless DT_NOPREFIX);
// TextOutW and ExtTextOutW place text by the context's text alignment; OPAQUE background mode
// fills the text's cells with the background colour.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui.h"

// ---- Fonts and objects -------------------------------------------------------------------------

constexpr int LF_FACESIZE = 32;
struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92);

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE SHIFTJIS_CHARSET = 128;

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = 1;

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x: the width
  COLORREF lopnColor;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

// Fonts keep their LOGFONTW; GetObjectW copies it back (sizeof(LOGFONTW)), a brush's LOGBRUSH
// or a bitmap's BITMAP likewise. DeleteObject of a stock object succeeds and does nothing.
KQ_PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font);
KQ_PLATFORM_API HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
KQ_PLATFORM_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
KQ_PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
KQ_PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
KQ_PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
KQ_PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_GUI_FONT = 17;
// DEFAULT_GUI_FONT is "MS Shell Dlg" at 8 points (lfHeight -11 at 96 dpi).
KQ_PLATFORM_API HGDIOBJ GetStockObject(int object);

// System colours (the classic light scheme).
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_HOTLIGHT = 26;  // links
KQ_PLATFORM_API DWORD GetSysColor(int index);
KQ_PLATFORM_API HBRUSH GetSysColorBrush(int index);

// ---- Device contexts ---------------------------------------------------------------------------

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

// A device context keeps its text and background colours, background mode, selected objects and
// pen position; see the top of this header for what it draws on.
KQ_PLATFORM_API HDC GetDC(HWND window);
KQ_PLATFORM_API HDC GetWindowDC(HWND window);
KQ_PLATFORM_API int ReleaseDC(HWND window, HDC dc);
KQ_PLATFORM_API HDC CreateCompatibleDC(HDC dc);
KQ_PLATFORM_API BOOL DeleteDC(HDC dc);
KQ_PLATFORM_API HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
KQ_PLATFORM_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
KQ_PLATFORM_API int GetDeviceCaps(HDC dc, int index);
KQ_PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF color);
KQ_PLATFORM_API COLORREF GetTextColor(HDC dc);
KQ_PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF color);
KQ_PLATFORM_API COLORREF GetBkColor(HDC dc);
KQ_PLATFORM_API int SetBkMode(HDC dc, int mode);
KQ_PLATFORM_API int GetBkMode(HDC dc);
KQ_PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
KQ_PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
KQ_PLATFORM_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
KQ_PLATFORM_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
KQ_PLATFORM_API BOOL DrawFocusRect(HDC dc, const RECT* rect);
KQ_PLATFORM_API BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length);
// options: ETO_OPAQUE fills rect with the background colour, ETO_CLIPPED keeps the text inside
// it; dx: the pen step after each character (count of them), or null for the font's own.
KQ_PLATFORM_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                                 const INT* dx);
constexpr UINT ETO_OPAQUE = 0x2;
constexpr UINT ETO_CLIPPED = 0x4;
// Where TextOutW's and ExtTextOutW's point lies on the text: TA_LEFT/CENTER/RIGHT and
// TA_TOP/BASELINE/BOTTOM; TA_UPDATECP draws at the current position and moves it.
KQ_PLATFORM_API UINT SetTextAlign(HDC dc, UINT align);
KQ_PLATFORM_API UINT GetTextAlign(HDC dc);
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;
// The advance widths of the characters first..last (code points) in pixels.
KQ_PLATFORM_API BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, INT* widths);
KQ_PLATFORM_API int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);
KQ_PLATFORM_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size);
KQ_PLATFORM_API BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
KQ_PLATFORM_API BOOL BitBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int x1, int y1, DWORD rop);
KQ_PLATFORM_API int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                                  int srcWidth, int srcHeight, const void* bits, const void* bitmapInfo, UINT usage,
                                  DWORD rop);
KQ_PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int cx, int cy);
KQ_PLATFORM_API int SetStretchBltMode(HDC dc, int mode);
KQ_PLATFORM_API int GetStretchBltMode(HDC dc);
KQ_PLATFORM_API BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
KQ_PLATFORM_API BOOL LineTo(HDC dc, int x, int y);
KQ_PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
KQ_PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);
KQ_PLATFORM_API BOOL PatBlt(HDC dc, int x, int y, int cx, int cy, DWORD rop);
KQ_PLATFORM_API BOOL StretchBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int x1, int y1, int cx1, int cy1,
                                DWORD rop);
KQ_PLATFORM_API int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
KQ_PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                         DWORD offset);
KQ_PLATFORM_API BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker,
                                UINT flags);
constexpr UINT DI_MASK = 0x1;
constexpr UINT DI_IMAGE = 0x2;
constexpr UINT DI_NORMAL = 0x3;
constexpr UINT DI_DEFAULTSIZE = 0x8;
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr int HALFTONE = 4;
constexpr int COLORONCOLOR = 3;

// ---- Images, icons and cursors -----------------------------------------------------------------

constexpr UINT LR_DEFAULTCOLOR = 0x0;
constexpr UINT LR_LOADFROMFILE = 0x10;
constexpr UINT LR_DEFAULTSIZE = 0x40;
constexpr UINT LR_SHARED = 0x8000;

inline LPCWSTR const IDI_APPLICATION = MAKEINTRESOURCEW(32512);
inline LPCWSTR const IDI_ERROR = MAKEINTRESOURCEW(32513);
inline LPCWSTR const IDI_WARNING = MAKEINTRESOURCEW(32515);
inline LPCWSTR const IDI_INFORMATION = MAKEINTRESOURCEW(32516);
inline LPCWSTR const IDC_ARROW = MAKEINTRESOURCEW(32512);
inline LPCWSTR const IDC_IBEAM = MAKEINTRESOURCEW(32513);
inline LPCWSTR const IDC_WAIT = MAKEINTRESOURCEW(32514);
inline LPCWSTR const IDC_HAND = MAKEINTRESOURCEW(32649);
inline LPCWSTR const IDC_APPSTARTING = MAKEINTRESOURCEW(32650);

// Bitmaps come from the module's RT_BITMAP resources (null with ERROR_RESOURCE_NAME_NOT_FOUND
// when missing); GetObjectW gives their size and they draw their pixels. Icons come from the
// module's ICON resources (RT_GROUP_ICON and its RT_ICON images; the programs' icon files are
// drawn at build time, see kq_add_icon): LoadIconW gives the 32-pixel image, LoadImageW the image
// nearest the asked size, drawn with its transparency by DrawIcon/DrawIconEx. An icon id the
// module does not carry, and any cursor, still loads (at the asked size, else 32 x 32) and draws
// nothing, as programs that set an icon by id expect.
KQ_PLATFORM_API HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
KQ_PLATFORM_API HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
KQ_PLATFORM_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
KQ_PLATFORM_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
KQ_PLATFORM_API BOOL DestroyIcon(HICON icon);
KQ_PLATFORM_API BOOL DestroyCursor(HCURSOR cursor);
// The cursor shown is recorded (kq::ui::test::CurrentCursor).
KQ_PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
KQ_PLATFORM_API HCURSOR GetCursor();
KQ_PLATFORM_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// ---- Menus -------------------------------------------------------------------------------------

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

// The system menu of a window starts with Restore, Move, Size, Minimize, Maximize, a separator
// and Close (SC_* ids); GetSystemMenu(window, TRUE) restores it. Choosing an item
// (kq::ui::test::ChooseSystemMenu) sends WM_SYSCOMMAND with its id.
KQ_PLATFORM_API HMENU GetSystemMenu(HWND window, BOOL revert);
KQ_PLATFORM_API HMENU CreateMenu();
KQ_PLATFORM_API HMENU CreatePopupMenu();
KQ_PLATFORM_API BOOL DestroyMenu(HMENU menu);
KQ_PLATFORM_API BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
KQ_PLATFORM_API BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text);
KQ_PLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
KQ_PLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
KQ_PLATFORM_API BOOL EnableMenuItem(HMENU menu, UINT id, UINT flags);
KQ_PLATFORM_API DWORD CheckMenuItem(HMENU menu, UINT id, UINT flags);
KQ_PLATFORM_API int GetMenuItemCount(HMENU menu);
KQ_PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
KQ_PLATFORM_API int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int size, UINT flags);
KQ_PLATFORM_API HMENU GetMenu(HWND window);
KQ_PLATFORM_API BOOL SetMenu(HWND window, HMENU menu);

namespace kq::ui {

struct MenuItem {
  UINT flags = 0;  // MF_SEPARATOR, MF_GRAYED, MF_CHECKED, ...
  UINT_PTR id = 0;
  std::u16string text;
};
// The items of a menu, in order.
KQ_PLATFORM_API std::vector<MenuItem> MenuItems(HMENU menu);

// A font's LOGFONTW (false for a handle that is not a font).
KQ_PLATFORM_API bool FontOf(HFONT font, LOGFONTW* out);
// The characters of a text that no installed face has (each drawn as a missing-glyph mark), in
// the font given (null: the default GUI font); empty when every character shows.
KQ_PLATFORM_API std::u16string MissingCharacters(HFONT font, std::u16string_view text);
// The installed family a font draws Latin text with.
KQ_PLATFORM_API std::u16string FontFamily(HFONT font);

}  // namespace kq::ui
