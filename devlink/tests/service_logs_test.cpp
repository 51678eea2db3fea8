// The streamed logs: the operation log's pieces put in order by the receiver (held pieces, a
// repeated piece, the bound on what is held, the callback's stop) and the parts logs' header
// and chunks, through the exports over loopback against the printer emulator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "devlink/devlink.h"
#include "loopback_fixture.h"
#include "platform/host.h"
#include "platform/snmp.h"
#include "records/logs.h"
#include "testkit/emulator.h"
#include "testkit/emulator_service.h"
#include "testkit/hostroot.h"

namespace {

using kq::testkit::LogPieceItem;
using kq::testkit::PrinterEmulator;
using Bytes = std::vector<std::uint8_t>;

// Every callback call: its bytes, and whether the pointer was null.
struct Sink {
  // calls and null_data grow together, so the same index in both describes the same call.
  std::vector<Bytes> calls;
  std::vector<bool> null_data;
  int answer_false_from = -1;  // from this call on (1 = the first) the callback answers false

  // Static, so that it can be handed to the exports as a plain function pointer with the Sink as
  // context. Returning true asks for more data.
  static bool Call(void* context, const std::uint8_t* data, std::uint64_t size) {
    auto* sink = static_cast<Sink*>(context);
    sink->null_data.push_back(data == nullptr);
    // A null pointer is recorded as an empty vector. Without the size guard, a null call with a
    // wrong size would be read from before the check below could report it.
    sink->calls.emplace_back(data, data + (data == nullptr ? 0 : size));
    if (data == nullptr) {
      EXPECT_EQ(size, 0u);
    }
    // The current call is already counted here. With answer_false_from at 1, the first call
    // compares 1 < 1 and answers false; with 3, two calls answer true first. A negative value
    // never stops the log.
    return sink->answer_false_from < 0 || static_cast<int>(sink->calls.size()) < sink->answer_false_from;
  }
  // The callback captures this, so the Sink must stay in place and outlive the receiver that holds
  // the callback.
  KqBidi::LogDataCallback Bound() {
    return [this](const std::uint8_t* data, std::uint64_t size) { return Call(this, data, size); };
  }
  // Piece boundaries are lost here, and null or empty calls add nothing. Tests that care about
  // them look at calls directly.
  std::string Joined() const {
    std::string s;
    for (const Bytes& b : calls) s.append(b.begin(), b.end());
    return s;
  }
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Uses the emulator's own item builder, so the receiver tests and the loopback tests feed pieces
// of the same wire form.
KqBidi::Command Piece(std::uint32_t index, const std::string& data, bool last) {
  const kq::testkit::wire::Item item = LogPieceItem(index, Text(data), last);
  return KqBidi::Command{item.code, item.payload};
}

// ---- The receiver on its own ----------------------------------------------------------------

struct Arrival {
  std::uint32_t index;
  const char* data;
  bool last;
};

TEST(LogReceiver, PutsPiecesInOrderAndDropsRepeats) {
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    // One entry for each callback call, not the joined text, so empty pieces and piece boundaries
    // count too.
    std::vector<std::string> delivered;
    // True only once the last piece has been delivered in its turn. A last piece still waiting
    // behind a gap, as in 0 then 2, leaves it false.
    bool done;
  } cases[] = {
      {"in order", {{0, "a", false}, {1, "b", false}, {2, "c", true}}, {"a", "b", "c"}, true},
      {"1 0 2", {{1, "b", false}, {0, "a", false}, {2, "c", true}}, {"a", "b", "c"}, true},
      {"reversed", {{3, "d", true}, {2, "c", false}, {1, "b", false}, {0, "a", false}}, {"a", "b", "c", "d"}, true},
      {"no last piece", {{0, "a", false}, {1, "b", false}}, {"a", "b"}, false},
      {"last piece before a gap", {{0, "a", false}, {2, "c", true}}, {"a"}, false},
      // A repeat of a delivered piece followed by reordered pieces: the repeat is dropped, so
      // it does not stand in front of piece 2 and the log still completes.
      {"repeat of a delivered piece",
       {{0, "a", false}, {0, "a", false}, {2, "c", false}, {1, "b", false}, {3, "d", true}},
       {"a", "b", "c", "d"},
       true},
      // A second copy of a held piece is dropped: piece 2 reaches the callback once.
      {"repeat of a held piece",
       {{2, "c", false}, {2, "X", false}, {0, "a", false}, {1, "b", false}, {3, "d", true}},
       {"a", "b", "c", "d"},
       true},
      // Nothing after the last piece belongs to the log.
      {"pieces after the last", {{0, "a", true}, {1, "b", false}}, {"a"}, true},
      {"empty pieces", {{0, "", false}, {1, "", true}}, {"", ""}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sink sink;
    KqBidi::LogReceiver receiver(sink.Bound());
    // The receiver delivers whatever has become ready during each call; there is no separate flush
    // after the last arrival.
    for (const Arrival& a : c.arrivals) KqBidi::DeliverLogPiece(Piece(a.index, a.data, a.last), receiver);
    std::vector<std::string> got;
    for (const Bytes& b : sink.calls) got.emplace_back(b.begin(), b.end());
    EXPECT_EQ(got, c.delivered);
    EXPECT_EQ(receiver.done, c.done);
  }
}

TEST(LogReceiver, OtherItemsAndShortPieces) {
  Sink sink;
  KqBidi::LogReceiver receiver(sink.Bound());
  // Code 6 marks a log piece. Items of other codes are passed over, even when they are long enough
  // to hold a piece header.
  KqBidi::DeliverLogPiece(KqBidi::Command{48, Bytes(16, 0)}, receiver);
  KqBidi::DeliverLogPiece(KqBidi::Command{7, Bytes(3, 0)}, receiver);  // not examined at all
  EXPECT_TRUE(sink.calls.empty());

  // n = 100 with 110 payload bytes; a 15-byte item.
  Bytes short_data(110, 0);
  // Byte 11 is the low byte of the data length n. Sixteen header bytes plus 100 would need 116,
  // but the item has 110.
  short_data[11] = 100;
  EXPECT_THROW(KqBidi::DeliverLogPiece(KqBidi::Command{6, short_data}, receiver), KqBidi::Error);
  EXPECT_THROW(KqBidi::DeliverLogPiece(KqBidi::Command{6, Bytes(15, 0)}, receiver), KqBidi::Error);
  // n = 4 with 30 payload bytes: 4 bytes go on.
  Bytes longer(30, 0xEE);
  // A 4 in byte 11 sets n, and a 1 in byte 12 marks the last piece. The index is 0, so the piece
  // is delivered at once.
  const std::uint8_t head[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0};
  std::memcpy(longer.data(), head, 16);
  KqBidi::DeliverLogPiece(KqBidi::Command{6, longer}, receiver);
  // Exactly one call also shows that the two rejected items above delivered nothing and did not
  // use up index 0.
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0], Bytes(4, 0xEE));
  EXPECT_TRUE(receiver.done);
}

TEST(LogReceiver, StoppedCallbackStillCountsPieces) {
  Sink sink;
  // Piece 1 waits, then piece 0 is delivered and the callback answers false. Piece 1 is drained
  // and piece 2 taken without further calls, yet the order is still tracked and done becomes true.
  // That is how a log stopped by the caller stays distinct from an incomplete one: the loopback
  // case "callback stops" expects code 0.
  sink.answer_false_from = 1;
  KqBidi::LogReceiver receiver(sink.Bound());
  KqBidi::DeliverLogPiece(Piece(1, "b", false), receiver);
  KqBidi::DeliverLogPiece(Piece(0, "a", false), receiver);
  KqBidi::DeliverLogPiece(Piece(2, "c", true), receiver);
  EXPECT_EQ(sink.Joined(), "a");
  EXPECT_TRUE(receiver.stopped);
  EXPECT_TRUE(receiver.done);
}

TEST(LogReceiver, HeldPiecesAreBounded) {
  // Four pieces may wait; the fifth fails the transfer.
  Sink sink;
  // The arguments are the bounds on held pieces and on held bytes. One-byte pieces stay far below
  // 1000 bytes, so only the count can fail here.
  KqBidi::LogReceiver receiver(sink.Bound(), 4, 1000);
  // Starting at 1 leaves piece 0 missing, so every one of these has to wait.
  for (std::uint32_t i = 1; i <= 4; ++i) KqBidi::DeliverLogPiece(Piece(i, "x", false), receiver);
  try {
    KqBidi::DeliverLogPiece(Piece(5, "x", false), receiver);
    ADD_FAILURE() << "no error";
  } catch (const KqBidi::Error& e) {
    EXPECT_EQ(e.code(), 1006);
  }
  // The bound is tested before the piece is stored, so the refused fifth piece is not among those
  // held.
  EXPECT_EQ(receiver.pending.size(), 4u);

  // The bytes held are bounded too: 10 + 10 fit under 25, a third 10 does not.
  Sink sink2;
  // The piece bound of 100 is out of reach here, which leaves the 25-byte bound to act alone.
  KqBidi::LogReceiver bytes(sink2.Bound(), 100, 25);
  KqBidi::DeliverLogPiece(Piece(1, std::string(10, 'a'), false), bytes);
  KqBidi::DeliverLogPiece(Piece(2, std::string(10, 'b'), false), bytes);
  EXPECT_THROW(KqBidi::DeliverLogPiece(Piece(3, std::string(10, 'c'), false), bytes), KqBidi::Error);
  // Draining frees the room again.
  KqBidi::DeliverLogPiece(Piece(0, "z", false), bytes);
  // Piece 0 releases pieces 1 and 2 behind it. The refused piece 3 was never stored, so it is the
  // next one expected.
  EXPECT_EQ(bytes.held_bytes, 0u);
  // Twenty bytes fit under 25 only because the earlier twenty were given back. Piece 4 then waits
  // for piece 3.
  KqBidi::DeliverLogPiece(Piece(4, std::string(20, 'd'), true), bytes);
  EXPECT_EQ(bytes.pending.size(), 1u);

  // Pins the default bounds, which apply when the receiver is built from a callback alone. The
  // byte bound is 67,108,864.
  EXPECT_EQ(KqBidi::kMaxHeldLogPieces, 16384u);
  EXPECT_EQ(KqBidi::kMaxHeldLogBytes, 64u << 20);
}

// Pieces 0..count-1 with each run of `window` pieces reversed; every piece's data is its number.
std::vector<kq::testkit::wire::Item> WindowReversed(std::uint32_t count, std::uint32_t window) {
  std::vector<kq::testkit::wire::Item> items;
  for (std::uint32_t start = 0; start < count; start += window) {
    // The last run may be shorter. With 10 pieces and a window of 8 the order is 7 down to 0, then
    // 9 and 8.
    const std::uint32_t end = std::min(count, start + window);
    // The comparison uses i before it is lowered, so the body sees end - 1 down to start. This
    // also ends correctly for start 0, where an unsigned i >= start test would never be false.
    for (std::uint32_t i = end; i-- > start;) {
      Bytes data = {static_cast<std::uint8_t>(i >> 24), static_cast<std::uint8_t>(i >> 16),
                    static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
      // The last flag follows the number and not the position, so the last piece arrives first in
      // its run and has to wait for the others.
      items.push_back(LogPieceItem(i, data, i == count - 1));
    }
  }
  return items;
}

// Every call holds the next number in turn.
void ExpectNumbered(const Sink& sink, std::uint32_t count) {
  // The count must be right before the loop indexes into calls, so this is an ASSERT, which leaves
  // the helper at once.
  ASSERT_EQ(sink.calls.size(), count);
  for (std::uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(sink.calls[i].size(), 4u);
    // The bytes are widened before the shift, since a plain byte would be promoted to a signed int
    // and a high value shifted by 24 would reach its sign bit.
    const std::uint32_t got = (std::uint32_t{sink.calls[i][0]} << 24) | (std::uint32_t{sink.calls[i][1]} << 16) |
                              (std::uint32_t{sink.calls[i][2]} << 8) | sink.calls[i][3];
    ASSERT_EQ(got, i);
  }
}

TEST(LogReceiver, LongReorderedLogHoldsOnlyTheWindow) {
  const auto items = WindowReversed(40000, 8);
  Sink sink;
  KqBidi::LogReceiver receiver(sink.Bound());
  for (const auto& item : items) KqBidi::DeliverLogPiece(KqBidi::Command{item.code, item.payload}, receiver);
  ExpectNumbered(sink, 40000);
  EXPECT_TRUE(receiver.done);
  // Seven pieces of each reversed run of eight wait for the first of the run, never more.
  EXPECT_EQ(receiver.peak_held_pieces, 7u);
  // Seven waiting pieces of four bytes each. A peak that grew with the log would show that drained
  // pieces were not being released.
  EXPECT_EQ(receiver.peak_held_bytes, 28u);
}

// ---- Parts-log receiver ---------------------------------------------------------------------

Bytes Header(std::uint32_t result, const std::string& code, const std::string& serial) {
  // With no log data the payload is just the 36-byte header.
  return kq::testkit::PartsLogPayload(result, code, serial, {});
}

TEST(PartsLogReceiver, HeaderAcrossChunks) {
  Bytes payload = Header(0, "ABC", "SN-1");
  for (std::uint8_t b : {1, 2, 3, 4}) payload.push_back(b);
  ASSERT_EQ(payload.size(), 40u);
  // Each split adds up to 40. In 10, 10, 20 the last chunk completes the header with 16 bytes and
  // brings the 4 log bytes. In 0, 35, 1, 4 an empty chunk with a valid pointer must not be taken
  // for the end, and the header completes exactly at a chunk edge without causing an empty data
  // call.
  for (const std::vector<std::size_t>& split : {std::vector<std::size_t>{40}, {10, 10, 20}, {36, 4}, {0, 35, 1, 4}}) {
    SCOPED_TRACE(split.size());
    Sink sink;
    KqBidi::PartsLogReceiver receiver(97, sink.Bound());
    std::size_t at = 0;
    for (std::size_t n : split) {
      KqBidi::ReceivePartsLogChunk(receiver, payload.data() + at, n);
      at += n;
    }
    // A null pointer with size 0 tells the receiver that the payload is over.
    KqBidi::ReceivePartsLogChunk(receiver, nullptr, 0);
    EXPECT_EQ(receiver.result, 0);
    // Counts only what follows the header: 40 - 36 = 4.
    EXPECT_EQ(receiver.log_size, 4u);
    EXPECT_EQ(receiver.digits_18_code, "ABC");
    EXPECT_EQ(receiver.serial_number, "SN-1");
    // One data call whatever the split, then the null end call.
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0], (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(sink.null_data[1]);
  }
}

TEST(PartsLogReceiver, ResultsAndShortHeaders) {
  // A non-zero result: nothing reaches the callback, not even the end call.
  Sink sink;
  KqBidi::PartsLogReceiver failed(97, sink.Bound());
  Bytes payload = Header(2, "ABC", "SN");
  // Adds 24 bytes behind the header, which would reach the callback if the result were ignored.
  payload.resize(60, 9);
  KqBidi::ReceivePartsLogChunk(failed, payload.data(), payload.size());
  // The end call does not throw for a printer result. The caller has to look at result itself.
  KqBidi::ReceivePartsLogChunk(failed, nullptr, 0);
  EXPECT_EQ(failed.result, 2);
  EXPECT_TRUE(sink.calls.empty());

  // The result occupies the first four bytes, its low byte last. Cut to 3 bytes, a result of 5 is
  // lost and the short header is the error; cut to 4, the 5 is known and is stored instead of an
  // error. With result 0, anything under 36 bytes is an incomplete header.
  struct Case {
    std::size_t size;
    std::uint8_t result;
    std::int32_t code;  // of the end call: 0 no error, else the thrown code
    std::int32_t stored;
  } cases[] = {{30, 0, 1006, 0}, {3, 0, 1006, 0}, {3, 5, 1006, 0}, {4, 5, 0, 5}, {0, 0, 1006, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Sink s;
    KqBidi::PartsLogReceiver receiver(97, s.Bound());
    Bytes head = Header(c.result, "", "");
    head.resize(c.size);
    // Outside the try on purpose: a short chunk is no error in itself, because the rest could
    // still follow. Only the end call can tell that the header is incomplete.
    KqBidi::ReceivePartsLogChunk(receiver, head.data(), head.size());
    std::int32_t code = 0;
    try {
      KqBidi::ReceivePartsLogChunk(receiver, nullptr, 0);
    } catch (const KqBidi::Error& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(receiver.result, c.stored);
    EXPECT_TRUE(s.calls.empty());
  }

  // The text fields end at their first zero byte or at their width.
  Bytes full = Header(0, "ABCDEFGHIJKLMNOPQRSTUV", "123456789012345");
  // Both texts are longer than their fields, so 22 letters are cut to 18 and 15 digits to 12, with
  // no zero byte to end them.
  const KqBidi::PartsLogHeader h = KqBidi::DecodePartsLogHeader(full.data(), full.size());
  EXPECT_EQ(h.digits_18_code, "ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(h.serial_number, "123456789012");
}

TEST(PartsLogRequest, TimeAsDeviceSeconds) {
  struct Case {
    // Unix seconds. 946684800 is the start of 2000 in UTC, which the device counts as 0.
    std::int64_t seconds;
    std::uint32_t selector;
    // Two big-endian 32-bit numbers: the device seconds, then the selector.
    Bytes payload;
  } cases[] = {
      {946684800, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {946684801, 0x01020304, {0, 0, 0, 1, 1, 2, 3, 4}},
      {946684810, 7, {0, 0, 0, 0x0A, 0, 0, 0, 7}},
      {946684799, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},      // before 2000: wraps
      {946684800 + 0x100000005LL, 0, {0, 0, 0, 5, 0, 0, 0, 0}},  // upper bits dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    // The builder takes the time in 100 ns ticks, ten million to the second.
    const KqBidi::RequestPacket r = KqBidi::BuildFetchPartsLog(1, c.seconds * 10'000'000, c.selector);
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].code, 151);
    EXPECT_TRUE(r.items[0].expects_reply);
    EXPECT_EQ(r.items[0].payload, c.payload);
  }
  // Ticks between whole seconds round toward zero on both sides of 2000.
  EXPECT_EQ(KqBidi::PartsLogRequestPayload(9466848000000000 + 19'999'999, 0), (Bytes{0, 0, 0, 1, 0, 0, 0, 0}));
  // Almost two seconds before 2000 becomes -1, sent as 0xFFFFFFFF. Rounding down would give -2.
  EXPECT_EQ(KqBidi::PartsLogRequestPayload(9466848000000000 - 19'999'999, 0),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  // Half a microsecond before 2000 truncates to 0, not to -1.
  EXPECT_EQ(KqBidi::PartsLogRequestPayload(9466848000000000 - 5, 0), Bytes(8, 0));
  EXPECT_EQ(KqBidi::PartsLogRequestPayload(INT64_MIN, 0).size(), 8u);  // far before 1970: no overflow
}

// ---- The exports over loopback --------------------------------------------------------------

class DevlinkLogs : public devlink_test::LoopbackTest {
 protected:
  void TearDown() override {
    // Closes the printer before the base fixture is torn down, even when an ASSERT has left the
    // test body early.
    if (handle_ != nullptr) kqbidi_close_printer(handle_);
    LoopbackTest::TearDown();
  }

  // Sets the device id before opening, so the printer is opened as that model. The fixture keeps a
  // single handle and closes it itself, so a test opens one printer and must not close it.
  kqbidi_printer_tag* Open(PrinterEmulator& printer) {
    printer.SetDeviceId(devlink_test::kKqv600DeviceId);
    handle_ = kqbidi_open_network_printer(printer.address().c_str(), nullptr);
    return handle_;
  }

  kqbidi_printer_tag* handle_ = nullptr;
};

TEST_F(DevlinkLogs, FetchLogOverLoopback) {
  PrinterEmulator printer("127.0.0.231");
  kqbidi_printer_tag* p = Open(printer);
  struct Case {
    const char* name;
    // The items of the reply in the order they are sent, which is not always the order of the log.
    std::vector<kq::testkit::wire::Item> items;
    int answer_false_from;
    // What reached the callback, also when the export fails. A log without its last piece has
    // already delivered "abcd" by the time 1006 is reported.
    std::string delivered;
    std::int32_t code;
  } cases[] = {
      {"in order",
       {LogPieceItem(0, Text("ab"), false), LogPieceItem(1, Text("cd"), false), LogPieceItem(2, Text("e"), true)},
       -1,
       "abcde",
       0},
      {"out of order",
       {LogPieceItem(1, Text("cd"), false), LogPieceItem(0, Text("ab"), false), LogPieceItem(2, Text("e"), true)},
       -1,
       "abcde",
       0},
      {"other items ignored", {{48, Bytes(16, 0)}, LogPieceItem(0, Text("ab"), true), {7, Bytes(2, 0)}}, -1, "ab", 0},
      {"duplicate piece",
       {LogPieceItem(0, Text("ab"), false), LogPieceItem(0, Text("ab"), false), LogPieceItem(2, Text("e"), false),
        LogPieceItem(1, Text("cd"), false), LogPieceItem(3, Text("f"), true)},
       -1,
       "abcdef",
       0},
      {"missing last piece",
       {LogPieceItem(0, Text("ab"), false), LogPieceItem(1, Text("cd"), false)},
       -1,
       "abcd",
       1006},
      {"missing middle piece", {LogPieceItem(0, Text("ab"), false), LogPieceItem(2, Text("e"), true)}, -1, "ab", 1006},
      {"callback stops",
       {LogPieceItem(0, Text("ab"), false), LogPieceItem(1, Text("cd"), false), LogPieceItem(2, Text("e"), true)},
       1,
       "ab",
       0},
      {"no log item", {{48, Bytes(16, 0)}}, -1, "", 1006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kq::testkit::ServeLog(printer, c.items);
    Sink sink;
    sink.answer_false_from = c.answer_false_from;
    kqbidi_error_tag error{-7, "x"};
    // The emulator keeps the requests of all earlier cases, so this case is measured by the growth
    // of the list.
    const std::size_t before = printer.Requests().size();
    kqbidi_fetch_log(p, Sink::Call, &sink, &error);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.detail, nullptr);
    EXPECT_EQ(sink.Joined(), c.delivered);
    // One request: item 35 alone with 8 zero bytes, no maintenance-mode item.
    const auto requests = printer.Requests();
    // Exactly one more, so the export does not ask again after an incomplete log.
    ASSERT_EQ(requests.size(), before + 1);
    ASSERT_TRUE(requests.back().request.has_value());
    ASSERT_EQ(requests.back().request->items.size(), 1u);
    EXPECT_EQ(requests.back().request->items[0].code, 35);
    EXPECT_EQ(requests.back().request->items[0].payload, Bytes(8, 0));
  }
}

TEST_F(DevlinkLogs, FetchLogBadPiecesAndArguments) {
  PrinterEmulator printer("127.0.0.232");
  kqbidi_printer_tag* p = Open(printer);
  Bytes short_piece(110, 0);
  short_piece[11] = 100;  // n = 100, 94 data bytes present
  // The fill byte is the letter Z. With n at 4, only "ZZZZ" of the 14 data bytes may be delivered.
  Bytes longer(30, 0x5A);
  for (std::size_t i = 0; i < 16; ++i) longer[i] = 0;
  longer[11] = 4;
  // Marks the last piece, without which this case would end in 1006.
  longer[12] = 1;
  // A bad item ends the log with 1006, but pieces delivered before it are not taken back: the
  // first case still yields "ab".
  struct Case {
    const char* name;
    std::vector<kq::testkit::wire::Item> items;
    std::string delivered;
    std::int32_t code;
  } cases[] = {
      {"n beyond the item", {LogPieceItem(0, Text("ab"), false), {6, short_piece}}, "ab", 1006},
      {"item under 16 bytes", {{6, Bytes(15, 0)}}, "", 1006},
      {"bytes after n ignored", {{6, longer}}, "ZZZZ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kq::testkit::ServeLog(printer, c.items);
    Sink sink;
    kqbidi_error_tag error{-7, "x"};
    kqbidi_fetch_log(p, Sink::Call, &sink, &error);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(sink.Joined(), c.delivered);
  }

  const std::size_t before = printer.Requests().size();
  kqbidi_error_tag error{-7, "x"};
  kqbidi_fetch_log(nullptr, Sink::Call, nullptr, &error);
  EXPECT_EQ(error.code, 1000);
  EXPECT_STREQ(error.detail, "printer");
  error = {-7, "x"};
  kqbidi_fetch_log(p, nullptr, nullptr, &error);
  EXPECT_EQ(error.code, 1000);
  EXPECT_STREQ(error.detail, "callback");
  // The error pointer may be null as well; the call must simply return.
  kqbidi_fetch_log(p, nullptr, nullptr, nullptr);
  // None of the calls with a bad argument sent a request.
  EXPECT_EQ(printer.Requests().size(), before);
}

TEST_F(DevlinkLogs, LongLogStreamsInOrderOverLoopback) {
  PrinterEmulator printer("127.0.0.233");
  kqbidi_printer_tag* p = Open(printer);
  // Forty thousand pieces in one reply packet, every run of 16 reversed.
  kq::testkit::ServeLog(printer, WindowReversed(40000, 16));
  // At most 15 pieces wait at any time, so the log passes although it has more pieces than the
  // 16,384 that may be held.
  Sink sink;
  kqbidi_error_tag error{-7, "x"};
  kqbidi_fetch_log(p, Sink::Call, &sink, &error);
  EXPECT_EQ(error.code, 0);
  ExpectNumbered(sink, 40000);
}

TEST_F(DevlinkLogs, PiecesHeldBeyondTheBoundFailTheLog) {
  PrinterEmulator printer("127.0.0.234");
  kqbidi_printer_tag* p = Open(printer);
  // Piece 0 arrives after `ahead` later pieces, which all wait for it.
  for (const std::uint32_t ahead : {16384u, 16385u}) {
    SCOPED_TRACE(ahead);
    std::vector<kq::testkit::wire::Item> items;
    // Empty pieces add no held bytes, so only the bound on the number of pieces is tested. The
    // last flag sits on the highest index, which arrives before piece 0.
    for (std::uint32_t i = 1; i <= ahead; ++i) items.push_back(LogPieceItem(i, {}, i == ahead));
    items.push_back(LogPieceItem(0, Text("first"), false));
    kq::testkit::ServeLog(printer, items);
    Sink sink;
    kqbidi_error_tag error{-7, "x"};
    kqbidi_fetch_log(p, Sink::Call, &sink, &error);
    if (ahead == 16384u) {
      EXPECT_EQ(error.code, 0);
      // Piece 0 and the 16,384 empty pieces behind it are one call each.
      EXPECT_EQ(sink.calls.size(), ahead + 1);
      EXPECT_EQ(sink.Joined(), "first");
    } else {
      // The 16,385th waiting piece fails the transfer before piece 0 is reached, so nothing is
      // delivered.
      EXPECT_EQ(error.code, 1006);
      EXPECT_TRUE(sink.calls.empty());
    }
  }
}

// What one parts-log export call gave back.
struct PartsLogCall {
  std::string text;
  // Kept apart from text, so that a null return is not confused with an empty string.
  bool returned = false;
  kqbidi_error_tag error{-7, "x"};
  Sink sink;
};

using PartsLogExport = const char* (*)(kqbidi_printer_tag*, int64_t, uint32_t, kqbidi_log_callback, void*,
                                       kqbidi_error_tag*);

PartsLogCall CallPartsLog(PartsLogExport f, kqbidi_printer_tag* p, std::int64_t time, std::uint32_t selector) {
  PartsLogCall call;
  // Context and error point into call, which is safe because the export is done with them before
  // call is returned.
  const char* text = f(p, time, selector, Sink::Call, &call.sink, &call.error);
  if (text != nullptr) {
    call.returned = true;
    // Copied before the export's string is released, so callers of this helper have nothing to
    // free.
    call.text = text;
    kqbidi_free_string(text);
  }
  return call;
}

TEST_F(DevlinkLogs, PartsLogsOverTheMainChannel) {
  PrinterEmulator printer("127.0.0.235");
  kqbidi_printer_tag* p = Open(printer);
  Bytes data(2000);
  // The pattern takes 256 bytes to repeat, so a piece taken from a slightly wrong offset would not
  // compare equal.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes reply = kq::testkit::PartsLogPayload(0, "ABC", "SN0001", data);

  // Both exports send the same request item, 151, and differ in the reply item they accept.
  struct Row {
    const char* name;
    PartsLogExport f;
    std::uint16_t reply;
  } rows[] = {{"parts_log", kqbidi_fetch_parts_log, 97}, {"parts_log_common", kqbidi_fetch_parts_log_common, 112}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    printer.Answer(151, row.reply, reply);
    PartsLogCall call = CallPartsLog(row.f, p, 946684801, 0xA1B2C3D4);
    ASSERT_TRUE(call.returned) << call.error.code;
    EXPECT_EQ(call.error.code, 0);
    // Compared as text, so the order of the keys and the absence of spaces are fixed too.
    EXPECT_EQ(call.text, "{\"digits_18_code\":\"ABC\",\"log_size\":2000,\"serial_number\":\"SN0001\"}");
    // 2,036 payload bytes read as 1,024 and 1,012: the first piece loses the 36 header bytes.
    ASSERT_EQ(call.sink.calls.size(), 3u);
    // 1024 - 36 = 988, and 988 + 1012 gives back the 2,000 bytes of the log.
    EXPECT_EQ(call.sink.calls[0].size(), 988u);
    EXPECT_EQ(call.sink.calls[1].size(), 1012u);
    EXPECT_TRUE(call.sink.null_data[2]);
    EXPECT_EQ(call.sink.calls[0], Bytes(data.begin(), data.begin() + 988));
    EXPECT_EQ(call.sink.calls[1], Bytes(data.begin() + 988, data.end()));
    const auto request = printer.Requests().back().request;
    ASSERT_TRUE(request.has_value());
    ASSERT_EQ(request->items.size(), 1u);
    EXPECT_EQ(request->items[0].code, 151);
    // One second after the start of 2000, then the selector with all four of its bytes, unlike the
    // input-check request, which sends only the low byte.
    EXPECT_EQ(request->items[0].payload, (Bytes{0, 0, 0, 1, 0xA1, 0xB2, 0xC3, 0xD4}));

    // The other kind's reply item is not this export's: the log is missing (1006, no text), and
    // the callback is never called.
    printer.Answer(151, row.reply == 97 ? 112 : 97, reply);
    call = CallPartsLog(row.f, p, 946684800, 0);
    EXPECT_FALSE(call.returned);
    EXPECT_EQ(call.error.code, 1006);
    EXPECT_EQ(call.error.detail, nullptr);
    EXPECT_TRUE(call.sink.calls.empty());
    // The start of 2000 and selector 0 make the whole request zero.
    EXPECT_EQ(printer.Requests().back().request->items[0].payload, Bytes(8, 0));

    // The printer's result: null, that code, no callback.
    printer.Answer(151, row.reply, kq::testkit::PartsLogPayload(3, "ABC", "SN", data));
    call = CallPartsLog(row.f, p, 946684800, 0);
    EXPECT_FALSE(call.returned);
    EXPECT_EQ(call.error.code, 3);
    EXPECT_EQ(call.error.detail, nullptr);
    // The reply does carry log data, but the non-zero result keeps it from the callback.
    EXPECT_TRUE(call.sink.calls.empty());

    // A header cut short.
    printer.Answer(151, row.reply, Bytes(30, 0));
    call = CallPartsLog(row.f, p, 946684800, 0);
    EXPECT_FALSE(call.returned);
    // The result in these 30 bytes is 0, so the missing end of the header is what fails.
    EXPECT_EQ(call.error.code, 1006);

    // An empty log: the end call alone.
    printer.Answer(151, row.reply, kq::testkit::PartsLogPayload(0, "X", "Y", {}));
    call = CallPartsLog(row.f, p, 946684800, 0);
    EXPECT_EQ(call.text, "{\"digits_18_code\":\"X\",\"log_size\":0,\"serial_number\":\"Y\"}");
    ASSERT_EQ(call.sink.calls.size(), 1u);
    EXPECT_TRUE(call.sink.null_data[0]);
  }
}

TEST_F(DevlinkLogs, PartsLogArguments) {
  PrinterEmulator printer("127.0.0.236");
  kqbidi_printer_tag* p = Open(printer);
  // Serves the last call of this test, the only one that may reach the printer.
  printer.Answer(151, 97, kq::testkit::PartsLogPayload(0, "A", "B", {}));
  for (const PartsLogExport f : {kqbidi_fetch_parts_log, kqbidi_fetch_parts_log_common, kqbidictrl_fetch_parts_log}) {
    // A time whose 100 ns ticks overflow 64 bits is refused before anything is sent.
    for (const std::int64_t time : std::vector<std::int64_t>{INT64_MAX, INT64_MIN, 922337203686, -922337203686}) {
      SCOPED_TRACE(time);
      // Ten million ticks to the second and a 64-bit maximum of 9223372036854775807 put the limit
      // at 922337203685 whole seconds, so 922337203686 is already too large.
      PartsLogCall call = CallPartsLog(f, p, time, 0);
      EXPECT_FALSE(call.returned);
      EXPECT_EQ(call.error.code, 1000);
      // A refused time shares code 1000 with the null arguments below but names no argument.
      EXPECT_EQ(call.error.detail, nullptr);
    }
    kqbidi_error_tag error{-7, "x"};
    EXPECT_EQ(f(nullptr, 0, 0, Sink::Call, nullptr, &error), nullptr);
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "printer");
    // The error is not reset here, yet the check still holds, because detail has to change from
    // "printer" to "callback".
    EXPECT_EQ(f(p, 0, 0, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "callback");
  }
  // The emulator lists control-channel requests here too, so this covers all three exports.
  EXPECT_TRUE(printer.Requests().empty());
  // The largest time that fits is sent (its device seconds wrap).
  PartsLogCall call = CallPartsLog(kqbidi_fetch_parts_log, p, std::int64_t{922337203685}, 0);
  EXPECT_TRUE(call.returned) << call.error.code;
}

TEST_F(DevlinkLogs, PartsLogOverTheControlChannel) {
  PrinterEmulator printer("127.0.0.237");
  kqbidi_printer_tag* p = Open(printer);
  Bytes data(2000, 0x3C);
  // On the control channel the request has code 11 and the reply code 267, while the payload has
  // the same form as on the main channel.
  printer.AnswerControl(11, 267, kq::testkit::PartsLogPayload(0, "CODE18", "SER", data));
  PrinterEmulator::Faults faults;
  // The sizes below must still be 988 and 1012: the pieces given to the callback follow the
  // 1,024-byte reads of the payload, not the way it was split on the wire.
  faults.split = 100;  // the frame arrives in small sends
  printer.SetControlFaults(faults);
  PartsLogCall call = CallPartsLog(kqbidictrl_fetch_parts_log, p, 946684810, 7);
  ASSERT_TRUE(call.returned) << call.error.code;
  EXPECT_EQ(call.text, "{\"digits_18_code\":\"CODE18\",\"log_size\":2000,\"serial_number\":\"SER\"}");
  ASSERT_EQ(call.sink.calls.size(), 3u);
  EXPECT_EQ(call.sink.calls[0].size(), 988u);
  EXPECT_EQ(call.sink.calls[1].size(), 1012u);
  EXPECT_TRUE(call.sink.null_data[2]);
  const auto requests = printer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].channel, 48001);
  EXPECT_EQ(requests[0].control_code, 11);
  // The same eight bytes as in a main-channel request: 10 seconds after the start of 2000, then
  // selector 7.
  EXPECT_EQ(requests[0].bytes, (Bytes{0, 0, 0, 0x0A, 0, 0, 0, 7}));

  printer.AnswerControl(11, 267, kq::testkit::PartsLogPayload(4, "", "", data));
  call = CallPartsLog(kqbidictrl_fetch_parts_log, p, 946684810, 7);
  EXPECT_FALSE(call.returned);
  // The printer's result is passed on as the code, and the 2,000 bytes behind the header are not
  // delivered.
  EXPECT_EQ(call.error.code, 4);
  EXPECT_TRUE(call.sink.calls.empty());

  // A frame of another code is no parts log: 1006, and the callback is never called.
  printer.AnswerControl(11, 268, kq::testkit::PartsLogPayload(0, "CODE18", "SER", data));
  call = CallPartsLog(kqbidictrl_fetch_parts_log, p, 946684810, 7);
  EXPECT_FALSE(call.returned);
  EXPECT_EQ(call.error.code, 1006);
  EXPECT_EQ(call.error.detail, nullptr);
  EXPECT_TRUE(call.sink.calls.empty());
}

}  // namespace
