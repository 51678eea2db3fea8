// CPminstApp: the installer's application object. Its initialisation reads the LANGID from the
// command line, runs the whole sequence, keeps exit code 1 when it failed (0 otherwise) and
// returns FALSE, so the process ends without a message loop.
#pragma once

#include "platform/afx.h"

namespace pkgsetup {

class CPminstApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};

}  // namespace pkgsetup
