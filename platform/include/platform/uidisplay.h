// Where the window system shows its windows: on the desktop, or headless for the test driver.
//
// A process shows its windows on the desktop (X11 or Wayland, the one DISPLAY or WAYLAND_DISPLAY
// names) unless it runs with the variable KQ_UI=headless, which the test kit and the tests'
// copies of the programs set; then windows exist only for the test driver (platform/uitest.h).
// A missing or unreachable display is never taken as a wish for headless windows: a program
// with windows says so and ends (RequireDisplay), and a window of a plug-in cannot be made
// (CreateWindowExW and the dialog and sheet calls fail as a refused dialog does).
#pragma once

#include <string>

#include "platform/win.h"

namespace kq::ui {

// True when the process keeps its windows headless (KQ_UI=headless).
KQ_PLATFORM_API bool Headless();

// For a program whose windows are its purpose, before it makes the first: connects to the
// desktop (unless headless). Without one it prints "<program>: no display: <why>" as one line on
// standard error and ends the process with exit code 1.
KQ_PLATFORM_API void RequireDisplay();

// Connects to the desktop once per process (later calls give the first answer). True when the
// windows can show there, or the process is headless; false with why not in *reason.
KQ_PLATFORM_API bool DisplayReady(std::string* reason = nullptr);

// Shows on the desktop what the calling thread's windows drew so far and waits until the desktop
// has taken it (as the thread's message loop would once idle); nothing when headless.
KQ_PLATFORM_API void FlushDisplay();

// For a program that ends its desktop before itself (a test's or benchmark's own X server): ends
// the desktop connection first, so that the desktop's end is not taken for a lost connection.
// The windows leave the desktop; nothing shows there afterwards. Nothing when headless or never
// connected.
KQ_PLATFORM_API void CloseDisplay();

}  // namespace kq::ui
