/*
 * Opens an IPv4 echo socket, sends echo requests over it and reads replies without blocking. Open
 * records in Socket which kind of socket it got, and ReadReply picks its parser from that record,
 * so a Socket must be passed on as Open filled it. SendRequest and ReadReply are independent: a
 * read takes whichever datagram is next and does not tie it to an earlier request.
 */
#include "icmp_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kq::net::icmpsock {
namespace {

// Identifiers of raw requests: the process id, so that two programs pinging at once tell their
// replies apart, mixed with a count of sockets, so that two handles of one process do too.
std::uint16_t NextIdentifier() {
  // The multiplier is odd, so 65536 sockets in a row get different values. With process id 0x04D2
  // the first is 0x04D2 and the second 0x04D2 ^ 0x9E37 = 0x9AE5.
  static std::atomic<std::uint16_t> count{0};
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(::getpid()) ^ (count.fetch_add(1) * 0x9E37u));
}

}  // namespace

OpenResult Open(bool pingRefused, Socket& out) {
  if (!pingRefused) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
      out = Socket{fd, Kind::kPing, 0};
      return OpenResult::kOpened;
    }
  }
  const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return errno == EPERM || errno == EACCES ? OpenResult::kNotPermitted : OpenResult::kFailed;
  out = Socket{fd, Kind::kRaw, NextIdentifier()};
  return OpenResult::kOpened;
}

// Resetting fd makes a second Close on the same Socket do nothing.
void Close(Socket& socket) {
  if (socket.fd >= 0) ::close(socket.fd);
  socket.fd = -1;
}

bool SendRequest(const Socket& socket, std::uint32_t addressBE, std::uint16_t sequence) {
  const auto packet = icmp::EchoRequest(socket.identifier, sequence);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = addressBE;
  ssize_t sent;
  do {
    sent = ::sendto(socket.fd, packet.data(), packet.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                    sizeof(to));
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(packet.size());
}

ReadResult ReadReply(const Socket& socket, icmp::EchoReply& reply) {
  unsigned char packet[1500];
  sockaddr_in from{};
  socklen_t length = sizeof(from);
  ssize_t n;
  do {
    n = ::recvfrom(socket.fd, packet, sizeof(packet), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return ReadResult::kNone;
  const auto size = static_cast<std::size_t>(n);
  // Raw sockets deliver the IP header with the data; ping sockets do not, so the sender's address
  // is passed separately.
  const bool echo = socket.kind == Kind::kRaw ? icmp::ParseRawSocketReply(packet, size, reply)
                                              : icmp::ParsePingSocketReply(packet, size, from.sin_addr.s_addr, reply);
  return echo ? ReadResult::kReply : ReadResult::kOther;
}

}  // namespace kq::net::icmpsock
