// The adjustment and machine-action exports against the printer emulator: the exact request
// items and payload bytes of every member, the reply item each one examines, the printer's
// result passed through, short or missing reply items, and argument checks that send nothing.
#include <functional>

#include "commands_fixture.h"

namespace commands_test {
namespace {

using Call = std::function<void(kqbidi_printer_tag*, kqbidi_error_tag*)>;

// One row per export: a call with fixed arguments, the request it must produce and the reply item
// it must look at. The test below runs the same sequence of good and bad answers over each row, so
// covering a new export takes one more row and a new total in the count check.
struct Member {
  const char* name;
  // Handle and record stay parameters, which lets one row run with a live printer, with a null
  // handle and without a record.
  Call call;
  // Used twice: the emulator is told how to answer this item, and the request sent is compared
  // with it.
  std::uint16_t item;
  // Numbers wider than a byte are big-endian: rating 17 of update_v_rating is 00 00 00 11, after
  // the index as 00 00 00 01.
  Bytes payload;  // typed from the command tables
  // Not unique to a request: items 46 and 48 are both answered by 34, while item 118 is answered
  // by 62 or 67 depending on the export.
  std::uint16_t reply;
};

// The parentheses matter: in braces, n and 0 would be taken as a list of elements instead of a
// count and a fill value.
Bytes Zeros(std::size_t n) { return Bytes(n, 0); }
// Pads the given bytes with zeros up to n, so Lead({0x05}, 8) is 05 and seven zeros. A head longer
// than n would be cut, so n must cover it.
Bytes Lead(Bytes head, std::size_t n) {
  head.resize(n, 0);
  return head;
}

// The arguments within a row mostly differ from each other so that a swapped pair shows in the
// bytes. This matters for firing, where the four values do not travel in argument order: 1, 2, 3,
// 4 go out as 4, 2, 1, 3 for color and as 1, 4, 3, 2 for white. With an index the values 10 to 40
// follow the same two patterns, and special uses the white one.
std::vector<Member> Members() {
  // In the firing rows with an index, the first argument is the index and lands in byte 2, while
  // the second is the selector and lands in byte 0: special (0, 2) starts 02 02 00. The kind byte
  // is 0 for color, 1 for white and 2 for special. Some exports send just the low byte of a wider
  // argument: 0x102 in reset_color_firing becomes 02, 0x105 for the push button 05, and 0x203 for
  // the platen unit 03. The alignment and head data exports refuse such values instead.
  return {
      // Firing timing: item 46 {selector, kind, reset, values, 0}; item 48 {selector, kind, index, reset, values}.
      {"update_color_firing",
       [](auto p, auto e) { kqbidi_update_color_firing_adjustment(p, 3, 1, 2, 3, 4, e); },
       46,
       {0x03, 0x00, 0x00, 0x04, 0x02, 0x01, 0x03, 0x00},
       34},
      {"update_white_firing",
       [](auto p, auto e) { kqbidi_update_white_firing_adjustment(p, 3, 1, 2, 3, 4, e); },
       46,
       {0x03, 0x01, 0x00, 0x01, 0x04, 0x03, 0x02, 0x00},
       34},
      {"reset_color_firing",
       [](auto p, auto e) { kqbidi_reset_color_firing_adjustment(p, 0x102, e); },
       46,
       {0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
       34},
      {"reset_white_firing",
       [](auto p, auto e) { kqbidi_reset_white_firing_adjustment(p, 2, e); },
       46,
       {0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
       34},
      {"update_color_firing_with_index",
       [](auto p, auto e) { kqbidi_update_color_firing_adjustment_with_index(p, 1, 1, 10, 20, 30, 40, e); },
       48,
       {0x01, 0x00, 0x01, 0x00, 0x28, 0x14, 0x0A, 0x1E},
       34},
      {"update_white_firing_with_index",
       [](auto p, auto e) { kqbidi_update_white_firing_adjustment_with_index(p, 1, 1, 10, 20, 30, 40, e); },
       48,
       {0x01, 0x01, 0x01, 0x00, 0x0A, 0x28, 0x1E, 0x14},
       34},
      {"update_special_firing_with_index",
       [](auto p, auto e) { kqbidi_update_special_firing_adjustment_with_index(p, 0, 2, 10, 20, 30, 40, e); },
       48,
       {0x02, 0x02, 0x00, 0x00, 0x0A, 0x28, 0x1E, 0x14},
       34},
      {"reset_color_firing_with_index",
       [](auto p, auto e) { kqbidi_reset_color_firing_adjustment_with_index(p, 1, 0, e); },
       48,
       {0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00},
       34},
      {"reset_white_firing_with_index",
       [](auto p, auto e) { kqbidi_reset_white_firing_adjustment_with_index(p, 0, 1, e); },
       48,
       {0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
       34},
      {"reset_special_firing_with_index",
       [](auto p, auto e) { kqbidi_reset_special_firing_adjustment_with_index(p, 0, 1, e); },
       48,
       {0x01, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
       34},
      // Alignment: items 63 and 62 {selector, reset, two values, 0 x 4}; 157 {selector, kind, reset, value, 0 x 4}.
      {"update_white_color_alignment",
       [](auto p, auto e) { kqbidi_update_white_color_alignment(p, 1, 0xFE, 3, e); },
       63,
       {0x01, 0x00, 0xFE, 0x03, 0x00, 0x00, 0x00, 0x00},
       35},
      {"reset_white_color_alignment",
       [](auto p, auto e) { kqbidi_reset_white_color_alignment(p, 0, e); },
       63,
       {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       35},
      {"update_white_special_alignment",
       [](auto p, auto e) { kqbidi_update_white_special_alignment(p, 1, 5, 6, e); },
       62,
       {0x01, 0x00, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00},
       35},
      {"reset_white_special_alignment",
       [](auto p, auto e) { kqbidi_reset_white_special_alignment(p, 1, e); },
       62,
       {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       35},
      {"update_color_heads_alignment",
       [](auto p, auto e) { kqbidi_update_color_heads_alignment(p, 1, 9, e); },
       157,
       {0x01, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00},
       103},
      {"update_white_heads_alignment",
       [](auto p, auto e) { kqbidi_update_white_heads_alignment(p, 0, 7, e); },
       157,
       {0x00, 0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00},
       103},
      {"update_special_heads_alignment",
       [](auto p, auto e) { kqbidi_update_special_heads_alignment(p, 1, 0x80, e); },
       157,
       {0x01, 0x02, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00},
       103},
      {"reset_color_heads_alignment",
       [](auto p, auto e) { kqbidi_reset_color_heads_alignment(p, 1, e); },
       157,
       {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
       103},
      {"reset_white_heads_alignment",
       [](auto p, auto e) { kqbidi_reset_white_heads_alignment(p, 0, e); },
       157,
       {0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
       103},
      {"reset_special_heads_alignment",
       [](auto p, auto e) { kqbidi_reset_special_heads_alignment(p, 1, e); },
       157,
       {0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
       103},
      // Head data.
      {"update_v_rating",
       [](auto p, auto e) { kqbidi_update_v_rating(p, 1, 17, e); },
       72,
       {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x11},
       52},
      {"update_v_rating_with_index",
       [](auto p, auto e) { kqbidi_update_v_rating_with_index(p, 2, 1, 17, e); },
       49,
       {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00},
       52},
      {"update_v_rating_with_index_kqv300",
       [](auto p, auto e) { kqbidi_update_v_rating_with_index_kqv300(p, 1, 0, 50, e); },
       49,
       {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00},
       52},
      {"update_v_rating_adjustment",
       [](auto p, auto e) { kqbidi_update_v_rating_adjustment(p, 2, 3, 4, e); },
       116,
       {0x02, 0x00, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00},
       97},
      {"reset_v_rating_adjustment",
       [](auto p, auto e) { kqbidi_reset_v_rating_adjustment(p, 0, e); },
       116,
       {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       97},
      {"update_print_head_serial_number",
       [](auto p, auto e) { kqbidi_update_print_head_serial_number(p, 0, "AB12", e); },
       136,
       {0x00, 0x00, 0x00, 0x00, 0x41, 0x42, 0x31, 0x32, 0x00, 0x00, 0x00, 0x00},
       88},
      // An 8-byte text fills its field without a terminator.
      {"update_print_head_serial_number_with_index",
       [](auto p, auto e) { kqbidi_update_print_head_serial_number_with_index(p, 2, 1, "ABCDEFGH", e); },
       50,
       {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48},
       88},
      // Carriage and feed.
      {"execute_carriage_speed_adjustment", [](auto p, auto e) { kqbidi_execute_carriage_speed_adjustment(p, 7, e); },
       53, Lead({0x01}, 16), 40},
      {"update_round_trip_correction",
       [](auto p, auto e) { kqbidi_update_carriage_round_trip_misalignment_correction(p, 5, 6, e); },
       109,
       {0x00, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00},
       61},
      {"reset_round_trip_correction",
       [](auto p, auto e) { kqbidi_reset_carriage_round_trip_misalignment_correction(p, e); },
       109,
       {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       61},
      {"update_belt_pitch",
       [](auto p, auto e) { kqbidi_update_belt_pitch_print_head_length_correction(p, 1, 2, 3, 4, e); },
       114,
       {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00},
       62},
      {"update_belt_pitch_proroll",
       [](auto p, auto e) { kqbidi_update_belt_pitch_print_head_length_correction_proroll(p, 1, 2, 3, 4, e); },
       118,
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00},
       62},
      {"reset_belt_pitch_proroll",
       [](auto p, auto e) { kqbidi_reset_belt_pitch_print_head_length_correction_proroll(p, e); },
       118,
       {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       62},
      {"update_belt_pitch_kqv300",
       [](auto p, auto e) {
         // The eight values follow a zero reset byte in argument order, padded to 16 bytes; the
         // reset row sets that byte to 1. The proroll rows use the same item 118 but send 8 bytes
         // and examine reply 62, so the two families must not be merged by item number.
         kqbidi_update_belt_pitch_print_head_length_correction_kqv300(p, 1, 2, 3, 4, 5, 6, 7, 8, e);
       },
       118, Lead({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 16), 67},
      {"reset_belt_pitch_kqv300",
       [](auto p, auto e) { kqbidi_reset_belt_pitch_print_head_length_correction_kqv300(p, e); }, 118, Lead({0x01}, 16),
       67},
      // Machine actions.
      {"emulate_pressing_push_button", [](auto p, auto e) { kqbidi_emulate_pressing_push_button(p, 0x105, e); }, 162,
       Lead({0x05}, 8), 108},
      {"start_print",
       [](auto p, auto e) {
         // Three bytes are fewer than the smallest payload, so the request carries them followed
         // by five zeros. The array only has to live for the duration of the call.
         const std::uint8_t data[] = {0xAA, 0xBB, 0xCC};
         kqbidi_start_print(p, data, 3, e);
       },
       137,
       {0xAA, 0xBB, 0xCC, 0x00, 0x00, 0x00, 0x00, 0x00},
       89},
      {"adjust_platen_height", [](auto p, auto e) { kqbidi_adjust_platen_height(p, 1, 2, e); }, 160,
       Lead({0x01, 0x02}, 16), 106},
      {"drive_platen_unit", [](auto p, auto e) { kqbidi_drive_platen_unit(p, 0x203, e); }, 161, Lead({0x03}, 16), 107},
  };
}

// Adds nothing to the shared fixture but a suite name of its own; printer_, emulator_ and the
// request helpers are inherited.
class AdjustCommands : public CommandsTest {};

// Walks each row through six situations: success, printer results, a short reply, a reply under
// another code, a null handle, and a null handle without a record. The emulator's answer is
// replaced before each new situation, so the order of Answer and call matters.
TEST_F(AdjustCommands, EveryMemberSendsItsItemAndTestsItsOwnReply) {
  Open("127.0.0.211");
  const std::vector<Member> members = Members();
  // 35 adjustment rows plus 4 machine actions. The fixed total makes a dropped row fail here
  // instead of quietly shrinking the coverage.
  ASSERT_EQ(members.size(), 35u + 4u);
  for (const Member& m : members) {
    SCOPED_TRACE(m.name);
    // Accepted: the request is item 22 then the member's item with its payload.
    emulator_->Answer(m.item, m.reply, ResultPayload(0));
    kqbidi_error_tag error = Dirty();
    // The emulator keeps counting across rows, so the check is on the difference of one rather
    // than on a total.
    const std::size_t before = RequestCount();
    m.call(printer_, &error);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.detail, nullptr);
    // Fatal on purpose of the next step: without a new request, ExpectRequest would have nothing
    // from this row to compare.
    ASSERT_EQ(RequestCount(), before + 1);
    ExpectRequest(m.item, m.payload);

    // The printer's result is the code, unchanged, with a null detail.
    emulator_->Answer(m.item, m.reply, ResultPayload(5));
    // The call before left a null detail, so the record is renewed; otherwise the null check below
    // could pass without a write.
    error = Dirty();
    m.call(printer_, &error);
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.detail, nullptr);
    // A result with the top bit set must keep all 32 bits and simply turn negative: 0x80000001
    // arrives as -2147483647. The reply is 20 bytes long, which shows that more than 16 are
    // accepted.
    emulator_->Answer(m.item, m.reply, ResultPayload(0x8000'0001u, 20));
    m.call(printer_, &error);
    EXPECT_EQ(error.code, static_cast<std::int32_t>(0x8000'0001u));

    // 15 bytes are too short even when the result is 0; 16 are enough.
    emulator_->Answer(m.item, m.reply, ResultPayload(0, 15));
    // The length decides before the result does: the result bytes are present and zero, yet the
    // call must not count as a success.
    m.call(printer_, &error);
    EXPECT_EQ(error.code, 1006);
    EXPECT_EQ(error.detail, nullptr);

    // Item 48 (the answer to item 22) and an item under another code: 1006.
    emulator_->Answer(m.item, static_cast<std::uint16_t>(m.reply + 1), ResultPayload(0));
    // The neighbouring code can be a genuine reply of another export: for the firing rows 34 + 1
    // is 35, which the alignment rows use. A member must therefore match its own code, not just
    // take a plausible one.
    m.call(printer_, &error);
    EXPECT_EQ(error.code, 1006);

    // A null handle: {1000, "printer"} and nothing sent.
    const std::size_t sent = RequestCount();
    // The count is taken again because the calls above have sent requests since the start of the
    // row; the null handle must add none.
    error = Dirty();
    m.call(nullptr, &error);
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "printer");
    EXPECT_EQ(RequestCount(), sent);
    m.call(nullptr, nullptr);  // no error record: nothing to write
  }
}

// The maintenance item's own answer is not examined by the members.
TEST_F(AdjustCommands, TheMaintenanceItemsAnswerIsNotExamined) {
  Open("127.0.0.212");
  // Reply 48 reports 9 and reply 34 reports 0, so the final code shows which of them was read. As
  // a reply code, 48 has nothing to do with the request item 48 of the indexed firing exports.
  emulator_->Answer(22, 48, ResultPayload(9));
  emulator_->Answer(46, 34, ResultPayload(0));
  kqbidi_error_tag error = Dirty();
  kqbidi_reset_color_firing_adjustment(printer_, 0, &error);
  EXPECT_EQ(error.code, 0);
}

// Needs no expected values of its own, because all rows must end in the same code 1000 with a null
// detail.
struct Refused {
  const char* name;
  Call call;
};

// A refused argument differs from a null handle only in the detail: null here, "printer" there.
// Callers that want to tell the two apart have to look at it, as the code is 1000 in both cases.
TEST_F(AdjustCommands, ArgumentChecksFailBeforeAnythingIsSent) {
  Open("127.0.0.213");
  // Together with the accepted rows these mark the limits: alignment selectors and head indexes
  // are 0 or 1, kinds 0 to 2, ratings 0 to 17, or up to 50 for the kqv300 export. A serial number
  // may have at most 8 bytes and may not be null. Ranges are tested on the full value before it is
  // narrowed; 257 would otherwise shrink to 1 and address a valid head.
  const std::vector<Refused> rows = {
      {"white_color_alignment selector 2", [](auto p, auto e) { kqbidi_update_white_color_alignment(p, 2, 0, 0, e); }},
      {"reset_white_color_alignment selector 2", [](auto p, auto e) { kqbidi_reset_white_color_alignment(p, 2, e); }},
      {"white_special_alignment selector 0x102",
       [](auto p, auto e) { kqbidi_update_white_special_alignment(p, 0x102, 0, 0, e); }},
      {"reset_white_special_alignment selector -1",
       [](auto p, auto e) { kqbidi_reset_white_special_alignment(p, -1, e); }},
      {"color_heads_alignment selector 2", [](auto p, auto e) { kqbidi_update_color_heads_alignment(p, 2, 0, e); }},
      {"white_heads_alignment selector 3", [](auto p, auto e) { kqbidi_update_white_heads_alignment(p, 3, 0, e); }},
      {"special_heads_alignment selector 2", [](auto p, auto e) { kqbidi_update_special_heads_alignment(p, 2, 0, e); }},
      {"reset_color_heads_alignment selector 2", [](auto p, auto e) { kqbidi_reset_color_heads_alignment(p, 2, e); }},
      {"reset_white_heads_alignment selector 2", [](auto p, auto e) { kqbidi_reset_white_heads_alignment(p, 2, e); }},
      {"reset_special_heads_alignment selector 0xFE",
       [](auto p, auto e) { kqbidi_reset_special_heads_alignment(p, 0xFE, e); }},
      {"v_rating rating 18", [](auto p, auto e) { kqbidi_update_v_rating(p, 1, 18, e); }},
      {"v_rating index 2", [](auto p, auto e) { kqbidi_update_v_rating(p, 2, 0, e); }},
      {"v_rating index 257 (whole 32 bits)", [](auto p, auto e) { kqbidi_update_v_rating(p, 257, 0, e); }},
      {"v_rating rating -1", [](auto p, auto e) { kqbidi_update_v_rating(p, 0, -1, e); }},
      {"v_rating_with_index rating 18", [](auto p, auto e) { kqbidi_update_v_rating_with_index(p, 2, 1, 18, e); }},
      {"v_rating_with_index kind 3", [](auto p, auto e) { kqbidi_update_v_rating_with_index(p, 3, 0, 0, e); }},
      {"v_rating_with_index index 2", [](auto p, auto e) { kqbidi_update_v_rating_with_index(p, 0, 2, 0, e); }},
      {"v_rating_with_index rating -1", [](auto p, auto e) { kqbidi_update_v_rating_with_index(p, 0, 0, -1, e); }},
      {"v_rating_with_index_kqv300 rating 51",
       [](auto p, auto e) { kqbidi_update_v_rating_with_index_kqv300(p, 0, 0, 51, e); }},
      {"serial_number of 9 bytes",
       [](auto p, auto e) { kqbidi_update_print_head_serial_number(p, 0, "ABCDEFGHI", e); }},
      {"serial_number null", [](auto p, auto e) { kqbidi_update_print_head_serial_number(p, 0, nullptr, e); }},
      {"serial_number index 2", [](auto p, auto e) { kqbidi_update_print_head_serial_number(p, 2, "A", e); }},
      {"serial_number_with_index kind 3",
       [](auto p, auto e) { kqbidi_update_print_head_serial_number_with_index(p, 3, 0, "A", e); }},
      {"serial_number_with_index index 2",
       [](auto p, auto e) { kqbidi_update_print_head_serial_number_with_index(p, 0, 2, "A", e); }},
      {"serial_number_with_index of 9 bytes",
       [](auto p, auto e) { kqbidi_update_print_head_serial_number_with_index(p, 0, 0, "123456789", e); }},
      {"serial_number_with_index null",
       [](auto p, auto e) { kqbidi_update_print_head_serial_number_with_index(p, 0, 0, nullptr, e); }},
      {"start_print null data, size 5", [](auto p, auto e) { kqbidi_start_print(p, nullptr, 5, e); }},
      // A ranged byte is tested with its whole value: the low 8 bits of these would pass and name
      // another head or selector (258 and 257 are special head B).
      {"v_rating_with_index kind 258, index 257",
       [](auto p, auto e) { kqbidi_update_v_rating_with_index(p, 258, 1, 17, e); }},
      {"v_rating_with_index index 257", [](auto p, auto e) { kqbidi_update_v_rating_with_index(p, 2, 257, 17, e); }},
      {"v_rating_with_index kind -256", [](auto p, auto e) { kqbidi_update_v_rating_with_index(p, -256, 0, 0, e); }},
      {"v_rating_with_index_kqv300 kind 0x101",
       [](auto p, auto e) { kqbidi_update_v_rating_with_index_kqv300(p, 0x101, 0, 50, e); }},
      {"v_rating_with_index_kqv300 index 0x100",
       [](auto p, auto e) { kqbidi_update_v_rating_with_index_kqv300(p, 0, 0x100, 50, e); }},
      {"serial_number_with_index kind 0x102",
       [](auto p, auto e) { kqbidi_update_print_head_serial_number_with_index(p, 0x102, 1, "A", e); }},
      {"serial_number_with_index index 0x201",
       [](auto p, auto e) { kqbidi_update_print_head_serial_number_with_index(p, 2, 0x201, "A", e); }},
      {"reset_white_special_alignment selector 257",
       [](auto p, auto e) { kqbidi_reset_white_special_alignment(p, 257, e); }},
      {"white_color_alignment selector 256",
       [](auto p, auto e) { kqbidi_update_white_color_alignment(p, 256, 0, 0, e); }},
      {"white_heads_alignment selector 0x101",
       [](auto p, auto e) { kqbidi_update_white_heads_alignment(p, 0x101, 0, e); }},
      {"reset_color_heads_alignment selector 0x100",
       [](auto p, auto e) { kqbidi_reset_color_heads_alignment(p, 0x100, e); }},
  };
  for (const Refused& row : rows) {
    SCOPED_TRACE(row.name);
    kqbidi_error_tag error = Dirty();
    row.call(printer_, &error);
    EXPECT_EQ(error.code, 1000);
    EXPECT_EQ(error.detail, nullptr);
  }
  // Checked once after the loop: the count starts at zero for this test, so a single request from
  // any row would show.
  EXPECT_EQ(RequestCount(), 0u);
}

// Values that pass the checks at their limits.
TEST_F(AdjustCommands, LimitsThatPass) {
  Open("127.0.0.214");
  // Items 49 and 72 are answered by reply 52, the two serial number items by 88, so each call
  // below finds a result of 0 under the code it examines.
  for (std::uint16_t item : {49, 50, 72, 136})
    emulator_->Answer(item, item == 49 || item == 72 ? 52 : 88, ResultPayload(0));
  kqbidi_error_tag error = Dirty();
  // Kind, index and rating all sit at their upper limit; one more on the rating, 51, is among the
  // refused rows.
  kqbidi_update_v_rating_with_index_kqv300(printer_, 2, 1, 50, &error);
  EXPECT_EQ(error.code, 0);
  // The lower limit: index 0 and rating 0 are valid values, and as two 32-bit words they make the
  // eight zero bytes expected below.
  kqbidi_update_v_rating(printer_, 0, 0, &error);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(72, Zeros(8));
  // The highest kind and index, each in the low byte of its word.
  kqbidi_update_print_head_serial_number_with_index(printer_, 2, 1, "", &error);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(50, {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
}

// Unlike the other exports called here, kqbidi_start_print hands back a number from the reply.
// These cases show where it is read, that it is signed, and that it is withheld whenever the call
// fails.
TEST_F(AdjustCommands, StartPrintReturnsTheValueAfterTheResult) {
  Open("127.0.0.215");
  kqbidi_error_tag error = Dirty();
  // Bytes 0 to 3 are the result and bytes 4 to 7 the value: 00 00 01 2C is 300. Eight zeros bring
  // the reply to the 16 bytes it needs.
  emulator_->Answer(137, 89, Cat({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x2C}, Zeros(8)));
  // Null data is acceptable only because the size is 0; with size 5 the same pointer is refused
  // among the argument checks.
  EXPECT_EQ(kqbidi_start_print(printer_, nullptr, 0, &error), 300);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(137, Zeros(8));  // size 0: eight zero bytes, data not read

  // FF FF FF FE is read as a signed 32-bit number, -2. A negative return is thus no sign of
  // failure; the error code decides that.
  emulator_->Answer(137, 89, Cat({0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE}, Zeros(8)));
  Bytes twenty(20);
  // Bytes 1 to 20 are all different and non-zero, so a cut, shifted or zero-filled payload cannot
  // match.
  for (std::size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_EQ(kqbidi_start_print(printer_, twenty.data(), twenty.size(), &error), -2);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(137, twenty);  // sent at its own length, unpadded

  // The reply again carries 300, but with result 4; the value must be dropped and 0 returned in
  // its place.
  emulator_->Answer(137, 89, Cat({0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x01, 0x2C}, Zeros(8)));
  EXPECT_EQ(kqbidi_start_print(printer_, twenty.data(), 8, &error), 0);
  EXPECT_EQ(error.code, 4);

  // 8 + 7 makes 15 bytes: result and value are both complete, yet the reply is one byte short and
  // gives 1006.
  emulator_->Answer(137, 89, Cat({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x2C}, Zeros(7)));
  EXPECT_EQ(kqbidi_start_print(printer_, twenty.data(), 8, &error), 0);
  EXPECT_EQ(error.code, 1006);
  // A null handle also returns 0, the same as the other failures, so a caller can recognise them
  // only by the code in the record.
  EXPECT_EQ(kqbidi_start_print(nullptr, twenty.data(), 8, &error), 0);
  EXPECT_EQ(error.code, 1000);
}

}  // namespace
}  // namespace commands_test
