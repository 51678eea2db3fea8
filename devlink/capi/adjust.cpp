// The adjustment exports: firing timing, alignment, head data and the carriage and feed
// corrections. Each sends item 22 and one command item and tests the printer's result in the
// member's reply item (at least 16 bytes).
#include <array>
#include <cstring>

#include "capi/setting_common.h"
#include "records/encoders.h"

namespace {

using KqBidi::Bytes;
using KqBidi::capi::LowByte;
using KqBidi::capi::RangedByte;
using KqBidi::capi::Require;

constexpr std::size_t kMinimumReply = 16;

// Kind byte of the firing and alignment items.
constexpr std::uint8_t kColour = 0;
constexpr std::uint8_t kWhite = 1;
// Item 46 is only ever sent with the first two kinds here. The special kind goes out through the
// per-head item 48 and the heads alignment item 157.
constexpr std::uint8_t kSpecial = 2;

// Items 46 and 48 differ in layout, since 48 carries a head index, but both are answered by reply
// item 34.
constexpr std::uint16_t kFiringItem = 46;
constexpr std::uint16_t kFiringIndexItem = 48;
constexpr std::uint16_t kFiringReply = 34;
// Both white alignments use one layout and one reply item, so the command item number alone tells
// the printer which pair is meant.
constexpr std::uint16_t kWhiteColourItem = 63;
constexpr std::uint16_t kWhiteSpecialItem = 62;
constexpr std::uint16_t kWhiteAlignmentReply = 35;
constexpr std::uint16_t kHeadsAlignmentItem = 157;
constexpr std::uint16_t kHeadsAlignmentReply = 103;
// Item 72 carries an index and a rating, while item 49 also carries the head kind. Both are
// answered by reply item 52.
constexpr std::uint16_t kVRatingItem = 72;
constexpr std::uint16_t kVRatingIndexItem = 49;
constexpr std::uint16_t kVRatingReply = 52;
constexpr std::uint16_t kVRatingAdjustmentItem = 116;
constexpr std::uint16_t kVRatingAdjustmentReply = 97;
constexpr std::uint16_t kSerialItem = 136;
constexpr std::uint16_t kSerialIndexItem = 50;
constexpr std::uint16_t kSerialReply = 88;
constexpr std::uint16_t kCarriageSpeedItem = 53;
constexpr std::uint16_t kCarriageSpeedReply = 40;
constexpr std::uint16_t kRoundTripItem = 109;
constexpr std::uint16_t kRoundTripReply = 61;
constexpr std::uint16_t kBeltPitchItem = 114;
// Shared by the proroll calls, which send 8 bytes and expect reply 62, and the kqv300 calls, which
// send 16 bytes and expect reply 67. Payload size and reply item must be changed together.
constexpr std::uint16_t kBeltPitchRollItem = 118;
constexpr std::uint16_t kBeltPitchReply = 62;
constexpr std::uint16_t kBeltPitchKqv300Reply = 67;

// Width of the text field in both serial items. A text of exactly 8 characters fills it and goes
// out without a NUL.
constexpr std::size_t kSerialField = 8;

// The payload comes as a callback, not as finished bytes, so the argument checks and the vector's
// allocation take place when SettingExport runs it. The callers' lambdas capture their arguments
// by reference and must therefore run before this call returns.
void Send(kqbidi_printer_tag* printer, kqbidi_error_tag* error, std::uint16_t code,
          const std::function<Bytes()>& payload, std::uint16_t reply) {
  KqBidi::capi::SettingExport(printer, error, code, payload, reply, kMinimumReply);
}

// Fixed payloads (no argument of them is checked), held without allocation so that nothing can
// throw before the guard.
using Fixed8 = std::array<std::uint8_t, 8>;
using Fixed16 = std::array<std::uint8_t, 16>;

// The array is turned into a vector only inside the callback, which is where its allocation can
// fail. The braced lists of the callers fill missing trailing bytes with zero.
void SendBytes(kqbidi_printer_tag* printer, kqbidi_error_tag* error, std::uint16_t code, const Fixed8& payload,
               std::uint16_t reply) {
  Send(
      printer, error, code, [&] { return Bytes(payload.begin(), payload.end()); }, reply);
}

// Same path for the 16-byte items. It has its own name, so a braced list passed to SendBytes
// always means the 8-byte form.
void SendBytes16(kqbidi_printer_tag* printer, kqbidi_error_tag* error, std::uint16_t code, const Fixed16& payload,
                 std::uint16_t reply) {
  Send(
      printer, error, code, [&] { return Bytes(payload.begin(), payload.end()); }, reply);
}

// Item 46: selector, kind, reset, the four values in device order, 0.
Fixed8 Firing(std::int32_t selector, std::uint8_t kind, std::uint8_t reset, std::uint8_t v0, std::uint8_t v1,
              std::uint8_t v2, std::uint8_t v3) {
  // A colour update with selector 1 and values 10, 20, 30, 40 reaches this as v0 to v3 = 40, 20,
  // 10, 30 and gives the bytes 1, 0, 0, 40, 20, 10, 30, 0. The callers do the reordering, so the
  // values must arrive here already in device order.
  return {LowByte(selector), kind, reset, v0, v1, v2, v3, 0};
}

// Item 48: selector, kind, head index, reset, the four values in device order.
Fixed8 FiringIndex(std::int32_t head_index, std::int32_t selector, std::uint8_t kind, std::uint8_t reset,
                   std::uint8_t v0, std::uint8_t v1, std::uint8_t v2, std::uint8_t v3) {
  // The head index is the first parameter but the third byte, and the reset byte moves to fourth
  // place, so no trailing zero is left. White, head 1, selector 2 and values 10, 20, 30, 40 give
  // 2, 1, 1, 0, 10, 40, 30, 20.
  return {LowByte(selector), kind, LowByte(head_index), reset, v0, v1, v2, v3};
}

// Items 62 and 63: selector (0 or 1), reset, two values, four zero bytes.
void WhiteAlignment(kqbidi_printer_tag* printer, kqbidi_error_tag* error, std::uint16_t code, std::int32_t selector,
                    std::uint8_t reset, std::uint8_t first, std::uint8_t second) {
  // The selector is tested on its full value inside the callback, so 256 is refused and not cut
  // down to 0. The update callers pass reset 0 with their values, the reset callers pass 1 with
  // two zeros.
  Send(
      printer, error, code, [&]() -> Bytes { return {RangedByte(selector, 1), reset, first, second, 0, 0, 0, 0}; },
      kWhiteAlignmentReply);
}

// Item 157: selector (0 or 1), kind, reset, value, four zero bytes.
void HeadsAlignment(kqbidi_printer_tag* printer, kqbidi_error_tag* error, std::int32_t selector, std::uint8_t kind,
                    std::uint8_t reset, std::uint8_t value) {
  // Here the kind stands between selector and reset, unlike in the white alignment items. Selector
  // 1, special kind and value 7 give 1, 2, 0, 7, 0, 0, 0, 0.
  Send(
      printer, error, kHeadsAlignmentItem,
      [&]() -> Bytes { return {RangedByte(selector, 1), kind, reset, value, 0, 0, 0, 0}; }, kHeadsAlignmentReply);
}

// The serial number's bytes, measured up to its NUL (no further than one byte past the
// field): a null pointer or a text longer than the field is refused before any exchange.
std::size_t SerialLength(const char* serial_number) {
  // Null is reported as length 9, so the one test against the field width in the callers refuses
  // both a missing and an overlong text.
  if (serial_number == nullptr) return kSerialField + 1;
  // Reading stops after 9 bytes at the latest. A text of 8 characters gives 8 and passes, while
  // one of 9 or 90 characters gives 9 and is refused.
  return ::strnlen(serial_number, kSerialField + 1);
}

// Relies on the caller having checked the length first: with the 9 that stands for null, this loop
// would read through the null pointer.
void PutSerial(Bytes& payload, const char* serial_number, std::size_t length) {
  // Writes exactly 8 bytes whatever the length, since the item has a fixed size. "AB12" becomes 41
  // 42 31 32 00 00 00 00 in hex, and an empty text becomes eight zeros.
  for (std::size_t i = 0; i < kSerialField; ++i)
    payload.push_back(i < length ? static_cast<std::uint8_t>(serial_number[i]) : 0);
}

// Appends four bytes, highest first, so 17 goes out as 00 00 00 11 in hex.
void PutBigEndian32(Bytes& out, std::uint32_t value) { KqBidi::PutBigEndian32(out, value); }

}  // namespace

extern "C" {

// ---- Firing timing (reply item 34) ----

DEVLINK_API void kqbidi_update_color_firing_adjustment(kqbidi_printer_tag* printer, int32_t selector, uint8_t first,
                                                       uint8_t second, uint8_t third, uint8_t fourth,
                                                       kqbidi_error_tag* error) {
  // Colour heads take (fourth, second, first, third).
  SendBytes(printer, error, kFiringItem, Firing(selector, kColour, 0, fourth, second, first, third), kFiringReply);
}

// There is no special-ink twin for item 46; that kind is reached only through the calls with a
// head index.
DEVLINK_API void kqbidi_update_white_firing_adjustment(kqbidi_printer_tag* printer, int32_t selector, uint8_t first,
                                                       uint8_t second, uint8_t third, uint8_t fourth,
                                                       kqbidi_error_tag* error) {
  // White and special-ink heads take (first, fourth, third, second).
  SendBytes(printer, error, kFiringItem, Firing(selector, kWhite, 0, first, fourth, third, second), kFiringReply);
}

// The reset byte is what makes this a reset. An update with four zeros sends 0 in that place and
// is a different command.
DEVLINK_API void kqbidi_reset_color_firing_adjustment(kqbidi_printer_tag* printer, int32_t selector,
                                                      kqbidi_error_tag* error) {
  SendBytes(printer, error, kFiringItem, Firing(selector, kColour, 1, 0, 0, 0, 0), kFiringReply);
}

// Differs from the colour reset in the kind byte alone.
DEVLINK_API void kqbidi_reset_white_firing_adjustment(kqbidi_printer_tag* printer, int32_t selector,
                                                      kqbidi_error_tag* error) {
  SendBytes(printer, error, kFiringItem, Firing(selector, kWhite, 1, 0, 0, 0, 0), kFiringReply);
}

// The values are put in the same colour order as in the call without an index: 10, 20, 30, 40 go
// out as 40, 20, 10, 30. Keep the two calls in step when changing the order.
DEVLINK_API void kqbidi_update_color_firing_adjustment_with_index(kqbidi_printer_tag* printer, int32_t head_index,
                                                                  int32_t selector, uint8_t first, uint8_t second,
                                                                  uint8_t third, uint8_t fourth,
                                                                  kqbidi_error_tag* error) {
  SendBytes(printer, error, kFiringIndexItem,
            FiringIndex(head_index, selector, kColour, 0, fourth, second, first, third), kFiringReply);
}

// Uses the white order first, fourth, third, second, so 10, 20, 30, 40 go out as 10, 40, 30, 20.
DEVLINK_API void kqbidi_update_white_firing_adjustment_with_index(kqbidi_printer_tag* printer, int32_t head_index,
                                                                  int32_t selector, uint8_t first, uint8_t second,
                                                                  uint8_t third, uint8_t fourth,
                                                                  kqbidi_error_tag* error) {
  SendBytes(printer, error, kFiringIndexItem,
            FiringIndex(head_index, selector, kWhite, 0, first, fourth, third, second), kFiringReply);
}

// Shares the white order and differs from the white call only in the kind byte, 2 instead of 1.
DEVLINK_API void kqbidi_update_special_firing_adjustment_with_index(kqbidi_printer_tag* printer, int32_t head_index,
                                                                    int32_t selector, uint8_t first, uint8_t second,
                                                                    uint8_t third, uint8_t fourth,
                                                                    kqbidi_error_tag* error) {
  SendBytes(printer, error, kFiringIndexItem,
            FiringIndex(head_index, selector, kSpecial, 0, first, fourth, third, second), kFiringReply);
}

// Only the head and selector named here are sent. The four value bytes stay zero next to the reset
// byte 1.
DEVLINK_API void kqbidi_reset_color_firing_adjustment_with_index(kqbidi_printer_tag* printer, int32_t head_index,
                                                                 int32_t selector, kqbidi_error_tag* error) {
  SendBytes(printer, error, kFiringIndexItem, FiringIndex(head_index, selector, kColour, 1, 0, 0, 0, 0), kFiringReply);
}

DEVLINK_API void kqbidi_reset_white_firing_adjustment_with_index(kqbidi_printer_tag* printer, int32_t head_index,
                                                                 int32_t selector, kqbidi_error_tag* error) {
  SendBytes(printer, error, kFiringIndexItem, FiringIndex(head_index, selector, kWhite, 1, 0, 0, 0, 0), kFiringReply);
}

DEVLINK_API void kqbidi_reset_special_firing_adjustment_with_index(kqbidi_printer_tag* printer, int32_t head_index,
                                                                   int32_t selector, kqbidi_error_tag* error) {
  SendBytes(printer, error, kFiringIndexItem, FiringIndex(head_index, selector, kSpecial, 1, 0, 0, 0, 0), kFiringReply);
}

// ---- Alignment ----

DEVLINK_API void kqbidi_update_white_color_alignment(kqbidi_printer_tag* printer, int32_t selector, uint8_t first,
                                                     uint8_t second, kqbidi_error_tag* error) {
  // With selector 1 and values 5 and 9 the payload is 1, 0, 5, 9, 0, 0, 0, 0.
  WhiteAlignment(printer, error, kWhiteColourItem, selector, 0, first, second);
}

DEVLINK_API void kqbidi_reset_white_color_alignment(kqbidi_printer_tag* printer, int32_t selector,
                                                    kqbidi_error_tag* error) {
  // With selector 1 the payload is 1, 1, 0, 0, 0, 0, 0, 0, the second byte marking the reset.
  WhiteAlignment(printer, error, kWhiteColourItem, selector, 1, 0, 0);
}

DEVLINK_API void kqbidi_update_white_special_alignment(kqbidi_printer_tag* printer, int32_t selector, uint8_t first,
                                                       uint8_t second, kqbidi_error_tag* error) {
  WhiteAlignment(printer, error, kWhiteSpecialItem, selector, 0, first, second);
}

DEVLINK_API void kqbidi_reset_white_special_alignment(kqbidi_printer_tag* printer, int32_t selector,
                                                      kqbidi_error_tag* error) {
  WhiteAlignment(printer, error, kWhiteSpecialItem, selector, 1, 0, 0);
}

DEVLINK_API void kqbidi_update_color_heads_alignment(kqbidi_printer_tag* printer, int32_t selector, uint8_t value,
                                                     kqbidi_error_tag* error) {
  // A heads alignment carries a single value, not a pair. The kind is fixed by the export, so the
  // selector is the only argument that can be refused.
  HeadsAlignment(printer, error, selector, kColour, 0, value);
}

DEVLINK_API void kqbidi_update_white_heads_alignment(kqbidi_printer_tag* printer, int32_t selector, uint8_t value,
                                                     kqbidi_error_tag* error) {
  HeadsAlignment(printer, error, selector, kWhite, 0, value);
}

DEVLINK_API void kqbidi_update_special_heads_alignment(kqbidi_printer_tag* printer, int32_t selector, uint8_t value,
                                                       kqbidi_error_tag* error) {
  HeadsAlignment(printer, error, selector, kSpecial, 0, value);
}

DEVLINK_API void kqbidi_reset_color_heads_alignment(kqbidi_printer_tag* printer, int32_t selector,
                                                    kqbidi_error_tag* error) {
  // The value is sent as 0 beside the reset byte. The selector is still checked, so a reset with
  // selector 2 is refused like an update.
  HeadsAlignment(printer, error, selector, kColour, 1, 0);
}

DEVLINK_API void kqbidi_reset_white_heads_alignment(kqbidi_printer_tag* printer, int32_t selector,
                                                    kqbidi_error_tag* error) {
  HeadsAlignment(printer, error, selector, kWhite, 1, 0);
}

DEVLINK_API void kqbidi_reset_special_heads_alignment(kqbidi_printer_tag* printer, int32_t selector,
                                                      kqbidi_error_tag* error) {
  HeadsAlignment(printer, error, selector, kSpecial, 1, 0);
}

// ---- Head data ----

// Both arguments are tested with their full 32 bits: the index exactly 0 or 1, the rating as
// an unsigned number up to 17 (a negative rating fails).
DEVLINK_API void kqbidi_update_v_rating(kqbidi_printer_tag* printer, int32_t head_index, int32_t rating,
                                        kqbidi_error_tag* error) {
  // The checks sit in the payload builder, so a refused argument ends the call through the same
  // error path as any other failure of the exchange.
  Send(
      printer, error, kVRatingItem,
      [&] {
        Require(head_index == 0 || head_index == 1);
        // The cast turns -1 into 4294967295, so one comparison covers both ends of the range 0 to
        // 17.
        Require(static_cast<std::uint32_t>(rating) <= 17);
        Bytes payload;
        // Index and rating each take a whole word here. Index 1 with rating 12 gives 00 00 00 01
        // 00 00 00 0C in hex.
        PutBigEndian32(payload, static_cast<std::uint32_t>(head_index));
        PutBigEndian32(payload, static_cast<std::uint32_t>(rating));
        return payload;
      },
      kVRatingReply);
}

// Kind (0-2) and index (0 or 1) are tested with their full values (258 and 257 would otherwise
// name special head B); the encoder tests them again as bytes.
DEVLINK_API void kqbidi_update_v_rating_with_index(kqbidi_printer_tag* printer, int32_t head_kind, int32_t head_index,
                                                   int32_t rating, kqbidi_error_tag* error) {
  Send(
      printer, error, kVRatingIndexItem,
      [&] {
        // Only kind and index are narrowed to bytes. The rating goes to the encoder as the full
        // 32-bit value, with no range test at this point.
        return KqBidi::EncodeVRatingWithIndex({RangedByte(head_kind, 2), RangedByte(head_index, 1), rating});
      },
      kVRatingReply);
}

DEVLINK_API void kqbidi_update_v_rating_with_index_kqv300(kqbidi_printer_tag* printer, int32_t head_kind,
                                                          int32_t head_index, int32_t rating, kqbidi_error_tag* error) {
  // Command item and reply item are the same as in the call above; only the encoder, and with it
  // the payload, differs between the two.
  Send(
      printer, error, kVRatingIndexItem,
      [&] {
        return KqBidi::EncodeVRatingWithIndexKqv300({RangedByte(head_kind, 2), RangedByte(head_index, 1), rating});
      },
      kVRatingReply);
}

DEVLINK_API void kqbidi_update_v_rating_adjustment(kqbidi_printer_tag* printer, int32_t pair, uint8_t first,
                                                   uint8_t second, kqbidi_error_tag* error) {
  // The second byte is the reset flag, so pair 1 with values 3 and 4 gives 1, 0, 3, 4, 0, 0, 0, 0.
  // The pair is sent as its low byte without a range test.
  SendBytes(printer, error, kVRatingAdjustmentItem, {LowByte(pair), 0, first, second, 0, 0, 0, 0},
            kVRatingAdjustmentReply);
}

DEVLINK_API void kqbidi_reset_v_rating_adjustment(kqbidi_printer_tag* printer, int32_t pair, kqbidi_error_tag* error) {
  SendBytes(printer, error, kVRatingAdjustmentItem, {LowByte(pair), 1, 0, 0, 0, 0, 0, 0}, kVRatingAdjustmentReply);
}

// The index is tested and sent with its full 32 bits; the text fills 8 bytes.
DEVLINK_API void kqbidi_update_print_head_serial_number(kqbidi_printer_tag* printer, int32_t head_index,
                                                        const char* serial_number, kqbidi_error_tag* error) {
  // This export does not go through Send, so it must test the printer itself before the guarded
  // part dereferences it.
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return;
  // Measured once, outside the guard, which is possible because neither the null test nor strnlen
  // throws. The result is judged later, in the builder.
  const std::size_t length = SerialLength(serial_number);
  KqBidi::capi::GuardedVoid(error, [&] {
    KqBidi::RunSettingCommand(
        *printer->printer, kSerialItem,
        [&] {
          Require(head_index == 0 || head_index == 1);
          // Must come before PutSerial, which reads the text on the strength of this check. It
          // also catches a null pointer, whose length was set to 9.
          Require(length <= kSerialField);
          Bytes payload;
          PutBigEndian32(payload, static_cast<std::uint32_t>(head_index));
          PutSerial(payload, serial_number, length);
          return payload;
        },
        kSerialReply, kMinimumReply);
  });
}

// Kind (0-2) and index (0 or 1) are tested with their full values and sent in the low byte of
// their words.
DEVLINK_API void kqbidi_update_print_head_serial_number_with_index(kqbidi_printer_tag* printer, int32_t head_kind,
                                                                   int32_t head_index, const char* serial_number,
                                                                   kqbidi_error_tag* error) {
  // Same sequence as the call without a kind: printer test, length, then the guarded exchange.
  // Both are answered by reply item 88.
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return;
  const std::size_t length = SerialLength(serial_number);
  KqBidi::capi::GuardedVoid(error, [&] {
    KqBidi::RunSettingCommand(
        *printer->printer, kSerialIndexItem,
        [&] {
          const std::uint8_t kind = RangedByte(head_kind, 2);
          const std::uint8_t index = RangedByte(head_index, 1);
          Require(length <= kSerialField);
          Bytes payload;
          // Two words and the text make 16 bytes, against 12 in the item without a kind. Kind 2
          // and index 1 begin the payload with 00 00 00 02 00 00 00 01 in hex.
          PutBigEndian32(payload, kind);
          PutBigEndian32(payload, index);
          PutSerial(payload, serial_number, length);
          return payload;
        },
        kSerialReply, kMinimumReply);
  });
}

// ---- Carriage and feed ----

DEVLINK_API void kqbidi_execute_carriage_speed_adjustment(kqbidi_printer_tag* printer, uint8_t flag,
                                                          kqbidi_error_tag* error) {
  // The braces zero all 16 bytes, so only the first one needs to be set.
  Fixed16 payload{};
  // Any non-zero flag is sent as 1, so a caller passing 5 sends the same payload as one passing 1.
  payload[0] = flag != 0 ? 1 : 0;
  SendBytes16(printer, error, kCarriageSpeedItem, payload, kCarriageSpeedReply);
}

DEVLINK_API void kqbidi_update_carriage_round_trip_misalignment_correction(kqbidi_printer_tag* printer, uint8_t first,
                                                                           uint8_t second, kqbidi_error_tag* error) {
  // In this item the reset byte comes first and the values follow it, as there is no selector.
  SendBytes(printer, error, kRoundTripItem, {0, first, second, 0, 0, 0, 0, 0}, kRoundTripReply);
}

DEVLINK_API void kqbidi_reset_carriage_round_trip_misalignment_correction(kqbidi_printer_tag* printer,
                                                                          kqbidi_error_tag* error) {
  SendBytes(printer, error, kRoundTripItem, {1, 0, 0, 0, 0, 0, 0, 0}, kRoundTripReply);
}

DEVLINK_API void kqbidi_update_belt_pitch_print_head_length_correction(kqbidi_printer_tag* printer, uint8_t a,
                                                                       uint8_t b, uint8_t c, uint8_t d,
                                                                       kqbidi_error_tag* error) {
  // This item has no reset byte: the four values start at the first byte, and no reset export uses
  // it.
  SendBytes(printer, error, kBeltPitchItem, {a, b, c, d, 0, 0, 0, 0}, kBeltPitchReply);
}

DEVLINK_API void kqbidi_update_belt_pitch_print_head_length_correction_proroll(kqbidi_printer_tag* printer, uint8_t a,
                                                                               uint8_t b, uint8_t c, uint8_t d,
                                                                               kqbidi_error_tag* error) {
  // The leading 0 is the reset byte, which moves the values one place up compared with item 114.
  // Values 1, 2, 3, 4 give 0, 1, 2, 3, 4, 0, 0, 0.
  SendBytes(printer, error, kBeltPitchRollItem, {0, a, b, c, d, 0, 0, 0}, kBeltPitchReply);
}

DEVLINK_API void kqbidi_reset_belt_pitch_print_head_length_correction_proroll(kqbidi_printer_tag* printer,
                                                                              kqbidi_error_tag* error) {
  // Must keep the 8-byte form and reply 62, as the kqv300 reset sends the same item number with 16
  // bytes.
  SendBytes(printer, error, kBeltPitchRollItem, {1, 0, 0, 0, 0, 0, 0, 0}, kBeltPitchReply);
}

DEVLINK_API void kqbidi_update_belt_pitch_print_head_length_correction_kqv300(kqbidi_printer_tag* printer, uint8_t a,
                                                                              uint8_t b, uint8_t c, uint8_t d,
                                                                              uint8_t e, uint8_t f, uint8_t g,
                                                                              uint8_t h, kqbidi_error_tag* error) {
  // Nine bytes are given, the reset byte 0 and eight values; aggregate initialisation sets the
  // other seven to zero.
  const Fixed16 payload = {0, a, b, c, d, e, f, g, h};
  SendBytes16(printer, error, kBeltPitchRollItem, payload, kBeltPitchKqv300Reply);
}

DEVLINK_API void kqbidi_reset_belt_pitch_print_head_length_correction_kqv300(kqbidi_printer_tag* printer,
                                                                             kqbidi_error_tag* error) {
  // All bytes start at zero, and the first one then marks the reset. The size matches the kqv300
  // update, not the proroll reset.
  Fixed16 payload{};
  payload[0] = 1;
  SendBytes16(printer, error, kBeltPitchRollItem, payload, kBeltPitchKqv300Reply);
}

}  // extern "C"
