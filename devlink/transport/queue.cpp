// A spooler queue: which endpoint reaches its printer (by the port's monitor) and which model
// its driver names. Every call opens and closes the spooler handles it needs.
#include <cstring>
#include <stdexcept>

#include "base/error.h"
#include "base/packet.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "transport/network.h"
#include "transport/printer.h"
#include "transport/usb.h"

namespace KqBidi {
namespace {

constexpr char16_t kUsbMonitor[] = u"Dynamic Print Monitor";
constexpr char16_t kTcpMonitor[] = u"TCPMON.DLL";

// An open spooler handle, closed on every path.
class QueueHandle {
 public:
  explicit QueueHandle(const std::u16string& name) {
    if (!OpenPrinterW(reinterpret_cast<const WCHAR*>(name.c_str()), &handle_, nullptr))
      throw ErrorFromWin32(GetLastError());
  }
  ~QueueHandle() { ClosePrinter(handle_); }
  QueueHandle(const QueueHandle&) = delete;
  QueueHandle& operator=(const QueueHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// The two-call protocol of the spooler's queries: a sizing call, then the call with a buffer.
// A query that answers no data at all leaves nothing to read: the queue is treated as unusable.
template <class Call>
std::vector<std::uint8_t> Query(Call&& call) {
  DWORD needed = 0;
  if (!call(nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) throw ErrorFromWin32(GetLastError());
  if (needed == 0) throw Error::Communication();
  std::vector<std::uint8_t> buffer(needed);
  if (!call(buffer.data(), needed, &needed)) throw ErrorFromWin32(GetLastError());
  return buffer;
}

std::u16string Text(const WCHAR* p) {
  return p ? std::u16string(reinterpret_cast<const char16_t*>(p)) : std::u16string();
}

std::u16string PortOf(HANDLE queue) {
  auto buffer = Query([&](BYTE* b, DWORD n, DWORD* need) { return GetPrinterW(queue, 5, b, n, need); });
  PRINTER_INFO_5W info;
  std::memcpy(&info, buffer.data(), sizeof info);
  return Text(info.pPortName);
}

std::u16string MonitorOf(const std::u16string& port) {
  DWORD needed = 0, returned = 0;
  if (!EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
  std::vector<std::uint8_t> buffer(needed);
  if (needed == 0 || !EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &returned)) return {};
  for (DWORD i = 0; i < returned && (i + 1) * sizeof(PORT_INFO_2W) <= buffer.size(); ++i) {
    PORT_INFO_2W entry;
    std::memcpy(&entry, buffer.data() + i * sizeof entry, sizeof entry);
    if (Text(entry.pPortName) == port) return Text(entry.pMonitorName);
  }
  return {};
}

// The host of a standard TCP/IP port, through the port's transceive channel.
std::u16string HostOfPort(const std::u16string& port) {
  QueueHandle xcv(u",XcvPort " + port);
  DWORD needed = 0, status = 0;
  const auto* command = reinterpret_cast<const WCHAR*>(u"HostAddress");
  if (!XcvDataW(xcv.get(), command, nullptr, 0, nullptr, 0, &needed, &status) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    throw ErrorFromWin32(GetLastError());
  std::vector<std::uint8_t> buffer(needed + sizeof(WCHAR), 0);
  if (!XcvDataW(xcv.get(), command, nullptr, 0, buffer.data(), needed, &needed, &status))
    throw ErrorFromWin32(GetLastError());
  std::u16string host(buffer.size() / sizeof(char16_t), u'\0');
  std::memcpy(host.data(), buffer.data(), host.size() * sizeof(char16_t));
  host.resize(std::char_traits<char16_t>::length(host.c_str()));
  return host;
}

}  // namespace

std::unique_ptr<communications::Connector> ConnectorForQueue(const std::string& queue_name) {
  const std::u16string wide = kq::host::Utf8ToWide(queue_name);
  std::u16string port;
  {
    QueueHandle queue(wide);
    port = PortOf(queue.get());
  }
  const std::u16string monitor = MonitorOf(port);
  if (monitor == kUsbMonitor) return std::make_unique<communications::win::UsbConnector>(queue_name, wide);
  if (monitor == kTcpMonitor)
    return std::make_unique<communications::win::NetworkConnector>(queue_name, HostOfPort(port));
  throw Error::NotSupported();
}

std::string DetectDriverModel(const std::string& queue_name) {
  QueueHandle queue(kq::host::Utf8ToWide(queue_name));
  auto buffer =
      Query([&](BYTE* b, DWORD n, DWORD* need) { return GetPrinterDriverW(queue.get(), nullptr, 1, b, n, need); });
  DRIVER_INFO_1W info;
  std::memcpy(&info, buffer.data(), sizeof info);
  return ModelTextFromDriverName(kq::host::WideToUtf8(Text(info.pName)));
}

}  // namespace KqBidi
