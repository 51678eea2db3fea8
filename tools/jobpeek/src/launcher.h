// jobpeek, the viewer launcher: it loads the viewer library, calls its entry in mode 0 (the
// viewer then opens the file named by this process's first command-line argument, or its file
// chooser) and ends when the viewer's dialog has closed. It has no viewer of its own.
#pragma once

#include "platform/win.h"

namespace jobpeek {

inline constexpr char16_t kProgramName[] = u"jobpeek";  // the application's name
inline constexpr char16_t kViewerLibrary[] = u"jobpeeklib.dll";
constexpr unsigned kMissingLibraryString = 102;  // "missing Dll module\njobpeek cannot open."

// The launcher's whole work with the viewer taken from that library file: by name in the
// standard search order, else from the Windows directory's SysWOW64 folder; when neither loads,
// string 102 in the class library's message box (OK, the application's name as caption). A
// library without the entry point ends the run silently. Runs on the caller's thread.
void RunLauncher(const char16_t* library = kViewerLibrary);

}  // namespace jobpeek
