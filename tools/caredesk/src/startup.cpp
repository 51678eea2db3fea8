#include "startup.h"

#include "hosthelpers/hostenv.h"
#include "platform/nls.h"

namespace caredesk {
namespace {

// The text in lower case, as the C library's _wcslwr_s gives it.
std::u16string Lower(std::u16string_view text) {
  std::u16string out(text);
  if (!out.empty())
    LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_LOWERCASE, text.data(), static_cast<int>(text.size()), out.data(),
                 static_cast<int>(out.size()));
  return out;
}

}  // namespace

std::u16string ProgramFileNameLower(std::u16string_view modulePath) {
  std::size_t slash = modulePath.rfind(u'\\');
  return Lower(slash == std::u16string_view::npos ? modulePath : modulePath.substr(slash));
}

bool FileNameMeansDemo(std::u16string_view lowerFileName) { return lowerFileName.find(u"demo") != std::u16string_view::npos; }

bool CommandLineMeansDemo(std::u16string_view commandLine) {
  return Lower(commandLine).find(u"-demo") != std::u16string::npos;
}

StartChoice ChooseStart(std::u16string_view modulePath, std::u16string_view commandLine) {
  StartChoice choice;
  std::u16string fileName = ProgramFileNameLower(modulePath);
  choice.demoMode = FileNameMeansDemo(fileName) ? 1 : 0;
  choice.language = hosthelpers::ChooseUiLanguage(fileName.c_str());
  if (CommandLineMeansDemo(commandLine)) choice.demoMode = 1;
  return choice;
}

}  // namespace caredesk
