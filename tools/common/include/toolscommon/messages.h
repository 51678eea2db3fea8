// The operator programs' message boxes (caredesk, flashkit): a string of the program's own table
// in the UI language, followed by " (code)" when the code is not 0, under the program's caption.
//
// A box without a given owner is owned by the thread's main window (the wizard sheet while it
// runs), else by none. UI thread only: the main window is kept per thread.
#pragma once

#include "platform/ui.h"
#include "platform/win.h"

namespace toolscommon {

// The thread's main window for boxes without an owner (null: none).
void SetThreadMainWindow(HWND window);
HWND GetThreadMainWindow();

// The string's text, "%s (%d)" with a non-zero code, with the warning icon. 0, or -100 (nothing
// shown) when the string is missing in the UI language.
int ShowWarningBox(const WCHAR* caption, UINT id, int code);
// The string's text with OK only and no icon; owned by owner when it is a window. 0 or -100.
int ShowInfoBox(const WCHAR* caption, UINT id, HWND owner = nullptr);

}  // namespace toolscommon
