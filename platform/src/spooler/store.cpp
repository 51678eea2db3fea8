/*
 * Keeps the state document and the jobs' spool files in step, and answers the lookups made on
 * them. A job starts with ClaimJob, which makes its spool file and takes its number, and AddJob,
 * which appends its record; LetGoOfSpoolFile or ReclaimAbandonedJobs later removes the bytes.
 * State reads and changes go through a store built on StateFile and CheckState, whose bad outcomes
 * become exceptions. A lock on the spool file shows that a job's process still lives, so the
 * "writing" flag means little without it. Lookups give places or pointers into one document, which
 * edits can move, while Ports builds a fresh list at each call.
 */
#include "store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>

#include "handles.h"
#include "platform/host.h"
#include "platform/usb.h"
#include "rootstate.h"

namespace kq::spooler::detail {

using kq::rootstate::Kind;

std::filesystem::path StateFile() { return kq::host::Root() / "spooler" / "spooler.json"; }
std::filesystem::path JobFile(DWORD id) {
  return kq::host::Root() / "spooler" / "jobs" / (std::to_string(id) + ".spl");
}

namespace {

// A file that cannot be examined counts as 0 bytes, so a caller cannot tell an empty spool file
// from one that is gone.
std::uint64_t FileSize(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

std::uint64_t JobSize(DWORD id) {
  WritePendingOf(id);  // what this process's document of it has taken counts
  return FileSize(JobFile(id));
}

// Creating the file is itself the test that a number is free. With next_job 7 and a leftover
// 7.spl, the first open fails with EEXIST, 8.spl is created, and next_job becomes 9. Number 0 is
// never handed out, since it is the failure result: the search starts at 1 or above and ends if
// the count wraps round to 0.
DWORD ClaimJob(Edits& edits, int& fd) {
  std::error_code ec;
  std::filesystem::create_directories(JobFile(0).parent_path(), ec);
  for (DWORD id = std::max(edits.doc().value("next_job", 1u), 1u); id != 0; ++id) {
    // O_EXCL makes an existing file an error instead of opening it, which keeps a leftover job's
    // bytes from being appended to.
    fd = ::open(JobFile(id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::flock(fd, LOCK_SH);  // under the state's lock: no other process looks in between
      edits.Put(Pointer("/next_job"), id + 1);
      return id;
    }
    // A taken number is the one reason to try the next. Another error, such as a folder that
    // cannot be written, would come back for number after number.
    if (errno != EEXIST) break;
  }
  fd = -1;
  return 0;
}

namespace {

constexpr std::size_t kLeftJobsKept = 32;  // records of jobs that left their queues, newest kept

// Forgets the oldest records of jobs that left their queues (printed, deleted or failed) beyond
// the newest kLeftJobsKept: the list would otherwise grow by every job ever printed, and every
// look at the state reads it whole. A job still being written, and one whose spool file is kept
// (a queue that keeps its printed documents), keep their records.
void ForgetOldestLeftJobs(Edits& edits) {
  // The list must already be there, because at() throws on a missing key; AddJob makes it first.
  const json& jobs = edits.doc().at("jobs");
  if (!jobs.is_array()) return;
  std::vector<std::size_t> left;  // places of records that may go, oldest first
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const json& j = jobs[i];
    struct stat st {};
    // A failed stat means that the spool file is gone. Records that still have one are left out of
    // the count as well, so they do not use up places among the newest kept.
    if (j.is_object() && !j.value("in_queue", false) && !j.value("writing", false) &&
        ::stat(JobFile(j.value("id", 0u)).c_str(), &st) != 0)
      left.push_back(i);
  }
  // With 35 such records, k runs 2, 1, 0 and the three oldest go. This happens before the new
  // record is appended, so that one is never a candidate.
  if (left.size() <= kLeftJobsKept) return;
  // From the last one forgotten back, so that the places of the others hold.
  for (std::size_t k = left.size() - kLeftJobsKept; k-- > 0;) edits.Remove(Pointer("/jobs/" + std::to_string(left[k])));
}

}  // namespace

void AddJob(Edits& edits, json job) {
  // Both steps below need an array here: the first reads the list, and the "-" of the second
  // pointer means the place after an array's last element.
  if (!edits.doc().contains("jobs")) edits.Put(Pointer("/jobs"), json::array());
  ForgetOldestLeftJobs(edits);
  edits.Put(Pointer("/jobs/-"), std::move(job));
}

// The lock belongs to this open of the file, so it lasts until the descriptor is closed, or until
// the process ends and the system closes it. If WriterGone is probing the file at that moment, the
// call waits for the probe to finish.
int HoldJob(DWORD id) {
  int fd = ::open(JobFile(id).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::flock(fd, LOCK_SH);
  return fd;
}

// The recorded size comes first because the file may have been removed since; a record without one
// is still measured by its file.
std::uint64_t SizeOf(const json& job) {
  if (job.contains("size") && job["size"].is_number_unsigned()) return job["size"].get<std::uint64_t>();
  return JobSize(job.value("id", 0u));
}

bool KeepsPrintedJobs(const json* queue) {
  return queue && queue->is_object() && (queue->value("attributes", DWORD{0}) & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) != 0;
}

void LetGoOfSpoolFile(json& record, bool keep) {
  if (keep) return;
  const std::filesystem::path file = JobFile(record.value("id", 0u));
  // The size has to be taken before the unlink, as afterwards it would read as 0. A kept file
  // needs no recorded size, since SizeOf can measure it.
  record["size"] = FileSize(file);  // the document has ended: nothing of it is pending
  ::unlink(file.c_str());
}

// A job whose writer (or deliverer) holds its spool file no more: the process ended without
// ending the document. A job that lost its spool file has no writer either.
bool WriterGone(const json& j) {
  if (!j.is_object() || !j.value("in_queue", false) || !j.value("writing", false)) return false;
  int fd = ::open(JobFile(j.value("id", 0u)).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  // An exclusive lock is granted only when no other open of the file holds a shared one. Locks of
  // separate opens conflict even inside one process, so this process's own running jobs also count
  // as held. LOCK_NB gives the answer at once instead of waiting for the writer to finish.
  const bool gone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return gone;
}

// Needs only a document to read and stops at the first hit, so it can be asked without starting an
// edit.
bool AbandonedJobs(const json& doc) {
  if (!doc.contains("jobs") || !doc.at("jobs").is_array()) return false;
  return std::any_of(doc.at("jobs").begin(), doc.at("jobs").end(), WriterGone);
}

bool ReclaimAbandonedJobs(Edits& edits) {
  const json& doc = edits.doc();
  if (!doc.contains("jobs") || !doc.at("jobs").is_array()) return false;
  bool changed = false;
  // Records are changed where they stand and not removed, so the index stays right throughout the
  // loop.
  for (std::size_t i = 0; i < doc.at("jobs").size(); ++i) {
    if (!WriterGone(doc.at("jobs").at(i))) continue;
    // Clearing both flags keeps WriterGone from picking the record again. With its spool file gone
    // too, the record becomes one that ForgetOldestLeftJobs may drop.
    edits.Change(JobAt(i), [](json& j) {
      j.erase("writing");
      j["in_queue"] = false;
      j["status"] = JOB_STATUS_ERROR | JOB_STATUS_DELETED;
      j["delivery_error"] = kErrorProcessAborted;
      ::unlink(JobFile(j.value("id", 0u)).c_str());
    });
    changed = true;
  }
  return changed;
}

std::string CheckState(const json& doc) {
  using kq::rootstate::CheckRecords;
  // The whole list of reasons is built before the loop starts, so every check runs; the first
  // reason that is not empty, in the order written here, is returned.
  for (const std::string& reason : {
           kq::rootstate::CheckFields(doc, {{"next_job", Kind::kUnsigned}, {"enum_error", Kind::kUnsigned}}, "the"),
           CheckRecords(doc, "ports",
                        {{"name", Kind::kString},
                         {"kind", Kind::kString},
                         {"host", Kind::kString},
                         {"port_number", Kind::kUnsigned},
                         {"output", Kind::kString},
                         {"monitor", Kind::kString},
                         {"snmp_community", Kind::kString}}),
           CheckRecords(doc, "queues",
                        {{"name", Kind::kString},
                         {"driver", Kind::kString},
                         {"port", Kind::kString},
                         {"full_access", Kind::kStrings},
                         {"attributes", Kind::kUnsigned},
                         {"comment", Kind::kString},
                         {"location", Kind::kString},
                         {"data", Kind::kObject},
                         {"devmode", Kind::kString},
                         {"faults", Kind::kObject},
                         {"limit_writes", Kind::kUnsigned}}),
           CheckRecords(doc, "jobs",
                        {{"id", Kind::kUnsigned},
                         {"queue", Kind::kString},
                         {"document", Kind::kString},
                         {"datatype", Kind::kString},
                         {"user", Kind::kString},
                         {"output", Kind::kString},
                         {"status", Kind::kUnsigned},
                         {"pages", Kind::kUnsigned},
                         {"in_queue", Kind::kBool},
                         {"writing", Kind::kBool},
                         {"writes", Kind::kUnsigneds},
                         {"submitted_ms", Kind::kUnsigned},
                         {"leave_at_ms", Kind::kUnsigned},
                         {"delivery", Kind::kString},
                         {"target", Kind::kString},
                         {"delivery_error", Kind::kUnsigned},
                         {"size", Kind::kUnsigned}}),
           CheckRecords(doc, "drivers",
                        {{"name", Kind::kString},
                         {"environment", Kind::kString},
                         {"version", Kind::kUnsigned},
                         {"driver_path", Kind::kString},
                         {"data_file", Kind::kString},
                         {"config_file", Kind::kString}}),
           CheckRecords(doc, "monitors",
                        {{"name", Kind::kString}, {"environment", Kind::kString}, {"library", Kind::kString}}),
       })
    if (!reason.empty()) return reason;
  return {};
}

namespace {
// A new store object is made for each call, so the path follows the host root of that moment and
// every read or change uses the same check.
kq::rootstate::Store TheStore() { return {StateFile(), &CheckState}; }
}  // namespace

State Read() { return ReadView().doc; }

StateView ReadView() {
  auto view = TheStore().Read();
  if (!view.ok()) throw DamagedState(view.damage);
  return view;
}

namespace {

// Whether a change of the state was written: true, false when it changed nothing; a damaged
// state or a failed write throws.
bool Written(kq::rootstate::Outcome outcome, const std::string& damage) {
  switch (outcome) {
    case kq::rootstate::Outcome::kWritten: return true;
    case kq::rootstate::Outcome::kUnchanged: return false;
    case kq::rootstate::Outcome::kDamaged: throw DamagedState(damage);
    // Leaves the switch for the throw below, which also covers a value that is none of the four.
    case kq::rootstate::Outcome::kWriteFailed: break;
  }
  throw StateNotWritten(StateFile().string());
}

}  // namespace

bool Update(const std::function<bool(json&)>& change) {
  std::string damage;
  const kq::rootstate::Outcome outcome = TheStore().Update(change, &damage);
  return Written(outcome, damage);
}

bool Edit(const std::function<bool(Edits&)>& change) {
  std::string damage;
  const kq::rootstate::Outcome outcome = TheStore().Edit(change, &damage);
  return Written(outcome, damage);
}

bool EditedSince(std::uint64_t from, std::uint64_t to, std::vector<kq::rootstate::EditedPlace>& out) {
  return TheStore().EditedSince(from, to, out);
}

std::optional<std::size_t> JobPlace(const json& doc, DWORD id) {
  const auto list = doc.find("jobs");
  if (list == doc.end() || !list->is_array()) return std::nullopt;
  const auto idOf = [&](std::size_t i) {
    const json& j = list->at(i);
    return j.is_object() ? j.value("id", 0u) : 0u;
  };
  // In ids 3, 5, 9 the search for 5 tries place 1 (high becomes 1), then place 0 (low becomes 1),
  // and stops at place 1. Low ends at the first id that is not smaller than the one sought, so it
  // still has to be compared.
  std::size_t low = 0, high = list->size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (idOf(middle) < id)
      low = middle + 1;
    else
      high = middle;
  }
  if (low < list->size() && idOf(low) == id) return low;
  // A number that is not listed also comes through here, so a miss costs a walk over the whole
  // list.
  for (std::size_t i = 0; i < list->size(); ++i)
    if (idOf(i) == id) return i;
  return std::nullopt;
}

// A place is good only for the document it was found in: once an earlier record is removed, the
// same pointer names another job.
Pointer JobAt(std::size_t place) { return Pointer("/jobs") / place; }

std::optional<std::size_t> QueuePlace(const json& doc, const std::string& name) {
  const auto list = doc.find("queues");
  if (list == doc.end() || !list->is_array()) return std::nullopt;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json& q = list->at(i);
    if (q.is_object() && SameName(q.value("name", std::string()), name)) return i;
  }
  return std::nullopt;
}

Pointer QueueAt(std::size_t place) { return Pointer("/queues") / place; }

std::string U8(const WCHAR* text) {
  if (!text) return {};
  return kq::host::WideToUtf8(std::u16string_view(text, kq::host::WideLength(text)));
}
std::string U8(std::u16string_view text) { return kq::host::WideToUtf8(text); }
std::u16string U16(const std::string& text) { return kq::host::Utf8ToWide(text); }

bool SameName(const std::string& a, const std::string& b) {
  // The sizes are compared first because equal() reads b for as long as a lasts. The bytes are
  // taken as unsigned since tolower is undefined for negative values, which UTF-8 bytes above 127
  // would be where char is signed.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// The pointer leads into doc and holds only while its queue list is not added to or removed from.
// The key is tested first because [] on a changeable document would insert a missing one.
json* FindQueue(json& doc, const std::string& name) {
  if (!doc.contains("queues") || !doc["queues"].is_array()) return nullptr;
  for (auto& e : doc["queues"])
    if (e.is_object() && SameName(e.value("name", std::string()), name)) return &e;
  return nullptr;
}

const json* FindQueue(const json& doc, const std::string& name) {
  if (!doc.contains("queues") || !doc.at("queues").is_array()) return nullptr;
  for (const auto& e : doc.at("queues"))
    if (e.is_object() && SameName(e.value("name", std::string()), name)) return &e;
  return nullptr;
}

// The result is a copy, so nothing added here reaches the state. Configured ports come first and
// hold back a built-in, USB or monitor port of the same name, whatever its case.
json Ports(const json& doc) {
  json ports = json::array();
  bool file = false, parallel = false;
  if (doc.contains("ports") && doc.at("ports").is_array()) {
    for (const auto& p : doc.at("ports")) {
      if (!p.is_object()) continue;
      ports.push_back(p);
      if (SameName(p.value("name", std::string()), "FILE:")) file = true;
      if (SameName(p.value("name", std::string()), "LPT1:")) parallel = true;
    }
  }
  // The local ports every machine has: the file port and the first parallel port (where an
  // installer parks printers while it changes their port).
  if (!file) ports.push_back({{"name", "FILE:"}, {"kind", "file"}});
  if (!parallel) ports.push_back({{"name", "LPT1:"}, {"kind", "local"}});
  // The USB ports of the printers on the cable, as the USB monitor makes them when a printer is
  // plugged in (and keeps when it is gone).
  for (const std::u16string& name : kq::usb::KernelPrinterPorts()) {
    const std::string port = U8(name);
    bool configured = false;
    for (const auto& p : ports) configured = configured || SameName(p.value("name", std::string()), port);
    if (!configured) ports.push_back({{"name", port}, {"kind", "usb"}});
  }
  // Every installed port monitor serves one file-output port of its own name, and every port of
  // an installed monitor is its module's ("library").
  if (doc.contains("monitors") && doc.at("monitors").is_array()) {
    for (const auto& m : doc.at("monitors")) {
      if (!m.is_object()) continue;
      const std::string name = m.value("name", std::string());
      bool configured = false;
      for (const auto& p : ports) configured = configured || SameName(p.value("name", std::string()), name);
      // The "monitor" field makes MonitorOf return this name, which is how the loop below finds
      // the module for the new port; that loop therefore has to come after this one.
      if (!name.empty() && !configured) ports.push_back({{"name", name}, {"kind", "file"}, {"monitor", name}});
    }
    for (auto& p : ports) {
      if (p.value("kind", std::string()) != "file") continue;
      // The search does not stop at a match, so among several records of one monitor name the last
      // with a library decides.
      for (const auto& m : doc.at("monitors"))
        if (m.is_object() && SameName(m.value("name", std::string()), MonitorOf(p)) &&
            !m.value("library", std::string()).empty())
          p["library"] = m.value("library", std::string());
    }
  }
  return ports;
}

// Returns a copy because the list it searches ends with the call.
json FindPort(const json& doc, const std::string& name) {
  for (const auto& p : Ports(doc))
    if (SameName(p.value("name", std::string()), name)) return p;
  return nullptr;
}

json* FindJob(json& doc, DWORD id) {
  const auto place = JobPlace(doc, id);
  return place ? &doc["jobs"][*place] : nullptr;
}

std::string Hex(const BYTE* data, DWORD size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(std::size_t{size} * 2);
  for (DWORD i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

// Stops at the first pair that is not hex and drops an odd last digit, so the result can be
// shorter than the text suggests: "3cf" gives the single byte 3 * 16 + 12 = 60.
std::vector<BYTE> Unhex(const std::string& text) {
  std::vector<BYTE> out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    out.push_back(static_cast<BYTE>(hi * 16 + lo));
  }
  return out;
}

// The port's own "monitor" wins over its kind. A "file" port without one, like a port without a
// kind, belongs to the local monitor.
std::string MonitorOf(const json& port) {
  std::string monitor = port.value("monitor", std::string());
  if (!monitor.empty()) return monitor;
  std::string kind = port.value("kind", std::string("local"));
  if (kind == "tcp") return U8(std::u16string_view(kMonitorStandardTcpIp));
  if (kind == "usb") return U8(std::u16string_view(kMonitorUsb));
  return U8(std::u16string_view(kMonitorLocal));
}

// With "after" at 2, two calls pass and leave 1, then 0; the third fails, and so do later ones,
// because 0 is not counted further. The count lives in the queue record, so it moves on only if
// the caller keeps the changed document.
bool FaultDue(json& queue, const char* kind) {
  if (!queue.contains("faults") || !queue["faults"].is_object() || !queue["faults"].contains(kind)) return false;
  auto& f = queue["faults"][kind];
  if (!f.is_object()) return false;
  DWORD after = f.value("after", 0u);
  if (after > 0) {
    f["after"] = after - 1;
    return false;
  }
  ::SetLastError(f.value("error", static_cast<DWORD>(ERROR_INVALID_FUNCTION)));
  return true;
}

}  // namespace kq::spooler::detail
