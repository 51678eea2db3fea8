// Printer handles of this process: what each one opened and the document it has in progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/spooler.h"
#include "rootstate.h"
#include "write_behind.h"

namespace kq::spooler::detail {

constexpr DWORD kNoLimit = 0xFFFFFFFFu;  // a queue that takes every write whole

// The document in progress on a handle: its spool file, kept open so that a write costs what
// writing its bytes costs, and what the state says of writes, read at the document's and each
// page's start (and again once this process changed a queue's faults). In a document the driver
// host writes in blocks, small writes wait in `pending` and reach the file a block at a time, and
// before anything of this process looks at the job's size or bytes, a page or the document
// ends, the host ends a band or this process forks. A full block goes to the file on a thread of
// the document's own while the next one fills.
struct Spooling {
  Spooling() = default;
  Spooling(const Spooling&) = delete;
  Spooling& operator=(const Spooling&) = delete;
  ~Spooling();

  static constexpr std::size_t kBlock = std::size_t{1} << 20;  // bytes a write to the file takes

  std::mutex mutex;  // one write at a time on the file
  int fd = -1;
  DWORD job = 0;                  // the job the file holds
  bool inBlocks = false;          // small writes wait for a block (else each goes to the file)
  std::vector<char> pending;      // bytes taken but not yet in the file
  DWORD failure = 0;              // the error of a write that lost taken bytes: the document fails
  DWORD limit = kNoLimit;         // the queue takes at most this much a write
  bool faultArmed = false;        // the queue has a write fault: each write counts it down in the state
  std::uint64_t faultSerial = 0;  // FaultSerial() when the two above were read
  std::vector<DWORD> writes;      // sizes of writes not yet in the job record
  std::size_t recorded = 0;       // write sizes the job record holds already
  std::unique_ptr<kq::host::detail::WriteBehind> behind;  // from the first full block
};

// This process's document of the job, when it has one in progress.
void OpenDocument(DWORD job, const std::shared_ptr<Spooling>& spooling);
// Writes what waits of a document into its spool file (the caller holds its mutex); the error
// of a write that failed, then and every time after.
DWORD WritePending(Spooling& s);
// What waits of this process's document of the job, into its spool file.
void WritePendingOf(DWORD job);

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
