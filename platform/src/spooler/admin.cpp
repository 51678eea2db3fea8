// Machine set-up and inspection: ports, queues, users, faults and job records.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "handles.h"
#include "platform/host.h"
#include "store.h"

namespace kq::spooler {
namespace {

using namespace detail;

// Sets up and inspects the spooler's shared state document. The setters build a JSON record or
// change and apply it inside Update, most of them under Guarded, whose first argument is the
// result given as fallback. Jobs and JobBytes combine what is stored with writes this process
// still holds in memory. The current user is different: it lives in this process only, behind its
// own mutex, and is not written to the document.
struct UserState {
  std::mutex mutex;
  bool set = false;
  std::u16string user;
};

UserState& Users() {
  static UserState u;
  return u;
}

// These words are stored as the port record's "kind", so changing one affects records already
// written.
const char* KindText(PortKind kind) {
  switch (kind) {
    case PortKind::StandardTcpIp: return "tcp";
    case PortKind::Usb: return "usb";
    case PortKind::File: return "file";
    case PortKind::Local: return "local";
  }
  return "local";
}

// Used as keys below a queue's "faults" object.
const char* FaultText(Fault fault) {
  switch (fault) {
    case Fault::Open: return "open";
    case Fault::StartDoc: return "start_doc";
    case Fault::StartPage: return "start_page";
    case Fault::Write: return "write";
    case Fault::EndPage: return "end_page";
    case Fault::EndDoc: return "end_doc";
  }
  return "open";
}

// When the queue is unknown, `change` does not run and nothing is returned to say so; a caller
// that needs to know sets a flag inside `change`, as SetQueueData does.
template <class F>
void WithQueue(std::u16string_view queue, F change) {
  std::string name = U8(queue);
  Update([&](json& doc) {
    json* q = FindQueue(doc, name);
    if (!q) return false;
    change(*q);
    return true;
  });
}

}  // namespace

std::u16string CurrentUser() {
  auto& u = Users();
  std::lock_guard lock(u.mutex);
  // KQ_USER is read once, at the first call, unless SetCurrentUser came earlier; later changes to
  // the variable have no effect. An unset or empty variable gives "user".
  if (!u.set) {
    const char* env = std::getenv("KQ_USER");
    u.user = kq::host::Utf8ToWide(env && *env ? env : "user");
    u.set = true;
  }
  return u.user;
}

void SetCurrentUser(std::u16string_view user) {
  auto& u = Users();
  std::lock_guard lock(u.mutex);
  u.user = std::u16string(user);
  // Keeps CurrentUser from replacing this name with the environment's.
  u.set = true;
}

bool AddPort(const PortSpec& port) {
  return Guarded(false, [&]() -> bool {
    if (port.name.empty()) return false;
    json record = {{"name", U8(port.name)}, {"kind", KindText(port.kind)}};
    // Address and port number are stored for TCP/IP ports only, and the optional keys below are
    // left out rather than stored empty.
    if (port.kind == PortKind::StandardTcpIp) {
      record["host"] = U8(port.hostAddress);
      record["port_number"] = port.portNumber;
    }
    if (!port.outputPath.empty()) record["output"] = U8(port.outputPath);
    if (!port.monitor.empty()) record["monitor"] = U8(port.monitor);
    return Update([&](json& doc) {
      json& ports = doc["ports"];
      // Indexing creates a null entry when "ports" is missing, which this turns into an array.
      if (!ports.is_array()) ports = json::array();
      for (auto& p : ports) {
        if (SameName(p.value("name", std::string()), record["name"].get<std::string>())) {
          // A port of the same name is replaced whole, so keys only the old record had are gone.
          p = record;
          return true;
        }
      }
      ports.push_back(record);
      return true;
    });
  });
}

bool AddQueue(const QueueSpec& queue) {
  return Guarded(false, [&]() -> bool {
    if (queue.name.empty()) return false;
    json users = json::array();
    for (const auto& u : queue.fullAccess) users.push_back(U8(u));
    json record = {{"name", U8(queue.name)},         {"driver", U8(queue.driver)},     {"port", U8(queue.port)},
                   {"full_access", users},           {"attributes", queue.attributes}, {"comment", U8(queue.comment)},
                   {"location", U8(queue.location)}, {"data", json::object()}};
    return Update([&](json& doc) {
      // The port must have been added first. Checking inside the same Update means the check and
      // the insertion work on one document.
      if (FindPort(doc, record["port"].get<std::string>()).is_null()) return false;
      json& queues = doc["queues"];
      if (!queues.is_array()) queues = json::array();
      for (auto& q : queues) {
        if (SameName(q.value("name", std::string()), record["name"].get<std::string>())) {
          // Adding an existing queue again resets it: its stored values, faults and write limit
          // lived in the old record and go with it.
          q = record;
          return true;
        }
      }
      queues.push_back(record);
      return true;
    });
  });
}

bool RemoveQueue(std::u16string_view name) {
  return Guarded(false, [&]() -> bool {
    std::string n = U8(name);
    return Update([&](json& doc) {
      // Testing with contains first avoids creating an empty "queues" entry through indexing.
      if (!doc.contains("queues") || !doc["queues"].is_array()) return false;
      auto& queues = doc["queues"];
      for (auto it = queues.begin(); it != queues.end(); ++it) {
        if (SameName(it->value("name", std::string()), n)) {
          // Erasing invalidates the iterator, so the loop must be left at once.
          queues.erase(it);
          return true;
        }
      }
      return false;
    });
  });
}

bool SetQueueData(std::u16string_view queue, std::u16string_view value, DWORD type, const std::vector<BYTE>& data,
                  std::u16string_view key) {
  return Guarded(false, [&]() -> bool {
    bool found = false;
    WithQueue(queue, [&](json& q) {
      StoreValue(q, U8(key), U8(value), type, data.data(), static_cast<DWORD>(data.size()));
      found = true;
    });
    return found;
  });
}

// Writes in progress read the queue's write settings again at their next write once this
// process changed them (another process's change reaches them at the next page).
void InjectFault(std::u16string_view queue, Fault fault, DWORD error, DWORD after) {
  Guarded([&] {
    // Setting the same kind of fault again overwrites it, while different kinds stand side by
    // side.
    WithQueue(queue, [&](json& q) { q["faults"][FaultText(fault)] = {{"error", error}, {"after", after}}; });
  });
  // Counted after the update: a writer that saw the new count before the new settings were stored
  // could read the old ones and take them for current.
  CountFaultChange();
}

void LimitWrites(std::u16string_view queue, DWORD bytes) {
  Guarded([&] { WithQueue(queue, [&](json& q) { q["limit_writes"] = bytes; }); });
  CountFaultChange();
}

void ClearFaults(std::u16string_view queue) {
  Guarded([&] {
    WithQueue(queue, [&](json& q) {
      q.erase("faults");
      // Both kinds of write setting are lifted together, the injected faults and the size limit.
      q.erase("limit_writes");
    });
  });
  CountFaultChange();
}

void FailEnumeration(DWORD error) {
  Guarded([&] {
    Update([&](json& doc) {
      doc["enum_error"] = error;
      return true;
    });
  });
}

std::vector<JobRecord> Jobs(std::u16string_view queue) {
  return Guarded(std::vector<JobRecord>{}, [&]() -> std::vector<JobRecord> {
    std::string name = U8(queue);
    State state = Read();
    if (AbandonedJobs(*state)) {  // jobs of processes that ended while they printed have failed
      Edit(ReclaimAbandonedJobs);
      // The snapshot read earlier does not show the edit, so it is fetched again.
      state = Read();
    }
    const json& doc = *state;
    std::vector<JobRecord> out;
    if (!doc.contains("jobs") || !doc["jobs"].is_array()) return out;
    for (const auto& j : doc["jobs"]) {
      // An empty queue name lists the jobs of all queues.
      if (!name.empty() && !SameName(j.value("queue", std::string()), name)) continue;
      JobRecord r;
      r.id = j.value("id", 0u);
      r.queue = U16(j.value("queue", std::string()));
      r.document = U16(j.value("document", std::string()));
      r.datatype = U16(j.value("datatype", std::string()));
      r.user = U16(j.value("user", std::string()));
      r.outputFile = U16(j.value("output", std::string()));
      r.status = j.value("status", 0u);
      r.pages = j.value("pages", 0u);
      r.size = SizeOf(j);
      r.inQueue = j.value("in_queue", false);
      if (j.contains("writes") && j["writes"].is_array())
        for (const auto& w : j["writes"]) r.writes.push_back(w.get<DWORD>());
      // Writes not yet recorded are newer than the recorded ones, so they are appended after them
      // to keep the order of writing.
      if (r.inQueue)
        for (DWORD w : PendingWrites(r.id)) r.writes.push_back(w);
      r.delivery = j.value("delivery", std::string());
      r.deliveryTarget = j.value("target", std::string());
      r.deliveryError = j.value("delivery_error", 0u);
      out.push_back(std::move(r));
    }
    return out;
  });
}

std::string JobBytes(DWORD jobId) {
  return Guarded(std::string{}, [&]() -> std::string {
    // Bytes may still wait in memory; without this step the file could be read short.
    WritePendingOf(jobId);
    // If the file cannot be opened the result is an empty string.
    std::ifstream in(JobFile(jobId), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  });
}

std::string JobBytes(DWORD jobId, ULONGLONG offset, DWORD count) {
  return Guarded(std::string{}, [&]() -> std::string {
    WritePendingOf(jobId);
    std::ifstream in(JobFile(jobId), std::ios::binary);
    std::string out(count, '\0');
    if (!in.seekg(static_cast<std::streamoff>(offset))) return {};
    in.read(out.data(), static_cast<std::streamsize>(count));
    // Cut to what was really read: 5 bytes asked for at offset 8 of a 10-byte file return 2. An
    // offset at or past the end gives an empty string.
    out.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return out;
  });
}

}  // namespace kq::spooler
