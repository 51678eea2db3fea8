// The class library's shared internals: the module's window map and the object waiting to be
// attached to the next dialog, page or sheet made on this thread.
#pragma once

#include <map>
#include <mutex>

#include "platform/afx.h"

namespace kq::afx::detail {

std::mutex& MapMutex();
std::map<HWND, CWnd*>& Permanent();

// The object the next dialog, page or sheet window made on this thread belongs to.
extern thread_local CWnd* t_pending;

// A device-context wrapper that never frees the context it wraps.
class BorrowedDC : public CDC {
 public:
  ~BorrowedDC() override;
};

// One turn of a modal loop: takes the next message of the thread and, unless the application's
// pre-translation takes it, translates and dispatches it. On WM_QUIT it posts the quit again (so
// the enclosing loop sees it too) and returns false.
bool PumpModalMessage();

}  // namespace kq::afx::detail
