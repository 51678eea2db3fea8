// RAW jobs: documents, pages and writes on a queue handle.
#include <fstream>

#include "handles.h"
#include "platform/host.h"
#include "store.h"

using namespace kq::spooler::detail;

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

void SetHandle(HANDLE printer, DWORD job, bool page) {
  WithHandle(printer, [&](PrinterHandle& h) {
    h.job = job;
    h.page = page;
  });
}

// Runs a step of a job under the state lock: `step` gets the queue and job records and returns
// the error to report (0 for success). Faults of `kind` on the queue fail the step first.
DWORD JobStep(const PrinterHandle& h, const char* kind, const std::function<DWORD(json&, json&, json&)>& step) {
  DWORD error = 0;
  Update([&](json& doc) {
    json* q = FindQueue(doc, h.name);
    json* job = FindJob(doc, h.job);
    if (!q || !job) {
      error = ERROR_INVALID_HANDLE;
      return false;
    }
    if (FaultDue(*q, kind)) {
      error = ::GetLastError();
      return true;
    }
    error = step(doc, *q, *job);
    return true;
  });
  return error;
}

constexpr std::size_t kRecordedWrites = 4096;  // write sizes kept per job record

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
    Update([&](json& doc) {
      json* q = FindQueue(doc, h.name);
      if (!q) {
        error = ERROR_INVALID_HANDLE;
        return false;
      }
      if (FaultDue(*q, "start_doc")) {
        error = ::GetLastError();
        return true;
      }
      id = doc.value("next_job", 1u);
      doc["next_job"] = id + 1;
      doc["jobs"].push_back({{"id", id},
                             {"queue", q->value("name", h.name)},
                             {"document", U8(info.pDocName)},
                             {"datatype", datatype},
                             {"user", U8(kq::spooler::CurrentUser())},
                             {"output", U8(info.pOutputFile)},
                             {"status", JOB_STATUS_SPOOLING},
                             {"pages", 0},
                             {"size", 0},
                             {"in_queue", true},
                             {"writes", json::array()},
                             {"submitted_ms", kq::clock::NowMs()}});
      return true;
    });
    if (error) {
      ::SetLastError(error);
      return 0;
    }
    std::error_code ec;
    std::filesystem::create_directories(JobFile(id).parent_path(), ec);
    std::ofstream(JobFile(id), std::ios::binary | std::ios::trunc);
    SetHandle(printer, id, false);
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
    DWORD error = JobStep(h, "start_page", [](json&, json&, json& job) {
      job["pages"] = job.value("pages", 0u) + 1;
      return DWORD{0};
    });
    if (error) {
      ::SetLastError(error);
      return FALSE;
    }
    SetHandle(printer, h.job, true);
    return TRUE;
  });
}

BOOL WritePrinter(HANDLE printer, const void* data, DWORD size, DWORD* written) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (written) *written = 0;
    PrinterHandle h;
    if (!QueueHandle(printer, h)) return FALSE;
    if (!h.job) {
      ::SetLastError(ERROR_SPL_NO_STARTDOC);
      return FALSE;
    }
    if (!written || (size > 0 && !data)) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    DWORD accepted = 0;
    DWORD error = JobStep(h, "write", [&](json&, json& q, json& job) -> DWORD {
      accepted = size;
      if (q.contains("limit_writes")) accepted = std::min(size, q["limit_writes"].get<DWORD>());
      std::ofstream out(JobFile(h.job), std::ios::binary | std::ios::app);
      out.write(static_cast<const char*>(data), accepted);
      if (!out) return ERROR_WRITE_FAULT;
      job["size"] = job.value("size", std::uint64_t{0}) + accepted;
      if (job["writes"].size() < kRecordedWrites) job["writes"].push_back(size);
      return 0;
    });
    if (error) {
      ::SetLastError(error);
      return FALSE;
    }
    *written = accepted;
    return TRUE;
  });
}

BOOL EndPagePrinter(HANDLE printer) {
  return Guarded(FALSE, [&]() -> BOOL {
    PrinterHandle h;
    if (!QueueHandle(printer, h)) return FALSE;
    if (!h.job) {
      ::SetLastError(ERROR_SPL_NO_STARTDOC);
      return FALSE;
    }
    DWORD error = JobStep(h, "end_page", [](json&, json&, json&) { return DWORD{0}; });
    SetHandle(printer, h.job, false);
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
    DWORD error = JobStep(h, "end_doc", [&](json& doc, json& q, json& record) {
      record["status"] = JOB_STATUS_PRINTING;
      job = record;
      port = FindPort(doc, q.value("port", std::string()));
      return DWORD{0};
    });
    if (error) {
      ::SetLastError(error);
      return FALSE;
    }
    SetHandle(printer, 0, false);
    // The monitor runs without the state lock, so a slow printer holds up no other caller.
    Delivery d;
    if (port.is_null())
      d = {"", "", ERROR_UNKNOWN_PORT};
    else
      d = Deliver(port, job);
    Update([&](json& doc) {
      json* record = FindJob(doc, h.job);
      if (!record) return false;
      (*record)["delivery"] = d.kind;
      (*record)["target"] = d.target;
      (*record)["delivery_error"] = d.error;
      if (d.error) {
        (*record)["status"] = JOB_STATUS_ERROR;  // stays in the queue, as a job the port refused
      } else if (d.holdStatus) {
        (*record)["status"] = d.holdStatus;  // the printer keeps it listed for now
        if (d.holdMs) (*record)["leave_at_ms"] = kq::clock::NowMs() + d.holdMs;
      } else {
        (*record)["status"] = JOB_STATUS_PRINTED;
        (*record)["in_queue"] = false;
      }
      return true;
    });
    return TRUE;
  });
}
