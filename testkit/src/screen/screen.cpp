/*
 * Drives real programs on a private virtual X server and looks at what they show. Screen starts
 * Xvfb, connects to it and optionally starts a window manager; ScreenProgram then runs programs in
 * the environment that Screen hands out. Input is sent through XTEST or client messages, and the
 * waits check a condition, sleep until an X event arrives, and check again until their deadline.
 * The picture functions find colours, boxes and buttons in captures. Calls on a Screen that failed
 * to start do nothing and return empty results.
 */
#include "testkit/screen.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

extern char** environ;

namespace kq::testkit {
namespace {

using Clock = std::chrono::steady_clock;

// Looks for an executable file the way a shell would, with a short standard list when PATH is
// unset, so a missing tool can be reported before anything is started.
bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Clamped at 0, because poll takes a negative time as waiting without end.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for the file descriptor to be readable until the deadline; false when it passed.
bool WaitReadable(int fd, Clock::time_point deadline) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    // Worked out anew each round, so interrupting signals do not lengthen the wait. With the
    // deadline already passed, the poll still runs once with 0 and notices data that is there.
    int left = MsLeft(deadline);
    int n = ::poll(&p, 1, left);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// keepFd: a descriptor the child keeps (its standard input then stays the caller's too); output:
// a descriptor that becomes the child's standard output and error.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd = -1,
            int output = -1) {
  // The arrays borrow the strings' memory and are filled before the fork, which leaves the child
  // without allocations to make.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child starts a process group of its own, so that ending it ends what it started.
    ::setpgid(0, 0);
    // Without a kept descriptor the child reads from /dev/null, so it cannot take input meant for
    // the test.
    if (keepFd < 0) {
      int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0) ::dup2(null, STDIN_FILENO);
    }
    if (output >= 0) {
      ::dup2(output, STDOUT_FILENO);
      ::dup2(output, STDERR_FILENO);
    }
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for the child to end until the deadline; its wait status, or -1 when it did not.
int WaitChild(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  // Catches a child that has already ended, without opening a descriptor for it.
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == pid) return status;
  // waitpid has no time limit of its own; a pidfd becomes readable when the process ends and can
  // be polled against the deadline.
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return -1;
  bool ended = WaitReadable(fd, deadline);
  ::close(fd);
  if (!ended) return -1;
  // Collects the child. After a status has been returned the process id may be used again by the
  // system, so callers must not signal or wait for it any more.
  return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

// Windows of the programs come and go while the test looks at them (a chooser closed between
// listing the windows and reading one's title): a request about a window that is gone fails
// quietly, as the calls' own results say, instead of ending the test process as Xlib's default
// handler would.
int IgnoreGoneWindows(Display*, XErrorEvent*) { return 0; }

}  // namespace

// The Xlib side of one Screen: the connection, the atoms looked up once, and the helpers that the
// public methods share. The constructor fills it in; dpy stays null until the server has been
// reached.
struct Screen::X {
  Display* dpy = nullptr;
  Window root = 0;
  Damage damage = 0;
  int damageEvent = 0;
  Atom netWmName = 0, utf8 = 0, protocols = 0, deleteWindow = 0;
  bool fixes = false;  // the server has XFIXES: the cursor can be read
  // Keycodes without symbols, given to characters the layout lacks for the server's lifetime
  // (a key mapped back at once could be read under its old symbols by a client still behind).
  std::vector<int> spareKeys;
  // Remembers which spare key was given to which symbol, so a repeated character does not use up
  // another.
  std::map<KeySym, KeyCode> given;

  // The key that types sym: the layout's, or a spare key given to it; 0 when none is left.
  KeyCode KeyFor(KeySym sym) {
    if (KeyCode k = XKeysymToKeycode(dpy, sym)) return k;
    if (auto it = given.find(sym); it != given.end()) return it->second;
    if (spareKeys.empty()) return 0;
    const int k = spareKeys.back();
    spareKeys.pop_back();
    // The symbol sits on both the plain and the shifted level, so Type finds it without holding
    // Shift.
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(dpy, k, 2, both, 1);
    // The server has the new mapping before any key event that relies on it is sent.
    XSync(dpy, False);
    given[sym] = static_cast<KeyCode>(k);
    return static_cast<KeyCode>(k);
  }

  // Handles what the server sent; returns once something came or the deadline passed.
  bool WaitEvent(Clock::time_point deadline) {
    XFlush(dpy);
    // Events that Xlib has already read lie in its own queue, where polling the socket would not
    // see them, so XPending is asked first.
    if (!XPending(dpy) && !WaitReadable(ConnectionNumber(dpy), deadline)) return false;
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      // A new top-level window is watched from its creation, so that a title set or changed later
      // also wakes the waits.
      if (e.type == CreateNotify && e.xcreatewindow.parent == root)
        XSelectInput(dpy, e.xcreatewindow.window, PropertyChangeMask | StructureNotifyMask);
    }
    // True says only that something arrived, not what it was. Callers check their own condition
    // again, and the events themselves are gone.
    return true;
  }

  // Prefers the UTF-8 title and falls back to the older WM_NAME property. A window with neither,
  // or one that has gone, gives an empty string.
  std::string Title(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy, w, netWmName, 0, 4096, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
      title.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
      return title;
    }
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
      title = name;
      XFree(name);
    }
    return title;
  }

  // The mapped windows of the programs, bottom first: the top-level windows of the server, and
  // under a window manager the programs' windows inside its frames (the windows that carry
  // WM_STATE, found below the frames).
  std::vector<Window> Mapped() {
    std::vector<Window> out;
    Collect(root, 0, out);
    return out;
  }
  void Collect(Window parentWindow, int depth, std::vector<Window>& out) {
    Window r, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    // A window that disappeared since it was listed ends only its own branch of the search.
    if (!XQueryTree(dpy, parentWindow, &r, &parent, &children, &n)) return;
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a;
      // Viewable means that the window and its ancestors are mapped, so the contents of a hidden
      // frame are left out.
      if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
      // Without a manager each viewable child of the root counts. With one, only windows that
      // carry WM_STATE do, and the search goes down through windows without it. Depth 0 is the
      // root's children, so levels 0 to 3 are looked at.
      if (!managed || HasState(children[i]))
        out.push_back(children[i]);
      else if (depth < 3)
        Collect(children[i], depth + 1, out);
    }
    if (children) XFree(children);
  }
  bool HasState(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Asking for a missing property also succeeds, and only the type None tells that it is not
    // there.
    const bool has = XGetWindowProperty(dpy, w, wmState, 0, 2, False, AnyPropertyType, &type, &format, &count, &after,
                                        &data) == Success &&
                     type != None;
    if (data) XFree(data);
    return has;
  }
  bool managed = false;  // a window manager frames the windows
  Atom wmState = 0;
};

std::string ScreenMissing() {
  if (!OnPath("Xvfb")) return "Xvfb is not installed (./run test installs the package xvfb)";
  return {};
}

std::filesystem::path ScreensFolder() {
  std::filesystem::path dir = KQ_SCREENS_DIR;
  std::error_code ec;
  // The error code keeps a failed creation from throwing; the path is returned either way.
  std::filesystem::create_directories(dir, ec);
  return dir;
}

// Each step depends on the one before, and ok_ is set only at the end. An early return leaves a
// reason in error_, and the destructor still cleans up whatever had been started by then.
Screen::Screen(int width, int height) : x_(std::make_unique<X>()), width_(width), height_(height) {
  if (std::string missing = ScreenMissing(); !missing.empty()) {
    error_ = missing;
    return;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    error_ = "no pipe";
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The server inherits the pipe's write end and learns its number from -displayfd, which also
  // makes it choose a free display by itself. This lets several screens run side by side.
  serverPid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                      "-noreset", "+extension", "XTEST", "+extension", "DAMAGE"},
                     InheritedEnvironment(), fds[1]);
  ::close(fds[1]);
  // The server writes its display number once it accepts connections.
  std::string number;
  // One deadline covers the whole number. The parent has closed its write end by now, so a server
  // that dies early shows as the end of the pipe and not as a full wait.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  char c;
  while (WaitReadable(fds[0], deadline) && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not start";
    return;
  }
  display_ = ":" + number;
  XSetErrorHandler(IgnoreGoneWindows);
  x_->dpy = XOpenDisplay(display_.c_str());
  if (!x_->dpy) {
    error_ = "cannot connect to Xvfb at " + display_;
    return;
  }
  Display* d = x_->dpy;
  x_->root = DefaultRootWindow(d);
  // Creation, mapping and removal of top-level windows, and property changes on the root, arrive
  // as events from here on. The window waits and the wait for the manager rely on them.
  XSelectInput(d, x_->root, SubstructureNotifyMask | PropertyChangeMask);
  int damageError = 0;
  if (!XDamageQueryExtension(d, &x_->damageEvent, &damageError)) {
    error_ = "the X server has no DAMAGE extension";
    return;
  }
  // Reports once when the damage region goes from empty to non-empty, then stays silent until the
  // region is emptied. This is why the picture waits subtract the damage in each round.
  x_->damage = XDamageCreate(d, x_->root, XDamageReportNonEmpty);
  int ev, er, major, minor;
  if (!XTestQueryExtension(d, &ev, &er, &major, &minor)) {
    error_ = "the X server has no XTEST extension";
    return;
  }
  int fixesEvent = 0, fixesError = 0;
  // Optional, unlike the two extensions above: without it only the cursor functions give nothing.
  if (XFixesQueryExtension(d, &fixesEvent, &fixesError)) {
    x_->fixes = true;
    // A change of the pointer's cursor wakes the waits.
    XFixesSelectCursorInput(d, x_->root, XFixesDisplayCursorNotifyMask);
  }
  x_->netWmName = XInternAtom(d, "_NET_WM_NAME", False);
  x_->utf8 = XInternAtom(d, "UTF8_STRING", False);
  x_->protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  x_->deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  x_->wmState = XInternAtom(d, "WM_STATE", False);
  int minKey = 0, maxKey = 0, perKey = 0;
  XDisplayKeycodes(d, &minKey, &maxKey);
  // The table holds perKey symbols for each keycode, starting at minKey. A key whose symbols are
  // all NoSymbol is free to be given to a character later.
  KeySym* map = XGetKeyboardMapping(d, minKey, maxKey - minKey + 1, &perKey);
  for (int k = minKey; k <= maxKey && map; ++k) {
    bool empty = true;
    for (int i = 0; i < perKey; ++i)
      if (map[(k - minKey) * perKey + i] != NoSymbol) empty = false;
    if (empty) x_->spareKeys.push_back(k);
  }
  if (map) XFree(map);
  XSync(d, False);
  ok_ = true;
}

// The connection goes first, then the manager, and the server last, because the manager is a
// client of the server. Each process gets ten seconds after SIGTERM before it is killed, and is
// collected in both cases.
Screen::~Screen() {
  if (x_->dpy) XCloseDisplay(x_->dpy);
  if (managerPid_ > 0) {
    ::kill(managerPid_, SIGTERM);
    if (WaitChild(managerPid_, Clock::now() + std::chrono::seconds(10)) == -1) {
      ::kill(managerPid_, SIGKILL);
      ::waitpid(managerPid_, nullptr, 0);
    }
  }
  if (serverPid_ > 0) {
    ::kill(serverPid_, SIGTERM);
    if (WaitChild(serverPid_, Clock::now() + std::chrono::seconds(10)) == -1) {
      ::kill(serverPid_, SIGKILL);
      ::waitpid(serverPid_, nullptr, 0);
    }
  }
}

// Inherited values for KQ_UI, DISPLAY and WAYLAND_DISPLAY are left out, so programs neither take
// over the test's interface mode nor open windows on the desktop of whoever runs the tests.
std::vector<std::string> Screen::Environment() const {
  std::vector<std::string> env;
  for (const std::string& e : InheritedEnvironment())
    if (e.rfind("KQ_UI=", 0) != 0 && e.rfind("DISPLAY=", 0) != 0 && e.rfind("WAYLAND_DISPLAY=", 0) != 0)
      env.push_back(e);
  env.push_back("DISPLAY=" + display_);
  return env;
}

std::string Screen::WindowManagerMissing() {
  if (!OnPath("openbox")) return "openbox is not installed (./run test installs the package openbox)";
  return {};
}

// Succeeds only once the manager has framed a test window; the wait for its name and the one for
// the frame share a single deadline. On failure the process may still be running, and the
// destructor ends it.
bool Screen::StartWindowManager(int guardMs) {
  if (!ok_ || !WindowManagerMissing().empty()) return false;
  std::vector<std::string> env;
  for (const std::string& e : InheritedEnvironment())
    if (e.rfind("DISPLAY=", 0) != 0) env.push_back(e);
  env.push_back("DISPLAY=" + display_);
  // Its own empty configuration folder: the manager's defaults, not the machine user's; and its
  // log there too, not in the home folder a test may have made for its user.
  const std::string config = "/tmp/kq-openbox-" + std::to_string(::getpid()) + display_.substr(1);
  env.push_back("XDG_CONFIG_HOME=" + config);
  env.push_back("XDG_CACHE_HOME=" + config);
  int null = ::open("/dev/null", O_WRONLY);
  managerPid_ = Spawn({"openbox", "--sm-disable"}, env, -1, null);
  if (null >= 0) ::close(null);
  if (managerPid_ <= 0) return false;
  // The manager names itself on the root window once it manages the screen.
  const Atom check = XInternAtom(x_->dpy, "_NET_SUPPORTING_WM_CHECK", False);
  const auto deadline = Clock::now() + std::chrono::milliseconds(guardMs);
  for (;;) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The property is set on the root window, whose property changes the constructor asked for, so
    // setting it wakes the wait below.
    const bool named = XGetWindowProperty(x_->dpy, x_->root, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                          &after, &data) == Success &&
                       data && count == 1;
    if (data) XFree(data);
    if (named) break;
    if (!x_->WaitEvent(deadline)) return false;
  }
  // openbox names itself before it takes the first map requests, and one that comes in between
  // is lost: the program's window then never shows, and a program that waits for its window to
  // map (as SDL does) waits for ever. A window of the test's own is mapped until the manager has
  // framed it, so that the programs start when the manager handles their windows.
  const Window probe = XCreateSimpleWindow(x_->dpy, x_->root, 0, 0, 1, 1, 0, 0, 0);
  // The manager marks a window it handles with WM_STATE, and that property change ends the wait
  // early.
  XSelectInput(x_->dpy, probe, PropertyChangeMask | StructureNotifyMask);
  bool framed = false;
  while (!framed && Clock::now() < deadline) {
    XMapWindow(x_->dpy, probe);  // while the window is unmapped, each call asks the manager again
    // The probe is mapped again after 200 ms without a frame, so a guard with one second left
    // allows about five tries.
    const auto retry = std::min(deadline, Clock::now() + std::chrono::milliseconds(200));
    while (!(framed = x_->HasState(probe)) && Clock::now() < retry) x_->WaitEvent(retry);
  }
  XDestroyWindow(x_->dpy, probe);
  XSync(x_->dpy, False);
  // From here on Mapped looks inside frames; before this it would have listed the frames
  // themselves.
  x_->managed = framed;
  return framed;
}

// Gives the program window that holds the focus, in the same terms as WaitWindow, or 0 when no
// listed window is concerned. It first climbs from the focused window towards the root, then tries
// the opposite case, where the focus lies on a frame around a listed window.
unsigned long Screen::FocusedWindow() {
  if (!ok_) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x_->dpy, &focus, &revert);
  // These two values are not windows: no focus at all, and focus that follows the pointer.
  if (focus == None || focus == PointerRoot) return 0;
  // The focus may be on a window inside the program's (or the frame around it).
  const auto mapped = x_->Mapped();
  for (Window w = focus; w && w != x_->root;) {
    if (std::find(mapped.begin(), mapped.end(), w) != mapped.end()) return w;
    Window r, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x_->dpy, w, &r, &parent, &children, &n)) break;
    if (children) XFree(children);
    w = parent;
  }
  // A frame of the manager: the program's window inside it.
  for (Window w : mapped) {
    Window r, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    for (Window up = w; XQueryTree(x_->dpy, up, &r, &parent, &children, &n) && parent != x_->root; up = parent) {
      if (children) XFree(children);
      // Cleared after freeing, so that the release after the loop cannot free the same list twice
      // when a query fails.
      children = nullptr;
      if (parent == focus) return w;
    }
    if (children) XFree(children);
  }
  return 0;
}

// Returns the name of the first type the window lists, which by convention is the one it prefers,
// or an empty string when it states none.
std::string Screen::WindowType(unsigned long window) {
  if (!ok_) return {};
  const Atom property = XInternAtom(x_->dpy, "_NET_WM_WINDOW_TYPE", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(x_->dpy, window, property, 0, 8, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data && count > 0) {
    // Xlib hands out 32-bit property items as an array of longs, which is why the data can be read
    // as atoms.
    if (char* n = XGetAtomName(x_->dpy, reinterpret_cast<Atom*>(data)[0])) {
      name = n;
      XFree(n);
    }
  }
  if (data) XFree(data);
  return name;
}

// Reads the limits that the window states for the window manager. A limit whose flag is not set
// stays at the default rectangle, and largest is reset even when nothing can be read.
ScreenRect Screen::SizeLimits(unsigned long window, ScreenRect* largest) {
  ScreenRect smallest;
  if (largest) *largest = {};
  if (!ok_) return smallest;
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(x_->dpy, window, &hints, &supplied)) return smallest;
  if (hints.flags & PMinSize) smallest = {0, 0, hints.min_width, hints.min_height};
  if (largest && (hints.flags & PMaxSize)) *largest = {0, 0, hints.max_width, hints.max_height};
  return smallest;
}

// Looks at least once, even with a guard of 0, and needs the exact title. Returns the lowest
// matching window in the stacking order, or 0 when the guard passes.
unsigned long Screen::WaitWindow(std::string_view title, int guardMs) {
  if (!ok_) return 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(guardMs);
  for (;;) {
    for (Window w : x_->Mapped()) {
      // Selected before the title is read: a title set between the two steps then still produces
      // an event, and the wait does not sleep past it.
      XSelectInput(x_->dpy, w, PropertyChangeMask | StructureNotifyMask);
      if (x_->Title(w) == title) return w;
    }
    if (!x_->WaitEvent(deadline)) return 0;
  }
}

// A window counts as gone once it is no longer viewable or its title has changed, so hiding it is
// enough.
bool Screen::WaitNoWindow(std::string_view title, int guardMs) {
  if (!ok_) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(guardMs);
  for (;;) {
    bool found = false;
    for (Window w : x_->Mapped()) {
      // Watched for the same reason as in WaitWindow, here so that closing, hiding or retitling
      // ends the wait.
      XSelectInput(x_->dpy, w, PropertyChangeMask | StructureNotifyMask);
      if (x_->Title(w) == title) found = true;
    }
    if (!found) return true;
    if (!x_->WaitEvent(deadline)) return false;
  }
}

std::vector<std::string> Screen::Titles() {
  std::vector<std::string> titles;
  if (!ok_) return titles;
  for (Window w : x_->Mapped()) titles.push_back(x_->Title(w));
  return titles;
}

// The window's own coordinates are relative to its parent, which under a manager is a frame, so
// its corner is translated to the root. The size leaves out frame and border.
ScreenRect Screen::Place(unsigned long window) {
  ScreenRect r;
  if (!ok_) return r;
  XWindowAttributes a;
  if (!XGetWindowAttributes(x_->dpy, window, &a)) return r;
  Window child;
  XTranslateCoordinates(x_->dpy, window, x_->root, 0, 0, &r.x, &r.y, &child);
  r.width = a.width;
  r.height = a.height;
  return r;
}

// Returns once the server has handled the motion; the program under the pointer may not have
// reacted yet, so a test still has to wait for the effect.
void Screen::MoveMouse(int x, int y) {
  if (!ok_) return;
  XTestFakeMotionEvent(x_->dpy, -1, x, y, CurrentTime);
  XSync(x_->dpy, False);
}

// Press and Release are separate so that a test can drag: press at one place, move, and release at
// another.
void Screen::Press(int x, int y, int button) {
  MoveMouse(x, y);
  if (!ok_) return;
  XTestFakeButtonEvent(x_->dpy, static_cast<unsigned>(button), True, CurrentTime);
  XSync(x_->dpy, False);
}

void Screen::Release(int x, int y, int button) {
  MoveMouse(x, y);
  if (!ok_) return;
  XTestFakeButtonEvent(x_->dpy, static_cast<unsigned>(button), False, CurrentTime);
  XSync(x_->dpy, False);
}

void Screen::Click(int x, int y, int button) {
  Press(x, y, button);
  Release(x, y, button);
}

// Modifiers go down in the given order and come up in reverse, as a hand would do it. Names are X
// keysym names such as Control_L; a name without a key on the layout is left out, and no spare key
// is used here.
void Screen::Key(std::string_view name, const std::vector<std::string>& modifiers) {
  if (!ok_) return;
  Display* d = x_->dpy;
  std::vector<KeyCode> held;
  for (const std::string& m : modifiers) {
    KeyCode k = XKeysymToKeycode(d, XStringToKeysym(m.c_str()));
    if (!k) continue;
    XTestFakeKeyEvent(d, k, True, CurrentTime);
    held.push_back(k);
  }
  KeyCode k = XKeysymToKeycode(d, XStringToKeysym(std::string(name).c_str()));
  if (k) {
    XTestFakeKeyEvent(d, k, True, CurrentTime);
    XTestFakeKeyEvent(d, k, False, CurrentTime);
  }
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
  XSync(d, False);
}

// Types the text one character at a time, syncing after each. A character for which neither the
// layout nor a spare key is left is skipped, and the rest is still typed.
void Screen::Type(std::string_view utf8) {
  if (!ok_) return;
  Display* d = x_->dpy;
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  std::size_t i = 0;
  while (i < utf8.size()) {
    // One code point of the UTF-8 text.
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The mask keeps the payload of the lead byte. For the bytes C3 A9 the length is 2, the mask
    // 0x1F gives 3, and the next byte makes it 3 * 64 + 0x29 = 0xE9.
    std::uint32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
    for (int j = 1; j < length && i + j < utf8.size(); ++j)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3F);
    i += length;
    // X symbols equal the code point up to 0xFF; above that the code point is added to 0x01000000,
    // so U+20AC becomes 0x010020AC.
    KeySym sym = cp < 0x100 ? static_cast<KeySym>(cp) : 0x01000000 + cp;
    if (cp == '\n') sym = XK_Return;
    KeyCode k = x_->KeyFor(sym);
    if (!k) continue;
    // Shift is held only when the symbol is on the key's second level and not on its first: needed
    // for A on a usual layout, not for a.
    const bool needShift = XkbKeycodeToKeysym(d, k, 0, 0) != sym && XkbKeycodeToKeysym(d, k, 0, 1) == sym;
    if (needShift) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, k, True, CurrentTime);
    XTestFakeKeyEvent(d, k, False, CurrentTime);
    if (needShift) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XSync(d, False);
  }
}

// Sets the focus directly, without a click, so no button event reaches the program.
void Screen::Focus(unsigned long window) {
  if (!ok_) return;
  XSetInputFocus(x_->dpy, window, RevertToParent, CurrentTime);
  XSync(x_->dpy, False);
}

// Sends the same request as a manager's close button. The program decides what to do with it, so
// it may ask the user first or stay open; WaitNoWindow shows the outcome.
void Screen::AskToClose(unsigned long window) {
  if (!ok_) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = x_->protocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(x_->deleteWindow);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(x_->dpy, window, False, NoEventMask, &e);
  XSync(x_->dpy, False);
}

// Under a window manager this is only a request, and the final position can differ; Place tells
// the real one.
void Screen::MoveWindow(unsigned long window, int x, int y) {
  if (!ok_) return;
  XMoveWindow(x_->dpy, window, x, y);
  XSync(x_->dpy, False);
}

// Plays the source side of an XDND drag: enter, position, then drop or leave depending on the
// window's answer, while serving the file list on request. Returns true only when the window
// reports that it took the files; a refusal or a passed guard gives false.
bool Screen::DropFiles(unsigned long window, int x, int y, const std::vector<std::filesystem::path>& files,
                       int guardMs) {
  if (!ok_) return false;
  Display* d = x_->dpy;
  auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
  const Atom selection = atom("XdndSelection"), uriList = atom("text/uri-list"), copy = atom("XdndActionCopy");
  const Atom enter = atom("XdndEnter"), position = atom("XdndPosition"), status = atom("XdndStatus"),
             drop = atom("XdndDrop"), finished = atom("XdndFinished"), leave = atom("XdndLeave");
  // The files as a file manager offers them: file URIs, bytes outside the unreserved set escaped.
  std::string uris;
  for (const auto& f : files) {
    uris += "file://";
    for (unsigned char c : std::filesystem::absolute(f).string()) {
      if (std::isalnum(c) || std::strchr("/-._~", c)) {
        uris += static_cast<char>(c);
      } else {
        char escaped[4];
        // A space becomes %20, and a two-byte letter such as C3 A9 becomes %C3%A9. Three
        // characters and the ending zero fill the buffer exactly.
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        uris += escaped;
      }
    }
    uris += "\r\n";
  }
  // The drag's source: a window of the test's own that owns the drag's selection.
  const Window source = XCreateSimpleWindow(d, x_->root, 0, 0, 1, 1, 0, 0, 0);
  // Owning the selection makes the server send the window's requests for the data to this
  // connection, where the loop below answers them.
  XSetSelectionOwner(d, selection, source, CurrentTime);
  // Each message carries the source window first, so the target knows whom to answer.
  auto send = [&](Atom type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, window, False, NoEventMask, &e);
    XFlush(d);
  };
  MoveMouse(x, y);
  send(enter, 5L << 24, static_cast<long>(uriList), 0, 0);  // protocol version 5, one type
  // The position is packed with x in the upper 16 bits and y in the lower: 100, 50 gives 100 *
  // 65536 + 50 = 6553650.
  send(position, 0, (static_cast<long>(x) << 16) | y, CurrentTime, static_cast<long>(copy));
  const auto deadline = Clock::now() + std::chrono::milliseconds(guardMs);
  bool dropped = false, done = false, taken = false;
  while (!done) {
    XFlush(d);
    // The loop reads events itself and does not use WaitEvent, which would throw away the answers
    // it is waiting for.
    if (!XPending(d) && !WaitReadable(ConnectionNumber(d), deadline)) break;
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      // Does the watching that WaitEvent would have done, so windows opened during the drop are
      // not missed by later waits.
      if (e.type == CreateNotify && e.xcreatewindow.parent == x_->root)
        XSelectInput(d, e.xcreatewindow.window, PropertyChangeMask | StructureNotifyMask);
      // Only the first status decides. A window may send more of them, and a second drop must not
      // follow.
      if (e.type == ClientMessage && e.xclient.message_type == status && !dropped) {
        if (!(e.xclient.data.l[1] & 1)) {  // the window does not take this drop
          send(leave, 0, 0, 0, 0);
          done = true;
        } else {
          send(drop, 0, CurrentTime, 0, 0);
          dropped = true;
        }
      } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
        // The lowest bit tells whether the window accepted the drop.
        taken = (e.xclient.data.l[1] & 1) != 0;
        done = true;
      } else if (e.type == SelectionRequest) {
        // The window asks for the files: the URI list into the property it names.
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // None tells the requestor that the data is refused; it is replaced only after the list
        // has been stored in the property.
        reply.xselection.property = None;
        if (r.target == uriList && r.property != None) {
          XChangeProperty(d, r.requestor, r.property, uriList, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
          reply.xselection.property = r.property;
        }
        XSendEvent(d, r.requestor, False, NoEventMask, &reply);
      }
    }
  }
  XDestroyWindow(d, source);
  XSync(d, False);
  return taken;
}

// Reads the image of the cursor now showing as RGBA, or an empty picture without XFIXES. The
// colours stay as the server delivers them.
PngPicture Screen::Cursor() {
  PngPicture p;
  if (!ok_ || !x_->fixes) return p;
  XFixesCursorImage* image = XFixesGetCursorImage(x_->dpy);
  if (!image) return p;
  p.width = image->width;
  p.height = image->height;
  p.alpha = true;
  p.samples.reserve(static_cast<std::size_t>(p.width) * p.height * 4);
  for (int i = 0; i < p.width * p.height; ++i) {
    // Each pixel is a 32-bit ARGB value in an unsigned long.
    const auto argb = static_cast<std::uint32_t>(image->pixels[i]);
    // The samples are stored as red, green, blue, alpha: 0x80402010 becomes 40, 20, 10, 80 in
    // hexadecimal.
    p.samples.push_back(static_cast<std::uint8_t>(argb >> 16));
    p.samples.push_back(static_cast<std::uint8_t>(argb >> 8));
    p.samples.push_back(static_cast<std::uint8_t>(argb));
    p.samples.push_back(static_cast<std::uint8_t>(argb >> 24));
  }
  XFree(image);
  return p;
}

// Shows a standard cursor for a moment to learn how this server draws it, giving WaitCursor
// something to compare with. It leaves the pointer at 4, 4, so a test must move it back
// afterwards. An unknown name gives an empty picture.
PngPicture Screen::DesktopCursor(std::string_view name) {
  static const std::map<std::string_view, unsigned> kGlyphs = {
      {"left_ptr", XC_left_ptr}, {"xterm", XC_xterm}, {"watch", XC_watch}, {"hand2", XC_hand2}};
  const auto glyph = kGlyphs.find(name);
  if (!ok_ || !x_->fixes || glyph == kGlyphs.end()) return {};
  Display* d = x_->dpy;
  const PngPicture before = Cursor();
  XSetWindowAttributes a{};
  // Keeps the window manager from framing or moving the small window, which must stay under the
  // pointer.
  a.override_redirect = True;
  const Window w =
      XCreateWindow(d, x_->root, 0, 0, 8, 8, 0, CopyFromParent, InputOnly, CopyFromParent, CWOverrideRedirect, &a);
  const ::Cursor cursor = XCreateFontCursor(d, glyph->second);
  XDefineCursor(d, w, cursor);
  XMapRaised(d, w);
  XSync(d, False);
  MoveMouse(4, 4);
  // The server shows the window's cursor once the pointer is in it: the first cursor that
  // differs from the one before, or the one showing when nothing changes (the same cursor).
  PngPicture now = Cursor();
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (CountDifferent(now, before) == 0 && x_->WaitEvent(deadline)) now = Cursor();
  XUnmapWindow(d, w);
  XDestroyWindow(d, w);
  XFreeCursor(d, cursor);
  XSync(d, False);
  return now;
}

bool Screen::WaitCursor(const PngPicture& like, int guardMs) {
  // An empty picture, as DesktopCursor returns on failure, is refused at once and does not use up
  // the guard.
  if (!ok_ || !x_->fixes || like.width == 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(guardMs);
  for (;;) {
    const PngPicture now = Cursor();
    if (now.width == like.width && now.height == like.height && CountDifferent(now, like) == 0) return true;
    if (!x_->WaitEvent(deadline)) return false;
  }
}

// An area without width or height means the whole screen. The result has three channels and no
// alpha, and it is empty when the server cannot deliver the area.
PngPicture Screen::Capture(ScreenRect area) {
  PngPicture p;
  if (!ok_) return p;
  if (area.width <= 0 || area.height <= 0) area = ScreenRect{0, 0, width_, height_};
  XImage* image = XGetImage(x_->dpy, x_->root, area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (!image) return p;
  p.width = area.width;
  p.height = area.height;
  p.samples.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  std::size_t at = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      unsigned long px = XGetPixel(image, x, y);
      // The shifts fit a 24-bit visual with red in the top byte, in line with the depth the server
      // is started with.
      p.samples[at++] = static_cast<std::uint8_t>((px & image->red_mask) >> 16);
      p.samples[at++] = static_cast<std::uint8_t>((px & image->green_mask) >> 8);
      p.samples[at++] = static_cast<std::uint8_t>(px & image->blue_mask);
    }
  XDestroyImage(image);
  return p;
}

// Returns the first capture that differs from before, or an empty picture when the guard passes. A
// before of another size or with an alpha channel counts as different at once, so it should come
// from Capture with the same area.
PngPicture Screen::WaitChange(ScreenRect area, const PngPicture& before, int guardMs) {
  if (!ok_) return {};
  const auto deadline = Clock::now() + std::chrono::milliseconds(guardMs);
  for (;;) {
    // Re-armed before the capture, so a drawing after it wakes the wait below.
    XDamageSubtract(x_->dpy, x_->damage, None, None);
    PngPicture now = Capture(area);
    if (CountDifferent(now, before) > 0) return now;
    if (!x_->WaitEvent(deadline)) return {};
  }
}

// The general form of the picture waits. The condition runs on the calling thread at least once,
// and again after each batch of events, so it should be cheap and free of side effects.
PngPicture Screen::WaitFor(ScreenRect area, const std::function<bool(const PngPicture&)>& shows, int guardMs) {
  if (!ok_) return {};
  const auto deadline = Clock::now() + std::chrono::milliseconds(guardMs);
  for (;;) {
    XDamageSubtract(x_->dpy, x_->damage, None, None);
    PngPicture now = Capture(area);
    if (shows(now)) return now;
    if (!x_->WaitEvent(deadline)) return {};
  }
}

// Needs one pixel that matches 0xRRGGBB exactly; a blended edge of that colour does not count.
bool Screen::WaitColour(ScreenRect area, std::uint32_t rgb, int guardMs) {
  if (!ok_) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(guardMs);
  for (;;) {
    XDamageSubtract(x_->dpy, x_->damage, None, None);
    if (CountColour(Capture(area), rgb) > 0) return true;
    if (!x_->WaitEvent(deadline)) return false;
  }
}

bool Screen::WaitPainted(unsigned long window, int guardMs) {
  if (!ok_) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(guardMs);
  for (;;) {
    XDamageSubtract(x_->dpy, x_->damage, None, None);
    // Read again each round because the window may still be moved or resized. Capture would take
    // the whole screen for an empty area, which is why the width is tested below.
    const ScreenRect area = Place(window);
    const PngPicture now = Capture(area);
    // An area that is black throughout counts as not yet painted: for 200 by 100 pixels, 19999
    // black ones are enough to pass and 20000 are not.
    if (area.width > 0 && CountColour(now, 0x000000) < area.width * area.height) return true;
    if (!x_->WaitEvent(deadline)) return false;
  }
}

// Meant for people looking at a result. The path is returned even when the screen is not running
// and no file was written.
std::filesystem::path Screen::SaveScreenshot(std::string_view name) {
  std::filesystem::path file = ScreensFolder() / (std::string(name) + ".png");
  if (ok_) WritePng(file, Capture());
  return file;
}

// Compares the colours within the area and ignores alpha. Pictures of different size count as
// different in all pixels of the first, and the area is cut to the picture.
int CountDifferent(const PngPicture& a, const PngPicture& b, ScreenRect area) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height;
  int n = 0;
  for (int y = std::max(0, area.y); y < std::min(a.height, area.y + area.height); ++y)
    for (int x = std::max(0, area.x); x < std::min(a.width, area.x + area.width); ++x)
      if ((a.Rgba(x, y) >> 8) != (b.Rgba(x, y) >> 8)) ++n;
  return n;
}

// Finds squares of the given side with a dark one-pixel edge and a purely white inside, such as
// empty check boxes. The scan stops at the first pixel that does not fit, and a mark inside rules
// the box out. The result goes from left to right, then from top to bottom.
std::vector<ScreenRect> FindEmptyBoxes(const PngPicture& picture, int side) {
  auto white = [&](int x, int y) { return (picture.Rgba(x, y) >> 8) == 0xFFFFFF; };
  auto dark = [&](int x, int y) {
    const std::uint32_t c = picture.Rgba(x, y);
    return ((c >> 24) & 0xFF) <= 0xC0 && ((c >> 16) & 0xFF) <= 0xC0 && ((c >> 8) & 0xFF) <= 0xC0;
  };
  std::vector<ScreenRect> boxes;
  for (int y = 0; y + side <= picture.height; ++y)
    for (int x = 0; x + side <= picture.width; ++x) {
      bool box = true;
      for (int i = 0; i < side && box; ++i)
        box = dark(x + i, y) && dark(x + i, y + side - 1) && dark(x, y + i) && dark(x + side - 1, y + i);
      for (int j = 1; j < side - 1 && box; ++j)
        for (int i = 1; i < side - 1 && box; ++i) box = white(x + i, y + j);
      if (box) boxes.push_back(ScreenRect{x, y, side, side});
    }
  std::sort(boxes.begin(), boxes.end(),
            [](const ScreenRect& a, const ScreenRect& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  return boxes;
}

namespace {
bool AllChannelsAtMost(std::uint32_t rgba, std::uint32_t most) {
  return ((rgba >> 24) & 0xFF) <= most && ((rgba >> 16) & 0xFF) <= most && ((rgba >> 8) & 0xFF) <= most;
}
}  // namespace

// Recognises buttons by their dark bottom edge: an unbroken horizontal run of 40 to 200 pixels.
// The returned rectangles cover the text rows above that edge, not the whole button, and are
// sorted from left to right.
std::vector<ScreenRect> FindButtons(const PngPicture& picture, ScreenRect area) {
  constexpr int kTextBand = 20;  // rows of a button's text above its bottom edge
  std::vector<ScreenRect> buttons;
  const int top = std::max(0, area.y), bottom = std::min(picture.height, area.y + area.height);
  const int left = std::max(0, area.x), right = std::min(picture.width, area.x + area.width);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right;) {
      int end = x;
      while (end < right && AllChannelsAtMost(picture.Rgba(end, y), 0x70)) ++end;
      const int length = end - x;
      if (length >= 40 && length <= 200) {
        // The lowest edge of a button is its bottom: a lower run of the same extent replaces it.
        auto same = std::find_if(buttons.begin(), buttons.end(), [&](const ScreenRect& b) {
          // Small differences are allowed because the top and bottom edges of one button may not
          // have exactly the same length.
          return std::abs(b.x - x) <= 2 && std::abs(b.width - length) <= 4;
        });
        // For an edge at row 100 and an area starting at 0 the band covers rows 80 to 99. An edge
        // at row 5 leaves only rows 0 to 4.
        const ScreenRect band{x, std::max(top, y - kTextBand), length, std::min(kTextBand, y - top)};
        if (same == buttons.end())
          buttons.push_back(band);
        else
          *same = band;
      }
      // Jumps over the whole run, so that parts of it are not taken for further edges, and moves
      // on by at least one pixel.
      x = end > x ? end : x + 1;
    }
  }
  std::sort(buttons.begin(), buttons.end(), [](const ScreenRect& a, const ScreenRect& b) { return a.x < b.x; });
  return buttons;
}

// Tests a few points of each 13 by 13 square instead of the full circle, which leaves room for
// differences in how the ring is smoothed.
std::vector<RadioButton> FindRadioButtons(const PngPicture& picture, ScreenRect area) {
  constexpr int kSide = 13, kMid = kSide / 2;
  auto rgb = [&](int x, int y) { return picture.Rgba(x, y); };
  auto dark = [&](int x, int y) { return AllChannelsAtMost(rgb(x, y), 0xC0); };
  // White inside, or the face colour of a disabled one.
  auto light = [&](int x, int y) {
    const std::uint32_t c = rgb(x, y);
    return ((c >> 24) & 0xFF) >= 0xE0 && ((c >> 16) & 0xFF) >= 0xE0 && ((c >> 8) & 0xFF) >= 0xE0;
  };
  std::vector<RadioButton> found;
  // The last start at which a square still fits: with 100 rows it is 87, which covers rows 87 to
  // 99, hence the inclusive loop.
  const int top = std::max(0, area.y), bottom = std::min(picture.height, area.y + area.height) - kSide;
  const int left = std::max(0, area.x), right = std::min(picture.width, area.x + area.width) - kSide;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const int e = kSide - 1;
      // The ring at its four ends, the square's corners outside it, white just inside it.
      if (!dark(x + kMid, y) || !dark(x + kMid, y + e) || !dark(x, y + kMid) || !dark(x + e, y + kMid)) continue;
      // A dark corner means a square frame, such as a check box, and not a ring.
      if (dark(x, y) || dark(x + e, y) || dark(x, y + e) || dark(x + e, y + e)) continue;
      if (!light(x + kMid, y + 2) || !light(x + kMid, y + e - 2) || !light(x + 2, y + kMid) ||
          !light(x + e - 2, y + kMid))
        continue;
      // The centre point alone tells a selected button from an empty one.
      found.push_back({ScreenRect{x, y, kSide, kSide}, dark(x + kMid, y + kMid)});
    }
  std::sort(found.begin(), found.end(), [](const RadioButton& a, const RadioButton& b) {
    return a.place.x != b.place.x ? a.place.x < b.place.x : a.place.y < b.place.y;
  });
  return found;
}

// The smallest rectangle around the pixels of exactly this 0xRRGGBB colour, or the default
// rectangle when there are none.
ScreenRect BoundsOfColour(const PngPicture& picture, std::uint32_t rgb, ScreenRect area) {
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
  for (int y = std::max(0, area.y); y < std::min(picture.height, area.y + area.height); ++y)
    for (int x = std::max(0, area.x); x < std::min(picture.width, area.x + area.width); ++x)
      if ((picture.Rgba(x, y) >> 8) == rgb) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  // x1 keeps its start value of -1 only when no pixel matched.
  if (x1 < 0) return {};
  // Both ends belong to the rectangle, so columns 3 to 7 give a width of 5.
  return ScreenRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// One nearly black pixel is enough, with each channel at most 0x30, so greyed text above that does
// not count. An area of 4 rows or fewer, or 8 columns or fewer, has nothing left to look at.
bool ShowsBlackText(const PngPicture& picture, ScreenRect area) {
  // Inside the frame: a few pixels in from the sides.
  for (int y = std::max(0, area.y + 2); y < std::min(picture.height, area.y + area.height - 2); ++y)
    for (int x = std::max(0, area.x + 4); x < std::min(picture.width, area.x + area.width - 4); ++x)
      if (AllChannelsAtMost(picture.Rgba(x, y), 0x30)) return true;
  return false;
}

// Alpha is ignored, so a transparent pixel with the same colour values is counted.
int CountColour(const PngPicture& picture, std::uint32_t rgb) {
  int n = 0;
  const int channels = picture.alpha ? 4 : 3;
  for (std::size_t i = 0; i + 2 < picture.samples.size(); i += channels) {
    std::uint32_t px = (static_cast<std::uint32_t>(picture.samples[i]) << 16) |
                       (static_cast<std::uint32_t>(picture.samples[i + 1]) << 8) | picture.samples[i + 2];
    if (px == rgb) ++n;
  }
  return n;
}

int CountDifferent(const PngPicture& a, const PngPicture& b) {
  // The added 1 keeps the result above 0 even when the first picture is empty, so the waits see a
  // change of size as a difference.
  if (a.width != b.width || a.height != b.height || a.alpha != b.alpha) return a.width * a.height + 1;
  const int channels = a.alpha ? 4 : 3;
  int n = 0;
  for (std::size_t i = 0; i < a.samples.size(); i += channels)
    if (std::memcmp(&a.samples[i], &b.samples[i], channels) != 0) ++n;
  return n;
}

// Starts the program at once and does not wait for a window. When output is named, standard output
// and error both go to that file, which is emptied first; otherwise they stay those of the test.
ScreenProgram::ScreenProgram(const Screen& screen, const std::filesystem::path& program,
                             const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
                             const std::filesystem::path& output) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = screen.Environment();
  env.insert(env.end(), extra.begin(), extra.end());
  int out = -1;
  if (!output.empty()) out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_ = Spawn(argv, env, -1, out);
  // The child has its own copies, so the test does not need this descriptor any longer.
  if (out >= 0) ::close(out);
}

ScreenProgram::~ScreenProgram() {
  // A program that Wait has already collected must not be signalled, since its process id may
  // belong to another process by now.
  if (pid_ <= 0 || ended_) return;
  ::kill(-pid_, SIGTERM);
  // The signals go to the negative id, which is the group that Spawn set up, so helpers started by
  // the program are ended too. Only the program itself is waited for.
  if (WaitChild(pid_, Clock::now() + std::chrono::seconds(10)) == -1) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// Returns the exit code, or -1 when the guard passed or a signal ended the program. After a passed
// guard ended_ is left alone, so Wait can be called again and the destructor still ends the
// program.
int ScreenProgram::Wait(int guardMs) {
  if (pid_ <= 0) return -1;
  int status = WaitChild(pid_, Clock::now() + std::chrono::milliseconds(guardMs));
  if (status == -1) return -1;
  ended_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kq::testkit
