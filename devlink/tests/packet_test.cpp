/*
 * Checks the bytes that go to a printer against values written out by hand, together with the
 * tables and ids that feed them. A request is built with Make and Add, then encoded for a model
 * code: a zero lead-in, a header, the items, a trailer and zero padding whose size depends on that
 * code. Network and control frames put an eight-byte head in front of their content. The model
 * code comes from a model text, which can in turn come from a driver name. The one state shared
 * with other tests is the platform clock, which the test that makes it manual sets back to real.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/packet.h"
#include "platform/host.h"

namespace {

using KqBidi::Bytes;
using KqBidi::RequestPacket;

// Checks the half-open range from "from" up to but not including "to", which must lie within the
// bytes; an empty range passes.
bool AllZero(const Bytes& b, std::size_t from, std::size_t to) {
  return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to),
                     [](std::uint8_t v) { return v == 0; });
}

// Copies n bytes without a bounds check, so the caller must know that from + n lies within the
// bytes.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// The offsets follow from the parts: the header starts at 2,432, the items at 2,464, and their 16
// + 11 bytes put the trailer at 2,491 and its end at 2,507. The second item awaits no reply, yet
// its head has the same form as the first.
TEST(DevlinkPacket, GoldenTwoItemRequest) {
  RequestPacket p = RequestPacket::Make(0x01020304);
  p.Add(22, Bytes(8, 0)).Add(152, Bytes{0xAA, 0xBB, 0xCC}, false);
  Bytes got = KqBidi::EncodeRequest(p, 4);

  // Stops the test if the result is too short, because the slices below would read past its end.
  ASSERT_GE(got.size(), 2432u + 32 + 16 + 11 + 16);
  EXPECT_TRUE(AllZero(got, 0, 2432));
  const Bytes header = {0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 0x43, 0x00, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0,
                        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0};
  EXPECT_EQ(Slice(got, 2432, 32), header);
  const Bytes items = {0x23, 0x23, 0x00, 0x16, 0x00, 0x00, 0x00, 0x08, 0,    0,    0,    0,    0,   0,
                       0,    0,    0x23, 0x23, 0x00, 0x98, 0x00, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC};
  EXPECT_EQ(Slice(got, 2464, items.size()), items);
  const Bytes trailer = {0x1B, 0x7C, 0x31, 0x30, 0x24, 0x00, 0x00, 0x00,
                         0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(Slice(got, 2491, 16), trailer);
  // 2,507 bytes -> next 2,048 boundary (4,096), then a whole zero block.
  EXPECT_EQ(got.size(), 6144u);
  EXPECT_TRUE(AllZero(got, 2507, got.size()));
}

TEST(DevlinkPacket, PaddingByModelCode) {
  struct Case {
    int model;
    std::size_t payload;
    std::size_t size;
  } cases[] = {
      {4, 8, 6144},                                      // three 2,048-byte blocks
      {1, 8, 6144},     {7, 8, 6144},    {0, 8, 10240},  // one 10,240-byte block
      {8, 8, 10240},    {9, 8, 10240},                   // outside the table: the default row
      {-1, 8, 10240},   {4, 1608, 8192},  // 4,096 before padding: a whole block of zeros, then the extra block
      {0, 5704, 20480},                   // 8,192 + 2,048 on the boundary: a whole further 10,240 block
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " payload " << c.payload);
    RequestPacket p = RequestPacket::Make(7);
    p.Add(22, Bytes(c.payload, 0));
    Bytes got = KqBidi::EncodeRequest(p, c.model);
    EXPECT_EQ(got.size(), c.size);
    // Where the trailer ends. A payload of 8 gives 2,496, 1,608 gives exactly 4,096 and 5,704
    // gives 8,192; the last two are chosen to land on a block boundary.
    const std::size_t end = 2432 + 32 + 8 + c.payload + 16;
    EXPECT_TRUE(AllZero(got, end, got.size()));
    if (c.model >= 1 && c.model <= 7) {
      EXPECT_GE(got.size() - end, 2048u);
    }
  }
}

// Code 35 is 0x23, the same byte as the "#" of the item mark, so the code must not be taken for
// part of the mark. With length 0 the trailer follows the eight-byte head at once, at 2,472.
TEST(DevlinkPacket, EmptyPayloadIsItsHeadAlone) {
  RequestPacket p = RequestPacket::Make(1);
  p.Add(35, {});
  Bytes got = KqBidi::EncodeRequest(p, 4);
  EXPECT_EQ(Slice(got, 2464, 8), (Bytes{0x23, 0x23, 0x00, 0x23, 0, 0, 0, 0}));
  EXPECT_EQ(got[2472], 0x1B);
}

// Both frames have the same head: two 0x40 bytes, a two-byte code and a four-byte length,
// big-endian. The network frame leaves the code at 0, and the length counts the content without
// the head.
TEST(DevlinkPacket, Frames) {
  EXPECT_EQ(KqBidi::EncodeNetworkFrame(Bytes{1, 2, 3}), (Bytes{0x40, 0x40, 0, 0, 0, 0, 0, 3, 1, 2, 3}));
  EXPECT_EQ(KqBidi::EncodeControlFrame(KqBidi::Command{0x010B, Bytes{0, 0, 0, 0}}),
            (Bytes{0x40, 0x40, 0x01, 0x0B, 0, 0, 0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(KqBidi::EncodeControlFrame(KqBidi::Command{7, {}}), (Bytes{0x40, 0x40, 0, 7, 0, 0, 0, 0}));
}

TEST(DevlinkPacket, BorrowedBytesAreSentBetweenPayloadAndTail) {
  // One item given in three pieces encodes as the same item given whole, and the TCP frame built
  // around the request in place is the frame of that request.
  const Bytes body = {0xB0, 0xB1, 0xB2};
  RequestPacket pieces = RequestPacket::Make(0x01020304);
  pieces.Add(22, Bytes(8, 0));
  KqBidi::CommandItem item;
  item.code = 26;
  item.payload = {0xA0, 0xA1};
  item.borrowed = body;
  item.tail = {0xC0};
  pieces.items.push_back(item);
  RequestPacket whole = RequestPacket::Make(0x01020304);
  whole.Add(22, Bytes(8, 0)).Add(26, Bytes{0xA0, 0xA1, 0xB0, 0xB1, 0xB2, 0xC0}, false);
  // One code for each padding rule: 4 pads to 2,048-byte blocks and 8 to 10,240-byte ones.
  for (int model : {4, 8}) {
    SCOPED_TRACE(model);
    const Bytes encoded = KqBidi::EncodeRequest(pieces, model);
    EXPECT_EQ(encoded, KqBidi::EncodeRequest(whole, model));
    // The item: "##", code 26, length 6, then the six bytes (after the first item's 16).
    EXPECT_EQ(Slice(encoded, 2432 + 32 + 16, 14),
              (Bytes{'#', '#', 0, 26, 0, 0, 0, 6, 0xA0, 0xA1, 0xB0, 0xB1, 0xB2, 0xC0}));
    EXPECT_EQ(KqBidi::EncodeNetworkRequest(pieces, model), KqBidi::EncodeNetworkFrame(encoded));
  }
}

// The time is divided by 10,000,000 and rounded down, so 9,999,999 ns still gives 0. The modulus
// is one less than 2^32, so the value 4,294,967,295 itself never appears as an id.
TEST(DevlinkPacket, SequenceIdCountsTenMillisecondUnits) {
  EXPECT_EQ(KqBidi::SequenceIdFromNanoseconds(0), 0u);
  EXPECT_EQ(KqBidi::SequenceIdFromNanoseconds(9'999'999), 0u);
  EXPECT_EQ(KqBidi::SequenceIdFromNanoseconds(10'000'000), 1u);
  // Modulo 4,294,967,295: 4,294,967,294 is the last id before the wrap to 0.
  EXPECT_EQ(KqBidi::SequenceIdFromNanoseconds(4'294'967'294ull * 10'000'000ull), 4'294'967'294u);
  EXPECT_EQ(KqBidi::SequenceIdFromNanoseconds(4'294'967'295ull * 10'000'000ull), 0u);
  EXPECT_EQ(KqBidi::SequenceIdFromNanoseconds(4'294'967'296ull * 10'000'000ull), 1u);
}

TEST(DevlinkPacket, SequenceIdFollowsTheMachinesClockAsTheManualClockMovesIt) {
  // That the clock is the machine's, not the process's, shows across processes
  // (DevlinkNetwork.TwoProcessesOneAfterTheOtherSendDifferentSequenceIds).
  kq::clock::SetManual();
  // Without this step the 9 ms below could cross into the next unit. At a remainder of 7 it
  // advances 3 ms; at 0 it advances a full 10 and still ends on a boundary.
  kq::clock::Advance(10 - kq::clock::MachineNowMs() % 10);  // start of a 10 ms unit
  const std::uint32_t a = KqBidi::MakeSequenceId();
  kq::clock::Advance(9);
  EXPECT_EQ(KqBidi::MakeSequenceId(), a);  // same 10 ms
  kq::clock::Advance(1);
  EXPECT_EQ(KqBidi::MakeSequenceId(), a + 1);
  kq::clock::Advance(250);
  // 250 ms are 25 units, on top of the one already passed.
  EXPECT_EQ(KqBidi::MakeSequenceId(), a + 26);
  kq::clock::SetReal();
}

// A text must match exactly: a trailing space or another case gives 0.
TEST(DevlinkPacket, ModelTexts) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {
      {"KQV-4xx", 1},       {"KQV pro", 2},   {"KQV600", 3},    {"KQV600 PLVM", 4},
      {"KQV6INKSERVER", 5}, {"KQV600NBA", 6}, {"KQV600SBA", 7}, {"KQV300", 8},
      {"KQV300 ", 0},       {"kqv300", 0},    {"", 0},          {"unknown", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KqBidi::ModelCodeFromText(c.text), c.code);
    // Many texts lead to code 0, so only the other codes can be turned back into the text they
    // came from.
    if (c.code != 0) {
      EXPECT_EQ(KqBidi::ModelTextFromCode(c.code), c.text);
    }
  }
  EXPECT_EQ(KqBidi::ModelTextFromCode(0), "unknown");
  EXPECT_EQ(KqBidi::ModelTextFromCode(9), "unknown");
  EXPECT_EQ(KqBidi::ModelTextFromCode(-1), "unknown");
}

// The whole driver name has to match. "Veltrin KQV-6" is also the start of several longer names
// with models of their own, so a match by prefix would pick the wrong model. A name that is not in
// the table gives an empty text and not "unknown".
TEST(DevlinkPacket, ModelTextsFromDriverNames) {
  struct Case {
    const char* driver;
    const char* text;
  } cases[] = {
      {"Veltrin KQV-4", "KQV-4xx"},
      {"Veltrin KQV pro", "KQV pro"},
      {"Veltrin KQV-6", "KQV600"},
      {"Veltrin KQV-6 Polytint PLVM", "KQV600 PLVM"},
      {"Veltrin KQV-6 Ink Server", "KQV6INKSERVER"},
      {"Veltrin KQV-6e", "KQV600NBA"},
      {"Veltrin KQV-6e Polytint PLVM", "KQV600SBA"},
      {"Veltrin KQV300", "KQV300"},
      {"Veltrin KQV-6 ", ""},
      {"veltrin kqv-6", ""},
      {"Generic / Text Only", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    EXPECT_EQ(KqBidi::ModelTextFromDriverName(c.driver), c.text);
  }
}

TEST(DevlinkPacket, EepromBlockPayload) {
  const std::uint8_t data[] = {1, 2, 3, 4, 5};
  // The number, the address and the length come first, four bytes each, with -2 in two's
  // complement. Then come the data and a checksum over big-endian words, the last one filled up
  // with zeros: 0x01020304 + 0x05000000 = 0x06020304.
  Bytes got = KqBidi::EncodeEepromBlock({-2, 0x01020304, data, 5});
  EXPECT_EQ(got,
            (Bytes{0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0x06, 0x02, 0x03, 0x04}));
  // With length 0 the null pointer is not read, and the four words that remain are all zero.
  Bytes empty = KqBidi::EncodeEepromBlock({0, 0, nullptr, 0});
  EXPECT_EQ(empty, Bytes(16, 0));
  // The checksum wraps modulo 2^32.
  const std::uint8_t ff[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02};
  // 0xFFFFFFFF + 2 is 2^32 + 1, which leaves 1.
  EXPECT_EQ(KqBidi::WordChecksum(ff, 8), 1u);
}

}  // namespace
