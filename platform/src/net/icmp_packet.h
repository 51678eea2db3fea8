// The bytes of an ICMP echo exchange, without any socket: the request as a raw socket sends it
// and the reply as either kind of echo socket receives it. Pure functions, so that the matching
// rules can be tried on hand-made packets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kq::net::icmp {

inline constexpr std::uint8_t kEchoReply = 0;
inline constexpr std::uint8_t kEchoRequest = 8;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint8_t kProtocolIcmp = 1;

// The Internet checksum: the one's complement of the one's-complement sum of the 16-bit words
// (big-endian; an odd last byte is the high half of its word).
inline std::uint16_t Checksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>((data[i] << 8) | data[i + 1]);
  if (size % 2 != 0) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// An echo request of eight bytes: type 8, code 0, checksum, identifier, sequence (big-endian).
// A ping socket replaces identifier and checksum with its own; a raw socket sends them as given.
inline std::array<std::uint8_t, kHeaderSize> EchoRequest(std::uint16_t identifier, std::uint16_t sequence) {
  std::array<std::uint8_t, kHeaderSize> packet = {kEchoRequest,
                                                  0,
                                                  0,
                                                  0,
                                                  static_cast<std::uint8_t>(identifier >> 8),
                                                  static_cast<std::uint8_t>(identifier),
                                                  static_cast<std::uint8_t>(sequence >> 8),
                                                  static_cast<std::uint8_t>(sequence)};
  const std::uint16_t sum = Checksum(packet.data(), packet.size());
  packet[2] = static_cast<std::uint8_t>(sum >> 8);
  packet[3] = static_cast<std::uint8_t>(sum);
  return packet;
}

struct EchoReply {
  std::uint32_t from = 0;  // the sender, network byte order as it stands in the packet
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
};

// One datagram of a ping socket: the ICMP message alone (the kernel has matched the identifier
// to the socket). `fromBE` is the sender the socket reported. False for anything but an echo
// reply of at least eight bytes.
inline bool ParsePingSocketReply(const std::uint8_t* packet, std::size_t size, std::uint32_t fromBE, EchoReply& out) {
  if (size < kHeaderSize || packet[0] != kEchoReply) return false;
  out.from = fromBE;
  out.identifier = static_cast<std::uint16_t>((packet[4] << 8) | packet[5]);
  out.sequence = static_cast<std::uint16_t>((packet[6] << 8) | packet[7]);
  return true;
}

// One datagram of a raw ICMP socket: the IPv4 header, then the ICMP message. A raw socket sees
// every ICMP message of the machine (its own requests on loopback, other programs' pings), so
// anything but a complete, undamaged IPv4 echo reply is refused here; the caller matches sender,
// identifier and sequence.
inline bool ParseRawSocketReply(const std::uint8_t* packet, std::size_t size, EchoReply& out) {
  if (size < 20 || (packet[0] >> 4) != 4) return false;
  const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
  if (header < 20 || size < header + kHeaderSize || packet[9] != kProtocolIcmp) return false;
  const std::uint8_t* icmp = packet + header;
  // A damaged message is no answer: the sum over a sound one, its checksum included, is 0.
  if (icmp[0] != kEchoReply || Checksum(icmp, size - header) != 0) return false;
  std::memcpy(&out.from, packet + 12, 4);  // the source as it stands, like an IPAddr
  out.identifier = static_cast<std::uint16_t>((icmp[4] << 8) | icmp[5]);
  out.sequence = static_cast<std::uint16_t>((icmp[6] << 8) | icmp[7]);
  return true;
}

// Whether a reply answers the request this socket sent to `destination` with `sequence`: the
// sender and sequence always, the identifier only where the socket chose it (a raw socket; a
// ping socket's kernel has matched its own identifier already).
inline bool Answers(const EchoReply& reply, std::uint32_t destination, std::uint16_t sequence, bool identifierChecked,
                    std::uint16_t identifier) {
  return reply.from == destination && reply.sequence == sequence &&
         (!identifierChecked || reply.identifier == identifier);
}

}  // namespace kq::net::icmp
