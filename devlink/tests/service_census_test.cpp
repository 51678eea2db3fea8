// The export census: every C export that the device protocol's families name is found by name
// in the shared module, as an outside caller looks it up.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

namespace {

// One group of related exports. The test walks a list of these, looks each name up in the loaded
// module and adds the list sizes into a grand total. A new export therefore takes three edits: its
// name, the count of its family and the total checked after the loop.
struct Family {
  const char* name;
  // Written by hand rather than taken from the list, so that a name dropped from or added to the
  // list fails the test until someone also changes this number on purpose.
  std::size_t count;
  // The exact C symbol names, without any C++ mangling, because dlsym compares plain strings. Two
  // names of one function are listed as two entries, and both count.
  std::vector<const char*> exports;
};

// Works on the built module alone: it opens the file at run time and asks for names, so it
// includes no library header and calls none of the exports. A function that compiles and links
// inside the library but is not exported fails here.
TEST(DevlinkCensus, SharedModuleExportsEveryFamily) {
  // The families are kept apart so that a failure names its group. Their counts are 10, 25, 9, 27,
  // 35, 4, 10, 2, 32, 4, 5 and 6, which add up to the 169 tested below.
  const std::vector<Family> families = {
      {"frame",
       10,
       {
           "kqbidi_close_printer",
           "kqbidi_free_bytes",
           "kqbidi_free_string",
           "kqbidi_get_connection_interface",
           "kqbidi_get_device_info",
           "kqbidi_get_ieee1284_device_id",
           "kqbidi_is_maintenance_mode_acceptable",
           "kqbidi_open_network_printer",
           "kqbidi_open_printer",
           "kqbidi_setup_logger",
       }},
      {"status queries",
       25,
       {
           "kqbidi_fetch_live_status",
           "kqbidi_fetch_live_status_kqv300",
           "kqbidi_fetch_live_status_kqv300_raw",
           "kqbidi_fetch_live_status_kqv6",
           "kqbidi_fetch_live_status_kqv6_raw",
           "kqbidi_fetch_live_status_kqv6pt",
           "kqbidi_fetch_live_status_kqv6pt_enhance",
           "kqbidi_fetch_live_status_kqv6pt_enhance_raw",
           "kqbidi_fetch_live_status_kqv6pt_raw",
           "kqbidi_fetch_live_status_raw",
           "kqbidi_fetch_realtime_status",
           "kqbidi_fetch_realtime_status_ex",
           "kqbidi_fetch_realtime_status_ex_raw",
           "kqbidi_fetch_realtime_status_kqv300",
           "kqbidi_fetch_realtime_status_kqv300_ex",
           "kqbidi_fetch_realtime_status_kqv300_ex_raw",
           "kqbidi_fetch_realtime_status_kqv300_raw",
           "kqbidi_fetch_realtime_status_kqv6",
           "kqbidi_fetch_realtime_status_kqv6_raw",
           "kqbidi_fetch_realtime_status_kqv6pt",
           "kqbidi_fetch_realtime_status_kqv6pt_enhance",
           "kqbidi_fetch_realtime_status_kqv6pt_enhance_raw",
           "kqbidi_fetch_realtime_status_kqv6pt_raw",
           "kqbidi_fetch_realtime_status_raw",
           "kqbidi_fetch_status",
       }},
      {"identity and version queries",
       9,
       {
           "kqbidi_fetch_firmware_version",
           "kqbidi_fetch_firmware_version_for_kqv300",
           "kqbidi_fetch_firmware_version_for_kqv6",
           "kqbidi_fetch_identifiers",
           "kqbidi_fetch_ink_cartridge_status",
           "kqbidi_fetch_ink_versions",
           "kqbidi_fetch_ink_versions_raw",
           "kqbidi_fetch_printer_status",
           "kqbidi_fetch_serial_number",
       }},
      {"network-control queries",
       27,
       {
           "kqbidictrl_fetch_ink_cartridge_status",
           "kqbidictrl_fetch_ink_versions",
           "kqbidictrl_fetch_ink_versions_raw",
           "kqbidictrl_fetch_live_status",
           "kqbidictrl_fetch_live_status_kqv300",
           "kqbidictrl_fetch_live_status_kqv300_raw",
           "kqbidictrl_fetch_live_status_kqv6",
           "kqbidictrl_fetch_live_status_kqv6_raw",
           "kqbidictrl_fetch_live_status_kqv6pt",
           "kqbidictrl_fetch_live_status_kqv6pt_enhance",
           "kqbidictrl_fetch_live_status_kqv6pt_enhance_raw",
           "kqbidictrl_fetch_live_status_kqv6pt_raw",
           "kqbidictrl_fetch_live_status_raw",
           "kqbidictrl_fetch_realtime_status",
           "kqbidictrl_fetch_realtime_status_ex",
           "kqbidictrl_fetch_realtime_status_ex_raw",
           "kqbidictrl_fetch_realtime_status_kqv300",
           "kqbidictrl_fetch_realtime_status_kqv300_ex",
           "kqbidictrl_fetch_realtime_status_kqv300_ex_raw",
           "kqbidictrl_fetch_realtime_status_kqv300_raw",
           "kqbidictrl_fetch_realtime_status_kqv6",
           "kqbidictrl_fetch_realtime_status_kqv6_raw",
           "kqbidictrl_fetch_realtime_status_kqv6pt",
           "kqbidictrl_fetch_realtime_status_kqv6pt_enhance_ex",
           "kqbidictrl_fetch_realtime_status_kqv6pt_enhance_ex_raw",
           "kqbidictrl_fetch_realtime_status_kqv6pt_raw",
           "kqbidictrl_fetch_realtime_status_raw",
       }},
      {"adjustments",
       35,
       {
           "kqbidi_execute_carriage_speed_adjustment",
           "kqbidi_reset_belt_pitch_print_head_length_correction_kqv300",
           "kqbidi_reset_belt_pitch_print_head_length_correction_proroll",
           "kqbidi_reset_carriage_round_trip_misalignment_correction",
           "kqbidi_reset_color_firing_adjustment",
           "kqbidi_reset_color_firing_adjustment_with_index",
           "kqbidi_reset_color_heads_alignment",
           "kqbidi_reset_special_firing_adjustment_with_index",
           "kqbidi_reset_special_heads_alignment",
           "kqbidi_reset_v_rating_adjustment",
           "kqbidi_reset_white_color_alignment",
           "kqbidi_reset_white_firing_adjustment",
           "kqbidi_reset_white_firing_adjustment_with_index",
           "kqbidi_reset_white_heads_alignment",
           "kqbidi_reset_white_special_alignment",
           "kqbidi_update_belt_pitch_print_head_length_correction",
           "kqbidi_update_belt_pitch_print_head_length_correction_kqv300",
           "kqbidi_update_belt_pitch_print_head_length_correction_proroll",
           "kqbidi_update_carriage_round_trip_misalignment_correction",
           "kqbidi_update_color_firing_adjustment",
           "kqbidi_update_color_firing_adjustment_with_index",
           "kqbidi_update_color_heads_alignment",
           "kqbidi_update_print_head_serial_number",
           "kqbidi_update_print_head_serial_number_with_index",
           "kqbidi_update_special_firing_adjustment_with_index",
           "kqbidi_update_special_heads_alignment",
           "kqbidi_update_v_rating",
           "kqbidi_update_v_rating_adjustment",
           "kqbidi_update_v_rating_with_index",
           "kqbidi_update_v_rating_with_index_kqv300",
           "kqbidi_update_white_color_alignment",
           "kqbidi_update_white_firing_adjustment",
           "kqbidi_update_white_firing_adjustment_with_index",
           "kqbidi_update_white_heads_alignment",
           "kqbidi_update_white_special_alignment",
       }},
      {"machine actions",
       4,
       {
           "kqbidi_adjust_platen_height",
           "kqbidi_drive_platen_unit",
           "kqbidi_emulate_pressing_push_button",
           "kqbidi_start_print",
       }},
      {"schedules, clock and expiry",
       10,
       {
           "kqbidi_fetch_circulation_schedule",
           "kqbidi_fetch_humidify_extension",
           "kqbidi_fetch_humidify_schedule",
           "kqbidi_fetch_local_time",
           "kqbidi_fetch_polyester_printing_expiration_time",
           "kqbidi_update_circulation_schedule",
           "kqbidi_update_humidify_extension",
           "kqbidi_update_humidify_schedule",
           "kqbidi_update_local_time",
           "kqbidi_update_polyester_printing_expiration_time",
       }},
      {"firmware update",
       2,
       {
           "kqbidi_update_firmware",
           "kqbidi_update_firmware_kqv300",
       }},
      {"service commands",
       32,
       {
           "devlink_activate_preventive_maintenance",
           "devlink_backup_eeprom",
           "devlink_close_printer",
           "devlink_execute_cap_operation_kqv4",
           "devlink_execute_cap_operation_kqv6",
           "devlink_execute_cap_operation_output_check",
           "devlink_execute_flushing_kqv6",
           "devlink_fetch_input_check",
           "devlink_fetch_input_check_kqv300",
           "devlink_free_string",
           "devlink_move_carriage_unit",
           "devlink_move_platen_unit",
           "devlink_open_printer",
           "devlink_reset_cleaning_replacement_parts",
           "devlink_reset_history_information",
           "devlink_reset_preventive_maintenance",
           "devlink_restore_eeprom",
           "devlink_show_preventive_maintenance_menu",
           "devlink_update_18digit_code",
           "devlink_update_assembly_flag",
           "devlink_update_head_voltage",
           "devlink_update_initial_ink_installation_flags",
           "devlink_update_input_output_check_mode",
           "devlink_update_input_output_check_mode_kqv300",
           "devlink_update_mac_address",
           "devlink_update_output_check",
           "devlink_update_output_check_kqv300",
           "devlink_update_printer_model_kqv6",
           "devlink_update_realtime_clock",
           "devlink_update_serial_number",
           "devlink_update_temperature_sensor_correction",
           "devlink_update_white_ink_pause_flags",
       }},
      {"streamed logs",
       4,
       {
           "kqbidi_fetch_log",
           "kqbidi_fetch_parts_log",
           "kqbidi_fetch_parts_log_common",
           "kqbidictrl_fetch_parts_log",
       }},
      {"EEPROM blocks",
       5,
       {
           "kqbidi_free_eeprom_block_data",
           "kqbidi_free_eeprom_block_info",
           "kqbidi_list_eeprom_blocks",
           "kqbidi_load_eeprom_block_data",
           "kqbidi_store_eeprom_block_data",
       }},
      {"network settings",
       6,
       {
           "kqbidi_fetch_hostname",
           "kqbidi_fetch_ip_address_configuration",
           "kqbidi_fetch_ipv4_address",
           "kqbidi_update_hostname",
           "kqbidi_update_ip_address_configuration",
           "kqbidi_update_ipv4_address",
       }},
  };
  // KQ_DEVLINK_MODULE is a macro the build has to supply with the path of the module. RTLD_NOW
  // resolves all of the module's undefined functions at load, so a missing dependency fails on
  // this line and not at some later first call. RTLD_LOCAL keeps its symbols out of the global
  // scope, so the lookups have to go through this handle.
  void* module = dlopen(KQ_DEVLINK_MODULE, RTLD_NOW | RTLD_LOCAL);
  // The test has to stop here on failure. With glibc a null handle is RTLD_DEFAULT, so the lookups
  // below would search the test process itself and report on the wrong thing. dlerror is evaluated
  // just when the assertion fails, and gives the loader's reason.
  ASSERT_NE(module, nullptr) << dlerror();
  std::size_t total = 0;
  for (const Family& family : families) {
    // Adds the family name to failures raised inside this pass of the loop, which matters for the
    // size check, since that one prints just two numbers.
    SCOPED_TRACE(family.name);
    // Compares the list with its hand-written count. It is an EXPECT, so the names of the family
    // are still looked up after a mismatch.
    EXPECT_EQ(family.exports.size(), family.count);
    // Does not stop at the first missing name, so one run lists all the absent exports. The name
    // is streamed because the failed comparison itself would show no more than a null pointer.
    for (const char* name : family.exports) EXPECT_NE(dlsym(module, name), nullptr) << name;
    total += family.exports.size();
  }
  // Guards the list of families as a whole: removing an entire family leaves the per-family counts
  // correct, but lowers this sum. It counts names and not distinct functions, so the aliases
  // compared below are included twice.
  EXPECT_EQ(total, 169u);
  // The second names are the same functions.
  EXPECT_EQ(dlsym(module, "devlink_open_printer"), dlsym(module, "kqbidi_open_printer"));
  // Comparing addresses shows that both names lead to one function, so a handle may be opened
  // under one name and closed under the other. Two null results would compare equal too, but the
  // loop has already required both names to be present.
  EXPECT_EQ(dlsym(module, "devlink_close_printer"), dlsym(module, "kqbidi_close_printer"));
  // The same holds for strings: one handed out by either family of names can be released through
  // the other.
  EXPECT_EQ(dlsym(module, "devlink_free_string"), dlsym(module, "kqbidi_free_string"));
  // The block list is released by the very function that releases strings, so the array in that
  // list has to come from the same allocator as the strings. Giving one of them an allocation of
  // its own means splitting this alias.
  EXPECT_EQ(dlsym(module, "kqbidi_free_eeprom_block_info"), dlsym(module, "kqbidi_free_string"));
  // Nothing of the library's insides is visible.
  EXPECT_EQ(dlsym(module, "_ZN6KqBidi15DeliverLogPieceERKNS_7CommandERNS_11LogReceiverE"), nullptr);
  // Drops the reference taken by dlopen. Addresses obtained from dlsym must not be used after this
  // point, so the lookups all come before it.
  dlclose(module);
}

}  // namespace
