// pkgsetup: the LANGID of its messages on the command line; exit code 1 when the installation
// failed (after its error box), else 0.
#include "installer.h"
#include "platform/host.h"

namespace {

// The command line after the program's name, as the application object receives it.
const WCHAR* ArgumentsOf(const WCHAR* line) {
  if (!line) return u"";
  bool quoted = false;
  for (; *line; ++line) {
    if (*line == u'"') quoted = !quoted;
    else if (!quoted && (*line == u' ' || *line == u'\t')) break;
  }
  while (*line == u' ' || *line == u'\t') ++line;
  return line;
}

}  // namespace

int main() {
  const LANGID language = pkgsetup::ParseLanguageId(ArgumentsOf(GetCommandLineW()));
  pkgsetup::InstallContext context;
  pkgsetup::RunInstall(context, language);
  return context.failed ? 1 : 0;
}
