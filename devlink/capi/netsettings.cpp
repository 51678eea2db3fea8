// The printer's own network settings: host name, address assignment (0 fixed, 1 DHCP) and the
// fixed IPv4 address. Each is item 22 and one command item; the updates test the printer's
// result in a reply of at least 8 bytes.
#include <cstring>

#include "capi/setting_common.h"

namespace {

using KqBidi::Bytes;
using KqBidi::capi::Require;

constexpr std::uint16_t kHostNameFetchItem = 75;
constexpr std::uint16_t kHostNameFetchReply = 64;
constexpr std::uint16_t kHostNameUpdateItem = 74;
constexpr std::uint16_t kHostNameUpdateReply = 63;
constexpr std::uint16_t kAddressSettingFetchItem = 77;
constexpr std::uint16_t kAddressSettingFetchReply = 66;
constexpr std::uint16_t kAddressSettingUpdateItem = 76;
constexpr std::uint16_t kAddressSettingUpdateReply = 65;
constexpr std::uint16_t kIpv4UpdateItem = 65;
constexpr std::uint16_t kIpv4UpdateReply = 45;
constexpr std::size_t kHostNameField = 32;
constexpr std::size_t kMinimumUpdateReply = 8;

const char* const kNotImplemented = "not implemented";

Bytes FetchPayload(kqbidi_printer_tag* printer, std::uint16_t code, std::uint16_t reply) {
  const std::vector<KqBidi::ReplyPacket> replies = KqBidi::ExchangeBuilt(
      *printer->printer, [&](std::uint32_t id) { return KqBidi::MaintenanceRequest(id, code, Bytes(8, 0)); });
  const KqBidi::Command* item = KqBidi::FindReplyItem(replies, reply);
  if (item == nullptr) throw KqBidi::Error::BadReply();
  return item->payload;
}

}  // namespace

extern "C" {

// Bytes 4-35 of a reply of at least 36 bytes, up to the first zero byte; the length is tested
// before the result.
DEVLINK_API const char* kqbidi_fetch_hostname(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return nullptr;
  return KqBidi::capi::GuardedCall(error, static_cast<const char*>(nullptr), [&]() -> const char* {
    const Bytes payload = FetchPayload(printer, kHostNameFetchItem, kHostNameFetchReply);
    if (payload.size() < 4 + kHostNameField) throw KqBidi::Error::BadReply();
    const std::uint32_t result = KqBidi::GetBigEndian32(payload.data());
    if (result != 0) throw KqBidi::Error(static_cast<std::int32_t>(result));
    const char* field = reinterpret_cast<const char*>(payload.data() + 4);
    return KqBidi::capi::CopyText(std::string_view(field, ::strnlen(field, kHostNameField)));
  });
}

// The first 32 bytes of the name, zero-filled; a longer name is cut without a terminator. The
// name is read no further than the field's end, and a null name is refused before any exchange.
DEVLINK_API void kqbidi_update_hostname(kqbidi_printer_tag* printer, const char* host_name, kqbidi_error_tag* error) {
  KqBidi::capi::SettingExport(
      printer, error, kHostNameUpdateItem,
      [&] {
        Require(host_name != nullptr);
        Bytes payload(kHostNameField, 0);
        const std::size_t length = ::strnlen(host_name, kHostNameField);
        std::memcpy(payload.data(), host_name, length);
        return payload;
      },
      kHostNameUpdateReply, kMinimumUpdateReply);
}

// No minimum length: bytes missing from the result or the setting read as 0. The setting is
// tested (0 or 1, else 1000) before the result.
DEVLINK_API int32_t kqbidi_fetch_ip_address_configuration(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return 0;
  return KqBidi::capi::GuardedCall(error, std::int32_t{0}, [&] {
    const Bytes payload = FetchPayload(printer, kAddressSettingFetchItem, kAddressSettingFetchReply);
    const std::uint32_t result = payload.size() >= 4 ? KqBidi::GetBigEndian32(payload.data()) : 0;
    const std::uint32_t setting = payload.size() >= 8 ? KqBidi::GetBigEndian32(payload.data() + 4) : 0;
    Require(setting <= 1);
    if (result != 0) throw KqBidi::Error(static_cast<std::int32_t>(result));
    return static_cast<std::int32_t>(setting);
  });
}

DEVLINK_API void kqbidi_update_ip_address_configuration(kqbidi_printer_tag* printer, int32_t setting,
                                                        kqbidi_error_tag* error) {
  KqBidi::capi::SettingExport(
      printer, error, kAddressSettingUpdateItem,
      [&] {
        Require(setting == 0 || setting == 1);
        Bytes payload;
        KqBidi::PutBigEndian32(payload, static_cast<std::uint32_t>(setting));
        payload.resize(8, 0);
        return payload;
      },
      kAddressSettingUpdateReply, kMinimumUpdateReply);
}

// Not implemented: clients read the fixed address from its EEPROM block. The handle is not
// tested and nothing is sent.
DEVLINK_API kqbidi_ipv4_address kqbidi_fetch_ipv4_address(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  (void)printer;
  KqBidi::capi::Report(error, KqBidi::kErrorUnexpected, kNotImplemented);
  return kqbidi_ipv4_address{};
}

// The 12 record bytes in field order, untested.
DEVLINK_API void kqbidi_update_ipv4_address(kqbidi_printer_tag* printer, const kqbidi_ipv4_address* address,
                                            kqbidi_error_tag* error) {
  KqBidi::capi::SettingExport(
      printer, error, kIpv4UpdateItem,
      [&] {
        Require(address != nullptr);
        Bytes payload;
        payload.insert(payload.end(), address->ip_address, address->ip_address + 4);
        payload.insert(payload.end(), address->subnet_mask, address->subnet_mask + 4);
        payload.insert(payload.end(), address->default_gateway, address->default_gateway + 4);
        return payload;
      },
      kIpv4UpdateReply, kMinimumUpdateReply);
}

}  // extern "C"
