// Decisions the application makes at start, from its own file name and its command line (the
// file-name and command-line tests are the shared host helpers').
#pragma once

#include <string>
#include <string_view>

#include "platform/win.h"

namespace caredesk {

// What the start takes from the module path and the command line: demo mode (the file name
// contains "demo", or the command line "-demo") and the UI language (the file name's language
// token, else SetupLangID).
struct StartChoice {
  int demoMode = 0;
  LANGID language = 1033;
};
StartChoice ChooseStart(std::u16string_view modulePath, std::u16string_view commandLine);

// The name of the program's single-instance mutex.
constexpr const char16_t* kInstanceMutexName = u"CAREDESK";

}  // namespace caredesk
