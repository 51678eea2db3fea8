// The log download: the worker that streams the printer's log into the open log file and
// reports each piece and the end to the log page, and the file operations of the log pages.
//
// The worker runs on its own thread and talks to the page only through the post function
// (WM_LOGPROGRESS posted to the page's window): (0, 0) for each piece received, then
// (result, 1) once at the end. It writes the file but never closes it: the page closes it
// after the final message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ui.h"
#include "platform/win.h"
#include "sheet_core.h"

namespace caredesk {

// The private message from the worker to the log page: lParam 0 one more piece (wParam 0),
// lParam 1 finished with wParam the transfer's error code.
constexpr UINT WM_LOGPROGRESS = 0x8000 + 10;

using LogProgressPost = void (*)(void* target, WPARAM wParam, LPARAM lParam);

struct LogTransfer {
  const SheetCore* sheet = nullptr;
  std::FILE* file = nullptr;  // null in demo mode
  LogProgressPost post = nullptr;
  void* target = nullptr;
};

// The worker's body: with a file, the sheet's DownloadLog writing every piece at once (a
// failing write does not end the transfer); without one (demo mode), 42,001 piece messages with
// a 1 ms pause after every 64th. Posts the final message and returns the result.
int RunLogTransfer(const LogTransfer& transfer);

// Creates (or truncates) the file at the Windows path and closes it again; false when it
// cannot be created.
bool CanCreateLogFile(const std::u16string& path);
// Opens the Windows path for binary writing ("wb"); null when it cannot be opened.
std::FILE* OpenLogFile(const std::u16string& path);

}  // namespace caredesk
