// The UI library of the family's file-output port monitor. The monitor has one port of its own
// name, made when the monitor is installed and gone when it is removed, and the port has no
// settings: the print UI's dialogs to add, configure or delete a port of it are not offered, and
// each call fails with ERROR_NOT_SUPPORTED.
#include "platform/spooler.h"

namespace {

BOOL NotSupported() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL AddPortUI(LPCWSTR, void*, LPCWSTR, LPWSTR* portName) {
  if (portName) *portName = nullptr;
  return NotSupported();
}
BOOL ConfigurePortUI(LPCWSTR, void*, LPCWSTR) { return NotSupported(); }
BOOL DeletePortUI(LPCWSTR, void*, LPCWSTR) { return NotSupported(); }

MONITORUI kCalls = {sizeof(MONITORUI), AddPortUI, ConfigurePortUI, DeletePortUI};

}  // namespace

extern "C" __attribute__((visibility("default"))) MONITORUI* InitializePrintMonitorUI() { return &kCalls; }
