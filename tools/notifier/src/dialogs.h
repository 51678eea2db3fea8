// The two dialogs of the save flow: the message dialog (129) and the Save As dialog. Both are
// owned by nobody but centred on the desktop and brought to the top; they run modally on the
// caller's thread.
#pragma once

#include <cstddef>
#include <string>

#include "notifier.h"
#include "platform/ui.h"

namespace notifier {

constexpr std::size_t kSaveNameBytes = 32768;  // the Save As dialog's file-name buffer

// Dialog 129 with the text, owned by the foreground window. Its result is not used.
void ShowMessageDialog(const std::string& text);

// The Save As dialog over the name buffer (the proposed name in, the chosen one out), with the
// choice's filter index and "qdv6" as default extension. False when it ended without a name;
// *error is then CommDlgExtendedError's code (0 for a plain cancel).
bool RunSaveAsDialog(char* name, std::size_t size, const SaveChoice& choice, DWORD* error);

// The message dialog's procedure (its parameter is the UTF-16 text to show) and the Save As
// dialog's hook; both centre their dialog on the desktop when it opens.
INT_PTR MessageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR SaveDialogHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace notifier
