// Printer discovery and classification: which spooler queues belong to the printer family, how
// each is connected, and the host-address lookups that reach a network printer directly.
//
// Plain functions without state; each call opens and closes its own spooler handles and may run
// on any thread. Missing addresses are reported as 0 or false, never shown.
#pragma once

#include <cstdint>
#include <memory>

#include "hosthelpers/model_table.h"
#include "platform/spooler.h"
#include "platform/win.h"

namespace hosthelpers {

// Walk results of EnumTargetPrinters.
constexpr int kWalkDone = 0;
constexpr int kWalkEnumFailed = -1;
constexpr int kWalkCallbackThrew = -3;
constexpr int kWalkStopped = -4;

// The printer-data value that marks a local queue as a real printer (its first byte 0).
constexpr const WCHAR* kCheckValueName = u"VlNuvCheck";
// A queue whose name holds this text is a file-output queue.
constexpr const WCHAR* kFileOutputNameMark = u"FileOutput";
// Room for a port's host address with its terminator.
constexpr std::size_t kHostAddressUnits = 49;

// Called for every queue that passes the walk's filter, with the full classification word and
// the queue's name (valid during the call only). 0 stops the walk; anything else continues.
using EnumPrinterCallback = int (*)(std::uint32_t classification, const WCHAR* queueName, void* context);

// Walks the local queues in the spooler's order and calls back for every queue whose
// classification shares with `mask` a model bit (low 24 bits) and a port-kind bit (top 8 bits),
// after checking that a local queue carries the check value 0 (opened with full access) and that
// a network printer answers an echo. Returns 0, -1 (the enumeration failed, no callback), -4 (the
// callback returned 0) or -3 (the callback threw). Each network candidate costs up to one second.
int EnumTargetPrinters(std::uint32_t mask, EnumPrinterCallback callback, void* context);

// The classification word of one queue's record: 0 without a name, else its model bit (if any)
// and exactly one port-kind bit.
std::uint32_t ClassifyPrinter(const PRINTER_INFO_2W& info);
// Opens the queue and classifies its record; 0 when it cannot be opened.
std::uint32_t ClassifyPrinterByName(const WCHAR* queueName);

// A spooler block of PRINTER_INFO_2W records (the records and the strings they point to).
class PrinterInfoBlock {
 public:
  PrinterInfoBlock() = default;
  PrinterInfoBlock(std::unique_ptr<std::uint64_t[]> storage, DWORD count)
      : storage_(std::move(storage)), count_(count) {}
  PRINTER_INFO_2W* info() const { return reinterpret_cast<PRINTER_INFO_2W*>(storage_.get()); }
  DWORD count() const { return count_; }
  explicit operator bool() const { return storage_ != nullptr; }

 private:
  std::unique_ptr<std::uint64_t[]> storage_;
  DWORD count_ = 0;
};

// The queue's PRINTER_INFO_2W (OpenPrinterW without defaults, GetPrinterW level 2); an empty
// block when the queue cannot be opened or read.
PrinterInfoBlock GetPrinterInfo2(const WCHAR* queueName);
// Every local queue's PRINTER_INFO_2W; false when the spooler enumeration fails.
bool EnumLocalPrinters(PrinterInfoBlock& out);

// The host address configured on a standard TCP/IP port (through its transceive channel),
// written with its terminator to `out` (kHostAddressUnits units) when `out` is given. False for
// ports of other monitors and ports without an address.
bool GetPortHostAddress(WCHAR* out, const WCHAR* portName);
// GetPortHostAddress of the queue's port; false when the queue cannot be opened.
bool GetPrinterHostAddress(WCHAR* out, const WCHAR* queueName);

// The first IPv4 address of a host name or dotted address, network byte order; 0 when it does
// not resolve. The caller has started Winsock.
std::uint32_t ResolveIPv4(const WCHAR* name);
// ResolveIPv4 of the port's host address; 0 when the port has none.
std::uint32_t ResolvePortHost(const WCHAR* portName);
// ResolvePortHost of the queue's port; 0 when the queue cannot be opened.
std::uint32_t GetPrinterPortIPv4(const WCHAR* queueName);
// The queue's port address when it has one, else ResolveIPv4 of the name itself.
std::uint32_t GetPrinterIPv4(const WCHAR* name);
bool IsHostResolvable(const WCHAR* name);
bool HasPrinterIPv4(const WCHAR* name);

// One ICMP echo with a 1,000 ms time-out; true when the host answered with success.
bool PingHost(std::uint32_t addressBE);
// PingHost of GetPrinterIPv4 of the name; the caller has started Winsock.
bool PingPrinter(const WCHAR* name);
// PingPrinter between its own Winsock start-up and clean-up.
bool CheckPrinterReachable(const WCHAR* name);

// OpenPrinterW with PRINTER_ALL_ACCESS succeeds (the handle is closed at once).
bool CanOpenPrinterFullAccess(const WCHAR* queueName);
// The queue carries the check value with first byte 0 (read through a full-access handle).
bool HasPrinterCheckValue(const WCHAR* queueName);
// The name contains "FileOutput".
bool HasFileOutputName(const WCHAR* queueName);

}  // namespace hosthelpers
