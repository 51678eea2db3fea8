// The machine's echo sockets: a datagram ping socket, or a raw ICMP socket where the kernel
// refuses ping sockets to this user (net.ipv4.ping_group_range) and the process holds the
// raw-socket right (root, CAP_NET_RAW). POSIX lives here, apart from the Winsock-shaped names.
#pragma once

#include <cstdint>

#include "icmp_packet.h"

namespace kq::net::icmpsock {

enum class Kind { kPing, kRaw };

struct Socket {
  int fd = -1;
  Kind kind = Kind::kPing;
  std::uint16_t identifier = 0;  // what a raw socket's requests carry; a ping socket's kernel sets its own
};

enum class OpenResult { kOpened, kNotPermitted, kFailed };

// A ping socket first, unless `pingRefused` plays a machine that refuses them; a raw socket
// when the ping socket could not be opened. kNotPermitted when the raw socket was refused for
// want of the right, kFailed for any other failure (no descriptor left, no IPv4).
OpenResult Open(bool pingRefused, Socket& out);
void Close(Socket& socket);

// One echo request to the address (network byte order). False when it could not be sent.
bool SendRequest(const Socket& socket, std::uint32_t addressBE, std::uint16_t sequence);

enum class ReadResult { kReply, kOther, kNone };
// Reads one pending datagram without waiting: kReply with `reply` filled for an echo reply,
// kOther for any other datagram, kNone when nothing is pending (or the read failed).
ReadResult ReadReply(const Socket& socket, icmp::EchoReply& reply);

}  // namespace kq::net::icmpsock
