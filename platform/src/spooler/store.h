// The spooler's state document and the helpers that the spooler's files share.
//
// spooler/spooler.json holds {"ports": [...], "queues": [...], "jobs": [...], "drivers": [...],
// "monitors": [...], "next_job": n, "enum_error": e}; strings are UTF-8. It is a store of the
// host root (see host/rootstate.h: its recent changes are in spooler.json.journal). The bytes of
// job n are in spooler/jobs/n.spl, and the size of a job is the size of that file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/spooler.h"
#include "rootstate.h"

namespace kq::spooler::detail {

using nlohmann::json;
using Edits = kq::rootstate::Edits<json>;
using Pointer = json::json_pointer;

// The error of a call that met a damaged state file: one that cannot be read (cut short, empty,
// not JSON, of the wrong shape) or a value of the wrong type in it.
constexpr DWORD kInvalidData = ERROR_INVALID_DATA;
// The reason of a job whose process ended while it wrote or delivered it (ERROR_PROCESS_ABORTED).
constexpr DWORD kErrorProcessAborted = 1067;

// Thrown by Read and Update when the state file cannot be used (nothing is written then), and
// by Update when the state cannot be written.
struct DamagedState : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct StateNotWritten : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs one spooler call. The state file is outside input: a damaged one fails the call with
// kInvalidData (and `failed` as its result) instead of throwing out of the platform.
template <class R, class F>
R Guarded(R failed, F body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const StateNotWritten&) {
    ::SetLastError(ERROR_WRITE_FAULT);
  } catch (const std::exception&) {  // a damaged document (nlohmann's errors are std::exceptions)
    ::SetLastError(kInvalidData);
  }
  return failed;
}
template <class F>
void Guarded(F body) {
  Guarded(0, [&] {
    body();
    return 0;
  });
}

std::filesystem::path StateFile();
std::filesystem::path JobFile(DWORD id);
// Whether the queue record keeps its printed jobs' spool files (the "keep printed documents"
// attribute, queue null: no).
bool KeepsPrintedJobs(const json* queue);
// A printed job, once its port has the bytes, lets go of its spool file unless its queue keeps
// printed jobs: a copy of every job printed, a few hundred megabytes for a photograph, would
// fill the disk. The record keeps the job's size, which was its file's.
void LetGoOfSpoolFile(json& record, bool keep);
// The bytes spooled for a job so far (0 when it has no spool file).
std::uint64_t JobSize(DWORD id);
// A job record's size: its spool file's, or what the record kept when the file went.
std::uint64_t SizeOf(const json& job);
// Takes the next job number of the state whose spool file is not there yet (a file left by a job
// the state no longer lists is never written over), creates that file open for appending in `fd`
// and moves "next_job" on. Returns 0 (and no file) when the spool folder cannot be written.
// The file is held (a shared lock) through `fd`, which tells other processes that the job's
// writer is still there; a writer that hands the job to its port holds it by HoldJob meanwhile.
DWORD ClaimJob(Edits& edits, int& fd);
// Puts a new job record at the end of the state's job list. Of the jobs that left their queues
// the newest 32 keep their records; older ones are forgotten unless they still have a spool file.
void AddJob(Edits& edits, json job);
// A descriptor that holds the spool file of a job being delivered (-1 when it has none); closing
// it lets go.
int HoldJob(DWORD id);
// Jobs still being written or delivered ("writing") whose process has ended without a word: they
// fail (error, deleted) and their spool files go. Returns whether any did.
bool ReclaimAbandonedJobs(Edits& edits);
// Whether ReclaimAbandonedJobs would find a job to reclaim.
bool AbandonedJobs(const json& doc);
// Whether the job record `job` is one of those.
bool WriterGone(const json& job);

// The state document as it is now (shared, never changed in place); throws DamagedState.
using State = std::shared_ptr<const json>;
State Read();
// The same with the document's revision (see rootstate's View).
using StateView = kq::rootstate::View<json>;
StateView ReadView();
// Runs `change` on the state under the exclusive lock and keeps its edits when it returns true;
// returns what it returned. Throws DamagedState or StateNotWritten.
bool Update(const std::function<bool(json&)>& change);

// The same for a change that states its edits (see rootstate's Edits): it costs what it changes,
// whatever the number of jobs the state holds.
bool Edit(const std::function<bool(Edits&)>& change);

// The edits that led from the state of revision `from` to the one of revision `to` (see rootstate's
// EditedSince); false when this process no longer knows them.
bool EditedSince(std::uint64_t from, std::uint64_t to, std::vector<kq::rootstate::EditedPlace>& out);

// Where the record of job `id` stands in the state's job list (nullopt when it has none). Jobs are
// listed as their numbers were taken, in rising order, so the place is searched by halves; a list
// out of that order (a state made by hand) is searched through.
std::optional<std::size_t> JobPlace(const json& doc, DWORD id);
Pointer JobAt(std::size_t place);
// Where the record of queue `name` stands in the state's queue list.
std::optional<std::size_t> QueuePlace(const json& doc, const std::string& name);
Pointer QueueAt(std::size_t place);

// Why the spooler cannot use a state document (empty when it can).
std::string CheckState(const json& doc);

std::string U8(const WCHAR* text);
std::string U8(std::u16string_view text);
std::u16string U16(const std::string& text);

// Queue and port names compare without regard to ASCII case, as the spooler's do.
bool SameName(const std::string& a, const std::string& b);

json* FindQueue(json& doc, const std::string& name);
const json* FindQueue(const json& doc, const std::string& name);
// The configured ports followed by the built-in "FILE:" and "LPT1:" ports when they are not
// configured, then the ports of the installed monitors.
json Ports(const json& doc);
json FindPort(const json& doc, const std::string& name);  // null when there is none
json* FindJob(json& doc, DWORD id);

// Device modes of queues: the bytes of a DEVMODEW (public part and driver extra), kept as hex.
std::string Hex(const BYTE* data, DWORD size);
std::vector<BYTE> Unhex(const std::string& text);

// The monitor name of a port record.
std::string MonitorOf(const json& port);

// A port's fault hook: true (and the last error set) when the call of `kind` must fail now.
// Counts the calls that pass first. `kind` is one of "open", "start_doc", "start_page",
// "write", "end_page", "end_doc".
bool FaultDue(json& queue, const char* kind);

// Stores a printer-data value of a queue record (names keep the case they were created with).
void StoreValue(json& queue, const std::string& key, const std::string& value, DWORD type, const BYTE* data,
                DWORD size);

// What a port's monitor did with a job.
struct Delivery {
  std::string kind;      // "file", "tcp", "usb"
  std::string target;    // host path, "host:port" or the folder the bytes were kept in
  DWORD error = 0;       // 0, or the Win32 / Winsock error that stopped it
  DWORD holdStatus = 0;  // a USB printer keeps the job in the queue with this status
  DWORD holdMs = 0;      // for this long (0: until it is deleted)
};

// Hands the bytes of a finished job to the port's monitor (runs outside the state lock).
Delivery Deliver(const json& port, const json& job);

}  // namespace kq::spooler::detail
