// The firmware update: every part framed into one item 26 behind item 22, all in one request;
// only item 22 is answered, and its reply item 48 carries the printer's verdict on the whole.
#include <vector>

#include "capi/setting_common.h"
#include "records/encoders.h"

namespace {

constexpr std::uint16_t kMaintenanceReply = 48;
constexpr std::size_t kMinimumReply = 16;

using Build = KqBidi::RequestPacket (*)(std::uint32_t, const KqBidi::FirmwarePart*, std::uint64_t);

// The caller's records are converted as they are (a null array is refused before anything is
// read or sent) and the whole request is built, and checked, before anything is sent.
void UpdateFirmware(kqbidi_printer_tag* printer, const kqbidi_firmware_part* parts, std::uint64_t count,
                    kqbidi_error_tag* error, Build build) {
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return;
  KqBidi::capi::GuardedVoid(error, [&] {
    const std::vector<KqBidi::ReplyPacket> replies = KqBidi::ExchangeBuilt(*printer->printer, [&](std::uint32_t id) {
      KqBidi::capi::Require(count == 0 || parts != nullptr);
      std::vector<KqBidi::FirmwarePart> converted;
      converted.reserve(static_cast<std::size_t>(count < 1024 ? count : 1024));
      for (std::uint64_t i = 0; i < count; ++i) {
        const kqbidi_firmware_part& part = parts[i];
        converted.push_back({static_cast<std::uint32_t>(part.type), part.flag, part.version, part.size, part.data});
      }
      return build(id, converted.data(), count);
    });
    KqBidi::DecodeResultItem(replies, kMaintenanceReply, kMinimumReply);
  });
}

}  // namespace

extern "C" {

DEVLINK_API void kqbidi_update_firmware(kqbidi_printer_tag* printer, const kqbidi_firmware_part* parts, uint64_t count,
                                        kqbidi_error_tag* error) {
  UpdateFirmware(printer, parts, count, error, KqBidi::BuildUpdateFirmware);
}

DEVLINK_API void kqbidi_update_firmware_kqv300(kqbidi_printer_tag* printer, const kqbidi_firmware_part* parts,
                                               uint64_t count, kqbidi_error_tag* error) {
  UpdateFirmware(printer, parts, count, error, KqBidi::BuildUpdateFirmwareKqv300);
}

}  // extern "C"
