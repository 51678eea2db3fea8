// The printer's network settings through the C interface against the emulator's stored
// settings: host name, address assignment and fixed address, with their reply checks.
#include <cstring>
#include <optional>
#include <string>

#include "commands_fixture.h"
#include "testkit/printer_settings.h"

namespace commands_test {
namespace {

using kq::testkit::PrinterSettings;

// Drives the host name, address assignment and fixed address exports and compares the items sent,
// the values returned and the error record. Where a test attaches PrinterSettings to the emulator,
// an update is stored and a later fetch reads it back; where it scripts replies with Answer, the
// checks on reply code, length and result are exercised. Strings returned by the library belong to
// the caller, so each host name fetch goes through Take, which copies the text, releases it with
// kqbidi_free_string and turns null into nullopt.
std::optional<std::string> Take(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::string s(text);
  kqbidi_free_string(text);
  return s;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class NetworkSettings : public CommandsTest {};

TEST_F(NetworkSettings, HostNameRoundTripAndField) {
  Open("127.0.0.226");
  // Declared in the test body, this goes out of scope before TearDown destroys the emulator it was
  // built on.
  PrinterSettings settings(*emulator_);
  kqbidi_error_tag error = Dirty();
  kqbidi_update_hostname(printer_, "printer-9", &error);
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(error.detail, nullptr);
  // The name field is 32 bytes wide: 9 characters and 23 zeros. ExpectRequest looks at the last
  // request only, so it has to come before the fetch, which sends one of its own.
  ExpectRequest(74, Cat(Text("printer-9"), Bytes(23, 0)));
  EXPECT_EQ(Take(kqbidi_fetch_hostname(printer_, &error)), std::optional<std::string>("printer-9"));
  EXPECT_EQ(error.code, 0);
  ExpectRequest(75, Bytes(8, 0));

  // 40 characters: the first 32 go, without a terminator, and come back whole.
  const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789WXYZ";
  kqbidi_update_hostname(printer_, forty.c_str(), &error);
  EXPECT_EQ(error.code, 0);
  // The cut falls after the digit 5: 26 letters and 6 digits. The field is then full and no zero
  // marks its end, so the fetch has to stop at 32 characters by itself.
  ExpectRequest(74, Text(forty.substr(0, 32)));
  EXPECT_EQ(Take(kqbidi_fetch_hostname(printer_, &error)), std::optional<std::string>(forty.substr(0, 32)));

  // From here the printer answers item 74 with result 3. The update reports it, and the fetch
  // below shows that the stored name has not changed.
  settings.SetResult(74, 3);
  kqbidi_update_hostname(printer_, "other", &error);
  EXPECT_EQ(error.code, 3);
  EXPECT_EQ(Take(kqbidi_fetch_hostname(printer_, &error)), std::optional<std::string>(forty.substr(0, 32)));
}

TEST_F(NetworkSettings, HostNameReplies) {
  Open("127.0.0.227");
  struct Row {
    const char* name;
    Bytes payload;
    std::int32_t code;
    std::optional<std::string> text;
  };
  // A usable reply has a 4-byte result and a 32-byte name, 36 bytes in all; the first row reaches
  // that with 4 + 3 + 29. Length is judged before the result, so 35 bytes with result 4 give 1006,
  // while 36 bytes with result 4 give 4. In both cases no string is returned.
  const std::vector<Row> rows = {
      {"three letters", Cat(Cat(Bytes(4, 0), Text("kqv")), Bytes(29, 0)), 0, "kqv"},
      {"32 letters", Cat(Bytes(4, 0), Text("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345")), 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
      {"longer payload, not examined past byte 35",
       Cat(Cat(Bytes(4, 0), Text("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345")), Text("xyz")), 0,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
      {"35 bytes", Cat(Bytes(4, 0), Bytes(31, 'a')), 1006, std::nullopt},
      {"35 bytes with a result", Cat({0, 0, 0, 4}, Bytes(31, 'a')), 1006, std::nullopt},
      {"result 4", Cat({0, 0, 0, 4}, Bytes(32, 'a')), 4, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    emulator_->Answer(75, 64, row.payload);
    kqbidi_error_tag error = Dirty();
    EXPECT_EQ(Take(kqbidi_fetch_hostname(printer_, &error)), row.text);
    EXPECT_EQ(error.code, row.code);
    EXPECT_EQ(error.detail, nullptr);
  }
  // The payload has the full 36 bytes and result 0, so the reply code, 65 in place of 64, is the
  // only reason for 1006.
  emulator_->Answer(75, 65, Cat(Bytes(4, 0), Bytes(32, 'a')));
  kqbidi_error_tag error = Dirty();
  EXPECT_EQ(Take(kqbidi_fetch_hostname(printer_, &error)), std::nullopt);
  EXPECT_EQ(error.code, 1006);
}

TEST_F(NetworkSettings, AddressSetting) {
  Open("127.0.0.228");
  PrinterSettings settings(*emulator_);
  kqbidi_error_tag error = Dirty();
  kqbidi_update_ip_address_configuration(printer_, 0, &error);
  EXPECT_EQ(error.code, 0);
  ExpectRequest(76, Bytes(8, 0));
  EXPECT_EQ(kqbidi_fetch_ip_address_configuration(printer_, &error), 0);
  EXPECT_EQ(error.code, 0);
  kqbidi_update_ip_address_configuration(printer_, 1, &error);
  // In the request the setting fills the first four bytes, big-endian, and four zeros follow. In
  // the reply to item 77 it comes second, behind the result.
  ExpectRequest(76, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(kqbidi_fetch_ip_address_configuration(printer_, &error), 1);
  ExpectRequest(77, Bytes(8, 0));

  const std::size_t sent = RequestCount();
  // 257 is 0x101, whose low byte is 1: it would pass as a valid setting if the value were narrowed
  // to a byte before the range check.
  for (std::int32_t bad : {2, -1, 257}) {
    error = Dirty();
    kqbidi_update_ip_address_configuration(printer_, bad, &error);
    EXPECT_EQ(error.code, 1000) << bad;
    EXPECT_EQ(error.detail, nullptr);
  }
  EXPECT_EQ(RequestCount(), sent);

  struct Row {
    const char* name;
    Bytes payload;
    std::int32_t value, code;
  };
  // Unlike the host name fetch, this one accepts short replies: 2 or 4 zero bytes read as setting
  // 0 with no error. The setting is checked before the result, so an unknown 5 gives 1000 even
  // beside result 9. The value returned on failure is 0, which is also a valid setting, so callers
  // have to look at the error code.
  const std::vector<Row> rows = {
      {"4 zero bytes", Bytes(4, 0), 0, 0},
      {"2 bytes", Bytes(2, 0), 0, 0},
      {"setting 1", {0, 0, 0, 0, 0, 0, 0, 1}, 1, 0},
      {"setting 5", {0, 0, 0, 0, 0, 0, 0, 5}, 0, 1000},
      {"setting 5 wins over result 9", {0, 0, 0, 9, 0, 0, 0, 5}, 0, 1000},
      {"result 9, setting 1", {0, 0, 0, 9, 0, 0, 0, 1}, 0, 9},
  };
  // A second printer without PrinterSettings, so that the replies to items 76 and 77 are the ones
  // scripted here.
  PrinterEmulator plain("127.0.0.229");
  plain.SetDeviceId(devlink_test::kKqv600DeviceId);
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.229", nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    plain.Answer(77, 66, row.payload);
    error = Dirty();
    EXPECT_EQ(kqbidi_fetch_ip_address_configuration(p, &error), row.value);
    EXPECT_EQ(error.code, row.code);
    EXPECT_EQ(error.detail, nullptr);
  }
  // Update replies under 8 bytes are too short.
  plain.Answer(76, 65, Bytes(7, 0));
  kqbidi_update_ip_address_configuration(p, 1, &error);
  EXPECT_EQ(error.code, 1006);
  // Eight bytes are just enough. Here 65 is the code of the reply to item 76; in FixedAddress the
  // same number is a request item.
  plain.Answer(76, 65, Bytes(8, 0));
  kqbidi_update_ip_address_configuration(p, 1, &error);
  EXPECT_EQ(error.code, 0);
  // TearDown closes only printer_, so this handle is closed here, while its emulator still exists.
  kqbidi_close_printer(p);
}

TEST_F(NetworkSettings, FixedAddress) {
  Open("127.0.0.230");
  PrinterSettings settings(*emulator_);
  const kqbidi_ipv4_address address = {{192, 168, 0, 10}, {255, 255, 255, 0}, {192, 168, 0, 1}};
  // Twelve bytes for three groups of four leave no room for padding, so the memcmp further down
  // compares nothing but address bytes.
  static_assert(sizeof(kqbidi_ipv4_address) == 12);
  kqbidi_error_tag error = Dirty();
  kqbidi_update_ipv4_address(printer_, &address, &error);
  EXPECT_EQ(error.code, 0);
  const Bytes wire = {0xC0, 0xA8, 0x00, 0x0A, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01};
  ExpectRequest(65, wire);
  const auto stored = settings.Ipv4Address();
  EXPECT_EQ(Bytes(stored.begin(), stored.end()), wire);
  settings.SetResult(65, 12);  // address or mask refused
  kqbidi_update_ipv4_address(printer_, &address, &error);
  EXPECT_EQ(error.code, 12);
  EXPECT_EQ(error.detail, nullptr);

  // Not implemented: zeros and {-1, "not implemented"}, nothing sent, handle not tested.
  const std::size_t sent = RequestCount();
  // The cast gives both list elements the same type, without which the loop's initializer list
  // could not be deduced.
  for (kqbidi_printer_tag* p : {printer_, static_cast<kqbidi_printer_tag*>(nullptr)}) {
    error = Dirty();
    const kqbidi_ipv4_address got = kqbidi_fetch_ipv4_address(p, &error);
    EXPECT_EQ(error.code, -1);
    EXPECT_STREQ(error.detail, "not implemented");
    const kqbidi_ipv4_address zero{};
    EXPECT_EQ(std::memcmp(&got, &zero, sizeof got), 0);
  }
  // With no error record to fill, the call only has to return.
  kqbidi_fetch_ipv4_address(nullptr, nullptr);

  // Null pointers are refused before anything is sent; a null handle gives "printer".
  error = Dirty();
  kqbidi_update_ipv4_address(printer_, nullptr, &error);
  EXPECT_EQ(error.code, 1000);
  EXPECT_EQ(error.detail, nullptr);
  kqbidi_update_hostname(printer_, nullptr, &error);
  EXPECT_EQ(error.code, 1000);
  EXPECT_EQ(error.detail, nullptr);
  EXPECT_EQ(RequestCount(), sent);
  // The address is valid, so the null handle is what gets refused. The fetches below fail the same
  // way, returning a null string and setting 0.
  kqbidi_update_ipv4_address(nullptr, &address, &error);
  EXPECT_STREQ(error.detail, "printer");
  EXPECT_EQ(Take(kqbidi_fetch_hostname(nullptr, &error)), std::nullopt);
  EXPECT_STREQ(error.detail, "printer");
  EXPECT_EQ(kqbidi_fetch_ip_address_configuration(nullptr, &error), 0);
  EXPECT_EQ(error.code, 1000);
  EXPECT_EQ(RequestCount(), sent);
}

}  // namespace
}  // namespace commands_test
