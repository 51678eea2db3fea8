/* devlink: the printer-communication library's C interface.
 *
 * Every export that talks to a printer takes the printer handle first and an error record
 * last. The error record is owned by the caller and may be null; it is cleared to {0, null}
 * when the call starts and holds the failure when it ends with one. Its detail is null or a
 * static text of the library that the caller never frees.
 *
 * Text and byte results belong to the caller and are released, once, with kqbidi_free_string
 * (kqbidi_free_bytes, kqbidi_free_eeprom_block_info and devlink_free_string are the same
 * function). Calls run wholly on the caller's thread; a handle must not be closed while a
 * call on it is running.
 */
#ifndef DEVLINK_DEVLINK_H
#define DEVLINK_DEVLINK_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define DEVLINK_API __attribute__((visibility("default")))
#else
#define DEVLINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One opened printer (by spooler queue name or by network address). */
typedef struct kqbidi_printer_tag kqbidi_printer_tag;

typedef struct kqbidi_error_tag {
  int32_t code;       /* 0, a kqbidi_error_ value, or the printer's own non-zero result */
  const char* detail; /* null or a static text of the library */
} kqbidi_error_tag;

/* Result of the _raw exports: {0, null} after a failure; after a success data is always a
 * library buffer (also when size is 0) released with kqbidi_free_bytes. */
typedef struct kqbidi_bytes {
  uint64_t size;
  uint8_t* data;
} kqbidi_bytes;

enum {
  kqbidi_error_invalid_argument = 1000,
  kqbidi_error_invalid_printer = 1001,
  kqbidi_error_not_supported = 1002,
  kqbidi_error_unavailable = 1003,
  kqbidi_error_access_denied = 1004,
  kqbidi_error_timeout = 1005,
  kqbidi_error_bad_reply = 1006,
  kqbidi_error_no_memory = 1007,
  kqbidi_error_communication = 1008,
  kqbidi_error_port_busy = 1009,
  kqbidi_error_system = 1010,
  kqbidi_error_io = 1011,
  kqbidi_error_unexpected = -1
};

/* Opens the printer behind a spooler queue (UTF-8 name). Nothing is sent and the spooler is not
 * consulted: a queue that does not exist fails at the first command. A null name gives null
 * and {1000, "printer_name"}. */
DEVLINK_API kqbidi_printer_tag* kqbidi_open_printer(const char* queue_name, kqbidi_error_tag* error);
DEVLINK_API kqbidi_printer_tag* devlink_open_printer(const char* queue_name, kqbidi_error_tag* error);
/* Opens a printer by host name or dotted IPv4 address; the host is neither resolved nor
 * contacted here. */
DEVLINK_API kqbidi_printer_tag* kqbidi_open_network_printer(const char* host, kqbidi_error_tag* error);
/* Destroys the handle; null is ignored. Nothing is sent to the printer. */
DEVLINK_API void kqbidi_close_printer(kqbidi_printer_tag* printer);
DEVLINK_API void devlink_close_printer(kqbidi_printer_tag* printer);

/* Releases a buffer that the library returned; null is ignored. */
DEVLINK_API void kqbidi_free_string(const void* pointer);
DEVLINK_API void kqbidi_free_bytes(const void* pointer);
DEVLINK_API void kqbidi_free_eeprom_block_info(const void* pointer);
DEVLINK_API void devlink_free_string(const void* pointer);

/* Does nothing: the library writes no log. */
DEVLINK_API void kqbidi_setup_logger(void);

/* 1 for a printer on a USB port, 2 for a network printer, 0 after a failure. */
DEVLINK_API int32_t kqbidi_get_connection_interface(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
/* The printer's IEEE 1284 device id as text (USB: the spooler's query; network: SNMP). */
DEVLINK_API const char* kqbidi_get_ieee1284_device_id(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
/* The DeviceInfo document {"device": model text, "driver": model text} as JSON. */
DEVLINK_API const char* kqbidi_get_device_info(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
/* True when the printer accepts maintenance requests now; otherwise false, with the printer's
 * result or the failure in the error record. */
DEVLINK_API bool kqbidi_is_maintenance_mode_acceptable(kqbidi_printer_tag* printer, kqbidi_error_tag* error);

/* ---- Status, identity and version queries ---------------------------------------------------
 *
 * Every query takes the printer handle and the error record. A JSON text (released with
 * kqbidi_free_string) is null after a failure; a kqbidi_bytes is {0, null} after a failure. A
 * printer's non-zero result is the error code; a reply without the expected item, or one too
 * short for its record, gives kqbidi_error_bad_reply.
 *
 * Main-channel status records, one export per model family and record: the JSON document, and
 * the _raw twin returning the whole record (its first byte, the printer's result, included). */
DEVLINK_API const char* kqbidi_fetch_realtime_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_realtime_status_ex(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_ex_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv6(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv6_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv6pt(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv6pt_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv6pt_enhance(kqbidi_printer_tag* printer,
                                                                    kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv6pt_enhance_raw(kqbidi_printer_tag* printer,
                                                                         kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv300(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv300_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv300_ex(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv300_ex_raw(kqbidi_printer_tag* printer,
                                                                    kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_live_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_live_status_kqv6(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_kqv6_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_live_status_kqv6pt(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_kqv6pt_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_live_status_kqv6pt_enhance(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_kqv6pt_enhance_raw(kqbidi_printer_tag* printer,
                                                                     kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_live_status_kqv300(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_kqv300_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
/* The Status document {"realtime_status", "serial_number"}: the identifiers' serial number with
 * the base realtime record. */
DEVLINK_API const char* kqbidi_fetch_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error);

/* Machine status, firmware part versions, identifiers, ink versions and cartridge slots.
 * kqbidi_fetch_serial_number returns plain text; kqbidi_fetch_ink_versions_raw the version bytes
 * alone. */
DEVLINK_API const char* kqbidi_fetch_printer_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_firmware_version(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_firmware_version_for_kqv6(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_firmware_version_for_kqv300(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_identifiers(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_serial_number(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_ink_versions(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_ink_versions_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_ink_cartridge_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error);

/* The same records over the network-control channel (network printers only: 1003 when the printer
 * does not answer, 1002 when it is not a network printer). The record's first byte is not a result
 * here; the _raw exports return the reply payload unchanged, except the ink versions' version
 * bytes. */
DEVLINK_API const char* kqbidictrl_fetch_realtime_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_realtime_status_ex(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_ex_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv6(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv6_raw(kqbidi_printer_tag* printer,
                                                                   kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv6pt(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv6pt_raw(kqbidi_printer_tag* printer,
                                                                     kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv6pt_enhance_ex(kqbidi_printer_tag* printer,
                                                                           kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv6pt_enhance_ex_raw(kqbidi_printer_tag* printer,
                                                                                kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv300(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv300_raw(kqbidi_printer_tag* printer,
                                                                     kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv300_ex(kqbidi_printer_tag* printer,
                                                                   kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv300_ex_raw(kqbidi_printer_tag* printer,
                                                                        kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_live_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_live_status_kqv6(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_kqv6_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_live_status_kqv6pt(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_kqv6pt_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_live_status_kqv6pt_enhance(kqbidi_printer_tag* printer,
                                                                    kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_kqv6pt_enhance_raw(kqbidi_printer_tag* printer,
                                                                         kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_live_status_kqv300(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_kqv300_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_ink_versions(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_ink_versions_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_ink_cartridge_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
/* ---- end of the status, identity and version queries ---- */

/* ---- Service commands, streamed logs, EEPROM blocks and the input check ----------------------
 *
 * Logs: the callback runs on the caller's thread, inside the export call, between reads from
 * the printer, and never after the call returns; data is valid only during one call. With a
 * USB printer the device stays locked for the whole exchange, the callback calls included, so a
 * slow callback keeps other users of that printer waiting. A null callback gives
 * {1000, "callback"} and nothing is sent. */
typedef bool (*kqbidi_log_callback)(void* context, const uint8_t* data, uint64_t size);

/* The operation log, in order, piece by piece. A false answer stops further calls; the call
 * still succeeds when the log ends properly. On a failure the bytes delivered so far are an
 * incomplete log. */
DEVLINK_API void kqbidi_fetch_log(kqbidi_printer_tag* printer, kqbidi_log_callback callback, void* context,
                                  kqbidi_error_tag* error);
/* The parts logs from a Unix time on (whole seconds; a time whose count of 100 ns ticks does
 * not fit 64 bits gives 1000): the data in pieces of at most 1,024 bytes, then one call with a
 * null pointer and size 0; the callback's answer is not used. Returns the PartsLog document
 * {"digits_18_code", "log_size", "serial_number"}, null on failure. kqbidictrl_fetch_parts_log
 * runs over the network-control channel (network printers only). */
DEVLINK_API const char* kqbidi_fetch_parts_log(kqbidi_printer_tag* printer, int64_t time, uint32_t selector,
                                               kqbidi_log_callback callback, void* context, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_parts_log_common(kqbidi_printer_tag* printer, int64_t time, uint32_t selector,
                                                      kqbidi_log_callback callback, void* context,
                                                      kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_parts_log(kqbidi_printer_tag* printer, int64_t time, uint32_t selector,
                                                   kqbidi_log_callback callback, void* context,
                                                   kqbidi_error_tag* error);

/* EEPROM blocks. first and second are the printer's values of a block, passed back unchanged. */
typedef struct kqbidi_eeprom_block_info {
  int32_t first;
  int32_t second;
  uint64_t third;
} kqbidi_eeprom_block_info;

typedef struct kqbidi_eeprom_block_list {
  uint64_t count;
  kqbidi_eeprom_block_info* blocks; /* released with kqbidi_free_eeprom_block_info */
} kqbidi_eeprom_block_list;

/* A loaded block owns its bytes (data points into storage, which only the library sets); the
 * caller may change the bytes in place, not their number. A record the caller builds itself
 * for a store needs only the first four fields. */
typedef struct kqbidi_eeprom_block_data {
  int32_t first;
  int32_t second;
  uint64_t size;
  uint8_t* data;
  void* storage;
} kqbidi_eeprom_block_data;

/* {0, null} on failure; after a success blocks is always a library array, also for 0 entries. */
DEVLINK_API kqbidi_eeprom_block_list kqbidi_list_eeprom_blocks(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
/* The block with its checksum verified (a mismatch gives kqbidi_error_bad_reply); null on
 * failure. Released with kqbidi_free_eeprom_block_data; it outlives the printer handle. */
DEVLINK_API kqbidi_eeprom_block_data* kqbidi_load_eeprom_block_data(kqbidi_printer_tag* printer, int32_t block_number,
                                                                    kqbidi_error_tag* error);
/* Stores the block with a fresh checksum. A null block gives {1000, "block"}; a block too large
 * for the request (size above 2^32 - 17 bytes) gives 1000; nothing is sent then. */
DEVLINK_API void kqbidi_store_eeprom_block_data(kqbidi_printer_tag* printer, const kqbidi_eeprom_block_data* block,
                                                kqbidi_error_tag* error);
/* Frees a loaded block and its bytes; null is ignored. */
DEVLINK_API void kqbidi_free_eeprom_block_data(kqbidi_eeprom_block_data* block);

/* Service commands: each sends one request and reports only through the error record (the
 * printer's non-zero result is the code). Values are placed in their bytes unchecked. Text
 * arguments send their first 18 bytes; the MAC address is exactly six bytes. A null text or MAC
 * pointer gives {1000, its argument name} and nothing is sent. */
DEVLINK_API void devlink_update_realtime_clock(kqbidi_printer_tag* printer, int64_t time, kqbidi_error_tag* error);
DEVLINK_API void devlink_backup_eeprom(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API void devlink_restore_eeprom(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API void devlink_update_temperature_sensor_correction(kqbidi_printer_tag* printer, int16_t correction,
                                                              kqbidi_error_tag* error);
DEVLINK_API void devlink_execute_cap_operation_kqv4(kqbidi_printer_tag* printer, int32_t a, int32_t b,
                                                    kqbidi_error_tag* error);
DEVLINK_API void devlink_execute_cap_operation_kqv6(kqbidi_printer_tag* printer, int32_t a, int32_t b,
                                                    kqbidi_error_tag* error);
DEVLINK_API void devlink_move_carriage_unit(kqbidi_printer_tag* printer, int32_t a, int32_t b, uint8_t flag,
                                            kqbidi_error_tag* error);
/* The request carries a fixed 16-character confirmation word, read from the setting
 * HKEY_LOCAL_MACHINE\SOFTWARE\Veltrin\devlink "HistoryResetWord" (REG_SZ; its first 16 bytes),
 * "RESET-HISTORY-OK" when the setting is absent. */
DEVLINK_API void devlink_reset_history_information(kqbidi_printer_tag* printer, int32_t a, kqbidi_error_tag* error);
DEVLINK_API void devlink_update_assembly_flag(kqbidi_printer_tag* printer, uint8_t flag, kqbidi_error_tag* error);
DEVLINK_API void devlink_update_white_ink_pause_flags(kqbidi_printer_tag* printer, uint8_t flags,
                                                      kqbidi_error_tag* error);
DEVLINK_API void devlink_update_initial_ink_installation_flags(kqbidi_printer_tag* printer, uint8_t a, uint8_t b,
                                                               uint8_t c, uint8_t d, kqbidi_error_tag* error);
DEVLINK_API void devlink_update_18digit_code(kqbidi_printer_tag* printer, const char* code, kqbidi_error_tag* error);
DEVLINK_API void devlink_update_serial_number(kqbidi_printer_tag* printer, const char* serial_number,
                                              kqbidi_error_tag* error);
DEVLINK_API void devlink_update_mac_address(kqbidi_printer_tag* printer, const char* mac_address,
                                            kqbidi_error_tag* error);
DEVLINK_API void devlink_activate_preventive_maintenance(kqbidi_printer_tag* printer, int32_t a, uint8_t flag,
                                                         kqbidi_error_tag* error);
DEVLINK_API void devlink_show_preventive_maintenance_menu(kqbidi_printer_tag* printer, int32_t a,
                                                          kqbidi_error_tag* error);
DEVLINK_API void devlink_reset_preventive_maintenance(kqbidi_printer_tag* printer, int32_t a, kqbidi_error_tag* error);
DEVLINK_API void devlink_reset_cleaning_replacement_parts(kqbidi_printer_tag* printer, int32_t a, int32_t b,
                                                          kqbidi_error_tag* error);
DEVLINK_API void devlink_update_printer_model_kqv6(kqbidi_printer_tag* printer, int32_t model, kqbidi_error_tag* error);
DEVLINK_API void devlink_move_platen_unit(kqbidi_printer_tag* printer, int32_t a, kqbidi_error_tag* error);
DEVLINK_API void devlink_execute_flushing_kqv6(kqbidi_printer_tag* printer, int32_t a, int32_t b, int16_t c, uint8_t d,
                                               int16_t e, kqbidi_error_tag* error);
DEVLINK_API void devlink_update_head_voltage(kqbidi_printer_tag* printer, int32_t a, int16_t b,
                                             kqbidi_error_tag* error);
/* The input/output check: sent without the maintenance-mode item. The fetches return the
 * InputCheck document (every sensor field a number), null on failure. */
DEVLINK_API void devlink_update_input_output_check_mode(kqbidi_printer_tag* printer, int32_t mode,
                                                        kqbidi_error_tag* error);
DEVLINK_API const char* devlink_fetch_input_check(kqbidi_printer_tag* printer, int32_t selector,
                                                  kqbidi_error_tag* error);
DEVLINK_API void devlink_update_output_check(kqbidi_printer_tag* printer, int32_t a, int32_t b,
                                             kqbidi_error_tag* error);
DEVLINK_API void devlink_execute_cap_operation_output_check(kqbidi_printer_tag* printer, int32_t a,
                                                            kqbidi_error_tag* error);
DEVLINK_API void devlink_update_input_output_check_mode_kqv300(kqbidi_printer_tag* printer, int32_t mode,
                                                               kqbidi_error_tag* error);
DEVLINK_API const char* devlink_fetch_input_check_kqv300(kqbidi_printer_tag* printer, int32_t selector,
                                                         kqbidi_error_tag* error);
DEVLINK_API void devlink_update_output_check_kqv300(kqbidi_printer_tag* printer, int32_t a, int32_t b,
                                                    kqbidi_error_tag* error);
/* ---- end of the service commands, streamed logs, EEPROM blocks and the input check ---- */

/* ---- Settings, machine actions, schedules, clock, firmware and network settings -------------
 *
 * Every export here sends the maintenance-mode request item first and then its own item, and
 * tests the printer's result in its own reply item: a non-zero result is the error code (detail
 * null); no such reply item, or one too short, gives kqbidi_error_bad_reply. Argument checks
 * fail with kqbidi_error_invalid_argument (the humidify schedule's times with
 * kqbidi_error_bad_reply), null detail, and nothing is sent. A one-byte field takes the low 8
 * bits of an int32 argument and its range check applies to those 8 bits. A null printer gives
 * {1000, "printer"}. Records passed by pointer are only read, during the call. */

/* Firing timing of the heads. */
DEVLINK_API void kqbidi_update_color_firing_adjustment(kqbidi_printer_tag* printer, int32_t selector, uint8_t first,
                                                       uint8_t second, uint8_t third, uint8_t fourth,
                                                       kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_white_firing_adjustment(kqbidi_printer_tag* printer, int32_t selector, uint8_t first,
                                                       uint8_t second, uint8_t third, uint8_t fourth,
                                                       kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_color_firing_adjustment(kqbidi_printer_tag* printer, int32_t selector,
                                                      kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_white_firing_adjustment(kqbidi_printer_tag* printer, int32_t selector,
                                                      kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_color_firing_adjustment_with_index(kqbidi_printer_tag* printer, int32_t head_index,
                                                                  int32_t selector, uint8_t first, uint8_t second,
                                                                  uint8_t third, uint8_t fourth,
                                                                  kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_white_firing_adjustment_with_index(kqbidi_printer_tag* printer, int32_t head_index,
                                                                  int32_t selector, uint8_t first, uint8_t second,
                                                                  uint8_t third, uint8_t fourth,
                                                                  kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_special_firing_adjustment_with_index(kqbidi_printer_tag* printer, int32_t head_index,
                                                                    int32_t selector, uint8_t first, uint8_t second,
                                                                    uint8_t third, uint8_t fourth,
                                                                    kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_color_firing_adjustment_with_index(kqbidi_printer_tag* printer, int32_t head_index,
                                                                 int32_t selector, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_white_firing_adjustment_with_index(kqbidi_printer_tag* printer, int32_t head_index,
                                                                 int32_t selector, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_special_firing_adjustment_with_index(kqbidi_printer_tag* printer, int32_t head_index,
                                                                   int32_t selector, kqbidi_error_tag* error);

/* Alignment of the white heads against the colour and special-ink heads, and between the heads
 * of one kind. The selector must be 0 or 1. */
DEVLINK_API void kqbidi_update_white_color_alignment(kqbidi_printer_tag* printer, int32_t selector, uint8_t first,
                                                     uint8_t second, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_white_color_alignment(kqbidi_printer_tag* printer, int32_t selector,
                                                    kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_white_special_alignment(kqbidi_printer_tag* printer, int32_t selector, uint8_t first,
                                                       uint8_t second, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_white_special_alignment(kqbidi_printer_tag* printer, int32_t selector,
                                                      kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_color_heads_alignment(kqbidi_printer_tag* printer, int32_t selector, uint8_t value,
                                                     kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_white_heads_alignment(kqbidi_printer_tag* printer, int32_t selector, uint8_t value,
                                                     kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_special_heads_alignment(kqbidi_printer_tag* printer, int32_t selector, uint8_t value,
                                                       kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_color_heads_alignment(kqbidi_printer_tag* printer, int32_t selector,
                                                    kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_white_heads_alignment(kqbidi_printer_tag* printer, int32_t selector,
                                                    kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_special_heads_alignment(kqbidi_printer_tag* printer, int32_t selector,
                                                      kqbidi_error_tag* error);

/* Head data: v-rating (head kind 0 colour, 1 white, 2 special; head index 0 or 1), its
 * adjustment, and print-head serial numbers (NUL-terminated, at most 8 bytes; null fails with
 * kqbidi_error_invalid_argument). */
DEVLINK_API void kqbidi_update_v_rating(kqbidi_printer_tag* printer, int32_t head_index, int32_t rating,
                                        kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_v_rating_with_index(kqbidi_printer_tag* printer, int32_t head_kind, int32_t head_index,
                                                   int32_t rating, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_v_rating_with_index_kqv300(kqbidi_printer_tag* printer, int32_t head_kind,
                                                          int32_t head_index, int32_t rating, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_v_rating_adjustment(kqbidi_printer_tag* printer, int32_t pair, uint8_t first,
                                                   uint8_t second, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_v_rating_adjustment(kqbidi_printer_tag* printer, int32_t pair, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_print_head_serial_number(kqbidi_printer_tag* printer, int32_t head_index,
                                                        const char* serial_number, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_print_head_serial_number_with_index(kqbidi_printer_tag* printer, int32_t head_kind,
                                                                   int32_t head_index, const char* serial_number,
                                                                   kqbidi_error_tag* error);

/* Carriage and feed corrections. */
DEVLINK_API void kqbidi_execute_carriage_speed_adjustment(kqbidi_printer_tag* printer, uint8_t flag,
                                                          kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_carriage_round_trip_misalignment_correction(kqbidi_printer_tag* printer, uint8_t first,
                                                                           uint8_t second, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_carriage_round_trip_misalignment_correction(kqbidi_printer_tag* printer,
                                                                          kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_belt_pitch_print_head_length_correction(kqbidi_printer_tag* printer, uint8_t a,
                                                                       uint8_t b, uint8_t c, uint8_t d,
                                                                       kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_belt_pitch_print_head_length_correction_proroll(kqbidi_printer_tag* printer, uint8_t a,
                                                                               uint8_t b, uint8_t c, uint8_t d,
                                                                               kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_belt_pitch_print_head_length_correction_proroll(kqbidi_printer_tag* printer,
                                                                              kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_belt_pitch_print_head_length_correction_kqv300(kqbidi_printer_tag* printer, uint8_t a,
                                                                              uint8_t b, uint8_t c, uint8_t d,
                                                                              uint8_t e, uint8_t f, uint8_t g,
                                                                              uint8_t h, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_reset_belt_pitch_print_head_length_correction_kqv300(kqbidi_printer_tag* printer,
                                                                             kqbidi_error_tag* error);

/* Machine actions. kqbidi_start_print sends the size bytes at data (zero-filled up to 8; data
 * may be null only when size is 0) and returns the printer's value, 0 after a failure. */
DEVLINK_API void kqbidi_emulate_pressing_push_button(kqbidi_printer_tag* printer, int32_t button,
                                                     kqbidi_error_tag* error);
DEVLINK_API int32_t kqbidi_start_print(kqbidi_printer_tag* printer, const uint8_t* data, uint64_t size,
                                       kqbidi_error_tag* error);
DEVLINK_API void kqbidi_adjust_platen_height(kqbidi_printer_tag* printer, int32_t first, int32_t second,
                                             kqbidi_error_tag* error);
DEVLINK_API void kqbidi_drive_platen_unit(kqbidi_printer_tag* printer, int32_t value, kqbidi_error_tag* error);

/* Schedules. Entries beyond count are not read. Circulation: hour 0-23, minute 0-59, mode 1
 * normal or 2 long, count 0-8. Humidify: day 0-6 (255 marks an empty schedule), times 0-23 and
 * 0-59 or 255 when not set, count 0-8. A null record fails with kqbidi_error_invalid_argument. */
typedef struct kqbidi_circulation_schedule_entry {
  uint8_t hour;
  uint8_t minute;
  int32_t mode;
} kqbidi_circulation_schedule_entry;

typedef struct kqbidi_circulation_schedule {
  uint8_t count;
  kqbidi_circulation_schedule_entry entries[8];
} kqbidi_circulation_schedule;

typedef struct kqbidi_humidify_schedule_entry {
  int32_t day;
  uint8_t start_hour;
  uint8_t start_minute;
  uint8_t end_hour;
  uint8_t end_minute;
} kqbidi_humidify_schedule_entry;

typedef struct kqbidi_humidify_schedule {
  uint8_t count;
  kqbidi_humidify_schedule_entry entries[8];
} kqbidi_humidify_schedule;

DEVLINK_API void kqbidi_update_circulation_schedule(kqbidi_printer_tag* printer,
                                                    const kqbidi_circulation_schedule* schedule,
                                                    kqbidi_error_tag* error);
/* The CirculationSchedule document: {"HH:MM": "normal" | "long", ...}. */
DEVLINK_API const char* kqbidi_fetch_circulation_schedule(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_humidify_schedule(kqbidi_printer_tag* printer, const kqbidi_humidify_schedule* schedule,
                                                 kqbidi_error_tag* error);
/* The HumidifySchedule document: {"day": "HH:MM,HH:MM", ...}, an unset time as "". */
DEVLINK_API const char* kqbidi_fetch_humidify_schedule(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
/* The extension after a humidification started outside the schedule: 1 (30 minutes), 2 (one
 * hour) or 3 (two hours). The fetch returns 0 after a failure. */
DEVLINK_API void kqbidi_update_humidify_extension(kqbidi_printer_tag* printer, int32_t value, kqbidi_error_tag* error);
DEVLINK_API int32_t kqbidi_fetch_humidify_extension(kqbidi_printer_tag* printer, kqbidi_error_tag* error);

/* The printer's clock. The update takes seconds since 1970-01-01T00:00:00Z and sends the host's
 * local wall-clock reading of that instant; the fetch returns the LocalTime document
 * {"utc_offset": seconds, "utc_time": "Www Mmm DD hh:mm:ss YYYY\n"}. */
DEVLINK_API void kqbidi_update_local_time(kqbidi_printer_tag* printer, int64_t time, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_local_time(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
/* The polyester printing expiration; both times in seconds since 1970-01-01T00:00:00Z, neither
 * before 2000-01-01T00:00:00Z. The fetch returns the PolyesterExpiration document. */
DEVLINK_API void kqbidi_update_polyester_printing_expiration_time(kqbidi_printer_tag* printer, int64_t expiration_time,
                                                                  int64_t printer_time, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_polyester_printing_expiration_time(kqbidi_printer_tag* printer,
                                                                        kqbidi_error_tag* error);

/* Firmware update: every part is framed with its size, version and word checksum and all are
 * sent in one request; one bad part (type outside 1-8, or 1-9 for the kqv300 form, a non-zero
 * flag, size 0, null data) sends nothing. parts may be null only when count is 0. */
typedef struct kqbidi_firmware_part {
  int32_t type;
  uint8_t flag;
  uint32_t version;
  uint32_t size;
  const uint8_t* data;
} kqbidi_firmware_part;

DEVLINK_API void kqbidi_update_firmware(kqbidi_printer_tag* printer, const kqbidi_firmware_part* parts, uint64_t count,
                                        kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_firmware_kqv300(kqbidi_printer_tag* printer, const kqbidi_firmware_part* parts,
                                               uint64_t count, kqbidi_error_tag* error);

/* Network settings of the printer. The host name is plain text (at most 32 bytes are sent),
 * released with kqbidi_free_string. The address setting is 0 (fixed address) or 1 (DHCP).
 * kqbidi_fetch_ipv4_address is not implemented: it returns zeros with {-1, "not implemented"}. */
typedef struct kqbidi_ipv4_address {
  uint8_t ip_address[4];
  uint8_t subnet_mask[4];
  uint8_t default_gateway[4];
} kqbidi_ipv4_address;

DEVLINK_API const char* kqbidi_fetch_hostname(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_hostname(kqbidi_printer_tag* printer, const char* host_name, kqbidi_error_tag* error);
DEVLINK_API int32_t kqbidi_fetch_ip_address_configuration(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_ip_address_configuration(kqbidi_printer_tag* printer, int32_t setting,
                                                        kqbidi_error_tag* error);
DEVLINK_API kqbidi_ipv4_address kqbidi_fetch_ipv4_address(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API void kqbidi_update_ipv4_address(kqbidi_printer_tag* printer, const kqbidi_ipv4_address* address,
                                            kqbidi_error_tag* error);
/* ---- end of the settings, actions, schedules, clock, firmware and network settings ---- */

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_DEVLINK_H */
