// Printer handles of this process: what each one opened and the document it has in progress.
#pragma once

#include <functional>
#include <string>

#include "platform/spooler.h"

namespace kq::spooler::detail {

struct PrinterHandle {
  enum class Kind { Server, Queue, XcvPort, XcvMonitor } kind = Kind::Queue;
  std::string name;  // queue, port or monitor name (UTF-8)
  ACCESS_MASK access = 0;
  DWORD job = 0;      // document in progress, 0 for none
  bool page = false;  // a page is open
};

// A new handle (owned by the table until Release).
HANDLE Register(PrinterHandle handle);
// Runs `use` on the handle's record under the table's lock; false (ERROR_INVALID_HANDLE set)
// for an unknown handle.
bool WithHandle(HANDLE h, const std::function<void(PrinterHandle&)>& use);
// Removes the handle; false for an unknown one. `out` receives its last state.
bool Release(HANDLE h, PrinterHandle& out);

}  // namespace kq::spooler::detail
