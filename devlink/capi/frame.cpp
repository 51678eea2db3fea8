// The open, close and release exports and the small queries that need no record decoder.
#include <cstdlib>

#include "base/packet.h"
#include "capi/guard.h"
#include "command/transaction.h"
#include "records/device_info.h"

using KqBidi::capi::GuardedCall;
using KqBidi::capi::Report;

namespace {

// Maintenance-mode request: item 22 with 8 zero bytes, answered by item 48.
constexpr std::uint16_t kMaintenanceItem = 22;
constexpr std::uint16_t kMaintenanceReply = 48;

// Shared by both open exports. The flag picks whether the text is taken as a queue name or as a
// network address, but a null text is reported as "printer_name" in either case.
kqbidi_printer_tag* Open(const char* text, kqbidi_error_tag* error, bool by_queue) {
  if (text == nullptr) {
    Report(error, KqBidi::kErrorInvalidArgument, "printer_name");
    return nullptr;
  }
  return GuardedCall(error, static_cast<kqbidi_printer_tag*>(nullptr), [&] {
    // The unique_ptr owns the handle until the printer is set, so an exception from the lookup
    // frees it. After release the caller owns it and gives it back through the close export.
    auto cell = std::make_unique<kqbidi_printer_tag>();
    cell->printer = by_queue ? KqBidi::SystemPrinter::FromName(text) : KqBidi::SystemPrinter::FromNetworkAddress(text);
    return cell.release();
  });
}

// Also refuses a handle whose inner printer is empty, because the exports below dereference that
// pointer without a further test.
bool NullPrinter(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  if (printer != nullptr && printer->printer != nullptr) return false;
  Report(error, KqBidi::kErrorInvalidArgument, "printer");
  return true;
}

}  // namespace

extern "C" {

DEVLINK_API kqbidi_printer_tag* kqbidi_open_printer(const char* queue_name, kqbidi_error_tag* error) {
  return Open(queue_name, error, true);
}

// An alias is a second symbol for the same function, not a wrapper. The target has to be defined
// in this translation unit, and C linkage keeps its symbol equal to the quoted name.
DEVLINK_API kqbidi_printer_tag* devlink_open_printer(const char* queue_name, kqbidi_error_tag* error)
    __attribute__((alias("kqbidi_open_printer")));

DEVLINK_API kqbidi_printer_tag* kqbidi_open_network_printer(const char* host, kqbidi_error_tag* error) {
  return Open(host, error, false);
}

// Deleting null does nothing, so closing after a failed open is harmless. The handle must not be
// used or closed again afterwards.
DEVLINK_API void kqbidi_close_printer(kqbidi_printer_tag* printer) { delete printer; }

DEVLINK_API void devlink_close_printer(kqbidi_printer_tag* printer) __attribute__((alias("kqbidi_close_printer")));

// The cast is needed because free takes a non-const pointer. Only memory from malloc may come
// here, and null is accepted. The aliases below share this body, so they all depend on that
// allocator.
DEVLINK_API void kqbidi_free_string(const void* pointer) { std::free(const_cast<void*>(pointer)); }
DEVLINK_API void kqbidi_free_bytes(const void* pointer) __attribute__((alias("kqbidi_free_string")));
DEVLINK_API void kqbidi_free_eeprom_block_info(const void* pointer) __attribute__((alias("kqbidi_free_string")));
DEVLINK_API void devlink_free_string(const void* pointer) __attribute__((alias("kqbidi_free_string")));

// The body is empty, so calling it has no effect.
DEVLINK_API void kqbidi_setup_logger(void) {}

DEVLINK_API int32_t kqbidi_get_connection_interface(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  if (NullPrinter(printer, error)) return 0;
  return GuardedCall(error, std::int32_t{0}, [&]() -> std::int32_t {
    // The connector is a temporary that lives only for this statement; just its protocol number is
    // kept.
    const int type = printer->printer->CreateConnector()->ProtocolType();
    if (type == KqBidi::communications::kProtocolUsb) return 1;
    if (type == KqBidi::communications::kProtocolNetwork) return 2;
    // The results are 1 for USB and 2 for network. Any other protocol becomes an error, which
    // leaves 0 as the value of a failed call.
    throw KqBidi::Error(KqBidi::kErrorNotSupported, "Unknown interface");
  });
}

DEVLINK_API const char* kqbidi_get_ieee1284_device_id(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  if (NullPrinter(printer, error)) return nullptr;
  return GuardedCall(error, static_cast<const char*>(nullptr), [&]() -> const char* {
    std::string id = printer->printer->CreateConnector()->GetDeviceId();
    // The text has to be copied, since the local string is destroyed when the lambda returns.
    return KqBidi::capi::CopyText(id);
  });
}

DEVLINK_API const char* kqbidi_get_device_info(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  if (NullPrinter(printer, error)) return nullptr;
  return GuardedCall(error, static_cast<const char*>(nullptr), [&]() -> const char* {
    int driver = KqBidi::kModelUnknown;
    int device = KqBidi::kModelUnknown;
    // A printer without a queue name skips both lookups and reports both models as unknown.
    const bool by_queue = printer->printer->QueueName().has_value();
    {
      // The block ends the connector's life before the JSON text is built.
      auto connector = printer->printer->CreateConnector();
      if (by_queue) {
        driver = KqBidi::ModelCodeFromText(KqBidi::DetectDriverModel(connector->Name()));
        try {
          device = KqBidi::ModelCodeFromText(connector->GetModel());
        } catch (const KqBidi::Error& e) {
          // The listed codes fail the whole call. Any other error from the model query only leaves
          // the device model unknown, so the driver model is still reported.
          switch (e.code()) {
            case KqBidi::kErrorInvalidPrinter:
            case KqBidi::kErrorUnavailable:
            case KqBidi::kErrorTimeout:
            case KqBidi::kErrorPortBusy:
            case KqBidi::kErrorIo: throw;
            default: device = KqBidi::kModelUnknown;
          }
        }
      }
    }
    return KqBidi::capi::JsonText(KqBidi::DeviceInfoToJson(driver, device));
  });
}

DEVLINK_API bool kqbidi_is_maintenance_mode_acceptable(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  if (NullPrinter(printer, error)) return false;
  return GuardedCall(error, false, [&] {
    const std::uint32_t id = KqBidi::MakeSequenceId();
    auto connector = printer->printer->CreateConnector();
    KqBidi::RequestPacket request = KqBidi::RequestPacket::Make(id);
    request.Add(kMaintenanceItem, KqBidi::Bytes(8, 0));
    const auto replies = KqBidi::RunTransaction(*connector, request);
    const KqBidi::Command* item = KqBidi::FindReplyItem(replies, kMaintenanceReply);
    // The size test must come before the read below; a missing item and one under 16 bytes are
    // treated alike.
    if (item == nullptr || item->payload.size() < 16) throw KqBidi::Error::BadReply();
    const std::uint32_t result = KqBidi::GetBigEndian32(item->payload.data());
    // The first word of the reply is the printer's result. Bytes 00 00 00 05 raise error 5, so a
    // refusal arrives as an error and true is returned only for zero.
    if (result != 0) throw KqBidi::Error(static_cast<std::int32_t>(result));
    return true;
  });
}

}  // extern "C"
