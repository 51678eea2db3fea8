// The viewer's entry: the library's application object and the steps of KQV6Quick before the
// main dialog runs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win.h"
#include "viewer/jobpeeklib.h"

namespace kq::viewer {

// End codes of KQV6Quick beside the dialog's own.
constexpr std::int64_t kNoDialog = -1;
constexpr std::int64_t kEndClose = 2;

// The path of a ViewerArgs block: its units up to the terminator; empty when the block holds no
// terminator within its 260 units (such a path is refused rather than read past its end).
std::u16string ArgsPath(const ViewerArgs& args);

// What the first four bytes of a file make of it.
enum class FileKind {
  Unreadable,  // no byte can be read (missing, empty, or no path)
  PrintFile,   // four zero bytes: the zero lead-in of a print stream
  TransFile,   // anything else
};
FileKind ClassifyFile(const std::u16string& path);

// 1 for a print file; 0 otherwise, after offering a trans file for saving as ".qdtr" (a Save As
// chooser over the foreground window, then a copy of the file, overwriting).
int CheckTransFile(const std::u16string& path);

// Runs the viewer for one KQV6Quick call.
std::int64_t RunViewer(const ViewerArgs* args);

}  // namespace kq::viewer
