// The service command exports. Each places its arguments in the payload of its command item
// (the table of its members below: item, reply item, payload) and reports only through the
// error record. Pointer arguments are read while the request is built, inside the guard.
#include <cstring>

#include "capi/query_common.h"
#include "command/service.h"

namespace {

using KqBidi::Bytes;
using KqBidi::ServiceCommand;

// The leading true has the maintenance-mode item go along with the command; the request item and
// the reply item follow.
constexpr ServiceCommand kRealtimeClock{true, 29, 33};
constexpr ServiceCommand kBackupEeprom{true, 69, 49};
constexpr ServiceCommand kRestoreEeprom{true, 70, 50};
constexpr ServiceCommand kTemperatureCorrection{true, 54, 41};
constexpr ServiceCommand kCapOperationKqv4{true, 47, 44};
// Both cap operations are answered by item 44, though they are requested with 47 and 55, so the
// reply code alone does not tell which one was sent.
constexpr ServiceCommand kCapOperationKqv6{true, 55, 44};
constexpr ServiceCommand kMoveCarriage{true, 41, 43};
constexpr ServiceCommand kResetHistory{true, 66, 36};
constexpr ServiceCommand kAssemblyFlag{true, 102, 54};
constexpr ServiceCommand kWhiteInkPause{true, 103, 55};
constexpr ServiceCommand kInitialInkInstallation{true, 104, 56};
constexpr ServiceCommand kDigits18Code{true, 105, 57};
constexpr ServiceCommand kSerialNumber{true, 106, 58};
constexpr ServiceCommand kMacAddress{true, 107, 59};
constexpr ServiceCommand kActivateMaintenance{true, 138, 90};
constexpr ServiceCommand kShowMaintenanceMenu{true, 139, 91};
constexpr ServiceCommand kResetMaintenance{true, 140, 92};
constexpr ServiceCommand kResetCleaningParts{true, 170, 113};
constexpr ServiceCommand kPrinterModelKqv6{true, 163, 109};
constexpr ServiceCommand kMovePlaten{true, 68, 47};
constexpr ServiceCommand kFlushingKqv6{true, 21, 42};
constexpr ServiceCommand kHeadVoltage{true, 73, 53};
// The input/output check goes without the maintenance-mode item and is answered in kind.
constexpr ServiceCommand kCheckMode{false, 177, 177};
constexpr ServiceCommand kOutputCheck{false, 179, 179};
constexpr ServiceCommand kCapOutputCheck{false, 180, 180};
// The kqv300 checks have their own codes, 197 and 199, beside 177 and 179. The cap output check,
// 180, has no kqv300 counterpart in this table.
constexpr ServiceCommand kCheckModeKqv300{false, 197, 197};
constexpr ServiceCommand kOutputCheckKqv300{false, 199, 199};

// Longest text copied by TextPayload, in bytes; the remaining 14 of its 32 bytes stay zero.
constexpr std::size_t kTextField = 18;

// Keeps bits 0-7 and drops the rest without an error: 300 becomes 44 and -1 becomes 255. Callers
// that must refuse larger values have to test them beforehand.
std::uint8_t Low(std::int64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

// A payload of `size` bytes with the given leading bytes, every other byte 0.
Bytes Payload(std::size_t size, std::initializer_list<std::uint8_t> leading) {
  Bytes out(size, 0);
  std::size_t i = 0;
  // The index is not tested against the size, so the list must not be longer than the payload. The
  // fullest caller, the kqv6 flushing command, fills exactly 16 of 16.
  for (std::uint8_t b : leading) out[i++] = b;
  return out;
}

// Common path of every export here. The payload arrives as a function and not as finished bytes,
// so whatever building it throws is raised inside GuardedVoid and does not cross the C boundary.
void Run(kqbidi_printer_tag* printer, kqbidi_error_tag* error, const ServiceCommand& command,
         const std::function<Bytes()>& payload) {
  // Must precede the guarded call, whose lambda dereferences printer.
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return;
  KqBidi::capi::GuardedVoid(error, [&] { KqBidi::RunServiceCommand(*printer->printer, command, payload); });
}

// The contract requires the pointer; a null one is refused before anything is sent.
bool NullArgument(const void* pointer, const char* name, kqbidi_error_tag* error) {
  // True means refused and already reported, so the caller only has to return; the argument's name
  // goes into the error record.
  if (pointer != nullptr) return false;
  KqBidi::capi::Report(error, KqBidi::kErrorInvalidArgument, name);
  return true;
}

// The first 18 bytes of the text (fewer when it ends sooner), without its NUL, in a 32-byte payload.
Bytes TextPayload(const char* text) {
  Bytes out(32, 0);
  // The length is tested before the character, so text[18] is never read and an 18-byte field
  // without a NUL is accepted. "AB" gives 0x41, 0x42 and 30 zero bytes; longer text is cut without
  // an error.
  for (std::size_t i = 0; i < kTextField && text[i] != '\0'; ++i) out[i] = static_cast<std::uint8_t>(text[i]);
  return out;
}

}  // namespace

extern "C" {

DEVLINK_API void devlink_update_realtime_clock(kqbidi_printer_tag* printer, int64_t time, kqbidi_error_tag* error) {
  // The low 32 bits of the value, big-endian; the upper half is dropped.
  Run(printer, error, kRealtimeClock, [time] {
    // The value goes out as given, without the shift to a 2000-based local clock that
    // kqbidi_update_local_time makes. Going through unsigned types makes a negative time wrap: -1
    // is sent as four 0xFF bytes.
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(time));
    return Payload(8, {static_cast<std::uint8_t>(low >> 24), static_cast<std::uint8_t>(low >> 16),
                       static_cast<std::uint8_t>(low >> 8), static_cast<std::uint8_t>(low)});
  });
}

DEVLINK_API void devlink_backup_eeprom(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  // There is nothing to pass, so the payload is eight zero bytes; backup and restore differ only
  // in their item codes, 69 and 70.
  Run(printer, error, kBackupEeprom, [] { return Bytes(8, 0); });
}

DEVLINK_API void devlink_restore_eeprom(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  Run(printer, error, kRestoreEeprom, [] { return Bytes(8, 0); });
}

DEVLINK_API void devlink_update_temperature_sensor_correction(kqbidi_printer_tag* printer, int16_t correction,
                                                              kqbidi_error_tag* error) {
  // The one 16-bit field of the family sent low byte first.
  Run(printer, error, kTemperatureCorrection, [correction] {
    // Made unsigned before the shift so that the sign plays no part: -2 is 0xFFFE and goes out as
    // 0xFE, 0xFF.
    const auto v = static_cast<std::uint16_t>(correction);
    return Payload(8, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
  });
}

DEVLINK_API void devlink_execute_cap_operation_kqv4(kqbidi_printer_tag* printer, int32_t a, int32_t b,
                                                    kqbidi_error_tag* error) {
  Run(printer, error, kCapOperationKqv4, [a, b] { return Payload(16, {Low(a), Low(b)}); });
}

DEVLINK_API void devlink_execute_cap_operation_kqv6(kqbidi_printer_tag* printer, int32_t a, int32_t b,
                                                    kqbidi_error_tag* error) {
  // Same payload layout as the kqv4 operation; only the request item differs.
  Run(printer, error, kCapOperationKqv6, [a, b] { return Payload(16, {Low(a), Low(b)}); });
}

DEVLINK_API void devlink_move_carriage_unit(kqbidi_printer_tag* printer, int32_t a, int32_t b, uint8_t flag,
                                            kqbidi_error_tag* error) {
  // The third byte is 1 when the flag is clear.
  Run(printer, error, kMoveCarriage, [a, b, flag] {
    // The flag is inverted and reduced to 0 or 1: a = 1, b = 2 with flag 0 starts 1, 2, 1, while
    // flag 5 gives 1, 2, 0.
    return Payload(16, {Low(a), Low(b), static_cast<std::uint8_t>(flag == 0 ? 1 : 0)});
  });
}

DEVLINK_API void devlink_reset_history_information(kqbidi_printer_tag* printer, int32_t a, kqbidi_error_tag* error) {
  Run(printer, error, kResetHistory, [a] {
    Bytes out = Payload(32, {Low(a)});
    const Bytes word = KqBidi::HistoryResetWord();
    // The word sits at offset 16 of the 32 bytes, with a alone in byte 0. Only 16 bytes are left
    // there, so HistoryResetWord must not return more than that.
    std::memcpy(out.data() + 16, word.data(), word.size());
    return out;
  });
}

DEVLINK_API void devlink_update_assembly_flag(kqbidi_printer_tag* printer, uint8_t flag, kqbidi_error_tag* error) {
  // The flag byte is sent unchanged and not reduced to 0 or 1, unlike the flag of the carriage
  // move.
  Run(printer, error, kAssemblyFlag, [flag] { return Payload(16, {flag}); });
}

DEVLINK_API void devlink_update_white_ink_pause_flags(kqbidi_printer_tag* printer, uint8_t flags,
                                                      kqbidi_error_tag* error) {
  Run(printer, error, kWhiteInkPause, [flags] { return Payload(16, {flags}); });
}

DEVLINK_API void devlink_update_initial_ink_installation_flags(kqbidi_printer_tag* printer, uint8_t a, uint8_t b,
                                                               uint8_t c, uint8_t d, kqbidi_error_tag* error) {
  // The four bytes keep the order of the parameters, a in byte 0 to d in byte 3; the other 12 are
  // zero.
  Run(printer, error, kInitialInkInstallation, [=] { return Payload(16, {a, b, c, d}); });
}

DEVLINK_API void devlink_update_18digit_code(kqbidi_printer_tag* printer, const char* code, kqbidi_error_tag* error) {
  // With a null printer this test is skipped and Run reports the printer instead, so the printer
  // takes precedence when both pointers are null.
  if (printer != nullptr && NullArgument(code, "code", error)) return;
  Run(printer, error, kDigits18Code, [code] { return TextPayload(code); });
}

DEVLINK_API void devlink_update_serial_number(kqbidi_printer_tag* printer, const char* serial_number,
                                              kqbidi_error_tag* error) {
  if (printer != nullptr && NullArgument(serial_number, "serial_number", error)) return;
  Run(printer, error, kSerialNumber, [serial_number] { return TextPayload(serial_number); });
}

DEVLINK_API void devlink_update_mac_address(kqbidi_printer_tag* printer, const char* mac_address,
                                            kqbidi_error_tag* error) {
  if (printer != nullptr && NullArgument(mac_address, "mac_address", error)) return;
  // Exactly six bytes, zero bytes among them included.
  Run(printer, error, kMacAddress, [mac_address] {
    Bytes out(8, 0);
    // The argument is raw binary despite its char type: the caller must supply six readable bytes,
    // and a NUL does not end the copy. An address written out as text would have its first six
    // characters sent. Bytes 6 and 7 stay zero.
    std::memcpy(out.data(), mac_address, 6);
    return out;
  });
}

DEVLINK_API void devlink_activate_preventive_maintenance(kqbidi_printer_tag* printer, int32_t a, uint8_t flag,
                                                         kqbidi_error_tag* error) {
  // The second byte is 1 when the flag is set and 2 when it is clear.
  Run(printer, error, kActivateMaintenance, [a, flag] {
    // A clear flag is sent as 2 and not 0, so it differs from an unfilled byte: a = 3 with flag 0
    // starts 3, 2.
    return Payload(8, {Low(a), static_cast<std::uint8_t>(flag != 0 ? 1 : 2)});
  });
}

DEVLINK_API void devlink_show_preventive_maintenance_menu(kqbidi_printer_tag* printer, int32_t a,
                                                          kqbidi_error_tag* error) {
  Run(printer, error, kShowMaintenanceMenu, [a] { return Payload(8, {Low(a)}); });
}

DEVLINK_API void devlink_reset_preventive_maintenance(kqbidi_printer_tag* printer, int32_t a, kqbidi_error_tag* error) {
  Run(printer, error, kResetMaintenance, [a] { return Payload(8, {Low(a)}); });
}

DEVLINK_API void devlink_reset_cleaning_replacement_parts(kqbidi_printer_tag* printer, int32_t a, int32_t b,
                                                          kqbidi_error_tag* error) {
  Run(printer, error, kResetCleaningParts, [a, b] { return Payload(16, {Low(a), Low(b)}); });
}

DEVLINK_API void devlink_update_printer_model_kqv6(kqbidi_printer_tag* printer, int32_t model,
                                                   kqbidi_error_tag* error) {
  // Bits 0-7, two zero bytes, bits 24-31.
  Run(printer, error, kPrinterModelKqv6, [model] {
    const auto v = static_cast<std::uint32_t>(model);
    // Bits 8-23 of the model are dropped: 0x12345678 goes out as 0x78, 0, 0, 0x12.
    return Payload(16, {static_cast<std::uint8_t>(v), 0, 0, static_cast<std::uint8_t>(v >> 24)});
  });
}

DEVLINK_API void devlink_move_platen_unit(kqbidi_printer_tag* printer, int32_t a, kqbidi_error_tag* error) {
  Run(printer, error, kMovePlaten, [a] { return Payload(16, {Low(a)}); });
}

DEVLINK_API void devlink_execute_flushing_kqv6(kqbidi_printer_tag* printer, int32_t a, int32_t b, int16_t c, uint8_t d,
                                               int16_t e, kqbidi_error_tag* error) {
  // A as 24 bits, least significant byte first; B's low byte; C and E big-endian; D.
  Run(printer, error, kFlushingKqv6, [=] {
    const auto va = static_cast<std::uint32_t>(a);
    const auto vc = static_cast<std::uint16_t>(c);
    const auto ve = static_cast<std::uint16_t>(e);
    // The list fills the payload to its last byte, so the zeros in it are placeholders that hold
    // the positions: b in byte 3, c in 6-7, d in 11, e in 14-15. The top byte of a is lost:
    // 0x01020304 starts 4, 3, 2.
    return Payload(
        16, {static_cast<std::uint8_t>(va), static_cast<std::uint8_t>(va >> 8), static_cast<std::uint8_t>(va >> 16),
             Low(b), 0, 0, static_cast<std::uint8_t>(vc >> 8), static_cast<std::uint8_t>(vc), 0, 0, 0, d, 0, 0,
             static_cast<std::uint8_t>(ve >> 8), static_cast<std::uint8_t>(ve)});
  });
}

DEVLINK_API void devlink_update_head_voltage(kqbidi_printer_tag* printer, int32_t a, int16_t b,
                                             kqbidi_error_tag* error) {
  Run(printer, error, kHeadVoltage, [a, b] {
    const auto va = static_cast<std::uint32_t>(a);
    const auto vb = static_cast<std::uint16_t>(b);
    // Here a goes out whole and most significant byte first, the reverse of the flushing command.
    // With a = 1 and b = -1 the payload starts 0, 0, 0, 1, 0, 0, 0xFF, 0xFF, followed by eight
    // zeros.
    return Payload(16, {static_cast<std::uint8_t>(va >> 24), static_cast<std::uint8_t>(va >> 16),
                        static_cast<std::uint8_t>(va >> 8), static_cast<std::uint8_t>(va), 0, 0,
                        static_cast<std::uint8_t>(vb >> 8), static_cast<std::uint8_t>(vb)});
  });
}

DEVLINK_API void devlink_update_input_output_check_mode(kqbidi_printer_tag* printer, int32_t mode,
                                                        kqbidi_error_tag* error) {
  Run(printer, error, kCheckMode, [mode] { return Payload(8, {Low(mode)}); });
}

DEVLINK_API void devlink_update_output_check(kqbidi_printer_tag* printer, int32_t a, int32_t b,
                                             kqbidi_error_tag* error) {
  // The check commands use 8-byte payloads, where the cap operations with the same two arguments
  // use 16.
  Run(printer, error, kOutputCheck, [a, b] { return Payload(8, {Low(a), Low(b)}); });
}

DEVLINK_API void devlink_execute_cap_operation_output_check(kqbidi_printer_tag* printer, int32_t a,
                                                            kqbidi_error_tag* error) {
  Run(printer, error, kCapOutputCheck, [a] { return Payload(8, {Low(a)}); });
}

DEVLINK_API void devlink_update_input_output_check_mode_kqv300(kqbidi_printer_tag* printer, int32_t mode,
                                                               kqbidi_error_tag* error) {
  Run(printer, error, kCheckModeKqv300, [mode] { return Payload(8, {Low(mode)}); });
}

DEVLINK_API void devlink_update_output_check_kqv300(kqbidi_printer_tag* printer, int32_t a, int32_t b,
                                                    kqbidi_error_tag* error) {
  // Byte for byte the payload of devlink_update_output_check, sent under item 199 instead of 179.
  Run(printer, error, kOutputCheckKqv300, [a, b] { return Payload(8, {Low(a), Low(b)}); });
}

}  // extern "C"
