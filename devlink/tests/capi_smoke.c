/* Compiled as C and linked against devlink.so: the public header is plain C and the exports
 * are there under their names. */
#include <stdio.h>
#include <string.h>

#include "devlink/devlink.h"

/* CHECK adds to this count and main turns it into the exit status, so one run reports the failed
   checks instead of stopping at the first. */
static int failures = 0;

/* Wrapped in do/while (0) so that it acts as one statement, even under an if without braces. */
#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

int main(void) {
  /* Seeded with a code and a text that no call below should leave behind, so the later checks for
     0 and NULL show that the record was written. */
  kqbidi_error_tag error = {-7, "x"};
  kqbidi_printer_tag* printer;
  const char* info;
  kqbidi_bytes none = {0, NULL};

  CHECK(kqbidi_open_printer(NULL, &error) == NULL);
  CHECK(error.code == kqbidi_error_invalid_argument && strcmp(error.detail, "printer_name") == 0);
  CHECK(kqbidi_get_connection_interface(NULL, &error) == 0);
  CHECK(error.code == 1000 && strcmp(error.detail, "printer") == 0);
  CHECK(!kqbidi_is_maintenance_mode_acceptable(NULL, NULL));

  printer = kqbidi_open_network_printer("127.0.0.1", &error);
  CHECK(printer != NULL && error.code == 0 && error.detail == NULL);
  CHECK(kqbidi_get_connection_interface(printer, &error) == 2);
  info = kqbidi_get_device_info(printer, &error);
  CHECK(info != NULL && strcmp(info, "{\"device\":\"unknown\",\"driver\":\"unknown\"}") == 0);
  kqbidi_free_string(info);
  /* Opened under the kqbidi_ name and closed under the devlink_ one; the next pair does the
     reverse, so handles must be interchangeable between the two prefixes. */
  devlink_close_printer(printer);

  printer = devlink_open_printer("any queue", &error);
  CHECK(printer != NULL && error.code == 0);
  kqbidi_close_printer(printer);
  kqbidi_close_printer(NULL);
  kqbidi_free_bytes(none.data);
  kqbidi_free_eeprom_block_info(NULL);
  devlink_free_string(NULL);
  kqbidi_setup_logger();

  if (failures == 0) printf("devlink C interface: ok\n");
  return failures == 0 ? 0 : 1;
}
