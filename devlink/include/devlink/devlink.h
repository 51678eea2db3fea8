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
DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv6pt_enhance(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv6pt_enhance_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv300(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv300_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_realtime_status_kqv300_ex(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_realtime_status_kqv300_ex_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_live_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_live_status_kqv6(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_kqv6_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_live_status_kqv6pt(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_kqv6pt_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidi_fetch_live_status_kqv6pt_enhance(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidi_fetch_live_status_kqv6pt_enhance_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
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
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv6_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv6pt(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv6pt_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv6pt_enhance_ex(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv6pt_enhance_ex_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv300(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv300_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_realtime_status_kqv300_ex(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_realtime_status_kqv300_ex_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_live_status(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_live_status_kqv6(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_kqv6_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_live_status_kqv6pt(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_kqv6pt_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API const char* kqbidictrl_fetch_live_status_kqv6pt_enhance(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
DEVLINK_API kqbidi_bytes kqbidictrl_fetch_live_status_kqv6pt_enhance_raw(kqbidi_printer_tag* printer, kqbidi_error_tag* error);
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
DEVLINK_API void devlink_update_white_ink_pause_flags(kqbidi_printer_tag* printer, uint8_t flags, kqbidi_error_tag* error);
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
DEVLINK_API void devlink_update_head_voltage(kqbidi_printer_tag* printer, int32_t a, int16_t b, kqbidi_error_tag* error);
/* The input/output check: sent without the maintenance-mode item. The fetches return the
 * InputCheck document (every sensor field a number), null on failure. */
DEVLINK_API void devlink_update_input_output_check_mode(kqbidi_printer_tag* printer, int32_t mode,
                                                        kqbidi_error_tag* error);
DEVLINK_API const char* devlink_fetch_input_check(kqbidi_printer_tag* printer, int32_t selector, kqbidi_error_tag* error);
DEVLINK_API void devlink_update_output_check(kqbidi_printer_tag* printer, int32_t a, int32_t b, kqbidi_error_tag* error);
DEVLINK_API void devlink_execute_cap_operation_output_check(kqbidi_printer_tag* printer, int32_t a,
                                                            kqbidi_error_tag* error);
DEVLINK_API void devlink_update_input_output_check_mode_kqv300(kqbidi_printer_tag* printer, int32_t mode,
                                                               kqbidi_error_tag* error);
DEVLINK_API const char* devlink_fetch_input_check_kqv300(kqbidi_printer_tag* printer, int32_t selector,
                                                         kqbidi_error_tag* error);
DEVLINK_API void devlink_update_output_check_kqv300(kqbidi_printer_tag* printer, int32_t a, int32_t b,
                                                    kqbidi_error_tag* error);
/* ---- end of the service commands, streamed logs, EEPROM blocks and the input check ---- */

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_DEVLINK_H */
