// The update exports of the schedules, clock, expiry and network settings, each against a
// scripted reply: the shortest reply that is accepted, one byte less, the printer's result and
// a reply item under another code.
#include <functional>

#include "commands_fixture.h"

namespace commands_test {
namespace {

class UpdateReplies : public CommandsTest {};

TEST_F(UpdateReplies, EachUpdateTestsItsOwnReplyItem) {
  Open("127.0.0.204");
  struct Row {
    const char* name;
    std::function<void(kqbidi_printer_tag*, kqbidi_error_tag*)> call;
    std::uint16_t item, reply;
    std::size_t minimum;
  };
  static const kqbidi_circulation_schedule circulation{};
  static const kqbidi_humidify_schedule humidify{};
  static const kqbidi_ipv4_address address{};
  const std::vector<Row> rows = {
      {"circulation schedule", [](auto p, auto e) { kqbidi_update_circulation_schedule(p, &circulation, e); }, 130, 82,
       8},
      {"humidify schedule", [](auto p, auto e) { kqbidi_update_humidify_schedule(p, &humidify, e); }, 153, 99, 8},
      {"humidify extension", [](auto p, auto e) { kqbidi_update_humidify_extension(p, 2, e); }, 155, 101, 8},
      {"local time", [](auto p, auto e) { kqbidi_update_local_time(p, 1'000'000'000, e); }, 128, 80, 16},
      {"polyester expiration",
       [](auto p, auto e) { kqbidi_update_polyester_printing_expiration_time(p, 1'000'000'000, 1'000'000'000, e); },
       145, 95, 16},
      {"host name", [](auto p, auto e) { kqbidi_update_hostname(p, "kq", e); }, 74, 63, 8},
      {"address setting", [](auto p, auto e) { kqbidi_update_ip_address_configuration(p, 0, e); }, 76, 65, 8},
      {"fixed address", [](auto p, auto e) { kqbidi_update_ipv4_address(p, &address, e); }, 65, 45, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    kqbidi_error_tag error = Dirty();
    emulator_->Answer(row.item, row.reply, ResultPayload(0, row.minimum));
    row.call(printer_, &error);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.detail, nullptr);
    ASSERT_EQ(LastItems().size(), 2u);
    EXPECT_EQ(LastItems()[0].code, 22);
    EXPECT_EQ(LastItems()[1].code, row.item);

    emulator_->Answer(row.item, row.reply, ResultPayload(0, row.minimum - 1));
    row.call(printer_, &error);
    EXPECT_EQ(error.code, 1006);
    EXPECT_EQ(error.detail, nullptr);

    emulator_->Answer(row.item, row.reply, ResultPayload(5, row.minimum));
    row.call(printer_, &error);
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.detail, nullptr);

    emulator_->Answer(row.item, static_cast<std::uint16_t>(row.reply + 1), ResultPayload(0, 16));
    row.call(printer_, &error);
    EXPECT_EQ(error.code, 1006);

    const std::size_t sent = RequestCount();
    row.call(nullptr, &error);
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "printer");
    EXPECT_EQ(RequestCount(), sent);
  }
}

}  // namespace
}  // namespace commands_test
