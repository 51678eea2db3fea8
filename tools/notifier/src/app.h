// CKQMsgApp: the messenger's application object. Its initialisation does all the work: it
// initialises the common controls and runs the receiver's loop until the terminal event (or
// returns at once when another messenger runs), then reports failure, so that the process ends
// without a message pump.
#pragma once

#include "platform/afx.h"

namespace notifier {

class CKQMsgApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};

}  // namespace notifier
