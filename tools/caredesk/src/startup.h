// Decisions the application makes at start, from its own file name and its command line.
#pragma once

#include <string>
#include <string_view>

#include "platform/win.h"

namespace caredesk {

// The part of the module path from its last backslash on (the whole path without one), in
// lower case.
std::u16string ProgramFileNameLower(std::u16string_view modulePath);
// Demo mode from the lower-cased file name: it contains "demo".
bool FileNameMeansDemo(std::u16string_view lowerFileName);
// Demo mode from the command line: it contains "-demo" anywhere, in any case.
bool CommandLineMeansDemo(std::u16string_view commandLine);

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
