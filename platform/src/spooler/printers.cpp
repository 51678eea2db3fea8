// Opening queues, listing queues and ports, printer data and the ports' transceive calls.
#include <unistd.h>

#include <map>
#include <mutex>

#include "handles.h"
#include "pack.h"
#include "platform/host.h"
#include "platform/unidrv.h"
#include "store.h"

namespace kq::spooler::detail {
namespace {

// Keeps the table of open printer handles and answers calls on queues, ports, drivers and printer
// data from the spooler's JSON state. OpenPrinterW registers a handle that holds a name, a kind
// and the granted access, and later calls look that name up in the state again, so a queue or port
// removed meanwhile is noticed then. List and record calls go through Fill, which runs the same
// layout code once to size and once to write. Changes go through Update or Edit. ClosePrinter
// takes the handle out of the table and cancels a document still open on it.
struct HandleTable {
  std::mutex mutex;
  // The key is the address of the PrinterHandle itself. A handle value is looked up here before it
  // is used as a pointer, so one that is not in the table is refused without being dereferenced.
  std::map<HANDLE, PrinterHandle*> handles;
};

// The static is built on the first call, under the language's own guard, so threads that race for
// the first handle share one table.
HandleTable& Table() {
  static HandleTable t;
  return t;
}

}  // namespace

// The table owns the heap copy made here until Release deletes it; the pointer doubles as the
// handle given to the caller.
HANDLE Register(PrinterHandle handle) {
  auto* h = new PrinterHandle(std::move(handle));
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  t.handles[h] = h;
  return h;
}

// Runs `use` with the table's mutex held. That mutex is not recursive, so `use` must not call
// Register, Release, PendingWrites or WithHandle, and should stay short because it holds up calls
// on other handles. The reference is valid only inside `use`; callers copy out what they need.
bool WithHandle(HANDLE h, const std::function<void(PrinterHandle&)>& use) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.handles.find(h);
  if (!h || it == t.handles.end()) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  use(*it->second);
  return true;
}

// Returns a copy of the writes recorded by the first open handle that is spooling this job, or an
// empty list when there is none. It takes the table's mutex first and the spooling mutex second;
// code that holds a spooling mutex must not go on to take the table's, or the two can deadlock.
std::vector<DWORD> PendingWrites(DWORD job) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  for (const auto& [handle, h] : t.handles) {
    if (h->job != job || !h->spooling) continue;
    std::lock_guard writes(h->spooling->mutex);
    return h->spooling->writes;
  }
  return {};
}

// Copies the record out before deleting it, so the caller can finish the work of closing without
// the table's lock. It sets no last error when the handle is unknown, unlike WithHandle;
// ClosePrinter does that itself.
bool Release(HANDLE h, PrinterHandle& out) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.handles.find(h);
  if (!h || it == t.handles.end()) return false;
  out = *it->second;
  delete it->second;
  t.handles.erase(it);
  return true;
}

}  // namespace kq::spooler::detail

using namespace kq::spooler::detail;

namespace {

// Tested with `&`, so one of these bits is enough to count as asking to administer. An open that
// asks for READ_CONTROL alone, which is part of STANDARD_RIGHTS_REQUIRED, therefore needs the same
// permission as PRINTER_ACCESS_ADMINISTER.
constexpr ACCESS_MASK kAdministerBits = PRINTER_ACCESS_ADMINISTER | STANDARD_RIGHTS_REQUIRED;

// The current user must be named in the queue's `full_access` list. A queue with no such list, or
// with something other than an array there, grants nobody; entries that are not strings are
// skipped.
bool MayAdminister(const json& queue) {
  std::string user = U8(kq::spooler::CurrentUser());
  if (!queue.contains("full_access") || !queue.at("full_access").is_array()) return false;
  for (const auto& u : queue.at("full_access"))
    if (u.is_string() && SameName(u.get<std::string>(), user)) return true;
  return false;
}

// Searching backwards from position 0 can only match at the very start, so the rest of the string
// is not scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// An absent key gives an empty string, so the records built from it point to a lone NUL instead of
// being null.
std::u16string Str(const json& o, const char* key) { return U16(o.value(key, std::string())); }

// The records of one level for a list of queues (or one queue), sized then written.
struct QueueView {
  json queue;
  json port;
  DWORD jobs = 0;
};

// Zero means that the level is not supported, and GetPrinterW relies on that. The sizes must stay
// in step with the record types Lay writes, since Fill reserves the fixed part from here and
// PutRecord places record i at i times its own size.
DWORD FixedSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    case 5: return sizeof(PRINTER_INFO_5W);
    default: return 0;
  }
}

// Fill calls this twice, and both passes must place the same strings in the same order, or the
// size found first would not fit what is written. In the sizing pass Put returns null and
// PutRecord does nothing. For one level 4 record named "Lab" the string takes (3 + 1) * 2 = 8
// bytes, so it lies at total - 8, directly behind the record.
void Lay(const std::vector<QueueView>& views, DWORD level, Packer& p, DWORD total) {
  for (DWORD i = 0; i < views.size(); ++i) {
    const auto& q = views[i].queue;
    std::u16string name = Str(q, "name");
    DWORD attributes = q.value("attributes", PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_LOCAL);
    switch (level) {
      case 1: {
        PRINTER_INFO_1W r{};
        r.Flags = 0x00800000;  // PRINTER_ENUM_ICON8: a printer
        // The commas stay when a part is missing: a queue "Lab" with no driver and no location is
        // described as "Lab,,".
        r.pDescription = p.Put(name + u"," + Str(q, "driver") + u"," + Str(q, "location"), total);
        r.pName = p.Put(name, total);
        r.pComment = p.Put(Str(q, "comment"), total);
        p.PutRecord(i, r);
        break;
      }
      case 2: {
        PRINTER_INFO_2W r{};
        r.pServerName = nullptr;
        r.pPrinterName = p.Put(name, total);
        r.pShareName = p.Put(u"", total);
        r.pPortName = p.Put(Str(q, "port"), total);
        r.pDriverName = p.Put(Str(q, "driver"), total);
        r.pComment = p.Put(Str(q, "comment"), total);
        r.pLocation = p.Put(Str(q, "location"), total);
        r.pDevMode = nullptr;
        if (q.contains("devmode")) {
          const std::vector<BYTE> dm = Unhex(q.value("devmode", std::string()));
          // Only bytes that decode to something are placed; otherwise pDevMode stays null. For 220
          // bytes the sizing pass counts 224 + 8 = 232, while the writing pass uses 220 and at
          // most 7 more for alignment, so the block fits wherever the strings before it end.
          if (!dm.empty())
            r.pDevMode = reinterpret_cast<DEVMODEW*>(p.PutBytes(dm.data(), static_cast<DWORD>(dm.size()), total));
        }
        r.pSepFile = p.Put(u"", total);
        r.pPrintProcessor = p.Put(u"WinPrint", total);
        r.pDatatype = p.Put(u"RAW", total);
        r.pParameters = p.Put(u"", total);
        r.Attributes = attributes;
        r.Priority = 1;
        r.cJobs = views[i].jobs;
        p.PutRecord(i, r);
        break;
      }
      case 4: {
        PRINTER_INFO_4W r{};
        r.pPrinterName = p.Put(name, total);
        r.pServerName = nullptr;
        r.Attributes = attributes;
        p.PutRecord(i, r);
        break;
      }
      case 5: {
        PRINTER_INFO_5W r{};
        r.pPrinterName = p.Put(name, total);
        r.pPortName = p.Put(Str(q, "port"), total);
        r.Attributes = attributes;
        r.DeviceNotSelectedTimeout = 15000;
        r.TransmissionRetryTimeout = 45000;
        p.PutRecord(i, r);
        break;
      }
    }
  }
}

// Goes by the `in_queue` flag and not by the status, so a paused job still counts. It walks the
// whole job list for one queue, which makes listing the queues cost queues times jobs.
DWORD JobsInQueue(const json& doc, const std::string& queue) {
  DWORD n = 0;
  if (doc.contains("jobs") && doc.at("jobs").is_array())
    for (const auto& j : doc.at("jobs"))
      if (j.value("in_queue", false) && SameName(j.value("queue", std::string()), queue)) ++n;
  return n;
}

}  // namespace

// The name decides what is opened: null gives the server, the two ",Xcv" prefixes give a port or
// monitor channel, and anything else is looked up as a queue. The caller's handle is nulled before
// the other checks, so a refused open leaves null there.
BOOL OpenPrinterW(const WCHAR* name, HANDLE* printer, const PRINTER_DEFAULTSW* defaults) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (!printer) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *printer = nullptr;
    ACCESS_MASK access = defaults ? defaults->DesiredAccess : 0;
    // This check comes before the name is examined, so it applies to server and Xcv opens as well.
    // A null datatype is accepted.
    if (defaults && defaults->pDatatype) {
      std::string type = U8(defaults->pDatatype);
      if (!SameName(type, "RAW")) {
        ::SetLastError(ERROR_INVALID_DATATYPE);
        return FALSE;
      }
    }
    PrinterHandle h;
    h.access = access;
    if (!name) {
      h.kind = PrinterHandle::Kind::Server;
      *printer = Register(h);
      return TRUE;
    }
    std::string text = U8(name);
    if (StartsWith(text, ",XcvPort ") || StartsWith(text, ",XcvMonitor ")) {
      bool port = StartsWith(text, ",XcvPort ");
      h.kind = port ? PrinterHandle::Kind::XcvPort : PrinterHandle::Kind::XcvMonitor;
      // 9 and 12 are the lengths of the prefixes with their trailing space: ",XcvPort LPT1:"
      // leaves "LPT1:". Only a port name is checked against the state here; a monitor name is
      // taken as given.
      h.name = text.substr(port ? 9 : 12);
      if (port && FindPort(*Read(), h.name).is_null()) {
        ::SetLastError(ERROR_UNKNOWN_PORT);
        return FALSE;
      }
      *printer = Register(h);
      return TRUE;
    }
    // A queue: the open may count down an injected fault, so it runs as an update.
    DWORD error = 0;
    // The callback hands its outcome back through `error` and `found`, so the last error is set
    // and the handle registered only after the update has ended.
    std::string found;
    Update([&](json& doc) {
      json* q = FindQueue(doc, text);
      if (!q) {
        error = ERROR_INVALID_PRINTER_NAME;
        return false;
      }
      // Read before FaultDue, which works on the same record. The returns below all pass it on, so
      // a fault's countdown is kept even when the open is then refused.
      bool changed = q->contains("faults");
      if (FaultDue(*q, "open")) {
        error = ::GetLastError();
        return changed;
      }
      if ((access & kAdministerBits) && !MayAdminister(*q)) {
        error = ERROR_ACCESS_DENIED;
        return changed;
      }
      // The handle keeps the name as the queue records it, not as the caller typed it; later
      // lookups start from this spelling.
      found = q->value("name", text);
      return changed;
    });
    if (error) {
      ::SetLastError(error);
      return FALSE;
    }
    h.kind = PrinterHandle::Kind::Queue;
    h.name = found;
    // An open that asks for neither use nor administration, such as one with no defaults and so an
    // access of 0, still gets the right to use the queue.
    if (!(access & (kAdministerBits | PRINTER_ACCESS_USE))) h.access |= PRINTER_ACCESS_USE;
    *printer = Register(h);
    return TRUE;
  });
}

BOOL ClosePrinter(HANDLE printer) {
  return Guarded(FALSE, [&]() -> BOOL {
    PrinterHandle h;
    // Once released, the handle can no longer be found by other threads, so the steps below work
    // on a private copy and a second close of the same handle fails.
    if (!Release(printer, h)) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (h.job) {
      // A document left open is cancelled: the job leaves the queue unprinted, and its spool
      // file goes with it (a job cut short by a full disk gives its room back).
      Edit([&](Edits& edits) {
        const auto place = JobPlace(edits.doc(), h.job);
        // The record may already be gone. The edit is then dropped, but the spool file is still
        // unlinked below and the close succeeds.
        if (!place) return false;
        const Pointer job = JobAt(*place);
        // The writes are put on the record while the spooling state still exists, and under its
        // mutex so that the list cannot change while it is read.
        if (h.spooling) {
          std::lock_guard lock(h.spooling->mutex);
          RecordWrites(edits, job, *h.spooling);
        }
        edits.Put(job / "status", JOB_STATUS_DELETED);
        edits.Put(job / "in_queue", false);
        if (edits.doc().at(job).contains("writing")) edits.Remove(job / "writing");
        return true;
      });
      // Gives up this handle's hold on the spooling state before the file's name is removed.
      // Unlinking removes only the name: a descriptor still open elsewhere keeps the bytes until
      // it is closed.
      h.spooling.reset();
      ::unlink(JobFile(h.job).c_str());
    }
    return TRUE;
  });
}

// Both counts are zeroed before the checks, so a failed call reports no records. With no queue to
// list, the total is 0 and the call succeeds even without a buffer.
BOOL EnumPrintersW(DWORD flags, const WCHAR* name, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                   DWORD* returned) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (needed) *needed = 0;
    if (returned) *returned = 0;
    if (!needed || !returned) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (level != 1 && level != 2 && level != 4 && level != 5) {
      ::SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    if (name && name[0] != 0) {
      ::SetLastError(ERROR_INVALID_NAME);
      return FALSE;
    }
    // Held in a variable because `doc` refers into it; the reference must not outlive the state.
    const State state = Read();
    const json& doc = *state;
    // A nonzero `enum_error` in the state makes the listing fail with that code before any queue
    // is looked at.
    if (DWORD e = doc.value("enum_error", 0u)) {
      ::SetLastError(e);
      return FALSE;
    }
    std::vector<QueueView> views;
    // Only this flag adds queues; a call without it succeeds with no records.
    if (flags & PRINTER_ENUM_LOCAL) {
      if (doc.contains("queues") && doc["queues"].is_array())
        for (const auto& q : doc["queues"])
          views.push_back({q, nullptr, JobsInQueue(doc, q.value("name", std::string()))});
    }
    DWORD fixed = FixedSize(level) * static_cast<DWORD>(views.size());
    BOOL ok = Fill(fixed, buffer, size, needed, [&](Packer& p, DWORD total) { Lay(views, level, p, total); });
    if (ok) *returned = static_cast<DWORD>(views.size());
    return ok;
  });
}

namespace {

// The queue record behind a queue handle (ERROR_INVALID_HANDLE when it is not one).
bool QueueOf(HANDLE printer, std::string& name, ACCESS_MASK* access = nullptr) {
  // `name` and `access` are filled in whatever the kind of handle, so callers must use them only
  // when the result is true.
  bool isQueue = false;
  if (!WithHandle(printer, [&](PrinterHandle& h) {
        isQueue = h.kind == PrinterHandle::Kind::Queue;
        name = h.name;
        if (access) *access = h.access;
      }))
    return false;
  if (!isQueue) ::SetLastError(ERROR_INVALID_HANDLE);
  return isQueue;
}

}  // namespace

BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
  return Guarded(FALSE, [&]() -> BOOL {
    std::string name;
    if (!QueueOf(printer, name)) return FALSE;
    // Checked before the state is read; with a size of 0 for an unknown level, Fill would
    // otherwise report a layout without records as a success.
    if (!FixedSize(level)) {
      ::SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    const State state = Read();
    const json& doc = *state;
    const json* q = FindQueue(doc, name);
    if (!q) {
      ::SetLastError(ERROR_INVALID_PRINTER_NAME);  // removed since it was opened
      return FALSE;
    }
    std::vector<QueueView> views{{*q, nullptr, JobsInQueue(doc, name)}};
    return Fill(FixedSize(level), buffer, size, needed, [&](Packer& p, DWORD total) { Lay(views, level, p, total); });
  });
}

BOOL GetPrinterDriverW(HANDLE printer, const WCHAR* environment, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
  return Guarded(FALSE, [&]() -> BOOL {
    std::string name;
    if (!QueueOf(printer, name)) return FALSE;
    if (level != 1) {
      ::SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    const State state = Read();
    const json& doc = *state;
    const json* q = FindQueue(doc, name);
    if (!q) {
      ::SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    std::u16string driver = Str(*q, "driver");
    return Fill(sizeof(DRIVER_INFO_1W), buffer, size, needed, [&](Packer& p, DWORD total) {
      DRIVER_INFO_1W r{};
      r.pName = p.Put(driver, total);
      p.PutRecord(0, r);
    });
  });
}

BOOL EnumPortsW(const WCHAR* name, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (needed) *needed = 0;
    if (returned) *returned = 0;
    if (!needed || !returned) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (level != 1 && level != 2) {
      ::SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    if (name && name[0] != 0) {
      ::SetLastError(ERROR_INVALID_NAME);
      return FALSE;
    }
    // A copy, so it stays valid after the temporary state from Read is gone, and both passes of
    // Fill see the same ports.
    json ports = Ports(*Read());
    DWORD count = static_cast<DWORD>(ports.size());
    DWORD fixed = count * (level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W));
    BOOL ok = Fill(fixed, buffer, size, needed, [&](Packer& p, DWORD total) {
      for (DWORD i = 0; i < count; ++i) {
        const auto& port = ports[i];
        if (level == 1) {
          PORT_INFO_1W r{};
          r.pName = p.Put(Str(port, "name"), total);
          p.PutRecord(i, r);
        } else {
          PORT_INFO_2W r{};
          r.pPortName = p.Put(Str(port, "name"), total);
          r.pMonitorName = p.Put(U16(MonitorOf(port)), total);
          r.pDescription =
              p.Put(U16(port.value("kind", std::string()) == "tcp" ? "Standard TCP/IP Port" : "Local Port"), total);
          // USB ports are reported as readable as well as writable, the others as writable only.
          r.fPortType = PORT_TYPE_WRITE | (port.value("kind", std::string()) == "usb" ? PORT_TYPE_READ : 0);
          p.PutRecord(i, r);
        }
      }
    });
    if (ok) *returned = count;
    return ok;
  });
}

namespace {

// Finds a value of a key, names compared without regard to case.
const json* FindValue(const json& queue, const std::string& key, const std::string& value) {
  if (!queue.contains("data") || !queue.at("data").is_object()) return nullptr;
  for (const auto& [k, values] : queue.at("data").items()) {
    // The search goes on after a key that matches but lacks the value, so keys that differ only in
    // case are all tried. The pointer returned leads into `queue` and is valid only as long as
    // that record.
    if (!SameName(k, key) || !values.is_object()) continue;
    for (const auto& [v, record] : values.items())
      if (SameName(v, value)) return &record;
  }
  return nullptr;
}

}  // namespace

namespace kq::spooler::detail {

// Stores a value under the queue's key, keeping the case of an existing key or value name.
void StoreValue(json& queue, const std::string& key, const std::string& value, DWORD type, const BYTE* data,
                DWORD size) {
  json& all = queue["data"];
  // A missing or wrongly typed member becomes an empty object, so a first value needs no
  // preparation.
  if (!all.is_object()) all = json::object();
  std::string keyName = key;
  // With "PrinterDriverData" stored, a write to "printerdriverdata" lands in the existing key
  // instead of adding a second one. There is no break, so the last match wins if several exist.
  for (const auto& [k, v] : all.items())
    if (SameName(k, key)) keyName = k;
  json& values = all[keyName];
  if (!values.is_object()) values = json::object();
  std::string valueName = value;
  for (const auto& [v, r] : values.items())
    if (SameName(v, value)) valueName = v;
  values[valueName] = {{"type", type}, {"hex", Hex(data, size)}};
}

}  // namespace kq::spooler::detail

// The outcome is the return value, as with registry calls, and not a last error to be fetched.
DWORD GetPrinterDataExW(HANDLE printer, const WCHAR* keyName, const WCHAR* valueName, DWORD* type, BYTE* data,
                        DWORD size, DWORD* needed) {
  return Guarded(kInvalidData, [&]() -> DWORD {
    std::string name;
    if (!QueueOf(printer, name)) return ERROR_INVALID_HANDLE;
    if (!keyName || !valueName || !needed) return ERROR_INVALID_PARAMETER;
    const State state = Read();
    const json& doc = *state;
    const json* q = FindQueue(doc, name);
    if (!q) return ERROR_INVALID_HANDLE;
    const json* v = FindValue(*q, U8(keyName), U8(valueName));
    if (!v) return ERROR_FILE_NOT_FOUND;
    std::vector<BYTE> bytes = Unhex(v->value("hex", std::string()));
    *needed = static_cast<DWORD>(bytes.size());
    // Size and type are given before the room is checked, so a caller can ask with size 0 first:
    // for a 4-byte value it gets 4 in `needed` and ERROR_MORE_DATA. An empty value succeeds even
    // with a null buffer.
    if (type) *type = v->value("type", 0u);
    if (size < bytes.size() || (!data && !bytes.empty())) return ERROR_MORE_DATA;
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
  });
}

DWORD GetPrinterDataW(HANDLE printer, const WCHAR* valueName, DWORD* type, BYTE* data, DWORD size, DWORD* needed) {
  return GetPrinterDataExW(printer, u"PrinterDriverData", valueName, type, data, size, needed);
}

DWORD SetPrinterDataExW(HANDLE printer, const WCHAR* keyName, const WCHAR* valueName, DWORD type, const BYTE* data,
                        DWORD size) {
  return Guarded(kInvalidData, [&]() -> DWORD {
    std::string name;
    ACCESS_MASK access = 0;
    if (!QueueOf(printer, name, &access)) return ERROR_INVALID_HANDLE;
    if (!keyName || !valueName || (size > 0 && !data)) return ERROR_INVALID_PARAMETER;
    // Goes by the access granted when the handle was opened, so a later change of the queue's
    // `full_access` list does not affect handles already open. Of the administering bits only this
    // one permits writing.
    if (!(access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
    DWORD result = ERROR_SUCCESS;
    Update([&](json& doc) {
      json* q = FindQueue(doc, name);
      if (!q) {
        result = ERROR_INVALID_HANDLE;
        return false;
      }
      StoreValue(*q, U8(keyName), U8(valueName), type, data, size);
      return true;
    });
    return result;
  });
}

DWORD SetPrinterDataW(HANDLE printer, const WCHAR* valueName, DWORD type, const BYTE* data, DWORD size) {
  return SetPrinterDataExW(printer, u"PrinterDriverData", valueName, type, data, size);
}

BOOL XcvDataW(HANDLE xcv, const WCHAR* dataName, const BYTE* input, DWORD inputSize, BYTE* output, DWORD outputSize,
              DWORD* needed, DWORD* status) {
  return Guarded(FALSE, [&]() -> BOOL {
    PrinterHandle h;
    // Copies the handle out so that the table's mutex is free again before the state is read.
    if (!WithHandle(xcv, [&](PrinterHandle& handle) { h = handle; })) return FALSE;
    // Reports a result twice, in `status` and, on failure, as the last error. A bad handle or one
    // of the wrong kind returns without it and leaves `status` untouched.
    auto finish = [&](DWORD result) -> BOOL {
      if (status) *status = result;
      if (result == ERROR_SUCCESS) return TRUE;
      ::SetLastError(result);
      return FALSE;
    };
    if (h.kind != PrinterHandle::Kind::XcvPort && h.kind != PrinterHandle::Kind::XcvMonitor) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!dataName || !needed) return finish(ERROR_INVALID_PARAMETER);
    *needed = 0;
    std::string command = U8(dataName);
    if (h.kind == PrinterHandle::Kind::XcvMonitor) return finish(ERROR_NOT_SUPPORTED);
    json port = FindPort(*Read(), h.name);
    if (port.is_null()) return finish(ERROR_UNKNOWN_PORT);
    if (port.value("kind", std::string()) != "tcp") return finish(ERROR_INVALID_FUNCTION);  // not a TCP/IP port

    std::u16string host = Str(port, "host");
    if (command == "GetConfigInfo") {
      CONFIG_INFO_DATA_1 in{};
      if (!input || inputSize < sizeof(in)) return finish(ERROR_INVALID_PARAMETER);
      // Copied into a local because the caller's bytes need not be aligned for the structure.
      std::memcpy(&in, input, sizeof(in));
      if (in.dwVersion != 1) return finish(ERROR_INVALID_LEVEL);
      *needed = sizeof(PORT_DATA_1);
      if (!output || outputSize < sizeof(PORT_DATA_1)) return finish(ERROR_INSUFFICIENT_BUFFER);
      PORT_DATA_1 d{};
      std::u16string portName = Str(port, "name");
      std::u16string community = U16(port.value("snmp_community", std::string("public")));
      // Cuts the string to leave room for its NUL: with a capacity of 49 at most 48 characters are
      // kept. The capacities passed below must match the array sizes in PORT_DATA_1, or the copy
      // would run into the next field.
      auto copy = [](WCHAR* to, std::size_t capacity, const std::u16string& s) {
        std::size_t n = std::min(s.size(), capacity - 1);
        std::memcpy(to, s.data(), n * sizeof(WCHAR));
        to[n] = 0;
      };
      copy(d.sztPortName, 64, portName);
      copy(d.sztHostAddress, 49, host);
      copy(d.sztSNMPCommunity, 33, community);
      d.dwVersion = 1;
      d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
      d.cbSize = sizeof(PORT_DATA_1);
      d.dwPortNumber = port.value("port_number", 9100u);
      d.dwSNMPEnabled = 0;
      d.dwSNMPDevIndex = 1;
      std::memcpy(output, &d, sizeof(d));
      return finish(ERROR_SUCCESS);
    }
    if (command == "HostAddress") {
      // Counts bytes and includes the NUL, which c_str() supplies for the copy: the host "lab"
      // needs (3 + 1) * 2 = 8.
      DWORD bytes = static_cast<DWORD>((host.size() + 1) * sizeof(WCHAR));
      *needed = bytes;
      if (!output || outputSize < bytes) return finish(ERROR_INSUFFICIENT_BUFFER);
      std::memcpy(output, host.c_str(), bytes);
      return finish(ERROR_SUCCESS);
    }
    return finish(ERROR_INVALID_FUNCTION);
  });
}
