// A small builder of print streams for the viewer's tests and fuzz seeds. It writes the framing
// byte by byte as the printers of the family read it, independent of the parser under test:
// lead-in, start command, sharp commands (padded to 4), end command, padding.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kq::viewer::testing {

using Bytes = std::vector<std::uint8_t>;

class StreamBuilder {
 public:
  StreamBuilder& Raw(const Bytes& b) {
    s_.append(b.begin(), b.end());
    return *this;
  }
  StreamBuilder& Text(const std::string& t) {
    s_ += t;
    return *this;
  }
  StreamBuilder& Zeros(std::size_t n) {
    s_.append(n, '\0');
    return *this;
  }
  // The 32-byte start command; flags 0x10 colour, 0x04 white, 0x14 both, | 0x40 / 0x60 special.
  StreamBuilder& Start(std::uint8_t flags = 0x10, std::uint8_t groups = 1, std::uint8_t planes = 4) {
    Bytes b = {0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 'P', 0x00, 0x10, 0x20, 0x30, 0x40, flags, groups, planes, 2};
    b.resize(32, 0);
    return Raw(b);
  }
  StreamBuilder& End() {
    Bytes b = {0x1B, 0x7C, 0x31, 0x30, 0x24, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0, 0, 0, 152};
    return Raw(b);
  }
  // A sharp command whose length field says `length` (normally the payload's size), then the
  // payload and the zero padding to a multiple of 4.
  StreamBuilder& SharpWithLength(std::uint16_t opcode, std::uint32_t length, const Bytes& payload, bool pad = true) {
    Bytes h = {'#',
               '#',
               std::uint8_t(opcode >> 8),
               std::uint8_t(opcode),
               std::uint8_t(length >> 24),
               std::uint8_t(length >> 16),
               std::uint8_t(length >> 8),
               std::uint8_t(length)};
    Raw(h).Raw(payload);
    if (pad) Zeros((4 - payload.size() % 4) % 4);
    return *this;
  }
  StreamBuilder& Sharp(std::uint16_t opcode, const Bytes& payload) {
    return SharpWithLength(opcode, static_cast<std::uint32_t>(payload.size()), payload);
  }
  // The block checksum: a 16-bit length of 8, block number and sum, two zero bytes.
  StreamBuilder& Checksum(std::uint32_t block, std::uint32_t sum) {
    return Raw({'#', '#', 0x00, 0x31, 0x00, 0x08, std::uint8_t(block >> 24), std::uint8_t(block >> 16),
                std::uint8_t(block >> 8), std::uint8_t(block), std::uint8_t(sum >> 24), std::uint8_t(sum >> 16),
                std::uint8_t(sum >> 8), std::uint8_t(sum), 0, 0});
  }

  // Platen in 1/600 inch (0x04).
  StreamBuilder& Platen(int widthInches, int heightInches, int offsetX = 0, int offsetY = 0) {
    Bytes p(32, 0);
    p[0] = 1;
    Put16(p, 2, widthInches * 600);
    Put16(p, 4, heightInches * 600);
    Put16(p, 6, offsetX * 600);
    Put16(p, 8, offsetY * 600);
    return Sharp(0x04, p);
  }
  StreamBuilder& Compress(std::uint8_t mode) { return Sharp(0x0B, {mode, 0, 0, 0, 0, 0, 0, 0}); }
  StreamBuilder& LineFeed(int row) {
    Bytes p(8, 0);
    Put16(p, 0, row);
    return Sharp(0x56, p);
  }
  StreamBuilder& GraphicsEnd() { return Sharp(0x51, Bytes(16, 0)); }
  // A raster record: left and right blank pixels, then the row data as it stands.
  StreamBuilder& Raster(std::uint16_t opcode, int leftPixels, int rightPixels, const Bytes& data) {
    Bytes p(4 + data.size(), 0);
    Put16(p, 0, leftPixels);
    Put16(p, 2, rightPixels);
    std::copy(data.begin(), data.end(), p.begin() + 4);
    return Sharp(opcode, p);
  }

  const std::string& str() const { return s_; }
  std::size_t size() const { return s_.size(); }

  static void Put16(Bytes& p, std::size_t at, int v) {
    p[at] = std::uint8_t(v >> 8);
    p[at + 1] = std::uint8_t(v);
  }
  static void Put32(Bytes& p, std::size_t at, std::uint32_t v) {
    p[at] = std::uint8_t(v >> 24);
    p[at + 1] = std::uint8_t(v >> 16);
    p[at + 2] = std::uint8_t(v >> 8);
    p[at + 3] = std::uint8_t(v);
  }

 private:
  std::string s_;
};

// Fields of a graphics-start record (0x50).
struct GraphicsStartFields {
  std::uint8_t colourGroup = 1;  // byte 0
  std::uint8_t white = 0;        // byte 1: white mode
  std::uint8_t whiteType = 0;    // byte 2
  std::uint8_t entries = 1;      // byte 3: list entries
  std::uint8_t direction = 1;    // byte 5
  int xdpi = 1200, ydpi = 1200;  // bytes 6-9
  std::uint8_t multipass = 0;    // byte 10
  std::uint8_t modes = 0;        // byte 13: 2-bit modes (bits 0-1 colour, 2-3 white)
  std::uint8_t b14 = 0;          // byte 14
  std::uint8_t specialSet = 0;   // byte 15

  Bytes Payload() const {
    Bytes p(16, 0);
    p[0] = colourGroup;
    p[1] = white;
    p[2] = whiteType;
    p[3] = entries;
    p[5] = direction;
    StreamBuilder::Put16(p, 6, xdpi);
    StreamBuilder::Put16(p, 8, ydpi);
    p[10] = multipass;
    p[13] = modes;
    p[14] = b14;
    p[15] = specialSet;
    return p;
  }
};

inline StreamBuilder& GraphicsStart(StreamBuilder& b, const GraphicsStartFields& g) {
  return b.Sharp(0x50, g.Payload());
}

// A whole job around the given body: lead-in, start command, a platen, the body, end, padding.
inline std::string Job(const std::string& body, std::uint8_t flags = 0x10, int platenWidth = 2, int platenHeight = 2,
                       std::uint8_t groups = 1) {
  StreamBuilder b;
  b.Zeros(2432).Start(flags, groups).Platen(platenWidth, platenHeight).Text(body).End().Zeros(2048);
  return b.str();
}

}  // namespace kq::viewer::testing
