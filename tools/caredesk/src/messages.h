// The maintenance tool's message boxes: warnings and information with the program's caption,
// and the mapping of a printer operation's error code to its localised message.
//
// UI thread only. The boxes are owned by the given window, else by the thread's main window
// (the sheet, once it runs), else by none.
#pragma once

#include <cstdint>

#include "platform/ui.h"
#include "platform/win.h"
#include "toolscommon/messages.h"

namespace caredesk {

constexpr const WCHAR* kCaption = u"KQV-6 Polytint PLVM Maintenance";

// The thread's main window for unowned boxes (null before the sheet exists).
using toolscommon::GetThreadMainWindow;
using toolscommon::SetThreadMainWindow;

// String id for an error code, 0 for code 0 (nothing to show).
std::uint32_t KqBidiErrorStringId(int code);

// String id's text, "%s (%d)" with a non-zero code; warning icon. 0, or -100 (nothing shown)
// when the string is missing in the UI language.
int ShowWarningBox(std::uint32_t id, int code);
// String id's text, OK only, no icon; owned by owner when given. 0 or -100.
int ShowInfoBox(std::uint32_t id, HWND owner = nullptr);
// The code's message through ShowWarningBox; code 0 shows nothing.
void ShowKqBidiError(int code);

}  // namespace caredesk
