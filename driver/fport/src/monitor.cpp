// The port monitor of the family's file-output ports ("KQV6PLVMFPort", and the older
// "KQV6PTFPort"): the spooler hands it each job ending on one of them. The job's bytes go into a
// temporary print file as they come; when the document ends the file is offered to the resident
// messenger, or else kept as the job's print-data file (as is a job the messenger did not save).
#include <cstring>
#include <new>
#include <string>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "save_offer.h"

namespace kq::fport {
namespace {

// One open port: the job that runs on it and its print file.
struct Port {
  std::u16string name;
  DWORD job = 0;
  std::string document;  // UTF-8
  std::u16string printFile;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string head;  // the job's first bytes, to tell a trans file from a print stream
};

// The monitor's own handle: the monitor keeps no state of its own, so any non-null value.
int monitorTag = 0;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL OpenPort(HANDLE, LPWSTR name, HANDLE* handle) {
  if (!name || !handle) return Fail(ERROR_INVALID_PARAMETER);
  auto* port = new (std::nothrow) Port;
  if (!port) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  port->name = name;
  *handle = port;
  return TRUE;
}

void CloseFile(Port& port) {
  if (port.file != INVALID_HANDLE_VALUE && port.file) CloseHandle(port.file);
  port.file = INVALID_HANDLE_VALUE;
}

BOOL StartDocPort(HANDLE handle, LPWSTR, DWORD job, DWORD level, BYTE* docInfo) {
  auto* port = static_cast<Port*>(handle);
  if (!port || level != 1 || !docInfo) return Fail(ERROR_INVALID_PARAMETER);
  DOC_INFO_1W info;
  std::memcpy(&info, docInfo, sizeof info);
  port->job = job;
  port->document = info.pDocName ? kq::host::WideToUtf8(info.pDocName) : std::string();
  port->head.clear();
  // The temporary print file, where the messenger on the user's desktop can read it.
  WCHAR folder[MAX_PATH] = {}, temporary[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, u"KQP", 0, temporary))
    return Fail(ERROR_WRITE_FAULT);
  port->printFile = temporary;
  port->file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port->file == INVALID_HANDLE_VALUE || !port->file) {
    DeleteFileW(temporary);
    port->printFile.clear();
    return Fail(ERROR_WRITE_FAULT);
  }
  return TRUE;
}

BOOL WritePort(HANDLE handle, BYTE* buffer, DWORD size, DWORD* written) {
  auto* port = static_cast<Port*>(handle);
  if (written) *written = 0;
  if (!port || !written || (size && !buffer)) return Fail(ERROR_INVALID_PARAMETER);
  if (port->file == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  if (port->head.size() < 4)
    port->head.append(reinterpret_cast<const char*>(buffer), std::min<std::size_t>(size, 4 - port->head.size()));
  DWORD done = 0;
  if (!WriteFile(port->file, buffer, size, &done, nullptr) || done != size) {
    CloseFile(*port);  // the print file is not whole: the document's end drops it
    return Fail(ERROR_WRITE_FAULT);
  }
  *written = done;
  return TRUE;
}

BOOL EndDocPort(HANDLE handle) {
  auto* port = static_cast<Port*>(handle);
  if (!port) return Fail(ERROR_INVALID_PARAMETER);
  if (port->printFile.empty()) return Fail(ERROR_INVALID_HANDLE);
  const bool whole = port->file != INVALID_HANDLE_VALUE;
  CloseFile(*port);
  const std::u16string printFile = port->printFile;
  port->printFile.clear();
  if (!whole) {
    DeleteFileW(printFile.c_str());
    return Fail(ERROR_WRITE_FAULT);
  }
  Outcome outcome;
  const std::optional<Outcome> offered = OfferToMessenger(printFile, port->document);
  if (offered && offered->error == 0) {
    outcome = *offered;
    DeleteFileW(printFile.c_str());
  } else {
    // Without a messenger the job becomes a print-data file; a job the messenger was offered and
    // nobody saved is kept the same way, and fails (its print file named), so it is never lost.
    outcome = KeepAsPrintFile(printFile, port->document, TransFileHead(port->head));
    if (offered) outcome = {"messenger", outcome.error ? std::string() : outcome.target, offered->error};
  }
  kq::spooler::ReportDelivery(outcome.kind, outcome.target);
  return outcome.error ? Fail(outcome.error) : TRUE;
}

BOOL ClosePort(HANDLE handle) {
  auto* port = static_cast<Port*>(handle);
  if (!port) return Fail(ERROR_INVALID_PARAMETER);
  CloseFile(*port);
  if (!port->printFile.empty()) DeleteFileW(port->printFile.c_str());  // a document that never ended
  delete port;
  return TRUE;
}

void Shutdown(HANDLE) {}

MONITOR2 kCalls = {sizeof(MONITOR2), OpenPort, StartDocPort, WritePort, EndDocPort, ClosePort, Shutdown};

}  // namespace
}  // namespace kq::fport

// The monitor's one entry point: its calls and its handle. Never fails.
extern "C" __attribute__((visibility("default"))) MONITOR2* InitializePrintMonitor2(MONITORINIT* init,
                                                                                    HANDLE* monitor) {
  if (!init || !monitor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *monitor = &kq::fport::monitorTag;
  return &kq::fport::kCalls;
}
