// Port monitors: where the bytes of a finished job go, by the kind of its port.
#include <cctype>
#include <fstream>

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

bool CopyJob(DWORD id, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::create_directories(to.parent_path(), ec);
  std::ifstream in(JobFile(id), std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!in || !out) return false;
  if (std::filesystem::file_size(JobFile(id), ec) > 0 && !ec) out << in.rdbuf();  // an empty stream would fail <<
  return static_cast<bool>(out);
}

Delivery ToFile(const json& port, const json& job) {
  DWORD id = job.value("id", 0u);
  std::string output = job.value("output", std::string());
  if (output.empty()) output = port.value("output", std::string());
  std::string name = "job-" + std::to_string(id) + ".prn";
  // The family's port gives the job to the user through the messenger's save flow when one
  // runs.
  if (output.empty() && FamilyPort(port)) {
    const std::string document = job.value("document", std::string());
    if (std::optional<Delivery> offered = OfferToMessenger(id, document)) return *offered;
  }
  std::filesystem::path target =
      output.empty() ? kq::host::Root() / "spooler" / "output" / name : kq::host::MapPath(std::string_view(output));
  Delivery d{"file", target.string(), 0};
  if (!CopyJob(id, target)) d.error = ERROR_WRITE_FAULT;
  return d;
}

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
  auto target = kq::host::Root() / "spooler" / "ports" / FolderName(port.value("name", std::string())) /
                ("job-" + std::to_string(id) + ".prn");
  Delivery d{kind, target.string(), 0};
  if (!CopyJob(id, target)) d.error = ERROR_WRITE_FAULT;
  return d;
}

// USB port: the printer on the port takes the bytes (it may keep the job in the queue a while);
// a port with no printer plugged in keeps them below the root.
Delivery ToUsbDevice(const json& port, const json& job) {
  const std::u16string name = U16(port.value("name", std::string()));
  std::string deviceId;
  if (!kq::usb::DeviceIdOfPort(name, deviceId)) return ToStore(port, job, "usb");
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
