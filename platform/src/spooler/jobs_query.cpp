// Job lists: enumeration and single-job queries with their status bits, job control (delete,
// cancel, pause, resume), and jobs held in the queue by their printer.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <unordered_map>

#include "handles.h"
#include "pack.h"
#include "platform/host.h"
#include "store.h"

using namespace kq::spooler::detail;

namespace {

bool QueueName(HANDLE printer, std::string& name) {
  PrinterHandle h;
  if (!WithHandle(printer, [&](PrinterHandle& r) { h = r; })) return false;
  if (h.kind != PrinterHandle::Kind::Queue) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  name = h.name;
  return true;
}

// A job whose printer held it for a limited time, once that time has passed.
bool LeavesNow(const json& j, std::uint64_t now) {
  return j.is_object() && j.value("in_queue", false) && j.contains("leave_at_ms") &&
         j["leave_at_ms"].get<std::uint64_t>() <= now;
}

// Jobs whose printer held them for a limited time leave the queue once that time has passed.
bool Settle(Edits& edits) {
  bool changed = ReclaimAbandonedJobs(edits);
  const json& doc = edits.doc();
  if (!doc.contains("jobs") || !doc.at("jobs").is_array()) return changed;
  const std::uint64_t now = kq::clock::NowMs();
  for (std::size_t i = 0; i < doc.at("jobs").size(); ++i) {
    const json& job = doc.at("jobs").at(i);
    if (!LeavesNow(job, now)) continue;
    const bool keep = KeepsPrintedJobs(FindQueue(doc, job.value("queue", std::string())));
    edits.Change(JobAt(i), [keep](json& record) {
      record["in_queue"] = false;
      record["status"] = JOB_STATUS_PRINTED;
      LetGoOfSpoolFile(record, keep);
    });
    changed = true;
  }
  return changed;
}

// What the job lists need of one state document, worked out once per document and thread (a
// query then costs the same over a thousand jobs as over ten): when the first held job leaves,
// the jobs being written (whose writer may have ended), and per queue asked for its listed jobs
// (their places in the state's job list) and where each job id stands among them. It keeps the
// document's revision, not the document, which the next change may then make in place.
struct Listing {
  std::vector<std::size_t> places;
  std::unordered_map<DWORD, std::size_t> position;
};
struct JobIndex {
  std::uint64_t revision = 0;
  std::uint64_t firstLeave = std::numeric_limits<std::uint64_t>::max();
  json writing = json::object();  // {"jobs": the records being written}
  std::map<std::string, Listing> queues;
};

JobIndex& IndexOf(const StateView& view) {
  thread_local JobIndex index;
  if (index.revision == view.revision) return index;
  // Made whole before it is kept: a record that cannot be read keeps no index of half of them.
  JobIndex made;
  made.writing["jobs"] = json::array();
  const json& doc = *view.doc;
  if (doc.contains("jobs") && doc["jobs"].is_array())
    for (const json& j : doc["jobs"]) {
      if (!j.is_object() || !j.value("in_queue", false)) continue;
      if (j.contains("leave_at_ms")) made.firstLeave = std::min(made.firstLeave, j["leave_at_ms"].get<std::uint64_t>());
      if (j.value("writing", false)) made.writing["jobs"].push_back(j);
    }
  made.revision = view.revision;
  index = std::move(made);
  return index;
}

const Listing& ListingOf(JobIndex& index, const json& doc, const std::string& queue) {
  auto [at, made] = index.queues.try_emplace(queue);
  Listing& listing = at->second;
  if (!made) return listing;
  if (!doc.contains("jobs") || !doc["jobs"].is_array()) return listing;
  const json& jobs = doc["jobs"];
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const json& j = jobs[i];
    if (j.is_object() && j.value("in_queue", false) && SameName(j.value("queue", std::string()), queue)) {
      listing.position.try_emplace(j.value("id", 0u), listing.places.size());
      listing.places.push_back(i);
    }
  }
  return listing;
}

// The listed jobs of a queue, oldest first: records of `state`, which holds them. Reading them
// changes the state only where a held job's time is up or its writer ended. `position` (valid
// until the thread's next listing) gives where a job id stands among them.
struct ListedJobs {
  State state;
  std::vector<const json*> jobs;
  const std::unordered_map<DWORD, std::size_t>* position = nullptr;
};
ListedJobs Listed(const std::string& queue) {
  StateView view = ReadView();
  JobIndex* index = &IndexOf(view);
  if (index->firstLeave <= kq::clock::NowMs() || AbandonedJobs(index->writing)) {
    Edit(Settle);
    view = ReadView();
    index = &IndexOf(view);
  }
  const Listing& listing = ListingOf(*index, *view.doc, queue);
  ListedJobs out{view.doc, {}};
  out.jobs.reserve(listing.places.size());
  for (std::size_t place : listing.places) out.jobs.push_back(&view.doc->at("jobs")[place]);
  out.position = &listing.position;
  return out;
}

template <class Info>
void Common(Info& r, const json& j, Packer& p, DWORD total, DWORD position) {
  r.JobId = j.value("id", 0u);
  r.pPrinterName = p.Put(U16(j.value("queue", std::string())), total);
  r.pMachineName = p.Put(u"\\\\localhost", total);
  r.pUserName = p.Put(U16(j.value("user", std::string())), total);
  r.pDocument = p.Put(U16(j.value("document", std::string())), total);
  r.pDatatype = p.Put(U16(j.value("datatype", std::string("RAW"))), total);
  r.pStatus = nullptr;
  r.Status = j.value("status", 0u);
  r.Priority = 1;
  r.Position = position;
  r.TotalPages = j.value("pages", 0u);
  r.PagesPrinted = 0;
  r.Submitted = SYSTEMTIME{};
}

BOOL Lay(const std::vector<const json*>& jobs, DWORD first, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
         DWORD* returned) {
  if (level != 1 && level != 2) {
    ::SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  const DWORD fixed = level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W);
  const auto count = static_cast<DWORD>(jobs.size());
  BOOL ok = Fill(fixed * count, buffer, size, needed, [&](Packer& p, DWORD total) {
    for (DWORD i = 0; i < count; ++i) {
      const json& j = *jobs[i];
      if (level == 1) {
        JOB_INFO_1W r{};
        Common(r, j, p, total, first + i + 1);
        p.PutRecord(i, r);
      } else {
        JOB_INFO_2W r{};
        Common(r, j, p, total, first + i + 1);
        r.pNotifyName = p.Put(U16(j.value("user", std::string())), total);
        r.pPrintProcessor = p.Put(u"winprint", total);
        r.pParameters = p.Put(u"", total);
        r.pDriverName = p.Put(u"", total);
        r.Size = static_cast<DWORD>(std::min<std::uint64_t>(SizeOf(j), 0xFFFFFFFFu));
        p.PutRecord(i, r);
      }
    }
  });
  if (returned) *returned = ok ? count : 0;
  return ok;
}

}  // namespace

BOOL EnumJobsW(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
               DWORD* returned) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (returned) *returned = 0;
    if (needed) *needed = 0;
    std::string queue;
    if (!QueueName(printer, queue)) return FALSE;
    const ListedJobs listed = Listed(queue);
    std::vector<const json*> part;
    for (std::size_t i = firstJob; i < listed.jobs.size() && part.size() < count; ++i) part.push_back(listed.jobs[i]);
    return Lay(part, firstJob, level, buffer, size, needed, returned);
  });
}

BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (needed) *needed = 0;
    std::string queue;
    if (!QueueName(printer, queue)) return FALSE;
    const ListedJobs listed = Listed(queue);
    if (const auto at = listed.position->find(jobId); at != listed.position->end()) {
      DWORD n = 0;
      return Lay({listed.jobs[at->second]}, static_cast<DWORD>(at->second), level, buffer, size, needed, &n);
    }
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  });
}

BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* info, DWORD command) {
  return Guarded(FALSE, [&]() -> BOOL {
    std::string queue;
    if (!QueueName(printer, queue)) return FALSE;
    if (level != 0 || info) {
      ::SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    DWORD error = 0;
    Edit([&](Edits& edits) {
      Settle(edits);
      const auto place = JobPlace(edits.doc(), jobId);
      const json* job = place ? &edits.doc().at("jobs").at(*place) : nullptr;
      if (!job || !job->value("in_queue", false) || !SameName(job->value("queue", std::string()), queue)) {
        error = ERROR_INVALID_PARAMETER;
        return true;
      }
      const Pointer at = JobAt(*place);
      const DWORD status = job->value("status", 0u);
      switch (command) {
        case JOB_CONTROL_DELETE:
        case JOB_CONTROL_CANCEL:
          edits.Put(at / "in_queue", false);
          edits.Put(at / "status", (status & ~JOB_STATUS_PAUSED) | JOB_STATUS_DELETED);
          edits.Put(at / "deleted", true);
          break;
        case JOB_CONTROL_PAUSE: edits.Put(at / "status", status | JOB_STATUS_PAUSED); break;
        case JOB_CONTROL_RESUME: edits.Put(at / "status", status & ~JOB_STATUS_PAUSED); break;
        default: error = ERROR_INVALID_PARAMETER;
      }
      return true;
    });
    if (error) {
      ::SetLastError(error);
      return FALSE;
    }
    return TRUE;
  });
}

namespace kq::spooler {

DWORD AddHeldJob(std::u16string_view queue, std::u16string_view document, DWORD status, DWORD holdMs) {
  DWORD id = 0;
  Guarded([&] {
    Edit([&](Edits& edits) {
      const auto q = QueuePlace(edits.doc(), U8(queue));
      if (!q) return false;
      int fd = -1;
      id = ClaimJob(edits, fd);
      if (!id) return false;
      ::close(fd);  // a held job has no bytes
      json job = {{"id", id},
                  {"queue", edits.doc().at(QueueAt(*q)).value("name", U8(queue))},
                  {"document", U8(document)},
                  {"datatype", "RAW"},
                  {"user", U8(CurrentUser())},
                  {"output", ""},
                  {"status", status},
                  {"pages", 1},
                  {"in_queue", true},
                  {"writes", json::array()},
                  {"submitted_ms", kq::clock::NowMs()}};
      if (holdMs) job["leave_at_ms"] = kq::clock::NowMs() + holdMs;
      AddJob(edits, std::move(job));
      return true;
    });
  });
  return id;
}

}  // namespace kq::spooler
