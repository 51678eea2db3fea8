#include "app.h"

#include <string>

#include "converter.h"
#include "hosthelpers/hostenv.h"
#include "platform/loader.h"

namespace alphamaker {

std::u16string OwnFileNamePart() {
  WCHAR path[520] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, 520);
  const std::u16string text(path, n < 520 ? n : 519);
  const auto cut = text.rfind(u'\\');
  return cut == std::u16string::npos ? text : text.substr(cut);
}

int RunApplication() {
  hosthelpers::SetAppLanguage(ChooseUiLanguage(OwnFileNamePart()));
  return 0;
}

}  // namespace alphamaker
