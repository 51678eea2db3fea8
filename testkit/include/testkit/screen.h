// A desktop of the test's own for the tests of windows on screen: an X server (Xvfb) started for
// the test, real input through the XTest extension (the pointer, buttons and keys as a person's
// hardware makes them), the windows' titles and places, and pictures of the screen.
//
// Nothing here reaches into the programs under test: they are separate processes that only see
// the X server. Waits are driven by the server's events (a window mapped or renamed, a part of
// the screen drawn), each with a real-time guard so that a program that never shows fails the
// test instead of hanging it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/pngfile.h"

namespace kq::testkit {

// Why the tests on screen cannot run on this machine ("Xvfb is not installed ..."), or empty.
std::string ScreenMissing();

// The folder where the tests on screen leave their screenshots (build/screens/).
std::filesystem::path ScreensFolder();

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;  // in screen pixels
  int CenterX() const { return x + width / 2; }
  int CenterY() const { return y + height / 2; }
};

class Screen {
 public:
  // Starts Xvfb on a free display number with a screen of this size and connects to it.
  explicit Screen(int width = 1280, int height = 1024);
  ~Screen();  // ends the server (and with it every program still connected)
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // False (with the reason in error()) when the server could not start.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // ":N", for the programs' DISPLAY.
  const std::string& display() const { return display_; }
  // The environment a program started on this screen gets: the caller's own, with DISPLAY set
  // and without the headless choice of the test process.
  std::vector<std::string> Environment() const;

  // ---- A window manager ------------------------------------------------------------------------

  // Why no window manager can be started for a test ("openbox is not installed ..."), or empty.
  static std::string WindowManagerMissing();
  // Starts openbox on this screen and waits until it manages the screen; false after guardMs.
  // It ends with the server. From then on the windows below are the programs' windows inside
  // the frames the manager draws.
  bool StartWindowManager(int guardMs = 20000);
  // The program's window (as WaitWindow finds it) that has the keyboard focus now, or 0.
  unsigned long FocusedWindow();
  // The type the window says it is (_NET_WM_WINDOW_TYPE: "_NET_WM_WINDOW_TYPE_DIALOG"), or "".
  std::string WindowType(unsigned long window);
  // The smallest and largest size the window lets the desktop give it (WM_NORMAL_HINTS); zeros
  // where it sets none.
  ScreenRect SizeLimits(unsigned long window, ScreenRect* largest);

  // ---- Windows (top-level windows of the server, by their title) -------------------------------

  // Waits until a mapped window titled exactly `title` shows; its id, or 0 after guardMs.
  unsigned long WaitWindow(std::string_view title, int guardMs = 20000);
  // Waits until no mapped window has this title; false after guardMs.
  bool WaitNoWindow(std::string_view title, int guardMs = 20000);
  // Titles of the mapped top-level windows, bottom first.
  std::vector<std::string> Titles();
  // The window's client area on the screen.
  ScreenRect Place(unsigned long window);

  // ---- Input (XTest) ---------------------------------------------------------------------------

  void MoveMouse(int x, int y);
  // Presses and releases a button (1 left, 3 right) at the point.
  void Click(int x, int y, int button = 1);
  void Press(int x, int y, int button = 1);
  void Release(int x, int y, int button = 1);
  // Presses and releases a key by its X name ("Return", "Tab", "a", "Down"); with modifiers held
  // in the order given ("Alt_L", "Shift_L", "Control_L").
  void Key(std::string_view name, const std::vector<std::string>& modifiers = {});
  // Types UTF-8 text key by key as the keyboard would (characters without a key on the layout
  // are put on a spare key first, as input tools do).
  void Type(std::string_view utf8);
  // Gives the keyboard focus to the window (there is no window manager to do it on a click).
  void Focus(unsigned long window);
  // Asks the window to close as a window manager's close box does (WM_DELETE_WINDOW).
  void AskToClose(unsigned long window);
  // Moves the window as a window manager does.
  void MoveWindow(unsigned long window, int x, int y);
  // Drags the files onto the window and drops them at the screen point, as a file manager does
  // (the XDND protocol, the files as a URI list); true once the window has said it took them,
  // false when it refused them or did not finish within guardMs.
  bool DropFiles(unsigned long window, int x, int y, const std::vector<std::filesystem::path>& files,
                 int guardMs = 20000);

  // ---- The pointer's cursor (XFIXES) ------------------------------------------------------------

  // The cursor the pointer shows now: its image as RGBA pixels (its hot spot left out).
  PngPicture Cursor();
  // The desktop's own cursor of that name in the X cursor font ("left_ptr", "xterm", "watch"), as
  // this server shows it over a small window of the test's own in the screen's top left corner
  // (the pointer is left there): what a program's arrow, I-beam and wait cursors look like here.
  // An empty picture for a name the font does not have.
  PngPicture DesktopCursor(std::string_view name);
  // Waits until the pointer shows a cursor of the same image; false after guardMs.
  bool WaitCursor(const PngPicture& like, int guardMs = 20000);

  // ---- Pictures --------------------------------------------------------------------------------

  // The screen's pixels within the rectangle (the whole screen for an empty one), 8-bit RGB.
  PngPicture Capture(ScreenRect area = {});
  // Waits until the pixels within the rectangle differ from `before` (a capture of the same
  // rectangle); the new picture, or an empty one after guardMs.
  PngPicture WaitChange(ScreenRect area, const PngPicture& before, int guardMs = 20000);
  // Waits until a capture of the rectangle shows what shows() looks for (a window drawn step by
  // step is waited for until its last step); that picture, or an empty one after guardMs.
  PngPicture WaitFor(ScreenRect area, const std::function<bool(const PngPicture&)>& shows, int guardMs = 20000);
  // Waits until the rectangle holds a pixel of this colour (0xRRGGBB); false after guardMs.
  bool WaitColour(ScreenRect area, std::uint32_t rgb, int guardMs = 20000);
  // Waits until the window's area shows something besides black (the X server's colour of a
  // window not drawn yet); false after guardMs.
  bool WaitPainted(unsigned long window, int guardMs = 20000);
  // Saves a capture of the whole screen as build/screens/<name>.png; the file's path.
  std::filesystem::path SaveScreenshot(std::string_view name);

 private:
  struct X;
  std::unique_ptr<X> x_;
  bool ok_ = false;
  std::string error_;
  std::string display_;
  int serverPid_ = -1;
  int managerPid_ = -1;
  int width_ = 0, height_ = 0;
};

// The number of pixels of a colour (0xRRGGBB) in a picture.
int CountColour(const PngPicture& picture, std::uint32_t rgb);
// The number of pixels at which two pictures of one size differ.
int CountDifferent(const PngPicture& a, const PngPicture& b);
// The number of pixels within area (picture coordinates) at which two pictures of one size differ.
int CountDifferent(const PngPicture& a, const PngPicture& b, ScreenRect area);
// The empty check boxes a picture shows, as a person finds them: squares of side pixels whose
// inside is white and whose one-pixel frame is grey or darker; left to right, then top to bottom.
std::vector<ScreenRect> FindEmptyBoxes(const PngPicture& picture, int side = 13);
// The radio buttons within area of a picture, as a person finds them: circles 13 pixels across
// with a grey or darker ring around white (a disabled one's around the face colour); left to
// right, then top to bottom. checked: the circle holds its dark dot.
struct RadioButton {
  ScreenRect place;
  bool checked = false;
};
std::vector<RadioButton> FindRadioButtons(const PngPicture& picture, ScreenRect area);
// The smallest rectangle within area holding every pixel of the colour (0xRRGGBB); width 0 when
// there is none.
ScreenRect BoundsOfColour(const PngPicture& picture, std::uint32_t rgb, ScreenRect area);
// The push buttons within area of a picture, found by their dark bottom edges (40 to 200 pixels
// long), left to right; each as the band of its text above the edge.
std::vector<ScreenRect> FindButtons(const PngPicture& picture, ScreenRect area);
// Whether the area shows black text (an enabled control's), not only the greys of a disabled one.
bool ShowsBlackText(const PngPicture& picture, ScreenRect area);

// A program started on a screen; ended (SIGTERM, then waited for) when the object goes.
class ScreenProgram {
 public:
  // Runs program with the arguments and the screen's environment plus `extra` ("NAME=value");
  // its standard output and error go to the file `output` when one is named.
  ScreenProgram(const Screen& screen, const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& extra = {}, const std::filesystem::path& output = {});
  ~ScreenProgram();
  ScreenProgram(const ScreenProgram&) = delete;
  ScreenProgram& operator=(const ScreenProgram&) = delete;
  bool started() const { return pid_ > 0; }
  // Waits for the program to end by itself; its exit status, or -1 after guardMs (or when it
  // did not end normally).
  int Wait(int guardMs = 20000);

 private:
  int pid_ = -1;
  bool ended_ = false;
};

}  // namespace kq::testkit
