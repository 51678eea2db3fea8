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

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_DEVLINK_H */
