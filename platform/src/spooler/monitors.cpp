// Port monitors: where the bytes of a finished job go, by the kind of its port.
#include <cctype>
#include <cerrno>
#include <fstream>

#include "../host/newfile.h"
#include "platform/host.h"
#include "platform/net.h"
#include "platform/usb.h"
#include "save_offer.h"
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
// "job-1 (2).prn", ...): a print-data file is never written over. The delivery names the file.
Delivery ToNewFile(const char* kind, DWORD id, const std::filesystem::path& wanted) {
  const auto placed = kq::host::detail::PlaceCopy(JobFile(id), wanted);
  Delivery d{kind, placed.empty() ? wanted.string() : placed.string(), 0};
  if (placed.empty()) d.error = kq::host::detail::WriteErrorOf(errno);
  return d;
}

Delivery ToFile(const json& port, const json& job) {
  DWORD id = job.value("id", 0u);
  std::string output = job.value("output", std::string());
  if (output.empty()) output = port.value("output", std::string());
  std::string name = "job-" + std::to_string(id) + ".prn";
  // The family's port gives the job to the user: through the messenger's save flow when one
  // runs, else as a print-data file named after its document.
  if (output.empty() && FamilyPort(port)) {
    const std::string document = job.value("document", std::string());
    if (std::optional<Delivery> offered = OfferToMessenger(id, document)) return *offered;
    name = PrintFileName(document, TransFileJob(id));
  }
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
