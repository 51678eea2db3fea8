/*
 * Derives the demo flag and the UI language from the lower-cased program file name, then lets the
 * command line switch demo mode on, never off.
 */
#include "startup.h"

#include "hosthelpers/hostenv.h"

namespace caredesk {

StartChoice ChooseStart(std::u16string_view modulePath, std::u16string_view commandLine) {
  StartChoice choice;
  std::u16string fileName = hosthelpers::ProgramFileNameLower(modulePath);
  choice.demoMode = hosthelpers::FileNameMeansDemo(fileName) ? 1 : 0;
  choice.language = hosthelpers::ChooseUiLanguage(fileName.c_str());
  if (hosthelpers::CommandLineMeansDemo(commandLine)) choice.demoMode = 1;
  return choice;
}

}  // namespace caredesk
