// Message boxes on the desktop (message_box.cpp).
#pragma once

#include <string>

#include "platform/ui.h"

namespace kq::ui::detail {

// Shows a modal message box owned by owner with the text, caption and the buttons of type's
// button set (its default button as type says), on the calling thread; returns the id of the
// button the user chose, or 0 when the box could not be shown.
int DesktopMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type);

}  // namespace kq::ui::detail
