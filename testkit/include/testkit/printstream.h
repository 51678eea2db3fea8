// Test peers of the print-stream writer side: a sink that plays the rendering plug-in's output
// callback (four streams, padding, copies, scripted failures) and an independent reader of the
// print stream written from the format alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kq::testkit {

// The output callback's four streams. Pass &sink as the context and StreamSink::Callback as
// the function.
class StreamSink {
 public:
  struct Call {
    std::uint32_t size;
    std::int32_t padTo4;
    std::int32_t streamIndex;
    std::int32_t copyStream;
    bool dataNull;
  };

  static std::int32_t Callback(const void* data, std::uint32_t size, void* context, std::int32_t padTo4,
                               std::int32_t streamIndex, std::int32_t copyStream);

  std::vector<std::uint8_t>& stream(int i) { return streams_[static_cast<std::size_t>(i)]; }
  const std::vector<std::uint8_t>& stream(int i) const { return streams_[static_cast<std::size_t>(i)]; }
  const std::vector<Call>& calls() const { return calls_; }
  // Makes call number n (0-based, counting every call) fail with code, writing nothing.
  void FailCall(std::size_t n, std::int32_t code = -1) {
    failAt_ = n;
    failCode_ = code;
  }
  // Makes every write to stream i fail from now on.
  void FailStream(int i, std::int32_t code = -1) {
    failStream_ = i;
    failCode_ = code;
  }

 private:
  std::array<std::vector<std::uint8_t>, 4> streams_;
  std::array<bool, 4> copied_{};
  std::vector<Call> calls_;
  std::optional<std::size_t> failAt_;
  int failStream_ = -1;
  std::int32_t failCode_ = -1;
};

struct StreamRecord {
  std::size_t offset = 0;  // of the "##"
  std::uint16_t opcode = 0;
  std::uint32_t length = 0;  // the length field
  std::vector<std::uint8_t> payload;
  std::size_t paddedSize = 0;  // envelope, payload and padding
};

struct StreamCommand {
  std::size_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

struct ParsedStream {
  bool ok = false;
  std::string error;  // what was wrong, with the offset
  std::size_t leadIn = 0;
  StreamCommand start;  // 32 bytes
  std::vector<StreamRecord> records;
  bool hasEnd = false;
  StreamCommand end;  // 16 bytes
  std::size_t totalLength = 0;
  std::size_t zerosAfterEnd = 0;
  // Block-checksum records whose sum does not match the record before them.
  int badChecksums = 0;

  // Records of one opcode, in stream order.
  std::vector<const StreamRecord*> Find(std::uint16_t opcode) const;
  // The opcodes in stream order, without the block-checksum records.
  std::vector<std::uint16_t> Opcodes() const;
};

// A whole page: lead-in, start command, records, end command, final padding.
ParsedStream ReadPrintStream(std::span<const std::uint8_t> bytes);
// Sharp commands only (a group stream, or a stream without framing).
ParsedStream ReadRecords(std::span<const std::uint8_t> bytes);

// PackBits decoding to exactly expected bytes; nothing when the data do not decode to it.
std::optional<std::vector<std::uint8_t>> UnpackBits(std::span<const std::uint8_t> packed, std::size_t expected);

std::uint16_t BE16(const std::uint8_t* p);
std::uint32_t BE32(const std::uint8_t* p);
std::uint32_t LE32(const std::uint8_t* p);

}  // namespace kq::testkit
