/*
 * Runs byte sequences through the reply readers and checks the decoded packets, frames and
 * callback calls, or the error code. The bytes are cut into small pieces by a fake stream and pass
 * through a buffered input stream into the reader, so that markers, lengths and payloads fall
 * across read boundaries. The packet tables also give the same bytes to the range parser, which
 * must agree with the stream reader. Where two packets share one stream, the first call has to
 * consume its packet completely or the second starts at the wrong byte. Malformed or truncated
 * input that is rejected gives code 1006.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "command/reply.h"
#include "fake_stream.h"
#include "testkit/printer_wire.h"

namespace {

using devlink_test::Bytes;
using devlink_test::Concat;
using devlink_test::FakeStream;
namespace wire = kq::testkit::wire;

// A reply packet typed by hand: id 0x0A0B0C0D, one item 48 with 4 payload bytes.
const Bytes kHandReply = {0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 0x52, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0,    0,    0,
                          0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                          0,    0,    0x23, 0x23, 0x00, 0x30, 0x00, 0x00, 0x00, 0x04, 0xDE, 0xAD, 0xBE, 0xEF, 0x1B,
                          0x7C, 0x31, 0x30, 0x24, 0x07, 0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0,    0,    0,    0};

// Returns 0 when nothing is thrown. Other exception types, such as a failed allocation, are not
// caught here and fail the test, so a reader has to turn bad input into its own error type.
int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KqBidi::Error& e) {
    return e.code();
  }
  return 0;
}

// The default split is larger than the packets used here, so the data arrives in one piece unless
// a test asks for less. The stream and its buffer are gone when this returns, so the packet must
// hold its own payload bytes.
KqBidi::ReplyPacket ReadAll(const Bytes& data, std::size_t split = 1 << 20, std::size_t buffer = 512) {
  FakeStream s = FakeStream::Split(data, split);
  KqBidi::BasicInputStream in(s, buffer);
  return KqBidi::ReadReplyPacket(in);
}

// This packet does not come from the wire helper, so a mistake shared by helper and reader would
// still show. The header takes 32 bytes; the item follows with "##", a 2-byte code, a 4-byte
// length and the payload; the trailer takes 16 bytes.
TEST(DevlinkReply, HandTypedPacket) {
  auto p = ReadAll(kHandReply);
  EXPECT_EQ(p.class_byte, 0x0C);
  EXPECT_EQ(p.type_byte, 0x52);
  EXPECT_EQ(p.sequence_id, 0x0A0B0C0Du);
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(p.items[0].code, 48);
  EXPECT_EQ(p.items[0].payload, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(p.trailer_byte, 7);
  EXPECT_EQ(p.trailer_value, 0x0A0B0C0Du);
}

TEST(DevlinkReply, PacketTable) {
  const Bytes two = wire::ReplyPacket(5, {{60, Bytes{1, 2}}, {87, Bytes(300, 9)}});
  const Bytes gaps = wire::ReplyPacket(5, {{60, Bytes{1, 2}}, {87, Bytes{3}}}, 7);
  Bytes wrong_trailer = two;
  // The trailer is 16 bytes long and its magic is the first five, so the last magic byte is 12
  // from the end.
  wrong_trailer[wrong_trailer.size() - 12] = 0x25;  // ESC "|10%" in place of ESC "|10$"
  Bytes bad_hash = two;
  bad_hash[32 + 1] = 0x24;  // "#$" in place of "##"
  // The cut positions come from the layout of the first packet. Removing 11 bytes leaves the five
  // magic bytes, and the packet still parses without its trailer values; removing 12 loses the "$"
  // and fails. The payload cut is header 32, item head 8, payload 2, item head 8 and then 100 of
  // 300 bytes. In the noise rows a partial match is followed by another ESC, which must count as
  // the start of a new match.
  struct Case {
    const char* name;
    Bytes data;
    int code;  // 0: parses
    std::size_t items;
  } cases[] = {
      {"plain", two, 0, 2},
      {"noise before header", Concat({Bytes{0x00, 0x41, 0x1B, 0x7C, 0x31, 0x1B, 0x1B}, two}), 0, 2},
      {"ESC |1 prefix", Concat({Bytes{0x1B, 0x7C, 0x31}, two}), 0, 2},
      {"zero gaps", gaps, 0, 2},
      {"no items", wire::ReplyPacket(5, {}), 0, 0},
      {"empty payload", wire::ReplyPacket(5, {{3, {}}}), 0, 1},
      {"trailer cut after magic", Bytes(two.begin(), two.end() - 11), 0, 2},
      {"trailer cut inside magic", Bytes(two.begin(), two.end() - 12), 1006, 0},
      {"no trailer at all", Bytes(two.begin(), two.end() - 16), 1006, 0},
      {"wrong trailer magic", wrong_trailer, 1006, 0},
      {"hash then other byte", bad_hash, 1006, 0},
      {"payload cut short", Bytes(two.begin(), two.begin() + 32 + 8 + 2 + 8 + 100), 1006, 0},
      {"item head cut short", Bytes(two.begin(), two.begin() + 32 + 5), 1006, 0},
      {"header cut short", Bytes(two.begin(), two.begin() + 20), 1006, 0},
      {"no header", Bytes(64, 0), 1006, 0},
      {"empty", Bytes{}, 1006, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One byte at a time puts a read boundary inside every field, seven gives uneven cuts, and
    // 4096 delivers each packet whole.
    for (std::size_t split : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      SCOPED_TRACE(split);
      KqBidi::ReplyPacket p;
      EXPECT_EQ(CodeOf([&] { p = ReadAll(c.data, split); }), c.code);
      // After a failure the packet still has its default contents, so its fields are compared just
      // for rows that parse.
      if (c.code == 0) {
        EXPECT_EQ(p.sequence_id, 5u);
        EXPECT_EQ(p.items.size(), c.items);
      }
      // The range parser gives the same outcome.
      EXPECT_EQ(CodeOf([&] { KqBidi::ParseReplyPacket(c.data.data(), c.data.data() + c.data.size()); }), c.code);
    }
  }
}

TEST(DevlinkReply, PayloadSplitAcrossReads) {
  Bytes payload(3000);
  // Multiplying by 7 gives a pattern that repeats after 256 bytes, so a lost or doubled piece
  // shifts the rest and is noticed.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  // The payload is a thousand times larger than the 3-byte buffer, so it has to be gathered over
  // many refills.
  auto p = ReadAll(wire::ReplyPacket(9, {{98, payload}}), 1, 3);
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(p.items[0].payload, payload);
}

TEST(DevlinkReply, HugeLengthOnShortReplyIsBadReplyWithoutAllocating) {
  Bytes data = wire::ReplyPacket(1, {{98, Bytes{1, 2, 3, 4}}});
  // The item starts at byte 32 with two marker bytes and a 2-byte code, so byte 36 is the high
  // byte of the length. The item now claims over four billion bytes while four are present. An
  // allocation failure would not be caught by CodeOf and would fail the test.
  data[32 + 4] = 0xFF;  // length 0xFF000004
  EXPECT_EQ(CodeOf([&] { ReadAll(data); }), 1006);
  EXPECT_EQ(CodeOf([&] { KqBidi::ParseReplyPacket(data.data(), data.data() + data.size()); }), 1006);
}

TEST(DevlinkReply, ParseReplyPacketsStopsSilently) {
  const Bytes a = wire::ReplyPacket(1, {{48, Bytes(16, 0)}});
  const Bytes b = wire::ReplyPacket(2, {{87, Bytes{1}}}, 3);
  // Zeros before, between and after the packets are skipped and produce neither an entry nor an
  // error.
  auto ps = KqBidi::ParseReplyPackets(Concat({Bytes(5, 0), a, Bytes(3, 0), b, Bytes(2048, 0)}));
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[0].sequence_id, 1u);
  EXPECT_EQ(ps[1].sequence_id, 2u);
  // A damaged packet ends the parse; the ones before it are kept.
  Bytes damaged = b;
  damaged[32] = '#';
  damaged[33] = 'x';
  // The last packet is intact but is not reached: parsing does not look for a new header after
  // damage. The caller gets one packet and no error, so the count is the sole sign of lost data.
  EXPECT_EQ(KqBidi::ParseReplyPackets(Concat({a, damaged, a})).size(), 1u);
  EXPECT_TRUE(KqBidi::ParseReplyPackets({}).empty());
  EXPECT_TRUE(KqBidi::ParseReplyPackets(Bytes(4096, 0)).empty());
}

// A frame is "@@", two bytes that do not affect the result, a 4-byte big-endian length and the
// data. A single "@" followed by another byte is noise. A head that ends early counts as length
// zero and gives an empty frame, whereas missing data is an error.
TEST(DevlinkReply, NetworkFrames) {
  struct Case {
    const char* name;
    Bytes data;
    int code;
    Bytes frame;
  } cases[] = {
      {"plain", Bytes{0x40, 0x40, 0xAB, 0xCD, 0, 0, 0, 2, 7, 8}, 0, Bytes{7, 8}},
      {"noise first", Bytes{1, 0x40, 2, 0x40, 0x40, 0, 0, 0, 0, 0, 1, 9}, 0, Bytes{9}},
      {"length 0", Bytes{0x40, 0x40, 0, 0, 0, 0, 0, 0}, 0, Bytes{}},
      {"head cut: missing length counts as zero", Bytes{0x40, 0x40, 0, 0, 0}, 0, Bytes{}},
      {"no marker", Bytes{0x40, 1, 0x40}, 1006, {}},
      {"data cut", Bytes{0x40, 0x40, 0, 0, 0, 0, 0, 3, 1, 2}, 1006, {}},
      {"huge length", Bytes{0x40, 0x40, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1}, 1006, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStream s = FakeStream::Split(c.data, 1);
    KqBidi::BasicInputStream in(s, 16);
    Bytes got;
    EXPECT_EQ(CodeOf([&] { got = KqBidi::ReadNetworkFrame(in); }), c.code);
    if (c.code == 0) {
      EXPECT_EQ(got, c.frame);
    }
  }
}

// The same marker is followed here by a 2-byte code that is returned, so 01 07 gives 0x0107. This
// reader is stricter than the network one: a cut length is an error and not zero.
TEST(DevlinkReply, ControlFrames) {
  struct Case {
    const char* name;
    Bytes data;
    int code;
  } cases[] = {
      {"plain", Bytes{0x40, 0x40, 0x01, 0x07, 0, 0, 0, 2, 5, 6}, 0},
      {"code cut", Bytes{0x40, 0x40, 0x01}, 1006},
      {"length cut", Bytes{0x40, 0x40, 0x01, 0x07, 0, 0}, 1006},
      {"payload cut", Bytes{0x40, 0x40, 0x01, 0x07, 0, 0, 0, 3, 5}, 1006},
      {"nothing", Bytes{}, 1006},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStream s = FakeStream::Split(c.data, 2);
    KqBidi::BasicInputStream in(s, 512);
    KqBidi::Command got;
    EXPECT_EQ(CodeOf([&] { got = KqBidi::ReadControlFrame(in); }), c.code);
    if (c.code == 0) {
      EXPECT_EQ(got.code, 0x0107);
      EXPECT_EQ(got.payload, (Bytes{5, 6}));
    }
  }
}

TEST(DevlinkReply, LogPacketsGoToTheCallbackOnlyWhenTheIdMatches) {
  const Bytes stale = wire::ReplyPacket(1, {{6, Bytes{1}}, {6, Bytes{2}}});
  const Bytes ours = wire::ReplyPacket(2, {{6, Bytes{3}}, {7, Bytes{}}}, 2);
  FakeStream s = FakeStream::Split(Concat({stale, ours}), 5);
  KqBidi::BasicInputStream in(s, 8);
  std::vector<KqBidi::Command> seen;
  std::uint64_t count = 0;
  auto cb = [&](const KqBidi::Command& c) { seen.push_back(c); };
  // One call reads one packet. The expected id is 2, so the items of packet 1 are read and
  // dropped, and the next call finds packet 2 at its start.
  KqBidi::ReadLogReplyPacket(in, 2, cb, count);
  EXPECT_TRUE(seen.empty());  // the stale packet is consumed whole
  EXPECT_EQ(count, 0u);
  KqBidi::ReadLogReplyPacket(in, 2, cb, count);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].payload, Bytes{3});
  EXPECT_EQ(seen[1].code, 7);
  // The counter grows by one for each delivered item, and it is the caller who sets it to zero.
  EXPECT_EQ(count, 2u);
}

// Records one callback call. It notes whether the data pointer was null, because a null pointer
// with size zero marks the end of an item, while an empty chunk has size zero and a valid pointer.
struct Chunk {
  std::uint32_t code;
  bool null;
  std::uint64_t size;
};

// A payload is delivered in chunks of 1024 bytes, and the first chunk below 1024 is its last. A
// length that is an exact multiple therefore ends with an empty chunk: 2048 gives 1024, 1024, 0,
// while 1500 gives 1024, 476. An empty payload still gives one empty chunk.
TEST(DevlinkReply, PartsLogChunks) {
  struct Case {
    std::size_t length;
    std::vector<std::uint64_t> sizes;  // then (code, null, 0)
  } cases[] = {
      {2048, {1024, 1024, 0}},
      {1500, {1024, 476}},
      {0, {0}},
      {5, {5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes payload(c.length, 0x5A);
    FakeStream s = FakeStream::Split(
        Concat({wire::ReplyPacket(8, {{150, payload}}), wire::ReplyPacket(3, {{150, payload}})}), 333);
    KqBidi::BasicInputStream in(s, 100);
    std::vector<Chunk> chunks;
    std::uint64_t count = 0;
    auto cb = [&](std::uint32_t code, const std::uint8_t* d, std::uint64_t n) {
      chunks.push_back({code, d == nullptr, n});
    };
    KqBidi::ReadPartsLogReplyPacket(in, 8, cb, count);
    KqBidi::ReadPartsLogReplyPacket(in, 8, cb, count);  // another id: read, not delivered
    // The extra entry is the closing call with a null pointer.
    ASSERT_EQ(chunks.size(), c.sizes.size() + 1);
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(chunks[i].code, 150u);
      EXPECT_FALSE(chunks[i].null);
      EXPECT_EQ(chunks[i].size, c.sizes[i]);
    }
    EXPECT_TRUE(chunks.back().null);
    EXPECT_EQ(chunks.back().size, 0u);
    // The counter counts items and not chunks, and the packet with id 3 adds nothing.
    EXPECT_EQ(count, 1u);
  }
}

// The control variant takes neither an id nor a counter, but cuts its payload in the same way:
// 1030 bytes give 1024, 6 and the closing call.
TEST(DevlinkReply, ControlPartsLogAndCutChunk) {
  std::vector<Chunk> chunks;
  auto cb = [&](std::uint32_t code, const std::uint8_t* d, std::uint64_t n) {
    chunks.push_back({code, d == nullptr, n});
  };
  {
    FakeStream s = FakeStream::Split(wire::ControlFrame(267, Bytes(1030, 1)), 10);
    KqBidi::BasicInputStream in(s, 64);
    KqBidi::ReadControlPartsLog(in, cb);
  }
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].size, 1024u);
  EXPECT_EQ(chunks[1].size, 6u);
  EXPECT_TRUE(chunks[2].null);
  // Both halves of the test use the same list through the callback, so it must be emptied before
  // the second.
  chunks.clear();
  Bytes cut = wire::ControlFrame(267, Bytes(1030, 1));
  // One byte less leaves five of the last six. That chunk is not delivered in part, and the
  // closing null call does not come either, so a receiver can tell an aborted log from a finished
  // one.
  cut.resize(cut.size() - 1);
  FakeStream s = FakeStream::Split(cut, 10);
  KqBidi::BasicInputStream in(s, 64);
  EXPECT_EQ(CodeOf([&] { KqBidi::ReadControlPartsLog(in, cb); }), 1006);
  EXPECT_EQ(chunks.size(), 1u);  // the first whole chunk stays delivered
}

}  // namespace
