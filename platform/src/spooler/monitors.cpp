// Port monitors: where the bytes of a finished job go, by the kind of its port.
#include <cctype>
#include <cerrno>
#include <fstream>
#include <functional>
#include <mutex>
#include <utility>

#include "newfile.h"
#include "platform/host.h"
#include "platform/loader.h"
#include "platform/net.h"
#include "platform/usb.h"
#include "store.h"

namespace kq::spooler::detail {
namespace {

namespace net = kq::net;

// A port name as a single safe folder name ("LPT1:" -> "LPT1_"); never climbs out of its folder.
std::string FolderName(const std::string& port) {
  std::string out;
  for (unsigned char c : port) out.push_back(std::isalnum(c) || c == '-' || c == '_' ? static_cast<char>(c) : '_');
  return out.empty() ? "_" : out;
}

// Puts the job's bytes in a new file named `wanted`, or the first free name after it ("job-1.prn",
// "job-1 (2).prn", ...): an existing file is never written over. The delivery names the file.
Delivery ToNewFile(const char* kind, DWORD id, const std::filesystem::path& wanted) {
  const auto placed = kq::host::detail::PlaceCopy(JobFile(id), wanted);
  Delivery d{kind, placed.empty() ? wanted.string() : placed.string(), 0};
  if (placed.empty()) d.error = kq::host::detail::WriteErrorOf(errno);
  return d;
}

// The delivery a monitor module is working on, on the thread that runs it: ReportDelivery fills
// it in. Set only for the duration of one module's calls.
thread_local Delivery* moduleDelivery = nullptr;

// What runs around a module's EndDocPort in this process (SetModuleDocumentEnd).
struct DocumentEndHooks {
  std::mutex mutex;
  std::function<void()> before, after;
};
DocumentEndHooks& TheDocumentEndHooks() {
  static DocumentEndHooks hooks;
  return hooks;
}

// The module's EndDocPort between the process's hooks.
BOOL EndModuleDocument(const MONITOR2& calls, HANDLE handle) {
  std::function<void()> before, after;
  {
    DocumentEndHooks& hooks = TheDocumentEndHooks();
    std::lock_guard lock(hooks.mutex);
    before = hooks.before;
    after = hooks.after;
  }
  if (before) before();
  struct After {
    const std::function<void()>& f;
    ~After() {
      if (f) f();
    }
  } back{after};
  return calls.pfnEndDocPort(handle);
}

// A port of an installed monitor module: the module takes the job's bytes and says where they went.
Delivery ToModule(const json& port, const json& job, const std::string& library) {
  const DWORD id = job.value("id", 0u);
  Delivery d{"file", "", 0};
  WCHAR system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::u16string path = std::u16string(system) + u"\\" + U16(library);
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) {
    d.error = ::GetLastError();
    return d;
  }
  auto init = reinterpret_cast<PFN_InitializePrintMonitor2>(GetProcAddress(module, "InitializePrintMonitor2"));
  std::u16string environment(kEnvironmentX64);
  MONITORINIT info{sizeof(MONITORINIT), nullptr, environment.c_str()};
  HANDLE monitor = nullptr;
  MONITOR2* calls = init ? init(&info, &monitor) : nullptr;
  if (!calls) {
    d.error = init ? ::GetLastError() : ERROR_PROC_NOT_FOUND;
    if (!d.error) d.error = ERROR_INVALID_FUNCTION;
    FreeLibrary(module);
    return d;
  }
  Delivery* const outer = moduleDelivery;
  moduleDelivery = &d;
  std::u16string portName = U16(port.value("name", std::string())), queue = U16(job.value("queue", std::string()));
  std::u16string document = U16(job.value("document", std::string())), datatype = u"RAW";
  DOC_INFO_1W doc{document.data(), nullptr, datatype.data()};
  HANDLE handle = nullptr;
  auto failed = [&] {
    d.error = ::GetLastError();
    if (!d.error) d.error = ERROR_WRITE_FAULT;
  };
  if (!calls->pfnOpenPort(monitor, portName.data(), &handle)) {
    failed();
  } else {
    if (!calls->pfnStartDocPort(handle, queue.data(), id, 1, reinterpret_cast<BYTE*>(&doc))) {
      failed();
    } else {
      std::ifstream in(JobFile(id), std::ios::binary);
      std::vector<char> block(1 << 20);
      while (in && !d.error) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        DWORD left = static_cast<DWORD>(in.gcount()), at = 0;
        while (left > 0 && !d.error) {
          DWORD written = 0;
          if (!calls->pfnWritePort(handle, reinterpret_cast<BYTE*>(block.data()) + at, left, &written) || written == 0)
            failed();
          at += written;
          left -= std::min(left, written);
        }
      }
      // The port's document ends also after a failed write, so the module can clear up.
      const DWORD writeError = d.error;
      if (!EndModuleDocument(*calls, handle) && !writeError) failed();
      if (writeError) d.error = writeError;
    }
    calls->pfnClosePort(handle);
  }
  if (calls->pfnShutdown) calls->pfnShutdown(monitor);
  moduleDelivery = outer;
  FreeLibrary(module);
  return d;
}

Delivery ToFile(const json& port, const json& job) {
  DWORD id = job.value("id", 0u);
  std::string output = job.value("output", std::string());
  if (output.empty()) output = port.value("output", std::string());
  // A job with a file of its own goes there; otherwise a monitor module's port is the module's.
  const std::string library = port.value("library", std::string());
  if (output.empty() && !library.empty()) return ToModule(port, job, library);
  std::string name = "job-" + std::to_string(id) + ".prn";
  std::filesystem::path target =
      output.empty() ? kq::host::Root() / "spooler" / "output" / name : kq::host::MapPath(std::string_view(output));
  return ToNewFile("file", id, target);
}

// How long a standard TCP/IP port waits for the printer: for the connection, and for the printer
// to take more of the job (the system's standard port's transmission retry time). A printer
// that takes nothing for that long fails the job with WSAETIMEDOUT.
constexpr DWORD kTransmissionMs = 90000;

// Standard TCP/IP port, RAW protocol: one connection to the printer's port, the job's bytes,
// then the connection is closed.
Delivery ToTcp(const json& port, const json& job) {
  std::string host = port.value("host", std::string());
  DWORD number = port.value("port_number", 9100u);
  Delivery d{"tcp", host + ":" + std::to_string(number), 0};
  net::WSADATA wsa;
  if (net::WSAStartup(net::MAKEWORD(2, 2), &wsa) != 0) {
    d.error = net::WSASYSNOTREADY;
    return d;
  }
  std::u16string wideHost = kq::host::Utf8ToWide(host);
  std::u16string service = kq::host::Utf8ToWide(std::to_string(number));
  net::ADDRINFOW hints{};
  hints.ai_family = net::AF_INET;
  hints.ai_socktype = net::SOCK_STREAM;
  net::ADDRINFOW* list = nullptr;
  int r = net::GetAddrInfoW(wideHost.c_str(), service.c_str(), &hints, &list);
  if (r != 0 || !list) {
    d.error = static_cast<DWORD>(r ? r : net::WSAHOST_NOT_FOUND);
    net::WSACleanup();
    return d;
  }
  net::SOCKET s = net::socket(net::AF_INET, net::SOCK_STREAM, net::IPPROTO_TCP);
  const DWORD limit = kTransmissionMs;
  if (s != net::INVALID_SOCKET)
    net::setsockopt(s, net::SOL_SOCKET, net::SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  if (s == net::INVALID_SOCKET || net::connect(s, list->ai_addr, static_cast<int>(list->ai_addrlen)) != 0) {
    d.error = static_cast<DWORD>(net::WSAGetLastError());
  } else {
    std::ifstream in(JobFile(job.value("id", 0u)), std::ios::binary);
    char block[65536];
    while (in && !d.error) {
      in.read(block, sizeof(block));
      int n = static_cast<int>(in.gcount());
      if (n > 0 && net::send(s, block, n, 0) != n) d.error = static_cast<DWORD>(net::WSAGetLastError());
    }
    if (!d.error) net::shutdown(s, net::SD_SEND);
  }
  if (s != net::INVALID_SOCKET) net::closesocket(s);
  net::FreeAddrInfoW(list);
  net::WSACleanup();
  return d;
}

// USB and local ports keep the job's bytes below the root for the device that reads them.
Delivery ToStore(const json& port, const json& job, const char* kind) {
  DWORD id = job.value("id", 0u);
  return ToNewFile(kind, id,
                   kq::host::Root() / "spooler" / "ports" / FolderName(port.value("name", std::string())) /
                       ("job-" + std::to_string(id) + ".prn"));
}

// USB port: the printer on the port takes the bytes (it may keep the job in the queue a while);
// a port with no printer plugged in keeps them below the root.
Delivery ToUsbDevice(const json& port, const json& job) {
  const std::u16string name = U16(port.value("name", std::string()));
  std::string deviceId;
  if (!kq::usb::DeviceIdOfPort(name, deviceId)) {
    if (::GetLastError() == kInvalidData) return {"usb", U8(name), kInvalidData};  // a damaged usb.json
    return ToStore(port, job, "usb");
  }
  std::ifstream in(JobFile(job.value("id", 0u)), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kq::usb::Acceptance a = kq::usb::DeliverToPort(name, bytes);
  Delivery d{"usb", U8(name), a.error};
  d.holdStatus = a.holdStatus;
  d.holdMs = a.holdMs;
  return d;
}

}  // namespace

Delivery Deliver(const json& port, const json& job) {
  std::string kind = port.value("kind", std::string("local"));
  if (kind == "file") return ToFile(port, job);
  if (kind == "tcp") return ToTcp(port, job);
  if (kind == "usb") return ToUsbDevice(port, job);
  return ToStore(port, job, "local");
}

}  // namespace kq::spooler::detail

namespace kq::spooler {

void ReportDelivery(std::string_view kind, std::string_view target) {
  if (!detail::moduleDelivery) return;
  detail::moduleDelivery->kind = std::string(kind);
  detail::moduleDelivery->target = std::string(target);
}

void SetModuleDocumentEnd(std::function<void()> before, std::function<void()> after) {
  detail::DocumentEndHooks& hooks = detail::TheDocumentEndHooks();
  std::lock_guard lock(hooks.mutex);
  hooks.before = std::move(before);
  hooks.after = std::move(after);
}

}  // namespace kq::spooler
