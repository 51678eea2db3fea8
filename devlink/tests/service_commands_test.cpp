// The service command exports, each against the printer emulator over loopback: the request
// items and the command item's payload exactly as the printer decodes them, the printer's result
// in the member's reply item, short and missing reply items, and the argument tests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "loopback_fixture.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "platform/snmp.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Call = std::function<void(kqbidi_printer_tag*, kqbidi_error_tag*)>;

// Fills up with zeros to the fixed payload size of an item: {3, 2} with size 16 becomes 3, 2 and
// fourteen zeros. The argument is taken by value and resized in place. A leading part longer than
// size would be cut.
Bytes Padded(Bytes leading, std::size_t size) {
  leading.resize(size, 0);
  return leading;
}

// Builds a payload that holds text at a fixed offset, with no terminator added. WithText(32, 16,
// "RESET-HISTORY-OK", {5}) gives 5 in byte 0, zeros in bytes 1 to 15 and the sixteen characters in
// bytes 16 to 31. The writes are unchecked, so at plus the text length must not exceed size.
Bytes WithText(std::size_t size, std::size_t at, const std::string& text, Bytes leading = {}) {
  Bytes out = Padded(std::move(leading), size);
  for (std::size_t i = 0; i < text.size(); ++i) out[at + i] = static_cast<std::uint8_t>(text[i]);
  return out;
}

// One export with fixed arguments, and what the printer must receive for them. The call takes the
// handle and the error record as parameters, so the same row can also be run with either of them
// null.
struct Row {
  const char* name;
  Call call;
  bool prefixed;  // item 22 goes first
  std::uint16_t item;
  Bytes payload;
  // Item code under which the result is expected back. In the rows that are not prefixed it equals
  // the request's item code; in the prefixed rows it differs.
  std::uint16_t reply;
};

// Six raw bytes, with zeros at positions 0 and 2, so an export that treated the address as a C
// string would stop at once. The cast is needed because 0xF2 does not fit a signed char, and
// braces reject a narrowing constant.
const char kMac[6] = {0x00, 0x1B, 0x00, 0x0C, 0x7E, static_cast<char>(0xF2)};

// Arguments are often wider than their field, to pin down what is cut. The clock value
// 0x0000000100000005 goes out as 0, 0, 0, 5: the low 32 bits, high byte first. The temperature
// correction is 16 bits, low byte first, so -2 becomes FE FF. A carriage argument of 258 is sent
// as its low byte, 2.
std::vector<Row> Rows() {
  // Some values are translated, not copied. The carriage flag is inverted: 0 is sent as 1, and 7
  // as 0. Switching maintenance off sends 2, not 0. Flushing mixes byte orders: 0x12ABCDEF leaves
  // as EF CD AB, its low 24 bits, while 0x0102 leaves as 0, 0, 1, 2. Texts of twenty characters
  // are cut to eighteen.
  return {
      {"realtime_clock",
       [](auto p, auto e) { devlink_update_realtime_clock(p, 0x0000000100000005LL, e); },
       true,
       29,
       {0, 0, 0, 5, 0, 0, 0, 0},
       33},
      {"backup_eeprom", [](auto p, auto e) { devlink_backup_eeprom(p, e); }, true, 69, Bytes(8, 0), 49},
      {"restore_eeprom", [](auto p, auto e) { devlink_restore_eeprom(p, e); }, true, 70, Bytes(8, 0), 50},
      {"temperature_correction -2",
       [](auto p, auto e) { devlink_update_temperature_sensor_correction(p, -2, e); },
       true,
       54,
       {0xFE, 0xFF, 0, 0, 0, 0, 0, 0},
       41},
      {"temperature_correction 0x0102",
       [](auto p, auto e) { devlink_update_temperature_sensor_correction(p, 0x0102, e); },
       true,
       54,
       {0x02, 0x01, 0, 0, 0, 0, 0, 0},
       41},
      {"cap_operation_kqv4", [](auto p, auto e) { devlink_execute_cap_operation_kqv4(p, 3, 258, e); }, true, 47,
       Padded({3, 2}, 16), 44},
      {"cap_operation_kqv6", [](auto p, auto e) { devlink_execute_cap_operation_kqv6(p, 1, 2, e); }, true, 55,
       Padded({1, 2}, 16), 44},
      {"move_carriage flag 0", [](auto p, auto e) { devlink_move_carriage_unit(p, 3, 258, 0, e); }, true, 41,
       Padded({3, 2, 1}, 16), 43},
      {"move_carriage flag 7", [](auto p, auto e) { devlink_move_carriage_unit(p, 3, 258, 7, e); }, true, 41,
       Padded({3, 2, 0}, 16), 43},
      {"reset_history", [](auto p, auto e) { devlink_reset_history_information(p, 0x105, e); }, true, 66,
       WithText(32, 16, "RESET-HISTORY-OK", {5}), 36},
      {"assembly_flag", [](auto p, auto e) { devlink_update_assembly_flag(p, 1, e); }, true, 102, Padded({1}, 16), 54},
      {"white_ink_pause", [](auto p, auto e) { devlink_update_white_ink_pause_flags(p, 0xFF, e); }, true, 103,
       Padded({0xFF}, 16), 55},
      {"initial_ink_installation",
       [](auto p, auto e) { devlink_update_initial_ink_installation_flags(p, 1, 2, 3, 4, e); }, true, 104,
       Padded({1, 2, 3, 4}, 16), 56},
      {"18digit_code short", [](auto p, auto e) { devlink_update_18digit_code(p, "ABC", e); }, true, 105,
       WithText(32, 0, "ABC"), 57},
      {"18digit_code long", [](auto p, auto e) { devlink_update_18digit_code(p, "ABCDEFGHIJKLMNOPQRST", e); }, true,
       105, WithText(32, 0, "ABCDEFGHIJKLMNOPQR"), 57},
      {"serial_number 10", [](auto p, auto e) { devlink_update_serial_number(p, "SN12345678", e); }, true, 106,
       WithText(32, 0, "SN12345678"), 58},
      {"serial_number 20", [](auto p, auto e) { devlink_update_serial_number(p, "01234567890123456789", e); }, true,
       106, WithText(32, 0, "012345678901234567"), 58},
      {"mac_address",
       [](auto p, auto e) { devlink_update_mac_address(p, kMac, e); },
       true,
       107,
       {0x00, 0x1B, 0x00, 0x0C, 0x7E, 0xF2, 0, 0},
       59},
      {"activate_maintenance on",
       [](auto p, auto e) { devlink_activate_preventive_maintenance(p, 1, 1, e); },
       true,
       138,
       {1, 1, 0, 0, 0, 0, 0, 0},
       90},
      {"activate_maintenance off",
       [](auto p, auto e) { devlink_activate_preventive_maintenance(p, 1, 0, e); },
       true,
       138,
       {1, 2, 0, 0, 0, 0, 0, 0},
       90},
      {"show_maintenance_menu",
       [](auto p, auto e) { devlink_show_preventive_maintenance_menu(p, 4, e); },
       true,
       139,
       {4, 0, 0, 0, 0, 0, 0, 0},
       91},
      {"reset_maintenance",
       [](auto p, auto e) { devlink_reset_preventive_maintenance(p, 5, e); },
       true,
       140,
       {5, 0, 0, 0, 0, 0, 0, 0},
       92},
      {"reset_cleaning_parts", [](auto p, auto e) { devlink_reset_cleaning_replacement_parts(p, 6, 7, e); }, true, 170,
       Padded({6, 7}, 16), 113},
      {"printer_model_kqv6", [](auto p, auto e) { devlink_update_printer_model_kqv6(p, 0x01020304, e); }, true, 163,
       Padded({4, 0, 0, 1}, 16), 109},
      {"move_platen", [](auto p, auto e) { devlink_move_platen_unit(p, 9, e); }, true, 68, Padded({9}, 16), 47},
      {"flushing_kqv6",
       [](auto p, auto e) { devlink_execute_flushing_kqv6(p, 0x12ABCDEF, 5, 0x0102, 7, 0x0304, e); },
       true,
       21,
       {0xEF, 0xCD, 0xAB, 0x05, 0, 0, 0x01, 0x02, 0, 0, 0, 0x07, 0, 0, 0x03, 0x04},
       42},
      {"head_voltage", [](auto p, auto e) { devlink_update_head_voltage(p, 0x01020304, -1, e); }, true, 73,
       Padded({1, 2, 3, 4, 0, 0, 0xFF, 0xFF}, 16), 53},
      {"input_output_check_mode",
       [](auto p, auto e) { devlink_update_input_output_check_mode(p, 1, e); },
       false,
       177,
       {1, 0, 0, 0, 0, 0, 0, 0},
       177},
      {"output_check",
       [](auto p, auto e) { devlink_update_output_check(p, 2, 3, e); },
       false,
       179,
       {2, 3, 0, 0, 0, 0, 0, 0},
       179},
      {"cap_operation_output_check",
       [](auto p, auto e) { devlink_execute_cap_operation_output_check(p, 4, e); },
       false,
       180,
       {4, 0, 0, 0, 0, 0, 0, 0},
       180},
      {"input_output_check_mode_kqv300",
       [](auto p, auto e) { devlink_update_input_output_check_mode_kqv300(p, 0x101, e); },
       false,
       197,
       {1, 0, 0, 0, 0, 0, 0, 0},
       197},
      {"output_check_kqv300",
       [](auto p, auto e) { devlink_update_output_check_kqv300(p, 2, 3, e); },
       false,
       199,
       {2, 3, 0, 0, 0, 0, 0, 0},
       199},
  };
}

class DevlinkService : public devlink_test::LoopbackTest {};

// The record starts with values no call should leave behind, so a success has to write both code 0
// and a null detail. An export that left the record untouched would show up as -7.
kqbidi_error_tag Invoke(const Call& call, kqbidi_printer_tag* p) {
  kqbidi_error_tag error{-7, "x"};
  call(p, &error);
  return error;
}

// Runs all rows through one open handle. The error replies of one row come before the good reply
// of the next, so the handle has to stay usable after a failed command.
TEST_F(DevlinkService, EveryMemberOverLoopback) {
  kq::testkit::PrinterEmulator printer("127.0.0.241");
  printer.SetDeviceId(devlink_test::kKqv600DeviceId);
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.241", nullptr);
  ASSERT_NE(p, nullptr);
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    printer.Answer(row.item, row.reply, Bytes(16, 0));
    // Requests pile up over the whole test, so each row measures from its own starting count.
    const std::size_t before = printer.Requests().size();
    kqbidi_error_tag error = Invoke(row.call, p);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.detail, nullptr);
    // A local copy, so the reference to its items taken below does not depend on what the emulator
    // records later.
    const auto requests = printer.Requests();
    // Exactly one more: the command must neither be split into several requests nor be repeated.
    // It is an assertion because the code below takes the last element.
    ASSERT_EQ(requests.size(), before + 1);
    ASSERT_TRUE(requests.back().request.has_value());
    const auto& items = requests.back().request->items;
    ASSERT_EQ(items.size(), row.prefixed ? 2u : 1u);
    if (row.prefixed) {
      EXPECT_EQ(items[0].code, 22);
      EXPECT_EQ(items[0].payload, Bytes(8, 0));
    }
    EXPECT_EQ(items.back().code, row.item);
    // Compares whole vectors, so the length and the zero padding count as much as the leading
    // bytes.
    EXPECT_EQ(items.back().payload, row.payload);

    // The printer's result, a reply item one byte short, a reply of another item.
    struct Reply {
      // The result is the first four bytes of the reply item, high byte first, passed on as a
      // signed number: 80 00 00 01 arrives as -2147483647. Fifteen bytes are one too few and give
      // 1006. Adding 1000 to the code yields an item that no row expects, which counts as no
      // reply, also 1006.
      std::uint16_t code;
      Bytes payload;
      std::int32_t expected;
    } replies[] = {
        {row.reply, Padded({0, 0, 0, 7}, 16), 7},
        {row.reply, Padded({0x80, 0, 0, 1}, 16), static_cast<std::int32_t>(0x80000001u)},
        {row.reply, Bytes(15, 0), 1006},
        {static_cast<std::uint16_t>(row.reply + 1000), Bytes(16, 0), 1006},
    };
    for (const Reply& r : replies) {
      printer.Answer(row.item, r.code, r.payload);
      error = Invoke(row.call, p);
      EXPECT_EQ(error.code, r.expected);
      // A result from the printer or an unusable reply carries no detail. The text is filled in
      // when an argument is refused, as in the null handle case below.
      EXPECT_EQ(error.detail, nullptr);
    }

    // A null handle sends nothing.
    const std::size_t sent = printer.Requests().size();
    error = Invoke(row.call, nullptr);
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "printer");
    // With both pointers null there is nowhere to report the error, and the call must simply
    // return.
    row.call(nullptr, nullptr);
    EXPECT_EQ(printer.Requests().size(), sent);
  }
  kqbidi_close_printer(p);
}

// Arguments are tested before anything is sent. No answer is set up here, since the emulator
// should not be asked.
TEST_F(DevlinkService, NullPointerArgumentsSendNothing) {
  kq::testkit::PrinterEmulator printer("127.0.0.242");
  printer.SetDeviceId(devlink_test::kKqv600DeviceId);
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.242", nullptr);
  struct Case {
    const char* detail;
    Call call;
  } cases[] = {
      {"code", [](auto p, auto e) { devlink_update_18digit_code(p, nullptr, e); }},
      {"serial_number", [](auto p, auto e) { devlink_update_serial_number(p, nullptr, e); }},
      {"mac_address", [](auto p, auto e) { devlink_update_mac_address(p, nullptr, e); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    const kqbidi_error_tag error = Invoke(c.call, p);
    EXPECT_EQ(error.code, 1000);
    // The detail is the name of the refused parameter, so the case's text serves both as trace and
    // as expected value.
    EXPECT_STREQ(error.detail, c.detail);
    c.call(p, nullptr);
  }
  // Also shows that opening the handle adds nothing to the recorded requests.
  EXPECT_TRUE(printer.Requests().empty());
  kqbidi_close_printer(p);
}

// The setting is changed while the handle stays open, so the word has to be read at the time of
// the call and not when the printer is opened.
TEST_F(DevlinkService, HistoryResetWordComesFromTheSetting) {
  kq::testkit::PrinterEmulator printer("127.0.0.243");
  printer.SetDeviceId(devlink_test::kKqv600DeviceId);
  printer.Answer(66, 36, Bytes(16, 0));
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.243", nullptr);

  HKEY key = nullptr;
  // RegCreateKeyExW opens the key when it already exists. The test stops on failure, because the
  // writes below need a valid key.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\devlink", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  struct Case {
    std::u16string setting;
    std::string sent;  // bytes 16-31, zero-filled
  } cases[] = {
      {u"CONFIRM-0123456789", "CONFIRM-01234567"},  // cut at 16
      {u"SHORT", "SHORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    // REG_SZ data includes its terminator, and the size is given in bytes: "SHORT" is six units
    // with the terminator, so 12 bytes.
    const std::u16string value = c.setting + u'\0';
    ASSERT_EQ(RegSetValueExW(key, u"HistoryResetWord", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                             static_cast<DWORD>(value.size() * sizeof(char16_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(Invoke([](auto h, auto e) { devlink_reset_history_information(h, 2, e); }, p).code, 0);
    // Index 1, because item 22 goes first. The word fills bytes 16 to 31 and the argument 2 sits
    // in byte 0; "SHORT" leaves eleven zero bytes behind it.
    EXPECT_EQ(printer.Requests().back().request->items[1].payload, WithText(32, 16, c.sent, {2}));
  }
  RegCloseKey(key);
  kqbidi_close_printer(p);
}

}  // namespace
