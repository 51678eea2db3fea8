/*
 * Runs the whole installation inside the application's initialisation and turns the context's
 * failed flag into the exit code.
 */
#include "app.h"

#include "installer.h"

namespace pkgsetup {

BOOL CPminstApp::InitInstance() {
  CWinApp::InitInstance();
  const LANGID language = ParseLanguageId(m_lpCmdLine.c_str());
  InstallContext context;
  RunInstall(context, language);
  m_nExitCode = context.failed ? 1 : 0;
  return FALSE;
}

}  // namespace pkgsetup
