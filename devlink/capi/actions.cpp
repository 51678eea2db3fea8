// The machine actions: push button, print start, platen height and platen unit. Each sends
// item 22 and one command item and tests the printer's result (reply at least 16 bytes).
#include "capi/setting_common.h"

namespace {

using KqBidi::Bytes;
using KqBidi::capi::LowByte;

constexpr std::size_t kMinimumReply = 16;
constexpr std::uint16_t kPushButtonItem = 162;
constexpr std::uint16_t kPushButtonReply = 108;
constexpr std::uint16_t kStartPrintItem = 137;
constexpr std::uint16_t kStartPrintReply = 89;
constexpr std::uint16_t kPlatenHeightItem = 160;
constexpr std::uint16_t kPlatenHeightReply = 106;
constexpr std::uint16_t kPlatenUnitItem = 161;
constexpr std::uint16_t kPlatenUnitReply = 107;
constexpr std::size_t kShortestPrintPayload = 8;

// `size` bytes with the given leading bytes, the rest zero.
Bytes Leading(std::size_t size, std::initializer_list<std::uint8_t> bytes) {
  Bytes payload(size, 0);
  std::size_t i = 0;
  for (std::uint8_t b : bytes) payload[i++] = b;
  return payload;
}

}  // namespace

extern "C" {

DEVLINK_API void kqbidi_emulate_pressing_push_button(kqbidi_printer_tag* printer, int32_t button,
                                                     kqbidi_error_tag* error) {
  KqBidi::capi::SettingExport(
      printer, error, kPushButtonItem, [&] { return Leading(8, {LowByte(button)}); }, kPushButtonReply, kMinimumReply);
}

// The data is copied (zero-filled up to 8 bytes; size 0 does not read it). Bytes 4-7 of the
// reply, bit pattern kept, are the result; 0 after any failure. Null data with a non-zero size
// is refused with 1000 before anything is sent.
DEVLINK_API int32_t kqbidi_start_print(kqbidi_printer_tag* printer, const uint8_t* data, uint64_t size,
                                       kqbidi_error_tag* error) {
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return 0;
  return KqBidi::capi::GuardedCall(error, std::int32_t{0}, [&] {
    const Bytes reply = KqBidi::RunSettingCommand(
        *printer->printer, kStartPrintItem,
        [&] {
          KqBidi::capi::Require(size == 0 || data != nullptr);
          Bytes payload;
          if (size != 0) payload.assign(data, data + size);
          if (payload.size() < kShortestPrintPayload) payload.resize(kShortestPrintPayload, 0);
          return payload;
        },
        kStartPrintReply, kMinimumReply);
    return static_cast<std::int32_t>(KqBidi::GetBigEndian32(reply.data() + 4));
  });
}

DEVLINK_API void kqbidi_adjust_platen_height(kqbidi_printer_tag* printer, int32_t first, int32_t second,
                                             kqbidi_error_tag* error) {
  KqBidi::capi::SettingExport(
      printer, error, kPlatenHeightItem,
      [&] {
        return Leading(16, {LowByte(first), LowByte(second)});
      },
      kPlatenHeightReply, kMinimumReply);
}

DEVLINK_API void kqbidi_drive_platen_unit(kqbidi_printer_tag* printer, int32_t value, kqbidi_error_tag* error) {
  KqBidi::capi::SettingExport(
      printer, error, kPlatenUnitItem, [&] { return Leading(16, {LowByte(value)}); }, kPlatenUnitReply, kMinimumReply);
}

}  // extern "C"
