/*
 * Installs an Xlib error handler that discards every protocol error it receives.
 */
#include "x11_errors.h"

#include <X11/Xlib.h>

namespace kq::ui::detail {
namespace {

int Ignore(::Display*, XErrorEvent*) { return 0; }

}  // namespace

void IgnoreX11Errors() { XSetErrorHandler(Ignore); }

}  // namespace kq::ui::detail
