// The display backend of the window system: what the window manager tells the desktop about its
// top-level windows, and what the desktop tells the window system back.
//
// The window system shows its windows one of two ways, chosen once per process: on the desktop
// (the default) or headless, for the test driver, only when the process asks for it with the
// variable KQ_UI=headless (the test kit and the tests' copies of the programs set it). A missing
// display never turns into headless: a program with windows then ends with one line on standard
// error, and windows of a plug-in cannot be made (see platform/uidisplay.h).
//
// On the desktop one display thread owns the desktop connection (SDL's video subsystem and its
// event loop); no other thread makes a video call. Every visible top-level window is one desktop
// window of the same client size: the desktop's window manager draws its frame and caption. The
// window system's threads call Display's methods from any thread; each only queues a request for
// the display thread and returns at once (Flush and the clipboard reads wait for it). Desktop
// events come back on the display thread through DisplayEvents, whose methods must not wait for
// a window's thread (they queue the input there).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace kq::ui::detail {

// How the process shows its windows.
enum class Showing { Desktop, Headless };
// KQ_UI=headless gives Headless; anything else the desktop. Read once.
Showing ShowingMode();

// A picture of a top-level window's client area (its surface with the children on top), or of
// an icon: 0xAARRGGBB pixels, rows from the top. A frame handed to Present is not changed after.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// How a top-level window shows on the desktop.
enum class WindowKind {
  Framed,   // a caption: the window manager frames it (dialogs, sheets, message boxes, the viewer)
  Popup,    // no caption: a borderless window above its owner (a combo box's drop-down list)
  Tooltip,  // a tooltip: borderless, above everything, never takes the focus
};

struct TopLevel {
  HWND window = nullptr;
  HWND owner = nullptr;  // the window it stays above (null: none)
  WindowKind kind = WindowKind::Framed;
  RECT place{};  // the client area in screen coordinates
  std::u16string caption;
  bool modal = false;  // its owner is disabled while it shows
  // A dialog (a message box, a dialog box, a sheet, an owned window): the desktop types it as a
  // dialog window above its owner.
  bool dialog = false;
  // The frame's parts its styles ask for: a sizing border, the minimise and maximise boxes.
  bool sizable = false;
  bool minimizeBox = false;
  bool maximizeBox = false;
  // Where no window manager frames the windows, the frame the window system draws round the
  // client area (all 0 otherwise): the desktop window is that much larger, and the frames
  // presented hold it. closeBox: the caption's close box in the desktop window's coordinates.
  // iconBox: the caption's icon, which opens the window's system menu (empty: none).
  int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
  RECT closeBox{};
  RECT iconBox{};
};

// The cursor shapes the window system asks for.
enum class CursorShape { Arrow, IBeam, Wait, Hand, AppStarting, None };

// What the window system tells the desktop. Any thread; never waits for the display thread except
// where said.
class Display {
 public:
  virtual ~Display() = default;
  // The window is visible: made on the desktop the first time, shown again after Hide.
  virtual void Show(const TopLevel& window) = 0;
  virtual void Hide(HWND window) = 0;
  // The window is gone: its desktop window is closed.
  virtual void Destroy(HWND window) = 0;
  // The client area's new place in screen coordinates (moved, resized, or both).
  virtual void Move(HWND window, RECT place) = 0;
  virtual void SetCaption(HWND window, std::u16string caption) = 0;
  // The window's icon (a null frame: none).
  virtual void SetIcon(HWND window, std::shared_ptr<const Frame> icon) = 0;
  // Shows the frame in the window's client area (kept to repaint what the desktop uncovers).
  virtual void Present(HWND window, std::shared_ptr<const Frame> frame) = 0;
  // Brings the window to the front with the keyboard focus.
  virtual void Activate(HWND window) = 0;
  virtual void Minimize(HWND window) = 0;
  virtual void Restore(HWND window) = 0;
  virtual void SetCursor(CursorShape shape) = 0;
  // Text input for the focused edit: on with the caret's place (client coordinates of the
  // top-level window) so that an input method shows its candidates there, or off.
  virtual void TextInput(HWND window, bool on, RECT caret) = 0;
  // The desktop clipboard's text: set, or read (waits for the display thread; nullopt when it
  // holds no text).
  virtual void SetClipboardText(std::u16string text) = 0;
  virtual std::optional<std::u16string> ClipboardText() = 0;
  // Waits until the display thread has carried out every request queued before the call and the
  // desktop has taken what was presented.
  virtual void Flush() = 0;
  // The size of the desktop's screen (its first one), read when the display opened.
  virtual SIZE ScreenSize() const = 0;
  // Whether the window system draws the frames and captions of its framed windows itself, as no
  // window manager runs on the desktop to do it (read when the display opened).
  virtual bool DrawsFrames() const = 0;
  // Ends the display thread after the requests queued before: its desktop windows close and the
  // desktop connection ends. Later requests do nothing. Waits for the thread; not on it.
  virtual void Close() = 0;
};

// Mouse buttons as the desktop reports them.
enum class MouseButton { Left, Right, Middle };

// What the desktop tells the window system, on the display thread. Points are client coordinates
// of the top-level window, keys virtual-key codes.
class DisplayEvents {
 public:
  virtual ~DisplayEvents() = default;
  // The pointer moved over the window (or, with a button held, anywhere while it began there).
  virtual void MouseMove(HWND window, POINT point) = 0;
  virtual void MouseLeave(HWND window) = 0;
  // A press or release; clicks: 2 for the second press of a double-click.
  virtual void MouseButton(HWND window, POINT point, MouseButton button, bool down, int clicks) = 0;
  // Wheel turns in notches (positive away from the user).
  virtual void MouseWheel(HWND window, POINT point, int notches) = 0;
  virtual void Key(HWND window, int virtualKey, bool down, bool repeat) = 0;
  // Text the desktop typed or an input method composed, as UTF-16.
  virtual void Text(HWND window, std::u16string text) = 0;
  // An input method's composition in progress (empty when it ends without text).
  virtual void Composition(HWND window, std::u16string text, int caret) = 0;
  // The window got or lost the keyboard focus of the desktop.
  virtual void Focus(HWND window, bool gained) = 0;
  // The user moved the window (the client area's new top left in screen coordinates) or asked
  // to close, minimise or restore it.
  virtual void Moved(HWND window, POINT topLeft) = 0;
  virtual void Resized(HWND window, SIZE size) = 0;
  virtual void CloseAsked(HWND window) = 0;
  // A press on the icon of the caption the window system draws: the window's system menu.
  virtual void SystemMenuAsked(HWND window) = 0;
  virtual void Minimized(HWND window) = 0;
  virtual void Restored(HWND window) = 0;
  // Files of the desktop (their paths as the desktop names them) dropped on the window at the
  // point.
  virtual void FilesDropped(HWND window, std::vector<std::string> paths, POINT point) = 0;
};

// Opens the desktop once per process: starts the display thread and connects to the desktop
// named by DISPLAY or WAYLAND_DISPLAY. Returns the display, or null with why there is none in
// *reason (the same answer on every later call). events must outlive the process.
Display* OpenDisplay(DisplayEvents& events, std::string* reason);
// The display OpenDisplay opened, or null (headless, not opened yet, or none).
Display* CurrentDisplay();

}  // namespace kq::ui::detail
