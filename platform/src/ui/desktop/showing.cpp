// The choice between the desktop and headless windows, and the one connection to the desktop.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "bridge.h"
#include "display.h"
#include "hooks.h"
#include "platform/uidisplay.h"
#include "sdl_display.h"

namespace kq::ui::detail {
namespace {

struct Connection {
  std::once_flag once;
  Display* display = nullptr;  // written once, under once
  std::string reason;
};

Connection& TheConnection() {
  static auto* c = new Connection;  // never destroyed: the display thread outlives main
  return *c;
}

}  // namespace

Showing ShowingMode() {
  static const Showing mode = [] {
    const char* v = std::getenv("KQ_UI");
    return v && std::strcmp(v, "headless") == 0 ? Showing::Headless : Showing::Desktop;
  }();
  return mode;
}

// At the process's end the display thread is ended first: left running, it would go on calling
// the X libraries while the exit unloads them (a cursor made for a window that closed as the
// program ended crashed it there).
namespace {
void CloseDisplayAtExit() { kq::ui::CloseDisplay(); }
}  // namespace

Display* OpenDisplay(DisplayEvents& events, std::string* reason) {
  Connection& c = TheConnection();
  std::call_once(c.once, [&] {
    c.display = StartSdlDisplay(events, &c.reason);
    if (c.display) {
      ConnectDesktopClipboard(*c.display);
      std::atexit(CloseDisplayAtExit);
    }
  });
  if (!c.display && reason) *reason = c.reason;
  return c.display;
}

Display* CurrentDisplay() {
  if (ShowingMode() == Showing::Headless) return nullptr;
  return OpenDisplay(DesktopBridge(), nullptr);
}

}  // namespace kq::ui::detail

namespace kq::ui {

bool Headless() { return detail::ShowingMode() == detail::Showing::Headless; }

bool DisplayReady(std::string* reason) {
  if (Headless()) return true;
  return detail::OpenDisplay(detail::DesktopBridge(), reason) != nullptr;
}

void FlushDisplay() {
  if (Headless()) return;
  detail::DesktopPresentDrawn();
  if (detail::Display* d = detail::CurrentDisplay()) d->Flush();
}

void CloseDisplay() {
  if (Headless()) return;
  detail::Connection& c = detail::TheConnection();
  // Only a display that was opened is closed; none is opened for it.
  std::call_once(c.once, [&] { c.reason = "the display was closed"; });
  if (c.display) c.display->Close();
}

void RequireDisplay() {
  std::string reason;
  if (DisplayReady(&reason)) return;
  const char* program = program_invocation_short_name;
  std::string line = std::string(program && *program ? program : "program") + ": no display: " + reason + "\n";
  // One write, so that the line stays whole beside other output.
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
  std::_Exit(1);
}

}  // namespace kq::ui
