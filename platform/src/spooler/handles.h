// Printer handles of this process: what each one opened and the document it has in progress.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/spooler.h"
#include "rootstate.h"

namespace kq::spooler::detail {

constexpr DWORD kNoLimit = 0xFFFFFFFFu;  // a queue that takes every write whole

// The document in progress on a handle: its spool file, kept open so that a write costs what
// writing its bytes costs, and what the state says of writes, read at the document's and each
// page's start (and again once this process changed a queue's faults).
struct Spooling {
  Spooling() = default;
  Spooling(const Spooling&) = delete;
  Spooling& operator=(const Spooling&) = delete;
  ~Spooling();

  std::mutex mutex;  // one write at a time on the file
  int fd = -1;
  DWORD limit = kNoLimit;         // the queue takes at most this much a write
  bool faultArmed = false;        // the queue has a write fault: each write counts it down in the state
  std::uint64_t faultSerial = 0;  // FaultSerial() when the two above were read
  std::vector<DWORD> writes;      // sizes of writes not yet in the job record
  std::size_t recorded = 0;       // write sizes the job record holds already
};

struct PrinterHandle {
  enum class Kind { Server, Queue, XcvPort, XcvMonitor } kind = Kind::Queue;
  std::string name;  // queue, port or monitor name (UTF-8)
  ACCESS_MASK access = 0;
  DWORD job = 0;                       // document in progress, 0 for none
  bool page = false;                   // a page is open
  std::shared_ptr<Spooling> spooling;  // while a document is in progress
};

// Counts the changes this process made to queues' write faults and limits.
std::uint64_t FaultSerial();
void CountFaultChange();

// The sizes of the writes of a job that this process's handles hold and its record does not
// yet (a document in progress records them at its page boundaries).
std::vector<DWORD> PendingWrites(DWORD job);

// Puts the write sizes of `s` not yet recorded at the end of the list of the job record at `job`.
void RecordWrites(rootstate::Edits<nlohmann::json>& edits, const nlohmann::json::json_pointer& job, Spooling& s);

// A new handle (owned by the table until Release).
HANDLE Register(PrinterHandle handle);
// Runs `use` on the handle's record under the table's lock; false (ERROR_INVALID_HANDLE set)
// for an unknown handle.
bool WithHandle(HANDLE h, const std::function<void(PrinterHandle&)>& use);
// Removes the handle; false for an unknown one. `out` receives its last state.
bool Release(HANDLE h, PrinterHandle& out);

}  // namespace kq::spooler::detail
