// CKQQuickApp: the launcher's application object, named "jobpeek" (the caption of its one
// message box). Its initialisation runs the launcher and reports failure, so that the process
// ends without a message loop.
#pragma once

#include "platform/afx.h"

namespace jobpeek {

class CKQQuickApp : public CWinApp {
 public:
  CKQQuickApp();
  BOOL InitInstance() override;
};

}  // namespace jobpeek
