// What the standard and common controls share: reading a control's window, asking the parent
// to measure and draw owner-drawn items, and repainting when a change shows.
#pragma once

#include "ui_internal.h"

namespace kq::ui::detail {

DWORD StyleOf(HWND w);
HWND ParentOf(HWND w);
bool HasFocus(HWND w);
RECT ClientOf(HWND w);

// ---- Owner drawing ----------------------------------------------------------------------------

// List and combo boxes share the owner-draw bits.
constexpr DWORD kOwnerDrawBits = LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE;

// Asks the control's parent to draw an item (WM_DRAWITEM). A null dc: a device context of the
// control for this one call (drawing outside WM_PAINT, as a selection or focus change does).
void DrawItem(HWND control, UINT type, UINT item, UINT action, UINT state, HDC dc, const RECT& rc, ULONG_PTR data);

// Asks the parent for an item's height (WM_MEASUREITEM); the default is a line of the font the
// control will get (its own, else its parent's).
UINT MeasureItem(HWND control, UINT type, UINT item, ULONG_PTR data);

UINT DisabledState(HWND w);

// A control repaints when a change shows; what does not change leaves it alone, so that a parent
// setting the same state while the control paints (its WM_CTLCOLOR* handler) cannot keep it busy.
LRESULT SetTextAndRepaint(HWND w, WPARAM wParam, LPARAM lParam);

// The item the navigation keys lead to in a list of count items with page of them shown, from
// current (-1: none): Up and Down one, Page Up and Page Down a page, Home and End the ends; -2
// for any other key. List boxes, combo boxes and list views move alike.
int NavigateTo(int key, int current, int count, int page);

// The scroll code a key stands for on a trackbar or a scroll bar (their codes are the same):
// Left/Up a line back, Right/Down a line on, Page Up/Down a page, Home the start, End the end;
// -1 for any other key.
int ScrollCodeOfKey(int key);
// The mouse on a trackbar or a scroll bar: its thumb dragged (where it was taken, from the thumb's
// start) or a press on another part held; either holds the capture until the release.
struct ThumbHold {
  bool dragging = false;
  bool held = false;
  int grip = 0;
};
// The release (or the capture taken away) ends the hold: the parent hears the thumb's last
// position when it was dragged, then SB_ENDSCROLL (TB_ENDTRACK); false when nothing was held.
bool EndHold(HWND window, ThumbHold& hold, UINT message, bool vertical, int thumbPos, int pos);

// Tells the parent of a trackbar or scroll bar control of a scroll (WM_HSCROLL, or WM_VSCROLL
// for a vertical one) with its code and position.
void NotifyScroll(HWND control, bool vertical, WORD code, int pos);

// An edit's face (the IP address control wears it too): its text (masked with a password
// character), the selection (shown while focused), the caret, and how far it is scrolled.
constexpr DWORD kNoCaret = 0xFFFFFFFFu;
struct EditView {
  WCHAR passwordChar = 0;
  DWORD selStart = 0, selEnd = 0;
  DWORD caret = kNoCaret;
  int scrollX = 0;
  int topLine = 0;
  bool focused = false;
};
void PaintEditLook(HWND w, HDC dc, const EditView& view);

}  // namespace kq::ui::detail
