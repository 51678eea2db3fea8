/*
 * Looks up a printer's host name, tests whether it answers an ICMP echo, and carries bytes to and
 * from it over TCP. NetworkConnector keeps just the host text, so each availability test or newly
 * opened stream resolves the name again through Address::GetAddressInfo. A NetworkStream owns one
 * Connection, which holds both the socket and a Winsock start-up from construction to destruction.
 * Failures leave as exceptions: Error for lookup, connect and send, TimeoutException when no data
 * arrives in time, and runtime_error when receiving fails.
 */
#include "transport/network.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/error.h"
#include "platform/host.h"

namespace KqBidi {
namespace {

namespace net = kq::net;

constexpr const char* kResolveFailed = "Address::GetAddressInfo: name resolution is failed";
constexpr const char* kEchoNotPermitted =
    "IsHostReachable: ICMP echo is not permitted: this user may open no ping socket "
    "(net.ipv4.ping_group_range) and has no raw-socket right (CAP_NET_RAW)";
constexpr DWORD kEchoTimeoutMs = 100;
constexpr long kReadTimeoutSeconds = 10;

// One Winsock start-up, ended when it goes out of scope.
class WinsockUse {
 public:
  // Winsock counts start-ups, so the result is remembered and the destructor calls WSACleanup only
  // to match one that succeeded.
  WinsockUse() {
    net::WSADATA data{};
    started_ = net::WSAStartup(net::MAKEWORD(2, 0), &data) == 0;
  }
  ~WinsockUse() {
    if (started_) net::WSACleanup();
  }
  WinsockUse(const WinsockUse&) = delete;
  WinsockUse& operator=(const WinsockUse&) = delete;

 private:
  bool started_ = false;
};

net::ADDRINFOW Ipv4StreamHints() {
  net::ADDRINFOW hints{};
  hints.ai_family = net::AF_INET;
  hints.ai_socktype = net::SOCK_STREAM;
  hints.ai_protocol = net::IPPROTO_TCP;
  return hints;
}

}  // namespace

std::shared_ptr<net::ADDRINFOW> Address::GetAddressInfo(const std::u16string& node, const char16_t* service,
                                                        const net::ADDRINFOW* hints) {
  net::ADDRINFOW* list = nullptr;
  int result;
  {
    WinsockUse winsock;
    result = net::GetAddrInfoW(reinterpret_cast<const WCHAR*>(node.c_str()), reinterpret_cast<const WCHAR*>(service),
                               hints, &list);
  }
  if (result != 0) throw Error::Io(kResolveFailed);
  // A shared_ptr built with a custom deleter calls it even for a null pointer, hence the null test
  // inside.
  return std::shared_ptr<net::ADDRINFOW>(list, [](net::ADDRINFOW* l) {
    if (l != nullptr) net::FreeAddrInfoW(l);
  });
}

std::string ResolveIPv4Text(const std::u16string& host) {
  net::ADDRINFOW hints{};
  hints.ai_family = net::AF_INET;
  auto list = Address::GetAddressInfo(host, nullptr, &hints);
  for (net::ADDRINFOW* a = list.get(); a != nullptr; a = a->ai_next) {
    if (a->ai_addr == nullptr || a->ai_family != net::AF_INET) continue;
    const auto* in = reinterpret_cast<const net::sockaddr_in*>(a->ai_addr);
    char text[16] = {};
    if (net::inet_ntop(net::AF_INET, &in->sin_addr, text, sizeof text) != nullptr) return text;
  }
  return {};
}

bool IsHostReachable(const std::u16string& host) {
  HANDLE icmp = net::IcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE || icmp == nullptr) return false;
  std::shared_ptr<net::ADDRINFOW> list;
  try {
    // Without hints the list may also hold IPv6 entries, which the loop skips.
    list = Address::GetAddressInfo(host, u"", nullptr);
  } catch (...) {
    // The ICMP handle has no owning object, so each way out of the function closes it, this one
    // before rethrowing the lookup's error.
    net::IcmpCloseHandle(icmp);
    throw;
  }
  bool reachable = false;
  for (net::ADDRINFOW* a = list.get(); a != nullptr && !reachable; a = a->ai_next) {
    if (a->ai_family != net::AF_INET || a->ai_addr == nullptr) continue;
    const auto* in = reinterpret_cast<const net::sockaddr_in*>(a->ai_addr);
    alignas(8) std::uint8_t reply[40] = {};
    DWORD n = net::IcmpSendEcho(icmp, in->sin_addr.s_addr, nullptr, 0, nullptr, reply, sizeof reply, kEchoTimeoutMs);
    // Zero replies for another reason, such as a timeout, is no error here: the loop goes on to
    // the next address.
    if (n == 0 && ::GetLastError() == ERROR_ACCESS_DENIED) {
      // No answer could ever come: the machine lets this process send no echo at all. The
      // caller learns why instead of a bare "unavailable" for a printer that may be fine.
      net::IcmpCloseHandle(icmp);
      throw Error(kErrorUnavailable, kEchoNotPermitted);
    }
    if (n > 0) {
      net::ICMP_ECHO_REPLY r;
      std::memcpy(&r, reply, sizeof r);
      // A reply can also report a failure, such as an unreachable destination, so its arrival
      // alone is not enough.
      reachable = r.Status == net::IP_SUCCESS;
    }
  }
  net::IcmpCloseHandle(icmp);
  return reachable;
}

Connection::Connection(const std::u16string& host, std::uint16_t port) : host_(host) {
  net::WSADATA data{};
  const bool started = net::WSAStartup(net::MAKEWORD(2, 0), &data) == 0;
  // The destructor does not run when a constructor throws, so the failure paths release the socket
  // and the start-up through this.
  auto cleanup = [&] {
    if (socket_ != net::INVALID_SOCKET) net::closesocket(socket_);
    socket_ = net::INVALID_SOCKET;
    if (started) net::WSACleanup();
  };
  socket_ = net::socket(net::AF_INET, net::SOCK_STREAM, net::IPPROTO_TCP);
  std::shared_ptr<net::ADDRINFOW> list;
  try {
    const net::ADDRINFOW hints = Ipv4StreamHints();
    // The lookup takes the port as text: 48000 is passed as u"48000".
    list = Address::GetAddressInfo(host, kq::host::Utf8ToWide(std::to_string(port)).c_str(), &hints);
  } catch (...) {
    cleanup();
    throw;
  }
  bool connected = false;
  if (socket_ != net::INVALID_SOCKET) {
    for (net::ADDRINFOW* a = list.get(); a != nullptr && !connected; a = a->ai_next) {
      if (a->ai_addr == nullptr) continue;
      // One socket serves all the addresses in turn, and the first that accepts ends the loop.
      connected = net::connect(socket_, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0;
    }
  }
  if (!connected) {
    // Read before cleanup, whose own Winsock calls could replace the error code. With several
    // addresses, the last failure decides what is thrown.
    const int error = net::WSAGetLastError();
    cleanup();
    if (error == net::WSAECONNREFUSED) throw Error::NotSupported();
    throw Error(kErrorUnexpected);
  }
}

Connection::~Connection() {
  net::closesocket(socket_);
  net::WSACleanup();
}

namespace communications::win {

NetworkStream::NetworkStream(const std::u16string& host, std::uint16_t port)
    : connection_(std::make_unique<Connection>(host, port)) {}

NetworkStream::~NetworkStream() = default;

// Sends nothing for a size of 0. A buffer of 2.5 GiB goes out as two pieces of 1 GiB and one of
// 0.5 GiB.
void NetworkStream::Write(const std::uint8_t* data, std::size_t size) {
  // The platform's send hands over everything or fails; pieces only keep each call's length
  // within an int.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  for (std::size_t at = 0; at < size;) {
    const int n = static_cast<int>(std::min(kPiece, size - at));
    if (net::send(connection_->socket(), reinterpret_cast<const char*>(data + at), n, 0) == net::SOCKET_ERROR)
      throw Error::Io("Connection::Send");
    at += static_cast<std::size_t>(n);
  }
}

// Waits up to 10 seconds for data, then makes a single recv. The result may be less than the
// buffer's size and the vector is not shrunk, so only the returned count of bytes is valid; 0
// means the peer closed the connection, or the buffer was empty.
std::size_t NetworkStream::Read(std::vector<std::uint8_t>& buffer) {
  net::fd_set readable;
  net::FdZero(&readable);
  net::FdSet(connection_->socket(), &readable);
  const net::timeval timeout{kReadTimeoutSeconds, 0};
  // Winsock ignores the first argument. A result of 0 (time over) and a negative one (select
  // failed) both end as the TimeoutException below.
  const int ready = net::select(0, &readable, nullptr, nullptr, &timeout);
  if (ready <= 0 || !net::FdIsSet(connection_->socket(), &readable)) throw TimeoutException("network timeout");
  const int length = static_cast<int>(std::min<std::size_t>(buffer.size(), 0x7FFFFFFF));
  const int n = net::recv(connection_->socket(), reinterpret_cast<char*>(buffer.data()), length, 0);
  if (n == net::SOCKET_ERROR) throw std::runtime_error("Connection::Recieve");
  return static_cast<std::size_t>(n);
}

NetworkConnector::NetworkConnector(std::string name, std::u16string host)
    : Connector(std::move(name)), host_(std::move(host)) {}

std::string NetworkConnector::GetDeviceId() { return QueryNetworkDeviceId(host_); }

std::unique_ptr<Stream> NetworkConnector::OpenUsb() {
  throw std::logic_error("attempted to open USB for network printer");
}

// Connects before returning, so a refused or failed connection throws from here rather than from
// the first Write.
std::unique_ptr<Stream> NetworkConnector::OpenNetwork(int port) {
  return std::make_unique<NetworkStream>(host_, static_cast<std::uint16_t>(port));
}

// Can throw as well as return false: an unresolved name or a forbidden echo comes out as an Error.
bool NetworkConnector::IsAvailable() { return IsHostReachable(host_); }

}  // namespace communications::win
}  // namespace KqBidi
