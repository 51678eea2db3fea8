// The colour dialog on the desktop: a modal dialog of the window system with the 48 basic colours
// and the 16 custom colours on its left; "Define Custom Colors >>" opens its right part, the
// spectrum of hues and saturations, the luminosity bar, the chosen colour's sample and its value
// fields (hue, saturation, luminosity, red, green, blue) and "Add to Custom Colors".
#include "colour_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "own_dialogs.h"
#include "platform/uigdi.h"
#include "system_texts.h"

namespace kq::ui::detail {
namespace {

// Hue is a circle of 240 steps, 0 to 239, so 239 lies next to 0; saturation and luminosity run
// from 0 to 240 with both ends included. That is why hue is divided by kHueMax + 1 in the
// conversions and the other two by kScaleMax.
constexpr int kHueMax = 239, kScaleMax = 240;

// The controls' ids.
constexpr WORD kBasicFirst = 720;   // 48 basic colours
// The two swatch ranges are consecutive ids, 720 to 767 and 780 to 795; drawing and clicking turn
// an id into an array index by subtracting the first one. A new control's id must stay out of both
// ranges.
constexpr WORD kCustomFirst = 780;  // 16 custom colours
constexpr WORD kBasicLabel = 700, kCustomLabel = 701, kDefine = 702, kSpectrum = 703, kLuminosityBar = 704,
               kSample = 705, kSampleLabel = 706, kAdd = 707;
constexpr WORD kHue = 710, kSat = 711, kLum = 712, kRed = 713, kGreen = 714, kBlue = 715;  // the fields
constexpr WORD kLabelOf = 100;  // a field's label: its id less this

constexpr int kCell = 20, kCellHeight = 16, kCellGap = 4, kMargin = 12;
constexpr int kSpectrumWidth = 180, kSpectrumHeight = 160, kBarWidth = 16;
// With the numbers above this is 12 + 8 * 24 + 12 = 216 pixels, and the full width comes to 464.
constexpr int kLeftWidth = kMargin + 8 * (kCell + kCellGap) + kMargin;  // the left part, alone when not full
constexpr int kFullWidth = kLeftWidth + kSpectrumWidth + 8 + kBarWidth + 8 + 24 + kMargin;

// The basic colours, eight columns of six rows: light tints, the pure hues, their deeper shades,
// the darkest shades, the muted mid tones and the greys from white to black.
constexpr std::array<COLORREF, 48> kBasic = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),  //
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),  //
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),  //
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),  //
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),  //
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 64, 64),    RGB(255, 255, 255),
};

// The dialog's working copy, held on the stack of DesktopColourDialog while the modal loop runs
// and reached through DWLP_USER. Change colour and hls through ChooseRgb or ChooseHls, which keep
// the pair in step and repaint.
struct State {
  DWORD flags = 0;
  COLORREF colour = RGB(0, 0, 0);
  // Kept beside colour and not derived from it on demand, because the way back loses information:
  // at luminosity 240 the colour is plain white, yet the hue the user had set is still here when
  // the luminosity is lowered again.
  Hls hls;
  std::array<COLORREF, 16> custom{};
  COLORREF* customOut = nullptr;
  int customSlot = 0;  // where "Add to Custom Colors" puts the colour next
  bool full = false;
  bool updating = false;  // the fields are being set from the colour: their changes are not read
  HBITMAP spectrum = nullptr;
};

// Null until WM_INITDIALOG has stored the pointer. The spectrum and the bar are created before
// that, so their procedure and the dialog's own must cope with null.
State* StateOf(HWND dialog) { return reinterpret_cast<State*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

void FillColour(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// A one-pixel frame just inside r.
void Outline(HDC dc, RECT r, COLORREF c) {
  // FillRect leaves out the right and bottom edges, so a rectangle from top to top + 1 is one
  // pixel high; the other three sides follow the same rule.
  FillColour(dc, RECT{r.left, r.top, r.right, r.top + 1}, c);
  FillColour(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
  FillColour(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, c);
  FillColour(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, c);
}

// The id must have passed IsSwatch: whatever is not a basic colour is taken as an index into the
// 16 custom ones without a further check.
COLORREF SwatchColour(const State& s, int id) {
  if (id >= kBasicFirst && id < kBasicFirst + 48) return kBasic[static_cast<std::size_t>(id - kBasicFirst)];
  return s.custom[static_cast<std::size_t>(id - kCustomFirst)];
}

// The spectrum's point of a hue and saturation, and back.
POINT SpectrumPoint(const Hls& hls) {
  // Hue 0 to 239 maps to x 0 to 179; saturation is turned over, 240 at y 0 and 0 at y 159. The
  // division truncates: hue 120 gives 120 * 179 / 239 = 89.
  return POINT{hls.hue * (kSpectrumWidth - 1) / kHueMax,
               (kScaleMax - hls.saturation) * (kSpectrumHeight - 1) / kScaleMax};
}

// Shows the colour everywhere: the fields, the sample, the spectrum's cross and the bar.
void ShowColour(HWND dialog, State& s, WORD except = 0) {
  // SetDlgItemInt makes an edit field send EN_CHANGE before it returns. With this flag up
  // FieldChanged ignores it; otherwise each field written here would be read back as typed input
  // and start another round of choosing with half the fields still old.
  s.updating = true;
  const int values[] = {s.hls.hue,           s.hls.saturation,    s.hls.luminosity,
                        GetRValue(s.colour), GetGValue(s.colour), GetBValue(s.colour)};
  // In the same order as values above; the loop pairs them by index.
  const WORD ids[] = {kHue, kSat, kLum, kRed, kGreen, kBlue};
  // The field named by except is the one being typed in. Rewriting it would disturb the caret and
  // replace unfinished input, so it keeps its text even where the value was clamped. Fields that
  // already show the right number are left alone too.
  for (int i = 0; i < 6; ++i)
    if (ids[i] != except && static_cast<int>(GetDlgItemInt(dialog, ids[i], nullptr, FALSE)) != values[i])
      SetDlgItemInt(dialog, ids[i], static_cast<UINT>(values[i]), FALSE);
  s.updating = false;
  for (WORD id : {kSample, kSpectrum, kLuminosityBar}) InvalidateRect(GetDlgItem(dialog, id), nullptr, FALSE);
  // Every swatch is repainted, since the frame of the chosen one depends on comparing its colour
  // with the current one, and any of them may have gained or lost it.
  for (int i = 0; i < 48 + 16; ++i)
    InvalidateRect(GetDlgItem(dialog, static_cast<int>(i < 48 ? kBasicFirst + i : kCustomFirst + i - 48)), nullptr,
                   FALSE);
}

// Takes the colour exactly as given and derives the hue, luminosity and saturation from it.
// RGB(255, 0, 0) gives hue 0, saturation 240, luminosity 120; a grey moves the hue to 160.
void ChooseRgb(HWND dialog, State& s, COLORREF c, WORD except = 0) {
  s.colour = c;
  s.hls = HlsOf(c);
  ShowColour(dialog, s, except);
}

// The counterpart of ChooseRgb: the clamped values are kept as they are and the colour is derived
// from them. They are not recomputed from the rounded colour, so dragging through grey, black or
// white does not lose the hue.
void ChooseHls(HWND dialog, State& s, Hls hls, WORD except = 0) {
  hls.hue = std::clamp(hls.hue, 0, kHueMax);
  hls.saturation = std::clamp(hls.saturation, 0, kScaleMax);
  hls.luminosity = std::clamp(hls.luminosity, 0, kScaleMax);
  s.hls = hls;
  s.colour = ColourOf(hls);
  ShowColour(dialog, s, except);
}

// ---- The spectrum and the luminosity bar: windows of the dialog's own classes -------------------

constexpr char16_t kSpectrumClass[] = u"KqColourSpectrum";
constexpr char16_t kBarClass[] = u"KqColourLuminosity";

// Draws the hues from left to right and the saturations from full at the top to none at the
// bottom, at middle luminosity. The caller owns the bitmap; it may be null, and then PartProc
// paints the cross without it.
HBITMAP MakeSpectrum() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kSpectrumWidth;
  // A negative height makes the rows run from the top down, so row 0 in memory is the top row, as
  // the loop below assumes.
  info.bmiHeader.biHeight = -kSpectrumHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  // Pixels are four bytes wide, so rows need no padding and a pixel's index is simply y * width +
  // x.
  auto* words = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < kSpectrumHeight; ++y)
    for (int x = 0; x < kSpectrumWidth; ++x) {
      // The reverse of SpectrumPoint: x 0 and 179 give hues 0 and 239, y 0 and 159 give
      // saturations 240 and 0. If one formula changes, the other and PickAt must follow, or the
      // cross drifts away from the colour under it.
      const COLORREF c = ColourOf(
          {x * kHueMax / (kSpectrumWidth - 1), kScaleMax - y * kScaleMax / (kSpectrumHeight - 1), kScaleMax / 2});
      // A 32-bit pixel has blue in its lowest byte while a COLORREF has red there, so the channels
      // are put together anew.
      words[static_cast<std::size_t>(y) * kSpectrumWidth + x] =
          0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
          (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
    }
  return bitmap;
}

// Turns a point in the spectrum or the bar into new values. The spectrum sets hue and saturation,
// the bar sets luminosity, and whatever is not set is carried over from the state.
void PickAt(HWND window, POINT p) {
  HWND dialog = GetParent(window);
  State* s = StateOf(dialog);
  if (!s) return;
  RECT client;
  GetClientRect(window, &client);
  // The last pixel, not the width, is the divisor, so that both ends of the range can be reached.
  // At least 1 keeps the divisions below valid in a tiny window.
  const int width = std::max<int>(1, client.right - 1), height = std::max<int>(1, client.bottom - 1);
  // While the mouse is captured the point can lie outside the window, even at negative
  // coordinates; it then counts as the nearest edge.
  const int x = std::clamp<int>(p.x, 0, width), y = std::clamp<int>(p.y, 0, height);
  Hls hls = s->hls;
  if (GetDlgCtrlID(window) == kSpectrum) {
    hls.hue = x * kHueMax / width;
    hls.saturation = kScaleMax - y * kScaleMax / height;
    // A colour picked from the spectrum shows at the middle luminosity when it was black or white.
    if (hls.luminosity == 0 || hls.luminosity == kScaleMax) hls.luminosity = kScaleMax / 2;
  } else {
    // In a bar 160 pixels high the divisor is 159: y 0 gives 240, y 159 gives 0, and y 80 gives
    // 240 - 120 = 120.
    hls.luminosity = kScaleMax - y * kScaleMax / height;
  }
  ChooseHls(dialog, *s, hls);
}

// Serves both window classes and tells them apart by control id. The windows hold no data of their
// own: they read the dialog's state when painting and change it through PickAt.
LRESULT CALLBACK PartProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      // The capture keeps the mouse messages coming when a drag leaves the window, and also marks
      // that a drag is under way: moves without it are ignored.
      SetCapture(window);
      PickAt(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == window) PickAt(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == window) ReleaseCapture();
      return 0;
    // Claims the background as erased, since WM_PAINT covers it; erasing first would flicker
    // during a drag.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT client;
      GetClientRect(window, &client);
      const State* s = StateOf(GetParent(window));
      if (s && GetDlgCtrlID(window) == kSpectrum) {
        if (s->spectrum) {
          HDC source = CreateCompatibleDC(dc);
          HGDIOBJ old = SelectObject(source, s->spectrum);
          BitBlt(dc, 0, 0, kSpectrumWidth, kSpectrumHeight, source, 0, 0, SRCCOPY);
          // The bitmap has to leave the memory DC before that is deleted, and it could not be
          // deleted at WM_DESTROY while still selected.
          SelectObject(source, old);
          DeleteDC(source);
        }
        // The cross at the chosen hue and saturation.
        const POINT p = SpectrumPoint(s->hls);
        // Four arms, each six pixels long and three thick, leave the middle open so that the
        // chosen colour stays visible.
        FillColour(dc, RECT{p.x - 8, p.y - 1, p.x - 2, p.y + 2}, RGB(0, 0, 0));
        FillColour(dc, RECT{p.x + 3, p.y - 1, p.x + 9, p.y + 2}, RGB(0, 0, 0));
        FillColour(dc, RECT{p.x - 1, p.y - 8, p.x + 2, p.y - 2}, RGB(0, 0, 0));
        FillColour(dc, RECT{p.x - 1, p.y + 3, p.x + 2, p.y + 9}, RGB(0, 0, 0));
      } else if (s) {
        // The chosen hue and saturation from white at the top to black at the bottom, and the
        // chosen luminosity marked beside it.
        const int barRight = kBarWidth;
        // The same scale as in PickAt, so the mark lands within a pixel of the row that was
        // clicked.
        const int height = std::max<int>(1, client.bottom - 1);
        for (int y = 0; y < client.bottom; ++y)
          FillColour(dc, RECT{0, y, barRight, y + 1},
                     ColourOf({s->hls.hue, s->hls.saturation, kScaleMax - y * kScaleMax / height}));
        // Clears the strip beside the bar; as the background is not erased, earlier marks would
        // otherwise remain.
        FillColour(dc, RECT{barRight, 0, client.right, client.bottom}, GetSysColor(COLOR_BTNFACE));
        const int at = (kScaleMax - s->hls.luminosity) * height / kScaleMax;
        // Builds the mark from six columns: the first is 11 pixels high, the last a single pixel
        // level with the chosen luminosity.
        for (int i = 0; i < 6; ++i)
          FillColour(dc, RECT{barRight + 2 + i, at - (5 - i), barRight + 3 + i, at + (6 - i)}, RGB(0, 0, 0));
      }
      EndPaint(window, &ps);
      return 0;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Registers both classes once for the process, even when several threads open the dialog. It must
// run before the dialog starts, because WM_INITDIALOG creates windows of these classes.
void RegisterParts() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char16_t* name : {kSpectrumClass, kBarClass}) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = PartProc;
      wc.lpszClassName = name;
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      RegisterClassW(&wc);
    }
  });
}

// ---- Layout -----------------------------------------------------------------------------------

void Place(HWND dialog, int id, int x, int y, int width, int height) {
  // Does not repaint; LayOut invalidates the whole dialog once at its end.
  if (HWND c = GetDlgItem(dialog, id)) MoveWindow(c, x, y, width, height, FALSE);
}

// Sizes the dialog to its left part or to all of it, and shows the right part's controls.
void LayOut(HWND dialog, const State& s) {
  // Positions are in pixels and accumulate downwards: basic cells at 30, custom label at 156, its
  // cells at 174, the Define button at 222, OK and Cancel at 257, and a client height of 292.
  int y = kMargin;
  Place(dialog, kBasicLabel, kMargin, y, kLeftWidth - 2 * kMargin, 16);
  y += 18;
  for (int i = 0; i < 48; ++i)
    Place(dialog, kBasicFirst + i, kMargin + (i % 8) * (kCell + kCellGap), y + (i / 8) * (kCellHeight + kCellGap),
          kCell, kCellHeight);
  y += 6 * (kCellHeight + kCellGap) + 6;
  Place(dialog, kCustomLabel, kMargin, y, kLeftWidth - 2 * kMargin, 16);
  y += 18;
  for (int i = 0; i < 16; ++i)
    Place(dialog, kCustomFirst + i, kMargin + (i % 8) * (kCell + kCellGap), y + (i / 8) * (kCellHeight + kCellGap),
          kCell, kCellHeight);
  y += 2 * (kCellHeight + kCellGap) + 8;
  Place(dialog, kDefine, kMargin, y, kLeftWidth - 2 * kMargin - kCellGap, 23);
  const int buttons = y + 23 + 12;
  Place(dialog, IDOK, kMargin, buttons, 75, 23);
  Place(dialog, IDCANCEL, kMargin + 75 + 8, buttons, 75, 23);
  const int height = buttons + 23 + kMargin;

  // The right part.
  const int x0 = kLeftWidth;
  Place(dialog, kSpectrum, x0, kMargin, kSpectrumWidth, kSpectrumHeight);
  Place(dialog, kLuminosityBar, x0 + kSpectrumWidth + 8, kMargin, kBarWidth + 10, kSpectrumHeight);
  // The fields start at 182 and the third row ends at 251, just above the button row at 257 that
  // the Add button shares. A taller spectrum would push them into it.
  int fy = kMargin + kSpectrumHeight + 10;
  Place(dialog, kSample, x0, fy, 56, 44);
  Place(dialog, kSampleLabel, x0, fy + 46, 56, 16);
  const WORD left[] = {kHue, kSat, kLum}, right[] = {kRed, kGreen, kBlue};
  for (int i = 0; i < 3; ++i) {
    Place(dialog, left[i] - kLabelOf, x0 + 62, fy + 3 + i * 24, 34, 16);
    Place(dialog, left[i], x0 + 98, fy + i * 24, 34, 21);
    Place(dialog, right[i] - kLabelOf, x0 + 140, fy + 3 + i * 24, 44, 16);
    Place(dialog, right[i], x0 + 186, fy + i * 24, 34, 21);
  }
  Place(dialog, kAdd, x0, buttons, kFullWidth - x0 - kMargin, 23);
  // Hiding these also takes them out of the Tab order while the dialog shows its left part alone.
  // The spectrum and the bar are created hidden and first appear through this loop.
  for (int id : {int{kSpectrum}, int{kLuminosityBar}, int{kSample}, int{kSampleLabel}, int{kAdd}, int{kHue}, int{kSat},
                 int{kLum}, int{kRed}, int{kGreen}, int{kBlue}, kHue - kLabelOf, kSat - kLabelOf, kLum - kLabelOf,
                 kRed - kLabelOf, kGreen - kLabelOf, kBlue - kLabelOf})
    ShowWindow(GetDlgItem(dialog, id), s.full ? SW_SHOW : SW_HIDE);
  EnableWindow(GetDlgItem(dialog, kDefine), !s.full && !(s.flags & CC_PREVENTFULLOPEN));
  RECT inside{0, 0, s.full ? kFullWidth : kLeftWidth, height};
  RECT outside{};
  GetWindowRect(dialog, &outside);
  RECT client{};
  GetClientRect(dialog, &client);
  // Border and caption are measured as window size less client size, which holds at whatever size
  // the dialog has now, so LayOut can run again when the right part opens.
  const int frameWidth = (outside.right - outside.left) - client.right;
  const int frameHeight = (outside.bottom - outside.top) - client.bottom;
  SetWindowPos(dialog, nullptr, 0, 0, inside.right + frameWidth, inside.bottom + frameHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(dialog, nullptr, TRUE);
}

void DrawSwatch(const DRAWITEMSTRUCT& item, const State& s) {
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  FillColour(dc, r, GetSysColor(COLOR_BTNFACE));
  const COLORREF c = SwatchColour(s, static_cast<int>(item.CtlID));
  // Compared by colour and not by position, so equal cells are framed together. In a 20 by 16 cell
  // the two black rings and the white one leave 14 by 10 pixels of colour.
  const bool chosen = c == s.colour;
  // A sunken cell of the colour; the chosen one framed in black.
  Outline(dc, r, chosen ? RGB(0, 0, 0) : GetSysColor(COLOR_BTNSHADOW));
  RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (chosen) {
    Outline(dc, inner, RGB(0, 0, 0));
    inner = RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
    Outline(dc, inner, RGB(255, 255, 255));
    inner = RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
  }
  FillColour(dc, inner, c);
  if (item.itemState & ODS_FOCUS) {
    RECT focus{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
    DrawFocusRect(dc, &focus);
  }
}

bool IsSwatch(int id) {
  return (id >= kBasicFirst && id < kBasicFirst + 48) || (id >= kCustomFirst && id < kCustomFirst + 16);
}

// The order matters: LayOut gives the dialog its real size before it is centred, and ChooseRgb
// fills hls and the fields, which until then do not match the starting colour.
void InitDialog(HWND dialog, State& s) {
  s.spectrum = MakeSpectrum();
  // Three digits are enough for the largest values, 240 and 255.
  for (WORD id : {kHue, kSat, kLum, kRed, kGreen, kBlue}) SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, 3, 0);
  LayOut(dialog, s);
  CentreOnOwner(dialog);
  ChooseRgb(dialog, s, s.colour);
  // The focus starts on the chosen basic colour (or the first one).
  int first = kBasicFirst;
  for (int i = 0; i < 48; ++i)
    if (kBasic[static_cast<std::size_t>(i)] == s.colour) first = kBasicFirst + i;
  SetFocus(GetDlgItem(dialog, first));
}

// The result tells the dialog manager whether the item was drawn here: the sample and the swatches
// are, other ids are refused.
BOOL DrawPart(const DRAWITEMSTRUCT& item, const State& s) {
  if (item.CtlID == kSample) {
    FillColour(item.hDC, item.rcItem, s.colour);
    Outline(item.hDC, item.rcItem, GetSysColor(COLOR_BTNSHADOW));
    return TRUE;
  }
  if (!IsSwatch(static_cast<int>(item.CtlID))) return FALSE;
  DrawSwatch(item, s);
  return TRUE;
}

// A value field typed in: the colour follows (the field itself is left as typed).
void FieldChanged(HWND dialog, State& s, int id) {
  if (s.updating) return;
  BOOL ok = FALSE;
  const int v = static_cast<int>(GetDlgItemInt(dialog, id, &ok, FALSE));
  // An emptied field has no number; the colour stays as it was until a digit is typed.
  if (!ok) return;
  if (id == kHue || id == kSat || id == kLum) {
    Hls hls = s.hls;
    (id == kHue ? hls.hue : id == kSat ? hls.saturation : hls.luminosity) = v;
    ChooseHls(dialog, s, hls, static_cast<WORD>(id));
    return;
  }
  // Typing 999 counts as 255 while the field goes on showing 999. The other two channels come from
  // the current colour, not from their fields.
  const int c = std::clamp(v, 0, 255);
  const int r = id == kRed ? c : GetRValue(s.colour), g = id == kGreen ? c : GetGValue(s.colour),
            b = id == kBlue ? c : GetBValue(s.colour);
  ChooseRgb(dialog, s, RGB(r, g, b), static_cast<WORD>(id));
}

void ButtonClicked(HWND dialog, State& s, int id) {
  if (IsSwatch(id)) {
    // Clicking a custom cell also makes it the target of the next Add.
    if (id >= kCustomFirst) s.customSlot = id - kCustomFirst;
    ChooseRgb(dialog, s, SwatchColour(s, id));
  } else if (id == kDefine) {
    s.full = true;
    LayOut(dialog, s);
    // LayOut has just disabled the button that was clicked; left there, the focus would sit on a
    // control that takes no keys.
    SetFocus(GetDlgItem(dialog, kHue));
  } else if (id == kAdd) {
    // Changes the working copy; the caller's array is written on OK. The slot then moves on and
    // wraps from 15 to 0, so further additions overwrite the oldest position in turn.
    s.custom[static_cast<std::size_t>(s.customSlot)] = s.colour;
    InvalidateRect(GetDlgItem(dialog, kCustomFirst + s.customSlot), nullptr, FALSE);
    s.customSlot = (s.customSlot + 1) % 16;
  } else if (id == IDOK || id == IDCANCEL) {
    EndDialog(dialog, id);
  }
}

INT_PTR CALLBACK ColourProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  State* s = StateOf(dialog);
  switch (message) {
    case WM_INITDIALOG:
      s = reinterpret_cast<State*>(lParam);
      // Stored before InitDialog runs, because setting fields and moving the focus there sends
      // messages back to this procedure, which need the state.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      InitDialog(dialog, *s);
      return FALSE;  // the focus is set
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      return s && item ? DrawPart(*item, *s) : FALSE;
    }
    case WM_COMMAND:
      if (!s) return FALSE;
      if (HIWORD(wParam) == EN_CHANGE) {
        FieldChanged(dialog, *s, LOWORD(wParam));
        return TRUE;
      }
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      ButtonClicked(dialog, *s, LOWORD(wParam));
      return TRUE;
    case WM_DESTROY:
      // The state outlives the window, so the bitmap can be freed here, on OK and Cancel alike.
      if (s && s->spectrum) {
        DeleteObject(s->spectrum);
        s->spectrum = nullptr;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

// Hue comes from which channel is highest and how the other two differ. RGB(0, 128, 0): the
// highest is 0.502 and the lowest 0, so luminosity is 60, saturation 240, and hue 2 * 40 = 80.
Hls HlsOf(COLORREF colour) {
  const double r = GetRValue(colour) / 255.0, g = GetGValue(colour) / 255.0, b = GetBValue(colour) / 255.0;
  const double high = std::max({r, g, b}), low = std::min({r, g, b}), range = high - low;
  const double l = (high + low) / 2;
  Hls out;
  out.luminosity = static_cast<int>(std::lround(l * kScaleMax));
  // A grey has no hue; the dialog shows it at the hue of blue, as the system's does.
  if (range <= 0) {
    out.hue = 160;
    return out;
  }
  // A range above zero means the colour is neither black nor white, so neither divisor can be
  // zero.
  const double sat = l <= 0.5 ? range / (high + low) : range / (2 - high - low);
  double h = high == r ? (g - b) / range : high == g ? 2 + (b - r) / range : 4 + (r - g) / range;
  h *= (kHueMax + 1) / 6.0;
  // With red highest and blue above green the hue is negative and wraps: RGB(255, 0, 128) gives
  // about -20, hence 220.
  if (h < 0) h += kHueMax + 1;
  // Rounding can reach 240, as for RGB(255, 0, 1) at 239.84; the remainder brings that back to 0.
  out.hue = static_cast<int>(std::lround(h)) % (kHueMax + 1);
  out.saturation = static_cast<int>(std::lround(sat * kScaleMax));
  return out;
}

// The way back from HlsOf; values out of range are clamped. Hue 80, saturation 240, luminosity 60
// gives q 0.5 and p 0, so green is 127.5 rounded to 128 and the result is RGB(0, 128, 0).
COLORREF ColourOf(const Hls& hls) {
  const double l = std::clamp(hls.luminosity, 0, kScaleMax) / static_cast<double>(kScaleMax);
  const double sat = std::clamp(hls.saturation, 0, kScaleMax) / static_cast<double>(kScaleMax);
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  if (sat <= 0) return RGB(byte(l), byte(l), byte(l));
  // q is the level of the strongest channel and p that of the weakest, equally far above and below
  // the luminosity.
  const double q = l < 0.5 ? l * (1 + sat) : l + sat - l * sat;
  const double p = 2 * l - q;
  // Divided by 240, so hue 239 stops one step short of the full circle and does not repeat red.
  const double h = std::clamp(hls.hue, 0, kHueMax) / static_cast<double>(kHueMax + 1);
  // One channel's level, read a third of the circle apart for red, green and blue. The offset
  // takes t at most a third past either end, so a single correction by 1 suffices.
  auto channel = [&](double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  return RGB(byte(channel(h + 1.0 / 3)), byte(channel(h)), byte(channel(h - 1.0 / 3)));
}

// Runs the dialog modally on the calling thread. A custom pointer, when given, must address 16
// colours; when null, the cells start white and additions are dropped at the end.
bool DesktopColourDialog(HWND owner, DWORD flags, COLORREF& colour, COLORREF* custom) {
  RegisterParts();
  State state;
  state.flags = flags;
  state.colour = (flags & CC_RGBINIT) ? colour : RGB(0, 0, 0);
  // CC_PREVENTFULLOPEN wins when both flags are given.
  state.full = (flags & CC_FULLOPEN) && !(flags & CC_PREVENTFULLOPEN);
  state.customOut = custom;
  if (custom)
    std::copy(custom, custom + 16, state.custom.begin());
  else
    state.custom.fill(RGB(255, 255, 255));

  constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  // Two labels, the 64 colours, three buttons, the sample and its label, six labelled fields, Add.
  const WORD items = 2 + 48 + 16 + 3 + 2 + 6 * 2 + 1;
  // The count must equal the number of items written below, 84. The size is provisional, as LayOut
  // sets the real one in pixels.
  TemplateWriter t(kStyle, items, Units{0, 0, 100, 100}, u"Color");
  t.Item(kChild | SS_LEFT, kBasicLabel, ItemClass::Static, u"&Basic colors:");
  // The first cell alone is a tab stop and opens the group, so Tab enters the grid once and the
  // arrow keys move within it. The next label's WS_GROUP ends it.
  for (int i = 0; i < 48; ++i)
    t.Item(kChild | BS_OWNERDRAW | (i == 0 ? WS_GROUP | WS_TABSTOP : 0), static_cast<WORD>(kBasicFirst + i),
           ItemClass::Button, u"");
  t.Item(kChild | SS_LEFT | WS_GROUP, kCustomLabel, ItemClass::Static, u"&Custom colors:");
  for (int i = 0; i < 16; ++i)
    t.Item(kChild | BS_OWNERDRAW | (i == 0 ? WS_GROUP | WS_TABSTOP : 0), static_cast<WORD>(kCustomFirst + i),
           ItemClass::Button, u"");
  t.Item(kChild | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON, kDefine, ItemClass::Button, u"&Define Custom Colors >>");
  t.Item(kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, ItemClass::Button, SystemTextOf(SystemText::Ok));
  t.Item(kChild | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, ItemClass::Button, SystemTextOf(SystemText::Cancel));
  t.Item(kChild | SS_OWNERDRAW | WS_GROUP, kSample, ItemClass::Static, u"");
  t.Item(kChild | SS_CENTER, kSampleLabel, ItemClass::Static, u"Color|S&olid");
  const std::pair<WORD, const char16_t*> fields[] = {{kHue, u"Hu&e:"}, {kSat, u"&Sat:"},     {kLum, u"&Lum:"},
                                                     {kRed, u"&Red:"}, {kGreen, u"&Green:"}, {kBlue, u"Bl&ue:"}};
  for (const auto& [id, label] : fields) {
    // Each label comes directly before its field, because a label's access key moves the focus to
    // the next control that can take it.
    t.Item(kChild | SS_RIGHT | WS_GROUP, static_cast<WORD>(id - kLabelOf), ItemClass::Static, label);
    t.Item(kChild | WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL, id, ItemClass::Edit, u"");
  }
  t.Item(kChild | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON, kAdd, ItemClass::Button, u"&Add to Custom Colors");
  // The spectrum and the bar are windows of the dialog's own classes, made after the template's.
  const INT_PTR answer = DialogBoxIndirectParamW(
      nullptr, t.Data(), owner,
      [](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        // These windows must exist before ColourProc sees the message, since its LayOut positions
        // and shows them by id.
        if (message == WM_INITDIALOG) {
          for (auto [id, cls] :
               {std::pair<WORD, const char16_t*>{kSpectrum, kSpectrumClass}, {kLuminosityBar, kBarClass}})
            CreateWindowExW(0, cls, u"", WS_CHILD, 0, 0, 10, 10, dialog,
                            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
        }
        return ColourProc(dialog, message, wParam, lParam);
      },
      reinterpret_cast<LPARAM>(&state));
  // Cancel and a dialog that could not be created both end here, with the caller's colour and
  // custom colours untouched.
  if (answer != IDOK) return false;
  colour = state.colour;
  if (custom) std::copy(state.custom.begin(), state.custom.end(), custom);
  return true;
}

}  // namespace kq::ui::detail
