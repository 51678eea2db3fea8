// Every setting, action, schedule, clock, firmware and network-setting export is reachable in
// the shared module under its own name.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <iterator>

namespace {

// Loads the built shared module with dlopen and asks dlsym for a fixed list of plain C names, then
// for one mangled C++ name that has to be absent. The names are strings and no library header is
// included, so a declaration alone cannot satisfy the test: the symbol has to be exported. An
// export built with C++ linkage fails too, as it would exist only under its mangled name.
// Parameters and return types are not compared.
TEST(CommandExports, EveryExportIsInTheSharedModule) {
  const char* const names[] = {
      "kqbidi_update_color_firing_adjustment",
      "kqbidi_update_white_firing_adjustment",
      "kqbidi_reset_color_firing_adjustment",
      "kqbidi_reset_white_firing_adjustment",
      "kqbidi_update_color_firing_adjustment_with_index",
      "kqbidi_update_white_firing_adjustment_with_index",
      "kqbidi_update_special_firing_adjustment_with_index",
      "kqbidi_reset_color_firing_adjustment_with_index",
      "kqbidi_reset_white_firing_adjustment_with_index",
      "kqbidi_reset_special_firing_adjustment_with_index",
      "kqbidi_update_white_color_alignment",
      "kqbidi_reset_white_color_alignment",
      "kqbidi_update_white_special_alignment",
      "kqbidi_reset_white_special_alignment",
      "kqbidi_update_color_heads_alignment",
      "kqbidi_update_white_heads_alignment",
      "kqbidi_update_special_heads_alignment",
      "kqbidi_reset_color_heads_alignment",
      "kqbidi_reset_white_heads_alignment",
      "kqbidi_reset_special_heads_alignment",
      "kqbidi_update_v_rating",
      "kqbidi_update_v_rating_with_index",
      "kqbidi_update_v_rating_with_index_kqv300",
      "kqbidi_update_v_rating_adjustment",
      "kqbidi_reset_v_rating_adjustment",
      "kqbidi_update_print_head_serial_number",
      "kqbidi_update_print_head_serial_number_with_index",
      "kqbidi_execute_carriage_speed_adjustment",
      "kqbidi_update_carriage_round_trip_misalignment_correction",
      "kqbidi_reset_carriage_round_trip_misalignment_correction",
      "kqbidi_update_belt_pitch_print_head_length_correction",
      "kqbidi_update_belt_pitch_print_head_length_correction_proroll",
      "kqbidi_reset_belt_pitch_print_head_length_correction_proroll",
      "kqbidi_update_belt_pitch_print_head_length_correction_kqv300",
      "kqbidi_reset_belt_pitch_print_head_length_correction_kqv300",
      "kqbidi_emulate_pressing_push_button",
      "kqbidi_start_print",
      "kqbidi_adjust_platen_height",
      "kqbidi_drive_platen_unit",
      "kqbidi_update_circulation_schedule",
      "kqbidi_fetch_circulation_schedule",
      "kqbidi_update_humidify_schedule",
      "kqbidi_fetch_humidify_schedule",
      "kqbidi_update_humidify_extension",
      "kqbidi_fetch_humidify_extension",
      "kqbidi_update_local_time",
      "kqbidi_fetch_local_time",
      "kqbidi_update_polyester_printing_expiration_time",
      "kqbidi_fetch_polyester_printing_expiration_time",
      "kqbidi_update_firmware",
      "kqbidi_update_firmware_kqv300",
      "kqbidi_fetch_hostname",
      "kqbidi_update_hostname",
      "kqbidi_fetch_ip_address_configuration",
      "kqbidi_update_ip_address_configuration",
      "kqbidi_fetch_ipv4_address",
      "kqbidi_update_ipv4_address",
  };
  // The terms follow the order of the list: 35 settings, 4 actions, 10 schedule and clock calls, 2
  // firmware updates and 6 network settings, 57 in all. A name added to the list needs its group's
  // term raised as well.
  EXPECT_EQ(std::size(names), 35u + 4u + 10u + 2u + 6u);
  // RTLD_NOW resolves the module's undefined function references during the load, so a missing one
  // shows up here and not at a first call.
  void* module = dlopen(KQ_DEVLINK_MODULE, RTLD_NOW | RTLD_LOCAL);
  // This has to end the test: glibc defines RTLD_DEFAULT as a null handle, so dlsym would search
  // the whole process instead of the module.
  ASSERT_NE(module, nullptr) << dlerror();
  // EXPECT keeps the loop going, so one run reports each missing name.
  for (const char* name : names) EXPECT_NE(dlsym(module, name), nullptr) << name;
  // The shared result check stays internal.
  EXPECT_EQ(dlsym(module, "_ZN6KqBidi16DecodeResultItemERKSt6vectorINS_11ReplyPacketESaIS1_EEtm"), nullptr);
  dlclose(module);
}

}  // namespace
