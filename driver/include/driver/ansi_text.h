// Texts of the driver's table files, which are in the machine's ANSI code page, as the dialogs
// show them.
#pragma once

#include <string>

namespace kq::driver {

// The NUL-terminated text converted from the ANSI code page (CP_ACP) to UTF-16; empty for an
// empty text or one the code page cannot convert.
std::u16string AnsiToWide(const char* text);

}  // namespace kq::driver
