// Where the standard controls draw their text: the one account of it that their painting and
// the test driver's layout reads share, so that a check of whether a text fits measures what
// the user sees.
#pragma once

#include "platform/uitest.h"

namespace kq::ui::detail {

// The text area of a button (push button, check box, radio button, group box) or a text static
// of the given styles and client size; shown false for the kinds that draw no text.
kq::ui::test::TextArea TextAreaFor(const char16_t* className, DWORD style, DWORD exStyle, RECT r, HFONT font);

}  // namespace kq::ui::detail
