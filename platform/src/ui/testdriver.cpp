// The test driver: reads window state directly and acts on a window's own thread, then waits
// until the process is idle.
#include <algorithm>
#include <atomic>

#include "desktop/compose.h"
#include "frame.h"
#include "input.h"
#include "platform/imaging.h"
#include "platform/kernel.h"
#include "platform/uitest.h"
#include "surface.h"
#include "ui_internal.h"

namespace kq::ui::test {
namespace {

using namespace kq::ui::detail;

// Runs body on the window's thread and settles. True when body ran and said so, or is still
// running (it entered a loop of its own, a nested dialog); false when it said no or never started.
bool Act(HWND window, std::function<bool()> body) {
  DWORD thread = ThreadOf(window);
  if (!thread) return false;
  // -1 means no answer yet, 0 no and 1 yes. It is shared because a body stuck in a nested loop
  // finishes after Act has returned and still writes its answer.
  auto said = std::make_shared<int>(-1);
  auto item = RunOn(
      thread,
      [said, body = std::move(body)] {
        bool r = body();
        Lock lock(Mutex());
        *said = r ? 1 : 0;
      },
      false);
  Settle();
  // Taken only after Settle: the body needs this same lock to store its answer.
  Lock lock(Mutex());
  if (!item->started) return false;
  // Both 1 and the -1 of a body still running count as true, so a click that opens a modal dialog
  // is reported as done.
  return *said != 0;
}

// What a user can reach: the window exists, is shown, and it and its top-level window are enabled.
bool Reachable(HWND window) {
  if (!IsWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window)) return false;
  HWND top = GetAncestor(window, GA_ROOT);
  // Checks every parent on the way, so a disabled page makes its controls unreachable as well. The
  // stop at top matters because GetParent of a top-level window may return its owner, which is not
  // to be judged here.
  for (HWND w = window; w; w = GetParent(w)) {
    if (!IsWindowEnabled(w)) return false;
    if (w == top) break;
  }
  return true;
}

std::u16string ClassOf(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? w->className : std::u16string();
}

DWORD StyleNow(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? w->style : 0;
}

}  // namespace

bool Settle() { return kq::kernel::WaitUntilIdle(); }

Picture TakePicture(HWND window) {
  // Shared with the compose step, which may still be running on the window's thread when this
  // function returns. For the same reason everything compose uses is captured by value.
  auto picture = std::make_shared<Picture>();
  RECT client{};
  // A window that is gone gives a default Picture.
  if (!GetClientRect(window, &client)) return *picture;
  // A top-level window is pictured in its frame and caption, as a desktop draws them.
  const FrameSizes frame = FrameOf(window);
  picture->width = client.right + frame.left + frame.right;
  picture->height = client.bottom + frame.top + frame.bottom;
  picture->client = POINT{frame.left, frame.top};
  // White is the ground: whatever neither the frame nor the window covers stays white.
  picture->pixels.assign(static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height),
                         RGB(255, 255, 255));
  if (frame.left || frame.top) {
    Surface decor(picture->width, picture->height);
    DrawFrame(window, decor, frame);
    // The top byte of a decor pixel is its coverage. Zero means nothing was drawn there, and the
    // white remains.
    for (int y = 0; y < picture->height; ++y)
      for (int x = 0; x < picture->width; ++x)
        if (decor.Row(y)[x] >> 24)
          picture->pixels[static_cast<std::size_t>(y) * picture->width + x] = ColorOf(decor.Row(y)[x]);
  }
  // The client area's place in the picture. With a frame of 4 on the left and 23 on top, a client
  // of 200 by 100 lies at 4, 23, 204, 123.
  const RECT area{frame.left, frame.top, frame.left + client.right, frame.top + client.bottom};
  auto compose = [picture, window, area] {
    // The window as the desktop shows it, put into its place in the frame.
    const int width = area.right - area.left, height = area.bottom - area.top;
    // Starts fully transparent, so pixels the composition leaves alone do not overwrite the frame
    // or the white ground.
    std::vector<std::uint32_t> client(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0), 0);
    ComposeWindow(window, client.data(), width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (std::uint32_t px = client[static_cast<std::size_t>(y) * width + x]; px >> 24)
          picture->pixels[static_cast<std::size_t>(y + area.top) * picture->width + x + area.left] = ColorOf(px);
  };
  // Painted first on its own thread; a thread that does not take the request (waiting elsewhere)
  // is pictured as it stands.
  bool painted = Act(window, [window, compose] {
    // Painting comes first, so the composition shows the window's present state and not what it
    // last painted.
    PaintNow(window, true);
    compose();
    return true;
  });
  // Act returned false, so the body was not started; composing here on the caller's thread reads
  // the surfaces without repainting.
  if (!painted) compose();
  return *picture;
}

// Gives the control's client area, without its borders, in window's client coordinates. A client
// area of 80 by 20 whose corner lies at 10, 30 becomes 10, 30, 90, 50. If the control is gone the
// rectangle is empty.
RECT PlaceIn(HWND window, HWND control) {
  RECT r{};
  if (!GetClientRect(control, &r)) return r;
  POINT corner[2] = {{0, 0}, {r.right, r.bottom}};
  MapWindowPoints(control, window, corner, 2);
  return RECT{corner[0].x, corner[0].y, corner[1].x, corner[1].y};
}

// Copies the pixels into a GDI+ bitmap and saves that. The steps nest: startup, bitmap, lock, and
// they are undone in the reverse order on each path, so the bitmap is disposed of before GDI+
// shuts down. The result is true only when the save itself succeeded.
bool SavePicture(const Picture& picture, std::u16string_view path) {
  namespace im = kq::imaging;
  if (picture.width <= 0 || picture.height <= 0) return false;
  ULONG_PTR token = 0;
  im::GdiplusStartupInput input;
  if (im::GdiplusStartup(&token, &input, nullptr) != im::Ok) return false;
  bool ok = false;
  im::GpBitmap* bitmap = nullptr;
  // A null scan pointer with stride 0 makes GDI+ allocate the pixel memory itself.
  if (im::GdipCreateBitmapFromScan0(picture.width, picture.height, 0, im::PixelFormat24bppRGB, nullptr, &bitmap) ==
      im::Ok) {
    im::GpRect all{0, 0, picture.width, picture.height};
    im::BitmapData data{};
    // The pixels are written as 32 bits although the bitmap holds 24. GDI+ converts them on
    // unlocking, so the unlock has to come before the save.
    if (im::GdipBitmapLockBits(bitmap, &all, im::ImageLockModeWrite, im::PixelFormat32bppARGB, &data) == im::Ok) {
      for (int y = 0; y < picture.height; ++y) {
        // Stride counts bytes, so the row's address is worked out on a BYTE pointer and cast
        // afterwards.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(data.Scan0) +
                                                     static_cast<std::ptrdiff_t>(y) * data.Stride);
        for (int x = 0; x < picture.width; ++x)
          row[x] = PixelOf(picture.pixels[static_cast<std::size_t>(y) * picture.width + x]);
      }
      im::GdipBitmapUnlockBits(bitmap, &data);
      UINT count = 0, size = 0;
      im::GdipGetImageEncodersSize(&count, &size);
      // Sized in bytes as GDI+ asks, not as count times the structure: the strings the entries
      // point to lie in the same block.
      std::vector<BYTE> buffer(size);
      auto* encoders = reinterpret_cast<im::ImageCodecInfo*>(buffer.data());
      // GDI+ needs a terminated string, which a string_view does not promise.
      std::u16string file(path);
      // The file's format is that of the first encoder listed, whatever extension the path has.
      if (count > 0 && im::GdipGetImageEncoders(count, size, encoders) == im::Ok)
        ok = im::GdipSaveImageToFile(reinterpret_cast<im::GpImage*>(bitmap), file.c_str(), &encoders[0].Clsid,
                                     nullptr) == im::Ok;
    }
    im::GdipDisposeImage(reinterpret_cast<im::GpImage*>(bitmap));
  }
  im::GdiplusShutdown(token);
  return ok;
}

// Lists shown windows that are not children, in the reverse of AllWindowsLocked's order; the
// finders below walk the same way, so with several matches they agree on which comes first.
std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  Lock lock(Mutex());
  auto all = AllWindowsLocked();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* w = FindLocked(*it);
    if (w && !(w->style & WS_CHILD) && (w->style & WS_VISIBLE)) out.push_back(*it);
  }
  return out;
}

// Settles first, so a window that is just being opened can be found. The caption must match
// exactly, and the first match wins.
HWND FindWindowByCaption(std::u16string_view caption) {
  Settle();
  for (HWND h : TopLevelWindows())
    if (TextOf(h) == caption) return h;
  return nullptr;
}

HWND FindDialog(int templateId) {
  Settle();
  Lock lock(Mutex());
  auto all = AllWindowsLocked();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* w = FindLocked(*it);
    // IsWindowVisible also looks at the parents, so a dialog inside a hidden page is passed over.
    if (w && w->dialog && w->dialog->templateId == templateId && IsWindowVisible(*it)) return *it;
  }
  return nullptr;
}

// Gives 0 for a missing window and for one that is not a dialog alike.
int TemplateId(HWND dialog) {
  Lock lock(Mutex());
  Window* w = FindLocked(dialog);
  return w && w->dialog ? w->dialog->templateId : 0;
}

// Looks for a control by id from the most to the least likely place: a sheet's current page, the
// window's own children, then child dialogs, each searched by the same rule. When pages reuse an
// id, the page in front therefore wins.
HWND Control(HWND window, int id) {
  if (HWND page = SheetCurrentPage(window))
    if (HWND c = GetDlgItem(page, id)) return c;
  if (HWND c = GetDlgItem(window, id)) return c;
  // Child dialogs (panels inside a page), visible ones first.
  std::vector<HWND> children;
  {
    // The list is copied, so that the lock is not held through the recursion and the window calls
    // it makes.
    Lock lock(Mutex());
    if (Window* w = FindLocked(window)) children = w->children;
  }
  // Pass 0 tries visible panels only, pass 1 all of them. An id found in both a hidden and a shown
  // panel thus resolves to the shown one, whatever their order.
  for (int pass = 0; pass < 2; ++pass)
    for (HWND c : children)
      if (IsDialogWindow(c) && (pass == 1 || IsWindowVisible(c)))
        if (HWND found = Control(c, id)) return found;
  return nullptr;
}

std::u16string Text(HWND window) { return TextOf(window); }
std::u16string ClassName(HWND window) { return ClassOf(window); }
UINT CheckState(HWND button) { return ButtonCheckOf(button); }
// A three-state button in its indeterminate state counts as not checked; CheckState tells the
// states apart.
bool Checked(HWND button) { return ButtonCheckOf(button) == BST_CHECKED; }
bool Enabled(HWND window) { return IsWindowEnabled(window) != 0; }
bool Visible(HWND window) { return IsWindowVisible(window) != 0; }
DWORD Style(HWND window) { return StyleNow(window); }
DWORD ExStyle(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? w->exStyle : 0;
}
RECT WindowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}
std::vector<std::u16string> Items(HWND list) { return ItemsOf(list); }
int Selection(HWND list) { return SelectionOf(list); }
LRESULT ItemData(HWND list, int index) { return ItemDataOf(list, index); }
std::vector<std::vector<std::u16string>> ListRows(HWND listView) { return ListViewRowsOf(listView); }
std::vector<std::pair<std::u16string, int>> ListColumns(HWND listView) { return ListViewColumnsOf(listView); }

int Position(HWND control) {
  int p = 0;
  // The null pointers stand for the values not wanted; RangeOf makes the opposite choice.
  PositionOf(control, &p, nullptr, nullptr);
  return p;
}

Range RangeOf(HWND control) {
  Range r;
  PositionOf(control, nullptr, &r.min, &r.max);
  return r;
}

SCROLLINFO ScrollInfo(HWND window, int bar) {
  SCROLLINFO s{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  // bar is used as an index, so SB_CTL and other values must be turned away first. A cbSize of 0
  // marks a bar without stored data, for which the zeroed structure is returned.
  if (w && (bar == SB_HORZ || bar == SB_VERT) && w->scroll[bar].cbSize) s = w->scroll[bar];
  return s;
}

HFONT Font(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? w->font : nullptr;
}

HANDLE Image(HWND control) { return ImageOf(control); }

HICON Icon(HWND window, bool big) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? (big ? w->iconBig : w->iconSmall) : nullptr;
}

// Focus belongs to a thread, so any window of that thread will do as the argument. A focus handle
// whose window no longer exists is reported as null.
HWND Focus(HWND any) {
  Lock lock(Mutex());
  Window* w = FindLocked(any);
  if (!w) return nullptr;
  ThreadQueue* q = QueueLocked(w->thread);
  return q && FindLocked(q->focus) ? q->focus : nullptr;
}

HCURSOR CurrentCursor() { return CursorShown(); }

// Finds a control's colours by sending the WM_CTLCOLOR message that suits its class and style,
// then reading what the handler left in the device context. The answer is thus the handler's, not
// a look at painted pixels.
Colors ControlColors(HWND control) {
  Colors out;
  HWND parent = GetParent(control);
  std::u16string cls = ClassOf(control);
  DWORD style = StyleNow(control);
  UINT message = WM_CTLCOLORSTATIC;
  HWND to = parent;
  if (IsDialogWindow(control) && !(style & WS_CHILD)) {
    message = WM_CTLCOLORDLG;
    // A top-level dialog is asked about its own background, so the message goes to the dialog
    // itself and not to its parent.
    to = control;
  } else if (EqualNoCase(cls, u"Edit")) {
    // An edit that is read-only or disabled asks as a static does, which is why such fields can
    // look like labels.
    message = (style & ES_READONLY) || !IsWindowEnabled(control) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  } else if (EqualNoCase(cls, u"Button")) {
    DWORD t = style & BS_TYPEMASK;
    // Check boxes, radio buttons and group boxes ask as statics; only push and owner-drawn buttons
    // use the button message.
    message = t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_OWNERDRAW ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
  } else if (EqualNoCase(cls, u"ListBox") || EqualNoCase(cls, u"ComboBox")) {
    message = WM_CTLCOLORLISTBOX;
  } else if (EqualNoCase(cls, u"ScrollBar")) {
    message = WM_CTLCOLORSCROLLBAR;
  }
  // Without a parent nobody can be asked, and the default Colors are returned.
  if (!to) return out;
  auto shared = std::make_shared<Colors>();
  Act(control, [shared, control, to, message] {
    HDC dc = MakeDc(control);
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(to, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    // The state has to be read before FreeDc, since the handler's colours exist only in that
    // context. The brush is passed on as received and is not deleted here.
    DcState s = DcStateOf(dc);
    FreeDc(dc);
    Lock lock(Mutex());
    shared->text = s.text;
    shared->background = s.background;
    shared->backgroundMode = s.mode;
    shared->brush = brush;
    return true;
  });
  Lock lock(Mutex());
  return *shared;
}

// A button the sheet does not have counts as neither shown nor enabled. For OK only its being
// shown is recorded.
SheetButtons Buttons(HWND sheet) {
  SheetButtons b;
  auto state = [&](int id, bool& shown, bool* enabled) {
    HWND w = GetDlgItem(sheet, id);
    shown = w && IsWindowVisible(w);
    if (enabled) *enabled = w && IsWindowEnabled(w);
  };
  state(IDC_PS_BACK, b.backShown, &b.backEnabled);
  state(IDC_PS_NEXT, b.nextShown, &b.nextEnabled);
  state(IDC_PS_FINISH, b.finishShown, &b.finishEnabled);
  state(IDCANCEL, b.cancelShown, &b.cancelEnabled);
  state(IDOK, b.okShown, nullptr);
  state(IDC_PS_APPLYNOW, b.applyShown, &b.applyEnabled);
  return b;
}

HWND CurrentPage(HWND sheet) { return SheetCurrentPage(sheet); }
int CurrentPageIndex(HWND sheet) { return SheetCurrentIndex(sheet); }
int CurrentPageId(HWND sheet) { return TemplateId(SheetCurrentPage(sheet)); }

// Gives -1 while a dialog is still open and for windows that are no dialogs, so a dialog ended
// with -1 cannot be told from these.
INT_PTR EndResult(HWND window) {
  if (IsSheet(window)) return SheetResult(window);
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w || !w->dialog || !w->dialog->ended) return -1;
  return w->dialog->result;
}

// SetFocus works on the calling thread's focus, so it has to run on the window's own thread, which
// Act provides.
bool FocusOn(HWND window) {
  return Act(window, [window] {
    if (!Reachable(window)) return false;
    SetFocus(window);
    return true;
  });
}

// Replaces the text by single WM_CHAR messages, so the control handles each character as if typed.
// The text is copied because the body may outlive the caller's view.
bool Type(HWND edit, std::u16string_view text) {
  std::u16string t(text);
  return Act(edit, [edit, t] {
    if (!Reachable(edit)) return false;
    SetFocus(edit);
    if (EqualNoCase(ClassOf(edit), u"ComboBox")) {
      // A combo box is emptied by one Backspace per character: "A4" takes two.
      for (std::size_t n = TextOf(edit).size(); n > 0; --n) SendMessageW(edit, WM_CHAR, VK_BACK, 1);
    } else {
      // With everything selected the first character replaces the old text. An empty new text has
      // no such character, so a Backspace deletes the selection instead.
      SendMessageW(edit, EM_SETSEL, 0, -1);
      if (t.empty()) SendMessageW(edit, WM_CHAR, VK_BACK, 1);
    }
    for (char16_t c : t) SendMessageW(edit, WM_CHAR, c, 1);
    return true;
  });
}

// Sets the whole text at once, without a message per character as in Type. For a combo box the
// parent is told by hand that the edit text changed.
bool Paste(HWND edit, std::u16string_view text) {
  std::u16string t(text);
  return Act(edit, [edit, t] {
    if (!Reachable(edit)) return false;
    SetFocus(edit);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
    if (EqualNoCase(ClassOf(edit), u"ComboBox")) NotifyParent(edit, CBN_EDITCHANGE);
    return true;
  });
}

// Returns true also when the click opened a modal dialog that is still up; the test can then go on
// and work that dialog.
bool Click(HWND button) {
  return Act(button, [button] {
    if (!Reachable(button)) return false;
    SetFocus(button);
    SendMessageW(button, BM_CLICK, 0, 0);
    return true;
  });
}

bool Click(HWND window, int id) {
  HWND b = Control(window, id);
  return b && Click(b);
}

bool Select(HWND list, int index) {
  return Act(list, [list, index] {
    if (!Reachable(list)) return false;
    bool combo = EqualNoCase(ClassOf(list), u"ComboBox");
    int count = static_cast<int>(SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    // Refuses an index outside the list before anything is changed. This also keeps out -1, which
    // would clear the selection.
    if (index < 0 || index >= count) return false;
    SetFocus(list);
    SendMessageW(list, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Setting a selection by message does not notify the parent, as a user's choice would, so the
    // notification is sent here. A list box without LBS_NOTIFY stays silent, as it would for a
    // user.
    if (combo)
      NotifyParent(list, CBN_SELCHANGE);
    else if (StyleNow(list) & LBS_NOTIFY)
      NotifyParent(list, LBN_SELCHANGE);
    return true;
  });
}

// Takes the first item equal to the text, case included; a later duplicate can only be reached by
// index.
bool Select(HWND list, std::u16string_view text) {
  auto items = ItemsOf(list);
  auto it = std::find(items.begin(), items.end(), text);
  if (it == items.end()) return false;
  return Select(list, static_cast<int>(it - items.begin()));
}

bool SetSliderPos(HWND trackbar, int pos) {
  return Act(trackbar, [trackbar, pos] {
    if (!Reachable(trackbar)) return false;
    SetFocus(trackbar);
    SendMessageW(trackbar, TBM_SETPOS, TRUE, pos);
    // The position is read back because the trackbar keeps it within its range: asking for 150 on
    // a range of 0 to 100 must report 100 to the parent.
    int now = static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0));
    UINT message = (StyleNow(trackbar) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    HWND parent = GetParent(trackbar);
    // Two messages as at the end of a drag: the thumb's final position, then the end of tracking.
    // A page that acts on only one of them still reacts.
    SendMessageW(parent, message, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(now)),
                 reinterpret_cast<LPARAM>(trackbar));
    SendMessageW(parent, message, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(trackbar));
    return true;
  });
}

bool StepUpDown(HWND updown, int steps) {
  return Act(updown, [updown, steps] {
    if (!Reachable(updown)) return false;
    StepUpDownBy(updown, steps);
    return true;
  });
}

// Demands a visible window but not an enabled one. The position travels in 16 bits, so 70000 would
// arrive as 4464.
bool Scroll(HWND window, int bar, WORD code, int pos) {
  return Act(window, [window, bar, code, pos] {
    if (!IsWindow(window) || !IsWindowVisible(window)) return false;
    // A scroll bar control reports to its parent and names itself in lParam; a window's own bars
    // report to the window itself with lParam 0.
    if (bar == SB_CTL) {
      UINT message = (StyleNow(window) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
      SendMessageW(GetParent(window), message, MAKEWPARAM(code, static_cast<WORD>(pos)),
                   reinterpret_cast<LPARAM>(window));
    } else {
      SendMessageW(window, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
    }
    return true;
  });
}

// Sends the key to the focused control if it lies in the window or elsewhere under the same
// top-level window, and otherwise to the window itself. The messages are posted so that they pass
// through the thread's message loop, where dialog keys such as Enter and Tab are handled.
bool PressKey(HWND window, int key) {
  HWND target = Focus(window);
  if (!target || (target != window && !IsChild(window, target) && !IsChild(GetAncestor(window, GA_ROOT), target)))
    target = window;
  if (!IsWindow(target)) return false;
  PostMessageW(target, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
  // Repeat count 1 with the two top bits set: the key was down before and is now being released.
  PostMessageW(target, WM_KEYUP, static_cast<WPARAM>(key), static_cast<LPARAM>(0xC0000001u));
  Settle();
  return true;
}

bool PressEnter(HWND window) { return PressKey(window, VK_RETURN); }
bool PressEscape(HWND window) { return PressKey(window, VK_ESCAPE); }

// The keys are held until replaced, so a test that calls this needs ReleaseKeys afterwards.
void HoldKeys(std::initializer_list<int> keys) { SetKeysHeld(std::vector<int>(keys)); }
void ReleaseKeys() { SetKeysHeld({}); }

// If the sheet lacks the button, GetDlgItem gives null and Click returns false. The five functions
// below work the same way.
bool PressNext(HWND sheet) { return Click(GetDlgItem(sheet, IDC_PS_NEXT)); }
bool PressBack(HWND sheet) { return Click(GetDlgItem(sheet, IDC_PS_BACK)); }
bool PressFinish(HWND sheet) { return Click(GetDlgItem(sheet, IDC_PS_FINISH)); }
bool PressCancel(HWND sheet) { return Click(GetDlgItem(sheet, IDCANCEL)); }
bool PressOk(HWND sheet) { return Click(GetDlgItem(sheet, IDOK)); }
bool PressApply(HWND sheet) { return Click(GetDlgItem(sheet, IDC_PS_APPLYNOW)); }

// Goes through the system command, as a click on the caption's close box does, so the window may
// still refuse. True means the request was delivered, not that the window closed.
bool Close(HWND window) {
  return Act(window, [window] {
    if (!IsWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window)) return false;
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  });
}

std::vector<MenuItem> SystemMenu(HWND window) {
  HMENU m = nullptr;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return {};
    // Only the handle is taken under the lock; reading the menu follows after its release. A
    // window without a menu of its own falls back on GetSystemMenu.
    m = w->systemMenu;
  }
  return MenuItems(m ? m : GetSystemMenu(window, FALSE));
}

bool ChooseSystemMenu(HWND window, UINT id) {
  bool found = false;
  // Greyed and disabled items and separators cannot be chosen by a user, so they do not count as
  // found.
  for (const auto& item : SystemMenu(window))
    if (!(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) && item.id == id) found = true;
  if (!found) return false;
  return Act(window, [window, id] {
    if (!IsWindow(window) || !IsWindowEnabled(window)) return false;
    SendMessageW(window, WM_SYSCOMMAND, id, 0);
    return true;
  });
}

// Looks upwards from the window for the first one that accepts files, moving the point into each
// parent's coordinates on the way. The search ends at the top-level window and does not go on to
// its owner.
bool DropFiles(HWND window, const std::vector<std::u16string>& paths, POINT point) {
  HWND target = window;
  while (target && !(ExStyle(target) & WS_EX_ACCEPTFILES)) {
    if (!(StyleNow(target) & WS_CHILD)) {
      target = nullptr;
      break;
    }
    // The child's origin seen from its parent is the shift: for a child at 10, 20 the point 5, 5
    // becomes 15, 25.
    POINT o{0, 0};
    MapWindowPoints(target, GetParent(target), &o, 1);
    point.x += o.x;
    point.y += o.y;
    target = GetParent(target);
  }
  if (!target) return false;
  HDROP drop = MakeDrop(paths, point);
  // Once posted, the drop belongs to the receiver, which has to finish it; only after a failed
  // post is it released here.
  if (!PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
    DragFinish(drop);
    return false;
  }
  Settle();
  return true;
}

// Posts straight to the given window in its client coordinates, while MouseMoveTo goes through the
// input layer and its top-level window.
bool MouseMove(HWND window, POINT point) {
  if (!IsWindow(window)) return false;
  // The WORD casts keep a negative coordinate intact: -1 travels as 0xFFFF and GET_X_LPARAM reads
  // it as -1 again.
  PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
  Settle();
  return true;
}

// ---- The input form ----------------------------------------------------------------------------

namespace {

// The events' times: far enough apart that two clicks are never a double click, unless asked.
DWORD NextTime(DWORD after) {
  static std::atomic<DWORD> clock{1000000};
  // fetch_add returns the old value, so the step is added again to get the new time: the first
  // call with 10 gives 1000010. Being atomic, the clock never hands two threads the same time for
  // a nonzero step.
  return clock.fetch_add(after) + after;
}

POINT Middle(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The top-level window of a shown window and a point of its client area in the top's.
bool Locate(HWND window, POINT point, HWND* top, POINT* at) {
  // On this failure top and at are left unset, so callers must stop when the result is false.
  if (!IsWindow(window) || !IsWindowVisible(window)) return false;
  *top = GetAncestor(window, GA_ROOT);
  *at = point;
  MapWindowPoints(window, *top, at, 1);
  return *top != nullptr;
}

// After the events: the window's thread takes them (the caller's own thread takes them here, as
// its loop would), and the process settles.
void Taken(HWND top) {
  if (ThreadOf(top) == GetCurrentThreadId()) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      HWND root = m.hwnd ? GetAncestor(m.hwnd, GA_ROOT) : nullptr;
      // Keys such as Tab and Enter are for the dialog to interpret; a message it has used must not
      // be dispatched a second time.
      if (root && IsDialogWindow(root) && IsDialogMessageW(root, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  Settle();
}

bool Button(HWND window, POINT point, input::Button button, bool down, UINT modifiers) {
  HWND top;
  POINT at;
  if (!Locate(window, point, &top, &at)) return false;
  input::MouseMove(top, at, modifiers, NextTime(1));
  // A release moves the clock on by 1000, so the next press is too late to make a double click
  // with this one.
  input::MouseButton(top, at, button, down, modifiers, NextTime(down ? 1 : 1000));
  Taken(top);
  return true;
}

bool Clicks(HWND window, POINT point, input::Button button, int count, UINT modifiers) {
  HWND top;
  POINT at;
  if (!Locate(window, point, &top, &at)) return false;
  input::MouseMove(top, at, modifiers, NextTime(1000));
  for (int i = 0; i < count; ++i) {
    // Presses within one call are 20 apart, close enough for a double click when count is 2. The
    // 1000 before and after keep the run apart from its neighbours.
    input::MouseButton(top, at, button, true, modifiers, NextTime(10));
    input::MouseButton(top, at, button, false, modifiers, NextTime(10));
  }
  NextTime(1000);
  Taken(top);
  return true;
}

// Runs body at once on the caller's thread with the window's top-level window, then lets the
// events be taken. As body is done before this returns, the lambdas below may capture by
// reference.
bool ForTop(HWND window, const std::function<void(HWND)>& body) {
  if (!IsWindow(window)) return false;
  HWND top = GetAncestor(window, GA_ROOT);
  if (!top) return false;
  body(top);
  Taken(top);
  return true;
}

}  // namespace

bool ClickAt(HWND window, POINT point, UINT modifiers) {
  return Clicks(window, point, input::Button::Left, 1, modifiers);
}
bool ClickAt(HWND window) { return IsWindow(window) && ClickAt(window, Middle(window)); }
bool DoubleClickAt(HWND window, POINT point) { return Clicks(window, point, input::Button::Left, 2, 0); }
bool RightClickAt(HWND window, POINT point) { return Clicks(window, point, input::Button::Right, 1, 0); }
bool MouseDownAt(HWND window, POINT point, UINT modifiers) {
  return Button(window, point, input::Button::Left, true, modifiers);
}
bool MouseUpAt(HWND window, POINT point, UINT modifiers) {
  return Button(window, point, input::Button::Left, false, modifiers);
}

bool MouseMoveTo(HWND window, POINT point, UINT modifiers) {
  HWND top;
  POINT at;
  if (!Locate(window, point, &top, &at)) return false;
  input::MouseMove(top, at, modifiers, NextTime(10));
  Taken(top);
  return true;
}

bool DragTo(HWND window, POINT from, POINT to) {
  if (!MouseDownAt(window, from)) return false;
  constexpr int kSteps = 4;
  // Multiplying before dividing makes the last step land exactly on the target: from 0 to 10 the
  // moves go to 2, 5, 7 and 10.
  for (int i = 1; i <= kSteps; ++i)
    MouseMoveTo(window, POINT{from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps});
  return MouseUpAt(window, to);
}

bool WheelAt(HWND window, POINT point, int delta) {
  HWND top;
  POINT at;
  if (!Locate(window, point, &top, &at)) return false;
  // The move comes first so that the pointer is already at the place where the wheel turns.
  input::MouseMove(top, at, 0, NextTime(10));
  input::MouseWheel(top, at, delta, 0, NextTime(10));
  Taken(top);
  return true;
}

bool Keystroke(HWND window, int key, std::initializer_list<int> held) {
  return ForTop(window, [&](HWND top) {
    for (int k : held) input::Key(top, k, true, false, NextTime(10));
    input::Key(top, key, true, false, NextTime(10));
    input::Key(top, key, false, false, NextTime(10));
    // Held keys go up in the reverse order of going down: Ctrl, Shift, key down, then key, Shift,
    // Ctrl up.
    for (auto it = held.end(); it != held.begin();) input::Key(top, *--it, false, false, NextTime(10));
  });
}

bool KeyDown(HWND window, int key, bool repeat) {
  return ForTop(window, [&](HWND top) { input::Key(top, key, true, repeat, NextTime(10)); });
}

bool KeyUp(HWND window, int key) {
  return ForTop(window, [&](HWND top) { input::Key(top, key, false, false, NextTime(10)); });
}

bool TypeText(HWND window, std::u16string_view text) {
  return ForTop(window, [&](HWND top) { input::Text(top, text, NextTime(10)); });
}

bool DesktopActivate(HWND top, bool active) {
  return ForTop(top, [&](HWND t) { input::Activate(t, active); });
}
bool DesktopClose(HWND top) {
  return ForTop(top, [&](HWND t) { input::Close(t); });
}
bool DesktopMove(HWND top, POINT screen) {
  return ForTop(top, [&](HWND t) { input::Moved(t, screen); });
}
bool DesktopMinimize(HWND top, bool minimized) {
  return ForTop(top, [&](HWND t) { input::Minimized(t, minimized); });
}

bool CaretIn(HWND top, RECT* rect) { return input::CaretRect(top, rect); }

// A null pointer gives false without asking the clipboard.
bool ClipboardText(std::u16string* text) { return text && input::ClipboardText(*text); }
void SetClipboardText(std::u16string_view text) { input::SetClipboardText(std::u16string(text)); }

bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!PostMessageW(window, message, wParam, lParam)) return false;
  Settle();
  return true;
}

// Does not demand that the window be visible or enabled, unlike the actions above. True may also
// mean that body is still running, so what it captures by reference must live long enough.
bool RunOnWindowThread(HWND window, std::function<void()> body) {
  return Act(window, [body = std::move(body)] {
    body();
    return true;
  });
}

}  // namespace kq::ui::test
