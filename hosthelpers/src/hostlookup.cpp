// Queue records, port host addresses, name resolution and reachability.
#include <cstring>
#include <string_view>

#include "hosthelpers/discovery.h"
#include "platform/host.h"
#include "platform/net.h"

namespace hosthelpers {
namespace {

namespace net = kq::net;

// A spooler handle closed when it goes out of scope.
class QueueHandle {
 public:
  // Access 0 passes no defaults, so the queue is opened with default rights and a user who may not
  // administer it can still read it. A null name never reaches OpenPrinterW, which would take it
  // as the local print server.
  QueueHandle(const WCHAR* name, ACCESS_MASK access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (name && !OpenPrinterW(name, &handle_, access ? &defaults : nullptr)) handle_ = nullptr;
  }
  ~QueueHandle() {
    if (handle_) ClosePrinter(handle_);
  }
  QueueHandle(const QueueHandle&) = delete;
  QueueHandle& operator=(const QueueHandle&) = delete;
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

// Allocates in 8-byte units because the spooler records placed here hold pointers and need that
// alignment. The extra unit covers the remainder: 20 bytes give 20 / 8 + 1 = 3 units, and 0 bytes
// still give one, so the buffer is never null.
std::unique_ptr<std::uint64_t[]> Storage(DWORD bytes) {
  return std::unique_ptr<std::uint64_t[]>(new std::uint64_t[bytes / 8 + 1]());
}

}  // namespace

// The first GetPrinterW call is meant to fail and only reports the size; any other outcome gives
// an empty block. The record's strings lie in the same storage, so they live only as long as the
// block.
PrinterInfoBlock GetPrinterInfo2(const WCHAR* queueName) {
  QueueHandle queue(queueName, 0);
  if (!queue) return {};
  DWORD needed = 0;
  if (GetPrinterW(queue.get(), 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return {};
  auto storage = Storage(needed);
  if (!GetPrinterW(queue.get(), 2, reinterpret_cast<BYTE*>(storage.get()), needed, &needed)) return {};
  return PrinterInfoBlock(std::move(storage), 1);
}

// With no local queues the sizing call reports 0 bytes, and the second call then succeeds with a
// count of 0. On failure the caller's block is left as it was.
bool EnumLocalPrinters(PrinterInfoBlock& out) {
  DWORD needed = 0, returned = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
  auto storage = Storage(needed);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<BYTE*>(storage.get()), needed, &needed,
                     &returned))
    return false;
  out = PrinterInfoBlock(std::move(storage), returned);
  return true;
}

// Asks the port's monitor for its configuration through an XcvPort handle. The buffer must hold
// kHostAddressUnits units; a null one just tests whether the port has an address, and a false
// result leaves it unwritten.
bool GetPortHostAddress(WCHAR* out, const WCHAR* portName) {
  if (!portName) return false;
  std::u16string channel = u",XcvPort ";
  channel += std::u16string_view(portName, kq::host::WideLength(portName));
  QueueHandle xcv(channel.c_str(), 0);
  if (!xcv) return false;
  CONFIG_INFO_DATA_1 in{};
  in.dwVersion = 1;
  PORT_DATA_1 data{};
  data.dwVersion = 1;
  DWORD needed = 0, status = 0;
  BOOL ok = XcvDataW(xcv.get(), u"GetConfigInfo", reinterpret_cast<const BYTE*>(&in), sizeof(in),
                     reinterpret_cast<BYTE*>(&data), sizeof(data), &needed, &status);
  if (!ok || data.sztHostAddress[0] == 0) return false;
  if (out) {
    // The field is 49 units; a monitor that fills it without a terminator still gives a
    // terminated text here.
    std::memcpy(out, data.sztHostAddress, sizeof(data.sztHostAddress));
    out[kHostAddressUnits - 1] = 0;
  }
  return true;
}

bool GetPrinterHostAddress(WCHAR* out, const WCHAR* queueName) {
  auto info = GetPrinterInfo2(queueName);
  if (!info) return false;
  return GetPortHostAddress(out, info.info()->pPortName);
}

// Returns the first IPv4 address in network byte order, or 0 when there is none. Winsock must
// already be started by the caller.
std::uint32_t ResolveIPv4(const WCHAR* name) {
  if (!name) return 0;
  net::ADDRINFOW* list = nullptr;
  if (net::GetAddrInfoW(name, u"", nullptr, &list) != 0) return 0;
  std::uint32_t address = 0;
  for (auto* a = list; a; a = a->ai_next) {
    if (a->ai_family != net::AF_INET || !a->ai_addr) continue;
    net::sockaddr_in in;
    std::memcpy(&in, a->ai_addr, sizeof(in));
    address = in.sin_addr.s_addr;
    // Leaves the loop instead of returning, so that the list is still freed below.
    break;
  }
  net::FreeAddrInfoW(list);
  return address;
}

std::uint32_t ResolvePortHost(const WCHAR* portName) {
  WCHAR host[kHostAddressUnits];
  if (!GetPortHostAddress(host, portName)) return 0;
  return ResolveIPv4(host);
}

std::uint32_t GetPrinterPortIPv4(const WCHAR* queueName) {
  auto info = GetPrinterInfo2(queueName);
  if (!info) return 0;
  return ResolvePortHost(info.info()->pPortName);
}

// The queue's port is tried first, so a queue wins over a host of the same name.
std::uint32_t GetPrinterIPv4(const WCHAR* name) {
  std::uint32_t address = GetPrinterPortIPv4(name);
  return address ? address : ResolveIPv4(name);
}

bool IsHostResolvable(const WCHAR* name) { return ResolveIPv4(name) != 0; }
bool HasPrinterIPv4(const WCHAR* name) { return GetPrinterIPv4(name) != 0; }

bool PingHost(std::uint32_t addressBE) {
  HANDLE icmp = net::IcmpCreateFile();
  if (!icmp) return false;
  alignas(net::ICMP_ECHO_REPLY) BYTE reply[sizeof(net::ICMP_ECHO_REPLY)] = {};
  DWORD replies = net::IcmpSendEcho(icmp, addressBE, nullptr, 0, nullptr, reply, sizeof(reply), 1000);
  net::IcmpCloseHandle(icmp);
  if (replies == 0) return false;
  net::ICMP_ECHO_REPLY answer;
  std::memcpy(&answer, reply, sizeof(answer));
  // A counted reply may still report an error such as an unreachable host, so the status decides.
  return answer.Status == net::IP_SUCCESS;
}

bool PingPrinter(const WCHAR* name) { return PingHost(GetPrinterIPv4(name)); }

// Starts Winsock for the name resolution inside PingPrinter, which does not start it itself.
bool CheckPrinterReachable(const WCHAR* name) {
  net::WSADATA wsa;
  if (net::WSAStartup(net::MAKEWORD(2, 0), &wsa) != 0) return false;
  bool reachable = PingPrinter(name);
  net::WSACleanup();
  return reachable;
}

bool CanOpenPrinterFullAccess(const WCHAR* queueName) {
  QueueHandle queue(queueName, PRINTER_ALL_ACCESS);
  return static_cast<bool>(queue);
}

bool HasPrinterCheckValue(const WCHAR* queueName) {
  QueueHandle queue(queueName, PRINTER_ALL_ACCESS);
  if (!queue) return false;
  BYTE value[4] = {};
  DWORD type = 0, needed = 0;
  DWORD r = GetPrinterDataW(queue.get(), kCheckValueName, &type, value, sizeof(value), &needed);
  // Only the first byte is tested: a stored 00 01 00 00 passes and 01 00 00 00 does not. A value
  // longer than four bytes fails with ERROR_MORE_DATA.
  return r == ERROR_SUCCESS && needed != 0 && value[0] == 0;
}

bool HasFileOutputName(const WCHAR* queueName) {
  if (!queueName) return false;
  std::u16string_view name(queueName, kq::host::WideLength(queueName));
  return name.find(kFileOutputNameMark) != std::u16string_view::npos;
}

}  // namespace hosthelpers
