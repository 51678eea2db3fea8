/*
 * Turns items into the framed bytes exchanged with the printer and takes a host's job apart again.
 * The small big-endian helpers fix the byte order for the builders and the decoder. A packet is a
 * 32-byte start command with an id, a run of sharp commands with code, length and payload, and a
 * 16-byte end command that carries an id too. DecodeRequest expects that layout behind a zero
 * lead-in.
 */
#include "testkit/printer_wire.h"

namespace kq::testkit::wire {

void Be16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void Be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

std::uint32_t ReadBe32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | p[i];
  return v;
}

// zero_gap adds that many zeros after the start command and after each item; they are not counted
// in an item's length.
Bytes ReplyPacket(std::uint32_t id, const std::vector<Item>& items, std::size_t zero_gap, std::uint8_t kind,
                  std::uint8_t letter) {
  Bytes out = {0x1B, '|', '1', '0', '@', kind, letter, 0};
  Be32(out, id);
  // 12 bytes are written so far, so 20 zeros complete the 32-byte start command.
  out.resize(out.size() + 20 + zero_gap, 0);
  for (const Item& item : items) {
    out.push_back('#');
    out.push_back('#');
    Be16(out, item.code);
    Be32(out, static_cast<std::uint32_t>(item.payload.size()));
    out.insert(out.end(), item.payload.begin(), item.payload.end());
    out.resize(out.size() + zero_gap, 0);
  }
  const std::uint8_t tail[] = {0x1B, '|', '1', '0', '$', 0, 0, 0};
  out.insert(out.end(), tail, tail + 8);
  Be32(out, id);
  Be32(out, 0);
  return out;
}

// The same 8-byte header as in ControlFrame, with the code left at 0.
Bytes MainFrame(const Bytes& data) {
  Bytes out = {'@', '@', 0, 0};
  Be32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes ControlFrame(std::uint16_t code, const Bytes& payload) {
  Bytes out = {'@', '@'};
  Be16(out, code);
  Be32(out, static_cast<std::uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::optional<Request> DecodeRequest(const Bytes& b) {
  // The lead-in is 2,432 zero bytes; the header follows it directly.
  constexpr std::size_t kLead = 2432;
  // The smallest request has no items: 2432 + 32 + 16 = 2480 bytes.
  if (b.size() < kLead + 32 + 16) return std::nullopt;
  for (std::size_t i = 0; i < kLead; ++i)
    if (b[i] != 0) return std::nullopt;
  const std::uint8_t* h = b.data() + kLead;
  if (h[0] != 0x1B || h[1] != '|' || h[2] != '1' || h[3] != '0' || h[4] != '@') return std::nullopt;
  Request r;
  r.kind = h[5];
  r.letter = h[6];
  r.id = ReadBe32(h + 8);
  std::size_t at = kLead + 32;
  // The size check covers the 8 bytes read before the payload. The end command starts with 0x1B,
  // not a sharp, and so ends the loop.
  while (at + 8 <= b.size() && b[at] == '#') {
    if (b[at + 1] != '#') return std::nullopt;
    Item item;
    item.code = static_cast<std::uint16_t>((b[at + 2] << 8) | b[at + 3]);
    std::uint32_t len = ReadBe32(&b[at + 4]);
    at += 8;
    // Compared with the bytes left instead of added to the position, so a huge length cannot wrap
    // around and pass.
    if (len > b.size() - at) return std::nullopt;
    item.payload.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + len));
    at += len;
    r.items.push_back(std::move(item));
  }
  if (at + 16 > b.size()) return std::nullopt;
  const std::uint8_t* t = b.data() + at;
  if (t[0] != 0x1B || t[1] != '|' || t[2] != '1' || t[3] != '0' || t[4] != '$') return std::nullopt;
  // Kept beside the id without comparing the two, so the caller can check that they match.
  r.trailer_id = ReadBe32(t + 8);
  // Zeros may follow in whatever number, as in a padded print stream; another byte there rejects
  // the request.
  for (std::size_t i = at + 16; i < b.size(); ++i)
    if (b[i] != 0) return std::nullopt;
  r.encoded_size = b.size();
  return r;
}

}  // namespace kq::testkit::wire
