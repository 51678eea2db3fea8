// RAW jobs: documents, pages and writes on a queue handle.
//
// A write goes straight to the job's spool file, which the handle keeps open: the state is
// changed at the document's and the pages' boundaries only. The job's size is the size of its
// spool file, so what the job lists report is right at every moment, in every process; the
// sizes of the writes reach the job record at the next page boundary. A document the driver
// host writes gathers its small writes into blocks first (WriteInBlocks): there the moments are
// the host's band ends and page ends, and in the writing process every look at the job.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>

#include "handles.h"
#include "newfile.h"
#include "platform/host.h"
#include "store.h"

using namespace kq::spooler::detail;

namespace kq::spooler::detail {

namespace {
std::atomic<std::uint64_t> g_faultChanges{0};  // this process's changes to write faults and limits
}  // namespace

std::uint64_t FaultSerial() { return g_faultChanges.load(); }
void CountFaultChange() { ++g_faultChanges; }

namespace {

std::mutex g_documentsMutex;
std::map<DWORD, std::weak_ptr<Spooling>> g_documents;  // this process's documents in progress

std::shared_ptr<Spooling> DocumentOf(DWORD job) {
  std::lock_guard lock(g_documentsMutex);
  const auto at = g_documents.find(job);
  return at == g_documents.end() ? nullptr : at->second.lock();
}

// Before a fork: the child gets no copy of bytes the parent has yet to write.
void WriteAllPending() {
  std::vector<std::shared_ptr<Spooling>> open;
  {
    std::lock_guard lock(g_documentsMutex);
    for (const auto& [job, document] : g_documents)
      if (auto s = document.lock()) open.push_back(std::move(s));
  }
  for (const auto& s : open) {
    std::lock_guard lock(s->mutex);
    WritePending(*s);
  }
}

}  // namespace

Spooling::~Spooling() {
  // Bytes still waiting belong to a document that did not end: it is cancelled with its file.
  if (job) {
    std::lock_guard lock(g_documentsMutex);
    const auto at = g_documents.find(job);
    if (at != g_documents.end() && at->second.expired()) g_documents.erase(at);
  }
  behind.reset();  // the block on its way lands before the file closes
  if (fd >= 0) ::close(fd);
}

void OpenDocument(DWORD job, const std::shared_ptr<Spooling>& spooling) {
  static std::once_flag forks;
  std::call_once(forks, [] { ::pthread_atfork(WriteAllPending, nullptr, nullptr); });
  spooling->job = job;
  std::lock_guard lock(g_documentsMutex);
  g_documents[job] = spooling;
}

namespace {

// The document's error, once the block on its way has landed.
DWORD Landed(Spooling& s) {
  if (!s.failure && s.behind) s.failure = s.behind->Land();
  return s.failure;
}

// The full block of waiting bytes on its way to the file, written here where no thread can.
void SendBlock(Spooling& s) {
  if (!Landed(s)) {
    if (!s.behind) s.behind = std::make_unique<kq::host::detail::WriteBehind>(s.fd);
    if (s.behind->Send(s.pending, s.failure) || s.failure) return;
  }
  WritePending(s);
}

}  // namespace

DWORD WritePending(Spooling& s) {
  if (!Landed(s) && !s.pending.empty())
    s.failure = kq::host::detail::WriteAll(s.fd, s.pending.data(), s.pending.size());
  s.pending.clear();
  return s.failure;
}

void WritePendingOf(DWORD job) {
  if (const auto s = DocumentOf(job)) {
    std::lock_guard lock(s->mutex);
    WritePending(*s);
  }
}

// Write sizes kept per job record: enough to tell how a program writes its job, and few enough that
// a day of jobs keeps the state small, as every call reads it whole and every change rewrites it.
constexpr std::size_t kRecordedWrites = 256;

void RecordWrites(Edits& edits, const Pointer& job, Spooling& s) {
  if (s.writes.empty()) return;
  const json& record = edits.doc().at(job);
  if (!record.contains("writes") || !record.at("writes").is_array()) edits.Put(job / "writes", json::array());
  for (DWORD w : s.writes) edits.Put(job / "writes" / "-", w);
  s.recorded += s.writes.size();
  s.writes.clear();
}

}  // namespace kq::spooler::detail

namespace {

// The queue handle's state, or false with ERROR_INVALID_HANDLE.
bool QueueHandle(HANDLE printer, PrinterHandle& out) {
  bool ok = WithHandle(printer, [&](PrinterHandle& h) { out = h; });
  if (ok && out.kind != PrinterHandle::Kind::Queue) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return ok;
}

void SetHandle(HANDLE printer, DWORD job, bool page, std::shared_ptr<Spooling> spooling) {
  WithHandle(printer, [&](PrinterHandle& h) {
    h.job = job;
    h.page = page;
    h.spooling = std::move(spooling);
  });
}

// What the queue record says of writes, kept by the document in progress.
void TakeWriteSettings(const json& queue, Spooling& s) {
  s.limit = queue.value("limit_writes", kNoLimit);
  s.faultArmed = queue.contains("faults") && queue["faults"].is_object() && queue["faults"].contains("write");
  s.faultSerial = FaultSerial();
}

// Whether a fault of `kind` on the queue at `queue` fails its call now (the last error set then);
// counts the fault's calls down in the state.
bool FaultDueAt(Edits& edits, const Pointer& queue, const char* kind) {
  const json& record = edits.doc().at(queue);
  if (!record.contains("faults") || !record.at("faults").is_object() || !record.at("faults").contains(kind))
    return false;
  bool due = false;
  edits.Change(queue, [&](json& q) { due = FaultDue(q, kind); });
  return due;
}

// Runs a step of a job under the state lock: `step` gets the state's edits and where the queue
// and job records stand, and returns the error to report (0 for success). Faults of `kind` on the
// queue fail the step first.
DWORD JobStep(const PrinterHandle& h, const char* kind,
              const std::function<DWORD(Edits&, const Pointer& queue, const Pointer& job)>& step) {
  DWORD error = 0;
  Edit([&](Edits& edits) {
    const auto q = QueuePlace(edits.doc(), h.name);
    const auto j = JobPlace(edits.doc(), h.job);
    if (!q || !j) {
      error = ERROR_INVALID_HANDLE;
      return false;
    }
    const Pointer queue = QueueAt(*q), job = JobAt(*j);
    DWORD lost = 0;
    if (h.spooling) {
      std::lock_guard lock(h.spooling->mutex);
      lost = WritePending(*h.spooling);
      RecordWrites(edits, job, *h.spooling);
      TakeWriteSettings(edits.doc().at(queue), *h.spooling);
    }
    if (lost) {
      error = lost;
      return true;
    }
    if (FaultDueAt(edits, queue, kind)) {
      error = ::GetLastError();
      return true;
    }
    error = step(edits, queue, job);
    return true;
  });
  return error;
}

// Appends `size` bytes to the spool file (of a write of `asked` bytes), through the block of
// waiting bytes; ERROR_DISK_FULL, ERROR_FILE_TOO_LARGE or ERROR_WRITE_FAULT when the file did not
// take bytes of this write or of one before it.
DWORD Spool(Spooling& s, const void* data, DWORD size, DWORD asked) {
  const auto* bytes = static_cast<const char*>(data);
  if (!s.inBlocks) {
    if (const DWORD error = kq::host::detail::WriteAll(s.fd, bytes, size)) return error;
  } else {
    if (s.pending.size() + size > Spooling::kBlock) SendBlock(s);
    if (s.failure) return s.failure;
    if (s.pending.capacity() < Spooling::kBlock) s.pending.reserve(Spooling::kBlock);
    s.pending.insert(s.pending.end(), bytes, bytes + size);
    if (s.pending.size() >= Spooling::kBlock) SendBlock(s);
    if (s.failure) return s.failure;
  }
  if (s.recorded + s.writes.size() < kRecordedWrites) s.writes.push_back(asked);
  return 0;
}

}  // namespace

DWORD StartDocPrinterW(HANDLE printer, DWORD level, const BYTE* docInfo) {
  return Guarded(DWORD{0}, [&]() -> DWORD {
    PrinterHandle h;
    if (!QueueHandle(printer, h)) return 0;
    if (level != 1) {
      ::SetLastError(ERROR_INVALID_LEVEL);
      return 0;
    }
    if (!docInfo) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (h.job) {
      ::SetLastError(ERROR_INVALID_PRINTER_STATE);
      return 0;
    }
    DOC_INFO_1W info;
    std::memcpy(&info, docInfo, sizeof(info));
    std::string datatype = info.pDatatype ? U8(info.pDatatype) : "RAW";
    if (!SameName(datatype, "RAW")) {
      ::SetLastError(ERROR_INVALID_DATATYPE);
      return 0;
    }
    DWORD id = 0;
    DWORD error = 0;
    auto spooling = std::make_shared<Spooling>();
    Edit([&](Edits& edits) {
      const auto q = QueuePlace(edits.doc(), h.name);
      if (!q) {
        error = ERROR_INVALID_HANDLE;
        return false;
      }
      if (FaultDueAt(edits, QueueAt(*q), "start_doc")) {
        error = ::GetLastError();
        return true;
      }
      ReclaimAbandonedJobs(edits);
      id = ClaimJob(edits, spooling->fd);
      if (!id) {
        error = ERROR_WRITE_FAULT;
        return false;
      }
      const json& queue = edits.doc().at(QueueAt(*q));
      TakeWriteSettings(queue, *spooling);
      AddJob(edits, {{"id", id},
                     {"queue", queue.value("name", h.name)},
                     {"document", U8(info.pDocName)},
                     {"datatype", datatype},
                     {"user", U8(kq::spooler::CurrentUser())},
                     {"output", U8(info.pOutputFile)},
                     {"status", JOB_STATUS_SPOOLING},
                     {"pages", 0},
                     {"in_queue", true},
                     {"writing", true},
                     {"writes", json::array()},
                     {"submitted_ms", kq::clock::NowMs()}});
      return true;
    });
    if (error) {
      ::SetLastError(error);
      return 0;
    }
    OpenDocument(id, spooling);
    SetHandle(printer, id, false, std::move(spooling));
    return id;
  });
}

BOOL StartPagePrinter(HANDLE printer) {
  return Guarded(FALSE, [&]() -> BOOL {
    PrinterHandle h;
    if (!QueueHandle(printer, h)) return FALSE;
    if (!h.job) {
      ::SetLastError(ERROR_SPL_NO_STARTDOC);
      return FALSE;
    }
    DWORD error = JobStep(h, "start_page", [](Edits& edits, const Pointer&, const Pointer& job) {
      edits.Put(job / "pages", edits.doc().at(job).value("pages", 0u) + 1);
      return DWORD{0};
    });
    if (error) {
      ::SetLastError(error);
      return FALSE;
    }
    SetHandle(printer, h.job, true, h.spooling);
    return TRUE;
  });
}

BOOL WritePrinter(HANDLE printer, const void* data, DWORD size, DWORD* written) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (written) *written = 0;
    // The handle's document only: a write copies no more of the handle than it needs.
    PrinterHandle h;
    bool queue = false;
    if (!WithHandle(printer, [&](PrinterHandle& r) {
          queue = r.kind == PrinterHandle::Kind::Queue;
          h.job = r.job;
          h.spooling = r.spooling;
        }))
      return FALSE;
    if (!queue) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!h.job || !h.spooling) {
      ::SetLastError(ERROR_SPL_NO_STARTDOC);
      return FALSE;
    }
    if (!written || (size > 0 && !data)) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Spooling& s = *h.spooling;
    std::unique_lock lock(s.mutex);
    if (s.faultArmed || s.faultSerial != FaultSerial()) {
      lock.unlock();
      WithHandle(printer, [&](PrinterHandle& r) { h.name = r.name; });
      lock.lock();
    }
    if (s.faultSerial != FaultSerial()) {
      // This process changed a queue's faults since: read the queue's settings again (the lock
      // is let go meanwhile: the state's lock is always taken before this one).
      lock.unlock();
      const State state = Read();
      lock.lock();
      if (const json* q = FindQueue(*state, h.name)) TakeWriteSettings(*q, s);
    }
    DWORD accepted = 0;
    DWORD error = 0;
    if (!s.faultArmed) {
      accepted = std::min(size, s.limit);
      error = Spool(s, data, accepted, size);
    } else {
      // A write fault counts its writes down in the state (a test's hook, not the printing road).
      lock.unlock();
      error = JobStep(h, "write", [&](Edits&, const Pointer&, const Pointer&) -> DWORD {
        std::lock_guard again(s.mutex);
        accepted = std::min(size, s.limit);
        return Spool(s, data, accepted, size);
      });
      if (error) accepted = 0;
    }
    if (error) {
      ::SetLastError(error);
      return FALSE;
    }
    *written = accepted;
    return TRUE;
  });
}

namespace {

// The handle's document in progress, or null with ERROR_SPL_NO_STARTDOC (or the handle's error).
std::shared_ptr<Spooling> DocumentOnHandle(HANDLE printer) {
  PrinterHandle h;
  if (!QueueHandle(printer, h)) return nullptr;
  if (!h.job || !h.spooling) ::SetLastError(ERROR_SPL_NO_STARTDOC);
  return h.job ? h.spooling : nullptr;
}

}  // namespace

namespace kq::spooler {

BOOL WriteInBlocks(HANDLE printer) {
  return Guarded(FALSE, [&]() -> BOOL {
    const auto s = DocumentOnHandle(printer);
    if (!s) return FALSE;
    std::lock_guard lock(s->mutex);
    s->inBlocks = true;
    return TRUE;
  });
}

BOOL WriteTakenBytes(HANDLE printer) {
  return Guarded(FALSE, [&]() -> BOOL {
    const auto s = DocumentOnHandle(printer);
    if (!s) return FALSE;
    std::lock_guard lock(s->mutex);
    if (const DWORD error = WritePending(*s)) {
      ::SetLastError(error);
      return FALSE;
    }
    return TRUE;
  });
}

}  // namespace kq::spooler

BOOL EndPagePrinter(HANDLE printer) {
  return Guarded(FALSE, [&]() -> BOOL {
    PrinterHandle h;
    if (!QueueHandle(printer, h)) return FALSE;
    if (!h.job) {
      ::SetLastError(ERROR_SPL_NO_STARTDOC);
      return FALSE;
    }
    DWORD error = JobStep(h, "end_page", [](Edits&, const Pointer&, const Pointer&) { return DWORD{0}; });
    SetHandle(printer, h.job, false, h.spooling);
    if (error) {
      ::SetLastError(error);
      return FALSE;
    }
    return TRUE;
  });
}

BOOL EndDocPrinter(HANDLE printer) {
  return Guarded(FALSE, [&]() -> BOOL {
    PrinterHandle h;
    if (!QueueHandle(printer, h)) return FALSE;
    if (!h.job) {
      ::SetLastError(ERROR_SPL_NO_STARTDOC);
      return FALSE;
    }
    json job;
    json port;
    bool keep = false;
    DWORD error = JobStep(h, "end_doc", [&](Edits& edits, const Pointer& queue, const Pointer& record) {
      edits.Put(record / "status", JOB_STATUS_PRINTING);
      job = edits.doc().at(record);
      port = FindPort(edits.doc(), edits.doc().at(queue).value("port", std::string()));
      keep = KeepsPrintedJobs(&edits.doc().at(queue));
      return DWORD{0};
    });
    if (error) {
      ::SetLastError(error);
      return FALSE;
    }
    SetHandle(printer, 0, false, nullptr);
    // The job stays held while its port has it, so that it is not taken for one whose writer died.
    const int held = HoldJob(h.job);
    h.spooling.reset();  // closes the spool file (no other holder: the handle let it go)
    // The monitor runs without the state lock, so a slow printer holds up no other caller.
    Delivery d;
    if (port.is_null())
      d = {"", "", ERROR_UNKNOWN_PORT};
    else
      d = Deliver(port, job);
    Edit([&](Edits& edits) {
      const auto place = JobPlace(edits.doc(), h.job);
      if (!place) return false;
      edits.Change(JobAt(*place), [&](json& record) {
        record.erase("writing");
        record["delivery"] = d.kind;
        record["target"] = d.target;
        record["delivery_error"] = d.error;
        if (d.error) {
          record["status"] = JOB_STATUS_ERROR;  // stays in the queue, as a job the port refused
        } else if (d.holdStatus) {
          record["status"] = d.holdStatus;  // the printer keeps it listed for now
          if (d.holdMs) record["leave_at_ms"] = kq::clock::NowMs() + d.holdMs;
        } else {
          record["status"] = JOB_STATUS_PRINTED;
          record["in_queue"] = false;
          LetGoOfSpoolFile(record, keep);
        }
      });
      return true;
    });
    if (held >= 0) ::close(held);
    return TRUE;
  });
}
