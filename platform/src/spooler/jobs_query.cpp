// Job lists: enumeration and single-job queries with their status bits, job control (delete,
// cancel, pause, resume), and jobs held in the queue by their printer.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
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

// What the job lists need of one state document, kept per thread: when the first held job leaves,
// the jobs being written (whose writer may have ended), and per queue asked for its listed jobs
// (their places in the state's job list and their ids). It keeps the document's revision, not the
// document, which the next change may then make in place. A change of the state brings it up to
// date by the places the change's edits name, so that a query after a page of one job costs the
// same over a thousand jobs as over ten; where the edits are not known or move records within the
// list (a removal, an insertion, the list put whole), it is made again from the whole list.
struct Listing {
  std::vector<std::pair<std::size_t, DWORD>> jobs;  // place and id of each listed job, oldest first
  std::unordered_map<DWORD, std::size_t> placeOf;   // the place of the first listed job of an id
  bool repeated = false;                            // two listed jobs share an id (a state made by hand)
};
struct JobIndex {
  std::uint64_t revision = 0;                              // none: revisions start at 1
  std::size_t count = 0;                                   // records in the job list
  std::vector<std::size_t> writing;                        // places of listed jobs being written, rising
  std::set<std::pair<std::uint64_t, std::size_t>> leaves;  // leave time and place of held jobs
  std::unordered_map<std::size_t, std::uint64_t> leaveOf;  // place -> leave time
  std::map<std::string, Listing> queues;
  std::uint64_t FirstLeave() const {
    return leaves.empty() ? std::numeric_limits<std::uint64_t>::max() : leaves.begin()->first;
  }
};

const json* JobsOf(const json& doc) {
  const auto list = doc.find("jobs");
  return list != doc.end() && list->is_array() ? &*list : nullptr;
}

bool InQueue(const json& j) { return j.is_object() && j.value("in_queue", false); }

// Puts `place` in or out of the rising list `places`.
void Mark(std::vector<std::size_t>& places, std::size_t place, bool in) {
  const auto at = std::lower_bound(places.begin(), places.end(), place);
  const bool was = at != places.end() && *at == place;
  if (in && !was) places.insert(at, place);
  if (!in && was) places.erase(at);
}

// What the index keeps of the record `j` at `place`, whatever it kept of the one there before.
void Note(JobIndex& index, std::size_t place, const json& j) {
  Mark(index.writing, place, InQueue(j) && j.value("writing", false));
  if (const auto old = index.leaveOf.find(place); old != index.leaveOf.end()) {
    index.leaves.erase({old->second, place});
    index.leaveOf.erase(old);
  }
  if (InQueue(j) && j.contains("leave_at_ms")) {
    const auto leave = j["leave_at_ms"].get<std::uint64_t>();
    index.leaves.emplace(leave, place);
    index.leaveOf.emplace(place, leave);
  }
}

// The same for the listing of queue `name`.
void Note(Listing& listing, const std::string& name, std::size_t place, const json& j) {
  const bool listed = InQueue(j) && SameName(j.value("queue", std::string()), name);
  const DWORD id = listed ? j.value("id", 0u) : 0;
  auto at = std::lower_bound(listing.jobs.begin(), listing.jobs.end(), place,
                             [](const auto& job, std::size_t p) { return job.first < p; });
  const bool was = at != listing.jobs.end() && at->first == place;
  if (was && listed && at->second == id) return;
  if (was) {
    listing.placeOf.erase(at->second);
    at = listing.jobs.erase(at);
  }
  if (!listed) return;
  listing.jobs.insert(at, {place, id});
  if (!listing.placeOf.try_emplace(id, place).second) listing.repeated = true;
}

JobIndex Made(const json& doc) {
  JobIndex made;
  if (const json* jobs = JobsOf(doc)) {
    made.count = jobs->size();
    for (std::size_t i = 0; i < jobs->size(); ++i) Note(made, i, (*jobs)[i]);
  }
  return made;
}

// The place a token of a JSON pointer names in a list ("12"), or nullopt.
std::optional<std::size_t> PlaceOf(std::string_view token) {
  if (token.empty() || token.size() > 18 || (token.size() > 1 && token[0] == '0')) return std::nullopt;
  std::size_t place = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    place = place * 10 + static_cast<std::size_t>(c - '0');
  }
  return place;
}

// The places of the job list that `edits` changed in place or added at its end, given the list
// held `count` records before them (and then `count` those after); nullopt where an edit moved
// records or put the list whole.
std::optional<std::vector<std::size_t>> ChangedJobs(const std::vector<kq::rootstate::EditedPlace>& edits,
                                                    std::size_t& count) {
  std::vector<std::size_t> changed;
  for (const auto& e : edits) {
    std::string_view path = e.path;
    if (!path.starts_with("/jobs")) continue;
    path.remove_prefix(5);
    if (!path.empty() && path[0] != '/') continue;  // another member ("/jobs_x")
    if (path.empty()) return std::nullopt;
    path.remove_prefix(1);
    const std::size_t slash = path.find('/');
    const std::string_view token = path.substr(0, slash);
    const bool record = slash == std::string_view::npos;  // the record itself, not a field of it
    if (token == "-" && record && e.op == "add") {
      changed.push_back(count++);
      continue;
    }
    const auto place = PlaceOf(token);
    if (!place || *place >= count || (record && e.op != "replace")) return std::nullopt;
    changed.push_back(*place);
  }
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  return changed;
}

bool AnyRepeated(const JobIndex& index) {
  return std::any_of(index.queues.begin(), index.queues.end(), [](const auto& q) { return q.second.repeated; });
}

// Brings `index` up to `doc`, made from the document it was worked out of by `edits`; false
// where it cannot (the index is then of no document).
bool Follow(JobIndex& index, const json& doc, const std::vector<kq::rootstate::EditedPlace>& edits) {
  index.revision = 0;
  if (AnyRepeated(index)) return false;
  std::size_t count = index.count;
  const auto changed = ChangedJobs(edits, count);
  const json* jobs = JobsOf(doc);
  if (!changed || (jobs ? jobs->size() : 0) != count) return false;
  index.count = count;
  for (std::size_t place : *changed) {
    const json& j = (*jobs)[place];
    Note(index, place, j);
    for (auto& [name, listing] : index.queues) Note(listing, name, place, j);
  }
  return !AnyRepeated(index);
}

JobIndex& IndexOf(const StateView& view) {
  thread_local JobIndex index;
  if (index.revision == view.revision) return index;
  std::vector<kq::rootstate::EditedPlace> edits;
  const std::uint64_t from = index.revision;
  if (from != 0 && EditedSince(from, view.revision, edits) && Follow(index, *view.doc, edits)) {
    index.revision = view.revision;
    return index;
  }
  // Made whole before it is kept: a record that cannot be read keeps no index of half of them.
  index.revision = 0;
  JobIndex made = Made(*view.doc);
  made.revision = view.revision;
  index = std::move(made);
  return index;
}

const Listing& ListingOf(JobIndex& index, const json& doc, const std::string& queue) {
  auto [at, made] = index.queues.try_emplace(queue);
  Listing& listing = at->second;
  if (!made) return listing;
  if (const json* jobs = JobsOf(doc))
    for (std::size_t i = 0; i < jobs->size(); ++i) Note(listing, queue, i, (*jobs)[i]);
  return listing;
}

// The listed jobs of a queue, oldest first: records of `state`, which holds them. Reading them
// changes the state only where a held job's time is up or its writer ended. `listing` is valid
// until the thread's next listing.
struct ListedJobs {
  State state;
  const json* list = nullptr;  // the state's job list
  const Listing* listing = nullptr;
  std::size_t size() const { return listing->jobs.size(); }
  const json* at(std::size_t i) const { return &(*list)[listing->jobs[i].first]; }
  // Where job `id` stands among them.
  std::optional<std::size_t> PositionOf(DWORD id) const {
    const auto found = listing->placeOf.find(id);
    if (found == listing->placeOf.end()) return std::nullopt;
    const auto at = std::lower_bound(listing->jobs.begin(), listing->jobs.end(), found->second,
                                     [](const auto& job, std::size_t p) { return job.first < p; });
    return static_cast<std::size_t>(at - listing->jobs.begin());
  }
};

bool WritersGone(const json& doc, const JobIndex& index) {
  const json* jobs = JobsOf(doc);
  return jobs && std::any_of(index.writing.begin(), index.writing.end(),
                             [&](std::size_t place) { return WriterGone((*jobs)[place]); });
}

ListedJobs Listed(const std::string& queue) {
  StateView view = ReadView();
  JobIndex* index = &IndexOf(view);
  if (index->FirstLeave() <= kq::clock::NowMs() || WritersGone(*view.doc, *index)) {
    Edit(Settle);
    view = ReadView();
    index = &IndexOf(view);
  }
  const Listing& listing = ListingOf(*index, *view.doc, queue);
  return {view.doc, JobsOf(*view.doc), &listing};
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
    for (std::size_t i = firstJob; i < listed.size() && part.size() < count; ++i) part.push_back(listed.at(i));
    return Lay(part, firstJob, level, buffer, size, needed, returned);
  });
}

BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (needed) *needed = 0;
    std::string queue;
    if (!QueueName(printer, queue)) return FALSE;
    const ListedJobs listed = Listed(queue);
    if (const auto at = listed.PositionOf(jobId)) {
      DWORD n = 0;
      return Lay({listed.at(*at)}, static_cast<DWORD>(*at), level, buffer, size, needed, &n);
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
