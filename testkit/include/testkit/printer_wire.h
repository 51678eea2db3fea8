// The printer side of the command protocol, written on its own from the wire format so that a
// mistake in the library's encoder or parser cannot hide itself on both sides of a test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kq::testkit::wire {

using Bytes = std::vector<std::uint8_t>;

struct Item {
  std::uint16_t code = 0;
  Bytes payload;
};

// A request as the printer sees it after decoding.
struct Request {
  std::uint8_t kind = 0;    // byte 5 of the header
  std::uint8_t letter = 0;  // byte 6 of the header
  std::uint32_t id = 0;
  std::vector<Item> items;
  std::uint32_t trailer_id = 0;
  std::size_t encoded_size = 0;  // the whole request, lead-in and padding included
};

// Big-endian pieces.
void Be16(Bytes& out, std::uint32_t v);
void Be32(Bytes& out, std::uint32_t v);
std::uint32_t ReadBe32(const std::uint8_t* p);

// One reply packet: header (ESC "|10@", kind, letter, 0, id, 20 zeros), the items, trailer
// (ESC "|10$", 0, 0, 0, id, 0 x 4). zero_gap puts that many zero bytes after the header and
// after every item.
Bytes ReplyPacket(std::uint32_t id, const std::vector<Item>& items, std::size_t zero_gap = 0, std::uint8_t kind = 0x0C,
                  std::uint8_t letter = 0x52);
// "@@", 00 00, length, data.
Bytes MainFrame(const Bytes& data);
// "@@", code, length, payload.
Bytes ControlFrame(std::uint16_t code, const Bytes& payload);

// Decodes a request (lead-in, header, items, trailer, padding). Empty when it is malformed.
std::optional<Request> DecodeRequest(const Bytes& bytes);

}  // namespace kq::testkit::wire
