// The application: the UI language from the program's own file name, then the main dialog.
#pragma once

#include <string>

#include "platform/win.h"

namespace alphamaker {

// Initialises the common controls and the UI language, then runs the main dialog modally and
// returns when it has closed (the process then ends).
int RunApplication();

// The main dialog (101) alone, modal on the calling thread; its end code.
INT_PTR RunMainDialog();

// The part of the program's own path from its last backslash on (the file name with it).
std::u16string OwnFileNamePart();

}  // namespace alphamaker
