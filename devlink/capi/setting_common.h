// The road that the setting and action exports share: the handle test, then inside
// GuardedCall item 22 and the command item, exchanged on a connector of its own, and the
// printer's result tested in the command's reply item.
#pragma once

#include <cstdint>
#include <functional>

#include "base/error.h"
#include "capi/query_common.h"
#include "command/setting.h"

namespace KqBidi::capi {

// An argument check that fails with 1000 and a null detail.
inline void Require(bool condition) {
  if (!condition) throw Error::InvalidArgument();
}

// The low 8 bits of an argument that fills one payload byte and has no range of its own.
inline std::uint8_t LowByte(std::int64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

// An argument that fills one payload byte and must lie in 0..highest, tested with its full
// value: 257 is refused with 1000 instead of passing as 1, which would name another head or
// selector. Inside 0-255 this is the same as testing the low 8 bits.
inline std::uint8_t RangedByte(std::int64_t value, std::uint8_t highest) {
  Require(value >= 0 && value <= highest);
  return static_cast<std::uint8_t>(value);
}

// Item 22 and `code` with the payload that `payload` builds (its checks run after the
// connector is made, before anything is sent); DecodeResultItem with `reply` and `minimum`.
inline void SettingExport(kqbidi_printer_tag* printer, kqbidi_error_tag* error, std::uint16_t code,
                          const std::function<Bytes()>& payload, std::uint16_t reply, std::size_t minimum) {
  if (NullPrinterArgument(printer, error)) return;
  GuardedVoid(error, [&] { RunSettingCommand(*printer->printer, code, payload, reply, minimum); });
}

}  // namespace KqBidi::capi
