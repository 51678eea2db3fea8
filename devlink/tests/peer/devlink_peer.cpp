// devlink_peer: one device-protocol call made by a process of its own on the host root of
// KQ_HOST_ROOT, for the tests that need a second program beside the test.
//
//   devlink_peer maintenance <host>    kqbidi_is_maintenance_mode_acceptable on <host>
//
// Prints the call's error code and exits with 0 when the call was made, 2 on a usage error.
#include <cstdio>
#include <cstring>

#include "devlink/devlink.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "maintenance") != 0) {
    std::fprintf(stderr, "usage: devlink_peer maintenance <host>\n");
    return 2;
  }
  kqbidi_error_tag error{};
  kqbidi_printer_tag* printer = kqbidi_open_network_printer(argv[2], &error);
  if (printer != nullptr) (void)kqbidi_is_maintenance_mode_acceptable(printer, &error);
  kqbidi_close_printer(printer);
  std::printf("%d\n", error.code);
  return 0;
}
