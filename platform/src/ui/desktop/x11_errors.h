// What the X11 connections of the process do with a protocol error.
#pragma once

namespace kq::ui::detail {

// From now on an X protocol error is ignored instead of ending the process. Xlib reports errors
// asynchronously, often for a window the program has just closed while a request about it was
// still on its way to the server (a message box gone before the desktop's event for it);
// Xlib's default handler would end the whole program for that. Call before SDL starts its X11
// video driver, which passes the errors it does not expect on to this handler.
void IgnoreX11Errors();

}  // namespace kq::ui::detail
