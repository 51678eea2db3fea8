// The sheet's state and its printer operations: the head and pair tests, and every printer
// method against the printer emulator behind a spooler queue on a standard TCP/IP port (the
// exact request bytes each one sends, what it keeps, the codes it returns), and demo mode,
// in which nothing reaches the printer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/loader.h"
#include "platform/snmp.h"
#include "platform/spooler.h"
#include "printer_queue.h"
#include "sheet_core.h"
#include "testkit/emulator.h"
#include "testkit/emulator_service.h"
#include "testkit/hostroot.h"
#include "testkit/printer_settings.h"
#include "testkit/spooled.h"

namespace caredesk {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kq::testkit::PrinterEmulator;

// Builds a reply payload that starts with the result as a 32-bit big-endian number and is zero for
// the rest. Result(6) gives 00 00 00 06 and twelve zeros. n must be at least 4, since the first
// four bytes are written without a check.
Bytes Result(std::uint32_t result, std::size_t n = 16) {
  Bytes b(n, 0);
  b[0] = static_cast<std::uint8_t>(result >> 24);
  b[1] = static_cast<std::uint8_t>(result >> 16);
  b[2] = static_cast<std::uint8_t>(result >> 8);
  b[3] = static_cast<std::uint8_t>(result);
  return b;
}

TEST(SheetState, InitialValuesAndAccessors) {
  int demo = 0;
  SheetCore sheet(demo);
  EXPECT_EQ(sheet.GetReturnMarker(), -1);
  // The whole class value decides the head count, not its top digit: 0x40000010 has six heads,
  // while 0x40000001, used further down, has four like 0x20000001 here.
  EXPECT_EQ(sheet.GetPrinterClass(), 0x40000010u);
  EXPECT_TRUE(sheet.HasSpecialHeads());
  EXPECT_EQ(sheet.HeadCount(), 6);
  std::u16string host;
  sheet.GetHostname(host);
  EXPECT_EQ(host, u"KQV-6");
  std::uint32_t a = 0, m = 0, g = 0;
  sheet.GetIpv4Address(a, m, g);
  EXPECT_EQ(a, 0xC0A80000u);
  EXPECT_EQ(m, 0xFFFFFF00u);
  EXPECT_EQ(g, 0xC0A800FEu);
  std::int32_t ext = 0;
  sheet.GetHumidifyExtension(ext);
  EXPECT_EQ(ext, 1);
  EXPECT_EQ(sheet.GetReplacedHeadVRating(), 2);
  sheet.SetPrinterClass(0x20000001);
  EXPECT_FALSE(sheet.HasSpecialHeads());
  EXPECT_EQ(sheet.HeadCount(), 4);
}

TEST(SheetState, HeadAndPairPredicates) {
  int demo = 0;
  SheetCore sheet(demo);
  // Heads go in twos: 0 and 1 colour, 2 and 3 white, 4 and 5 neither; the even one is A. The row
  // for -1 guards the range check: -1 / 2 is 0 in C++, so a predicate that only divides would take
  // it for colour.
  struct Case {
    std::int32_t head;
    bool isA, color, white;
  } cases[] = {{0, true, true, false},  {1, false, true, false},  {2, true, false, true},   {3, false, false, true},
               {4, true, false, false}, {5, false, false, false}, {-1, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    sheet.SetFiringHead(c.head);
    EXPECT_EQ(sheet.FiringHeadIsA(), c.isA);
    EXPECT_EQ(sheet.FiringHeadIsColor(), c.color);
    EXPECT_EQ(sheet.FiringHeadIsWhite(), c.white);
    sheet.SetReplacedHead(c.head);
    EXPECT_EQ(sheet.ReplacedHeadIsColor(), c.color);
    EXPECT_EQ(sheet.ReplacedHeadIsWhite(), c.white);
    // Pairs use the head numbering, so the same table serves them: 0 and 1 both answer as colour,
    // 2 and 3 as white.
    sheet.SetSamePair(c.head);
    EXPECT_EQ(sheet.SamePairIsColor(), c.color);
    EXPECT_EQ(sheet.SamePairIsWhite(), c.white);
    sheet.SetColorPair(c.head);
    EXPECT_EQ(sheet.ColorPairIsColor(), c.color);
    sheet.SetAlignPair(c.head);
    EXPECT_EQ(sheet.AlignPairIsColor(), c.color);
  }
}

TEST(SheetState, AllDoneTestsFollowTheHeadCount) {
  int demo = 0;
  SheetCore sheet(demo);
  // Marking acts on the head selected at that moment, so each head must be set before it is
  // marked.
  for (std::int32_t h : {0, 1, 2, 3}) {
    sheet.SetFiringHead(h);
    sheet.MarkFiringDone();
  }
  // Colour and alignment have only the pairs 0 and 4, the same-colour check has 0, 2 and 4. These
  // calls therefore finish everything a four-head printer needs.
  sheet.SetColorPair(0);
  sheet.MarkColorDone();
  sheet.SetAlignPair(0);
  sheet.MarkAlignDone();
  sheet.SetSamePair(0);
  sheet.MarkSameDone();
  sheet.SetSamePair(2);
  sheet.MarkSameDone();
  // Six heads: the PL/VM heads are still open.
  EXPECT_FALSE(sheet.AllFiringDone());
  EXPECT_FALSE(sheet.AllColorDone());
  EXPECT_FALSE(sheet.AllAlignDone());
  EXPECT_FALSE(sheet.AllSameDone());
  // Four heads: heads 4 and 5 do not count.
  sheet.SetPrinterClass(0x40000001);
  // No flag was touched since the failed checks above. The answers change because the head count
  // is taken from the current class on each call.
  EXPECT_TRUE(sheet.AllFiringDone());
  EXPECT_TRUE(sheet.AllColorDone());
  EXPECT_TRUE(sheet.AllAlignDone());
  EXPECT_TRUE(sheet.AllSameDone());
  // Back to six heads, the missing marks count again, so heads 4 and 5 and the pair 4 of each kind
  // have to be done too.
  sheet.SetPrinterClass(0x40000010);
  for (std::int32_t h : {4, 5}) {
    sheet.SetFiringHead(h);
    sheet.MarkFiringDone();
  }
  sheet.SetColorPair(4);
  sheet.MarkColorDone();
  sheet.SetAlignPair(4);
  sheet.MarkAlignDone();
  sheet.SetSamePair(4);
  sheet.MarkSameDone();
  EXPECT_TRUE(sheet.AllFiringDone());
  EXPECT_TRUE(sheet.AllColorDone());
  EXPECT_TRUE(sheet.AllAlignDone());
  EXPECT_TRUE(sheet.AllSameDone());

  // ClearDoneFlags zeroes the 30 flags and nothing else.
  sheet.SetReplacedHead(3);
  // The V-rating flag belongs to the replaced head set just before, here 3, which is why
  // IsVRatingDone is asked for 3 below.
  sheet.MarkVRatingDone();
  sheet.SetReturnMarker(120);
  sheet.ClearDoneFlags();
  EXPECT_FALSE(sheet.AllFiringDone());
  EXPECT_FALSE(sheet.AllColorDone());
  EXPECT_FALSE(sheet.AllAlignDone());
  EXPECT_FALSE(sheet.AllSameDone());
  EXPECT_FALSE(sheet.IsVRatingDone(3));
  EXPECT_EQ(sheet.GetReturnMarker(), 120);
  // The selection made before the last MarkSameDone survives the clearing, as the return marker
  // does.
  EXPECT_EQ(sheet.GetSamePair(), 4);
}

TEST(SheetRecords, AddressAndScheduleRecords) {
  kqbidi_ipv4_address ip = MakeIpv4Record(Ipv4(192, 168, 1, 10), Ipv4(255, 255, 255, 0), Ipv4(192, 168, 1, 1));
  const Bytes expected = {0xC0, 0xA8, 0x01, 0x0A, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x01};
  // Comparing raw bytes pins the layout: octets in reading order whatever the byte order of the
  // machine, and twelve bytes without padding between the three addresses.
  EXPECT_EQ(Bytes(reinterpret_cast<const std::uint8_t*>(&ip), reinterpret_cast<const std::uint8_t*>(&ip) + 12),
            expected);

  // A time carries the hour in its high byte and the minute in its low byte: 0x061E is 6:30,
  // 0x1700 is 23:00. The third entry is there to show that the count of 2 stops it from being
  // copied.
  const std::uint32_t times[] = {0x061E, 0x0C00, 0x1700};
  // Any nonzero value means long: 0 becomes mode 1, 7 becomes mode 2. Mode 0 is left for entries
  // beyond the count.
  const std::uint32_t longs[] = {0, 7, 1};
  kqbidi_circulation_schedule c = MakeCirculationRecord(2, times, longs);
  EXPECT_EQ(c.count, 2);
  EXPECT_EQ(c.entries[0].hour, 6);
  EXPECT_EQ(c.entries[0].minute, 30);
  EXPECT_EQ(c.entries[0].mode, 1);
  EXPECT_EQ(c.entries[1].hour, 12);
  EXPECT_EQ(c.entries[1].mode, 2);
  EXPECT_EQ(c.entries[2].hour, 0);  // beyond the count: zero
  EXPECT_EQ(c.entries[2].mode, 0);

  // Start and end are independent, so a day can have just one of them. kTimeNotSet turns into 255
  // for both hour and minute, which no real time can produce.
  const std::uint32_t starts[] = {0x0800, kTimeNotSet};
  const std::uint32_t ends[] = {kTimeNotSet, 0x113B};
  kqbidi_humidify_schedule h = MakeHumidifyRecord(2, starts, ends);
  EXPECT_EQ(h.count, 2);
  EXPECT_EQ(h.entries[0].day, 0);
  EXPECT_EQ(h.entries[0].start_hour, 8);
  EXPECT_EQ(h.entries[0].start_minute, 0);
  EXPECT_EQ(h.entries[0].end_hour, 255);
  EXPECT_EQ(h.entries[0].end_minute, 255);
  EXPECT_EQ(h.entries[1].day, 1);
  EXPECT_EQ(h.entries[1].start_hour, 255);
  EXPECT_EQ(h.entries[1].end_hour, 17);
  EXPECT_EQ(h.entries[1].end_minute, 59);
  // Days are numbered by position, so a filled third entry would hold 2; the 0 shows that it was
  // left blank.
  EXPECT_EQ(h.entries[2].day, 0);
}

// A printer on a standard TCP/IP port of the test's spooler, played by the emulator.
class SheetPrinter : public testing::Test {
 protected:
  void SetUp() override {
    // The clock mode and the agent port are global rather than part of the fixture, so they are
    // set before a test starts its printer, and TearDown puts the real clock back for the tests
    // that follow.
    kq::clock::SetManual();
    kq::snmp::SetAgentPort(16161);
  }
  // Called by each test rather than by SetUp, because each one brings its own loopback address.
  // The sheet finds its printer by queue name, so both strings here must stay the same.
  void Start(const std::string& address) {
    emulator_ = caredesk_test::StartNetworkPrinter(address, u"KQV-6 Polytint PLVM");
    sheet_.SetPrinterName(u"KQV-6 Polytint PLVM");
  }
  void TearDown() override {
    // The emulator goes first, while the manual clock it was started under is still in force.
    emulator_.reset();
    kq::clock::SetReal();
  }
  // The items of the last request after the leading item 22.
  std::vector<kq::testkit::wire::Item> LastItems() const {
    // The list is returned whole, with item 22 at index 0. It is empty when nothing was sent or
    // the last request has no parsed form.
    auto requests = emulator_->Requests();
    if (requests.empty() || !requests.back().request) return {};
    return requests.back().request->items;
  }
  void ExpectLast(std::uint16_t code, const Bytes& payload) const {
    auto items = LastItems();
    // A missing request shows up here as a size of 0. The assertion has to stop the helper, as the
    // lines below index both items; it leaves only this helper, and the calling test goes on.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].code, 22);
    EXPECT_EQ(items[1].code, code);
    EXPECT_EQ(items[1].payload, payload);
  }

  kq::testkit::TempHostRoot root_;
  // The sheet refers to this variable instead of copying its value, so a test can switch demo mode
  // on after construction. It must be declared before sheet_ and outlive it.
  int demo_ = 0;
  SheetCore sheet_{demo_};
  std::unique_ptr<PrinterEmulator> emulator_;
};

TEST_F(SheetPrinter, IdentifiersAreKeptAsText) {
  Start("127.0.0.60");
  // The 46 bytes are the result (4), two text fields of 18 at offsets 4 and 22, and the six
  // address bytes at 40. Both texts are shorter than their fields, and the zero fill is what ends
  // them.
  Bytes payload = Result(0, 46);
  const std::string code = "VKQV424H1234567", serial = "A0123456";
  std::copy(code.begin(), code.end(), payload.begin() + 4);
  std::copy(serial.begin(), serial.end(), payload.begin() + 22);
  const Bytes mac = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
  std::copy(mac.begin(), mac.end(), payload.begin() + 40);
  emulator_->Answer(108, 60, payload);
  std::u16string digits, serialText, macText;
  EXPECT_EQ(sheet_.FetchIdentifiers(digits, serialText, macText), 0);
  EXPECT_EQ(digits, u"VKQV424H1234567");
  EXPECT_EQ(serialText, u"A0123456");
  EXPECT_EQ(macText, u"00:1b:2c:3d:4e:5f");
}

TEST_F(SheetPrinter, NetworkSettingsGoThroughTheSheet) {
  Start("127.0.0.61");
  kq::testkit::PrinterSettings settings(*emulator_);

  EXPECT_EQ(sheet_.UpdateIpAddressConfiguration(1), 0);
  EXPECT_EQ(settings.AddressSetting(), 1u);
  // The setting is changed behind the sheet's back. The sheet still remembers 1 from the update,
  // so reading 0 afterwards proves that the fetch asked the printer.
  settings.SetAddressSetting(0);
  EXPECT_EQ(sheet_.FetchIpAddressConfiguration(), 0);
  std::int32_t method = -1;
  sheet_.GetIpAddressConfiguration(method);
  EXPECT_EQ(method, 0);

  EXPECT_EQ(sheet_.UpdateIpv4Address(Ipv4(192, 168, 1, 10), Ipv4(255, 255, 255, 0), Ipv4(192, 168, 1, 1)), 0);
  const std::array<std::uint8_t, 12> stored = {0xC0, 0xA8, 0x01, 0x0A, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x01};
  EXPECT_EQ(settings.Ipv4Address(), stored);

  EXPECT_EQ(sheet_.UpdateHostname(u"printer-9"), 0);
  // The host name field has a fixed 32 bytes. The 12 characters leave 20 zeros, which must not end
  // up in the text the sheet keeps.
  std::array<std::uint8_t, 32> field{};
  const std::string other = "shop-floor.2";
  std::copy(other.begin(), other.end(), field.begin());
  settings.SetHostName(field);
  EXPECT_EQ(sheet_.FetchHostname(), 0);
  std::u16string host;
  sheet_.GetHostname(host);
  EXPECT_EQ(host, u"shop-floor.2");

  // The printer refuses an address: its result is the code, and the sheet keeps what was asked.
  settings.SetResult(65, 12);
  EXPECT_EQ(sheet_.UpdateIpv4Address(Ipv4(10, 0, 0, 1), Ipv4(255, 0, 0, 0), Ipv4(10, 0, 0, 254)), 12);
  std::uint32_t a = 0, m = 0, g = 0;
  sheet_.GetIpv4Address(a, m, g);
  EXPECT_EQ(a, Ipv4(10, 0, 0, 1));
  EXPECT_EQ(g, Ipv4(10, 0, 0, 254));
}

TEST_F(SheetPrinter, EepromBlocksGiveTheirValues) {
  Start("127.0.0.62");
  kq::testkit::EepromState eeprom;
  eeprom.Attach(*emulator_);
  // Address, mask and gateway lie at offsets 60, 64 and 68, four bytes each, so 72 is the shortest
  // block that holds them all.
  Bytes network(72, 0);
  const Bytes words = {10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1};
  std::copy(words.begin(), words.end(), network.begin() + 60);
  eeprom.Put(kNetworkBlock, {.first = 1, .second = 2, .data = network});
  // One byte per head from offset 432 in head order, so the sixth rating is the last of the 438
  // bytes.
  Bytes vrating(438, 0);
  const Bytes ratings = {6, 7, 9, 10, 12, 13};
  std::copy(ratings.begin(), ratings.end(), vrating.begin() + 432);
  eeprom.Put(kVRatingBlock, {.data = vrating});
  // Offsets are signed 16-bit numbers, high byte first: FF FD is 65533 - 65536 = -3. Pair 0 uses
  // the words at 6 and 54, pair 4 those at 10 and 58; the word at the lower offset comes out
  // first.
  Bytes align(60, 0);
  align[6] = 0xFF, align[7] = 0xFD;    // -3
  align[54] = 0x00, align[55] = 0x05;  // 5
  align[10] = 0x00, align[11] = 0x02;  // 2
  align[58] = 0xFF, align[59] = 0xFA;  // -6
  eeprom.Put(kAlignmentBlock, {.data = align});

  EXPECT_EQ(sheet_.LoadNetworkBlock(), 0);
  std::uint32_t a = 0, m = 0, g = 0;
  sheet_.GetIpv4Address(a, m, g);
  EXPECT_EQ(a, Ipv4(10, 1, 2, 3));
  EXPECT_EQ(m, Ipv4(255, 255, 0, 0));
  EXPECT_EQ(g, Ipv4(10, 1, 0, 1));

  std::int32_t out[6] = {};
  EXPECT_EQ(sheet_.LoadVRatingBlock(out), 0);
  EXPECT_EQ(std::vector<std::int32_t>(out, out + 6), (std::vector<std::int32_t>{6, 7, 9, 10, 12, 13}));

  std::int32_t first = 0, second = 0;
  // The pair picks which two words are taken from the block, so it has to be set before the load.
  sheet_.SetAlignPair(0);
  EXPECT_EQ(sheet_.LoadAlignmentBlock(first, second), 0);
  EXPECT_EQ(first, -3);
  EXPECT_EQ(second, 5);
  sheet_.SetAlignPair(4);
  EXPECT_EQ(sheet_.LoadAlignmentBlock(first, second), 0);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, -6);

  // A block shorter than the bytes read is a bad reply; the outputs stay as they were.
  eeprom.Put(kVRatingBlock, {.data = Bytes(437, 1)});
  std::int32_t untouched[6] = {-1, -1, -1, -1, -1, -1};
  EXPECT_EQ(sheet_.LoadVRatingBlock(untouched), 1006);
  EXPECT_EQ(untouched[0], -1);
  eeprom.CorruptNextLoad();
  EXPECT_EQ(sheet_.LoadAlignmentBlock(first, second), 1006);
  // Still the 2 loaded for pair 4, so a damaged reply leaves the earlier value in place.
  EXPECT_EQ(first, 2);
}

TEST_F(SheetPrinter, SchedulesRoundTrip) {
  Start("127.0.0.63");
  kq::testkit::PrinterSettings settings(*emulator_);
  // Deliberately out of order, noon before 6:30, to tell the order sent from the order read back.
  const std::uint32_t times[] = {0x0C00, 0x061E};
  const std::uint32_t longs[] = {1, 0};
  EXPECT_EQ(sheet_.UpdateCirculationSchedule(2, times, longs), 0);
  // The count fills the first four bytes, then each entry has mode, a zero, hour and minute. Noon
  // is long, giving 02 00 0C 00; 6:30 is not, giving 01 00 06 1E. The caller's order is kept on
  // the way out.
  ExpectLast(130, {0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x06, 0x1E});
  EXPECT_EQ(sheet_.FetchCirculationSchedule(), 0);
  std::uint32_t count = 0, t[8] = {}, l[8] = {};
  sheet_.GetCirculationSchedule(count, t, l);
  // The document's key order is chronological.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(t[0], 0x061Eu);
  EXPECT_EQ(l[0], 0u);
  EXPECT_EQ(t[1], 0x0C00u);
  EXPECT_EQ(l[1], 1u);

  // The index is the day. Day 1 has both times and day 3 only a start, so the round trip also
  // covers a half-set day.
  const std::uint32_t starts[] = {kTimeNotSet, 0x0900, kTimeNotSet, 0x0800, kTimeNotSet, kTimeNotSet, kTimeNotSet};
  const std::uint32_t ends[] = {kTimeNotSet, 0x113B, kTimeNotSet, kTimeNotSet, kTimeNotSet, kTimeNotSet, kTimeNotSet};
  EXPECT_EQ(sheet_.UpdateHumidifySchedule(7, starts, ends), 0);
  EXPECT_EQ(sheet_.FetchHumidifySchedule(), 0);
  std::uint32_t days = 0, s[7] = {}, e[7] = {};
  sheet_.GetHumidifySchedule(days, s, e);
  ASSERT_EQ(days, 7u);
  EXPECT_EQ(s[1], 0x0900u);
  EXPECT_EQ(e[1], 0x113Bu);
  EXPECT_EQ(s[3], 0x0800u);
  EXPECT_EQ(e[3], kTimeNotSet);
  EXPECT_EQ(s[0], kTimeNotSet);

  EXPECT_EQ(sheet_.UpdateHumidifyExtension(3), 0);
  std::int32_t ext = 0;
  sheet_.GetHumidifyExtension(ext);
  // This value comes from the sheet itself, which keeps what it was asked to set; the check after
  // the fetch below covers the printer's copy.
  EXPECT_EQ(ext, 3);
  EXPECT_EQ(sheet_.FetchHumidifyExtension(), 0);
  sheet_.GetHumidifyExtension(ext);
  EXPECT_EQ(ext, 3);
}

// The adjustment methods: which call each one makes for the sheet's head or pair, and the
// bytes it sends (typed from the command tables of the device protocol).
TEST_F(SheetPrinter, AdjustmentsAddressTheSheetsHeadOrPair) {
  Start("127.0.0.64");
  // Each item used by the cases needs an answer here, as every call is expected to return 0. The
  // alignment items 63 and 62 share one reply code.
  emulator_->Answer(48, 34, Result(0));
  for (std::uint16_t item : {63, 62}) emulator_->Answer(item, 35, Result(0));
  emulator_->Answer(157, 103, Result(0));
  emulator_->Answer(49, 52, Result(0));
  emulator_->Answer(109, 61, Result(0));
  emulator_->Answer(114, 62, Result(0));

  // Each case selects its head or pair inside the call, because all of them run on the same sheet
  // and would otherwise inherit the previous selection.
  struct Case {
    const char* name;
    std::function<int(SheetCore&)> call;
    std::uint16_t item;
    Bytes payload;
  } cases[] = {
      // Firing: the colour call gets 2a 2b 2c 2d, the white and special calls 2d 2c 2a 2b. The
      // colour item carries its arguments in the order 4th 2nd 1st 3rd, the white and special
      // items 1st 4th 3rd 2nd, so both reach the wire as 2d 2b 2a 2c.
      {"firing colour A",
       [](SheetCore& s) {
         s.SetFiringHead(0);
         // The values are doubled to 2, 4, 6, 8 and sent as 8, 4, 2, 6. Before them come 01, the
         // kind of head (0 colour, 1 white, 2 PL/VM), the side (0 for A, 1 for B) and the reset
         // flag.
         return s.UpdateFiringAdjustment(1, 2, 3, 4);
       },
       48,
       {0x01, 0x00, 0x00, 0x00, 0x08, 0x04, 0x02, 0x06}},
      {"firing white B",
       [](SheetCore& s) {
         s.SetFiringHead(3);
         return s.UpdateFiringAdjustment(1, 2, 3, 4);
       },
       48,
       {0x01, 0x01, 0x01, 0x00, 0x08, 0x04, 0x02, 0x06}},
      {"firing PL/VM A",
       [](SheetCore& s) {
         s.SetFiringHead(4);
         // The second value is 5 here, so 0A in the second value slot shows where it lands for a
         // PL/VM head.
         return s.UpdateFiringAdjustment(1, 5, 3, 4);
       },
       48,
       {0x01, 0x02, 0x00, 0x00, 0x08, 0x0A, 0x02, 0x06}},
      {"firing reset PL/VM B",
       [](SheetCore& s) {
         s.SetFiringHead(5);
         // A reset is the same item with the flag set and four zero values.
         return s.ResetFiringAdjustment();
       },
       48,
       {0x01, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}},
      // White alignment: 1, 2x, 2y.
      {"white/colour alignment",
       [](SheetCore& s) {
         s.SetAlignPair(0);
         // The second argument goes out first: 5 doubled is 0A, then -3 doubled is -6, or FA as a
         // signed byte.
         return s.UpdateWhiteAlignment(-3, 5);
       },
       63,
       {0x01, 0x00, 0x0A, 0xFA, 0x00, 0x00, 0x00, 0x00}},
      {"white/PL/VM alignment reset",
       [](SheetCore& s) {
         s.SetAlignPair(4);
         // Pair 4 is sent as item 62 instead of 63; the second byte is the reset flag.
         return s.ResetWhiteAlignment();
       },
       62,
       {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"white heads",
       [](SheetCore& s) {
         s.SetSamePair(2);
         // Unlike the white alignment, this value is not doubled: -2 goes out as FE. Pair 2
         // becomes kind 1, and the reset flag follows it.
         return s.UpdateHeadsAlignment(-2);
       },
       157,
       {0x01, 0x01, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00}},
      {"PL/VM heads reset",
       [](SheetCore& s) {
         s.SetSamePair(4);
         return s.ResetHeadsAlignment();
       },
       157,
       {0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
      // The carriage correction passes the reverse value before the forward one.
      {"carriage correction",
       [](SheetCore& s) { return s.UpdateCarriageCorrection(3, 9); },
       109,
       {0x00, 0x09, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"carriage reset",
       [](SheetCore& s) { return s.ResetCarriageCorrection(); },
       109,
       {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"belt pitch",
       [](SheetCore& s) { return s.UpdateBeltPitchCorrection(1, 2, 3, 4); },
       114,
       {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00}},
      {"V-rating of white head B",
       [](SheetCore& s) {
         s.SetReplacedHead(3);
         // These are 32-bit big-endian words: the kind, the side and the rating. Head 3 splits
         // into 3 / 2 = 1 and 3 % 2 = 1, and 17 is 0x11.
         return s.UpdateVRatingWithIndex(17);
       },
       49,
       {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(sheet_), 0);
    ExpectLast(c.item, c.payload);
  }
}

TEST_F(SheetPrinter, FailuresReturnTheirCodes) {
  Start("127.0.0.66");
  // The printer's own result passes through.
  emulator_->Answer(48, 34, Result(6));
  sheet_.SetFiringHead(1);
  // Marked first so that the clearing can be seen; without it the flag would be false anyway.
  sheet_.MarkFiringDone();
  EXPECT_EQ(sheet_.ResetFiringAdjustment(), 6);
  EXPECT_FALSE(sheet_.IsFiringDone(1));  // cleared before the call, also when it fails

  // A queue that does not exist: the open's code, nothing sent.
  std::size_t before = emulator_->Requests().size();
  sheet_.SetPrinterName(u"No Such Printer");
  EXPECT_EQ(sheet_.FetchHostname(), 1001);
  EXPECT_EQ(emulator_->Requests().size(), before);
  std::u16string host;
  sheet_.GetHostname(host);
  // Nothing was fetched earlier in this test, so this is the name the sheet starts with, left
  // alone by the failed fetch.
  EXPECT_EQ(host, u"KQV-6");
}

TEST_F(SheetPrinter, DemoModeTouchesNoPrinter) {
  Start("127.0.0.67");
  // Set after the printer is up, so a request sent by mistake would reach the emulator and be
  // counted at the end.
  demo_ = 1;
  std::u16string digits, serial, mac;
  EXPECT_EQ(sheet_.FetchIdentifiers(digits, serial, mac), 0);
  EXPECT_EQ(digits, u"VKQV424H0000000");
  EXPECT_EQ(serial, u"A0000000");
  EXPECT_EQ(mac, u"00-00-00-00-00-00");
  EXPECT_EQ(sheet_.FetchHumidifySchedule(), 0);
  std::uint32_t days = 0, s[7] = {}, e[7] = {};
  sheet_.GetHumidifySchedule(days, s, e);
  EXPECT_EQ(days, 7u);
  // Days 1 and 3 run from 09:00 to 17:59 (0x11 is 17, 0x3B is 59). The other days have neither
  // time.
  const std::uint32_t demoStarts[] = {kTimeNotSet, 0x0900, kTimeNotSet, 0x0900, kTimeNotSet, kTimeNotSet, kTimeNotSet};
  const std::uint32_t demoEnds[] = {kTimeNotSet, 0x113B, kTimeNotSet, 0x113B, kTimeNotSet, kTimeNotSet, kTimeNotSet};
  EXPECT_EQ(std::vector<std::uint32_t>(s, s + 7), std::vector<std::uint32_t>(demoStarts, demoStarts + 7));
  EXPECT_EQ(std::vector<std::uint32_t>(e, e + 7), std::vector<std::uint32_t>(demoEnds, demoEnds + 7));
  EXPECT_EQ(sheet_.FetchHumidifyExtension(), 0);
  std::int32_t ext = 0;
  sheet_.GetHumidifyExtension(ext);
  // The sheet starts with 1, so the 2 shows that a demo fetch does fill in a value.
  EXPECT_EQ(ext, 2);
  // Updates still change the sheet in demo mode, so the pages can show what was entered.
  EXPECT_EQ(sheet_.UpdateIpv4Address(Ipv4(10, 0, 0, 5), Ipv4(255, 0, 0, 0), Ipv4(10, 0, 0, 1)), 0);
  std::uint32_t a = 0, m = 0, g = 0;
  sheet_.GetIpv4Address(a, m, g);
  EXPECT_EQ(a, Ipv4(10, 0, 0, 5));
  EXPECT_EQ(sheet_.UpdateHostname(u"demo-host"), 0);
  std::u16string host;
  sheet_.GetHostname(host);
  EXPECT_EQ(host, u"demo-host");
  EXPECT_EQ(sheet_.UpdateIpAddressConfiguration(1), 0);
  std::int32_t method = 0;
  sheet_.GetIpAddressConfiguration(method);
  EXPECT_EQ(method, 1);
  std::int32_t ratings[6] = {-1, -1, -1, -1, -1, -1};
  EXPECT_EQ(sheet_.LoadVRatingBlock(ratings), 0);
  // Success does not mean the array was filled: in demo mode the caller keeps whatever it put
  // there beforehand.
  EXPECT_EQ(ratings[0], -1);
  EXPECT_EQ(sheet_.FetchIpAddressConfiguration(), 0);
  EXPECT_EQ(sheet_.LoadNetworkBlock(), 0);
  EXPECT_EQ(sheet_.FetchHostname(), 0);
  EXPECT_EQ(sheet_.FetchCirculationSchedule(), 0);
  EXPECT_EQ(sheet_.UpdateFiringAdjustment(1, 2, 3, 4), 0);
  EXPECT_EQ(sheet_.UpdateLocalTime(1000), 0);
  EXPECT_EQ(sheet_.PrintCheckPattern(167), 0);
  // The null callback is acceptable only because demo mode returns before any log piece is
  // delivered.
  EXPECT_EQ(sheet_.DownloadLog(nullptr, nullptr), 0);
  // Both ways to the printer are checked: direct requests here, print jobs in the spooler below.
  EXPECT_TRUE(emulator_->Requests().empty());
  EXPECT_TRUE(kq::spooler::Jobs().empty());
}

TEST_F(SheetPrinter, LogPiecesReachTheCallbackInOrder) {
  Start("127.0.0.68");
  kq::testkit::ServeLog(*emulator_,
                        {kq::testkit::LogPieceItem(0, {1, 2, 3}, false), kq::testkit::LogPieceItem(1, {4, 5}, true)});
  Bytes received;
  int pieces = 0;
  // The callback takes a plain function and a context pointer, so its lambda can capture nothing
  // and reaches the test's variables through this struct.
  struct Sink {
    Bytes* bytes;
    int* pieces;
  } sink{&received, &pieces};
  int code = sheet_.DownloadLog(
      [](void* context, const std::uint8_t* data, std::uint64_t size) {
        auto* s = static_cast<Sink*>(context);
        s->bytes->insert(s->bytes->end(), data, data + size);
        ++*s->pieces;
        // Each piece is answered with true, and the transfer goes on to the last one.
        return true;
      },
      &sink);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(received, (Bytes{1, 2, 3, 4, 5}));
  // The pieces arrive one call each, not joined into a single buffer.
  EXPECT_EQ(pieces, 2);
}

// The check patterns go to the printer's queue as RAW jobs named "resource", byte for byte the
// embedded job; an id the program does not carry gives -1.
TEST(SheetPatterns, CheckPatternsAreSentUnchanged) {
  kq::testkit::TempHostRoot root;
  // A file port is enough here, since the job is read back from the spooler and no emulator is
  // involved.
  ASSERT_TRUE(kq::spooler::AddPort({.name = u"KQV6Port", .kind = kq::spooler::PortKind::File}));
  ASSERT_TRUE(kq::spooler::AddQueue({.name = u"KQV-6 File",
                                     .driver = u"Veltrin KQV-6 Polytint PLVM",
                                     .port = u"KQV6Port",
                                     .fullAccess = {kq::spooler::CurrentUser()},
                                     .attributes = kq::testkit::kKeepsPrintedJobs}));
  int demo = 0;
  SheetCore sheet(demo);
  sheet.SetPrinterName(u"KQV-6 File");
  // A null name means the running executable, so the test program itself must carry the QDP
  // resources.
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(167), u"QDP");
  ASSERT_NE(found, nullptr);
  const auto* data = static_cast<const char*>(LockResource(LoadResource(self, found)));
  // The length is passed explicitly because a print job may contain zero bytes, at which a plain C
  // string would end.
  std::string embedded(data, SizeofResource(self, found));

  EXPECT_EQ(sheet.PrintCheckPattern(167), 0);
  auto jobs = kq::spooler::Jobs(u"KQV-6 File");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"resource");
  EXPECT_EQ(jobs[0].datatype, u"RAW");
  EXPECT_EQ(kq::spooler::JobBytes(jobs[0].id), embedded);

  EXPECT_EQ(sheet.PrintCheckPattern(999), -1);
  sheet.SetPrinterName(u"No Such Printer");
  // Only the sign is checked: a queue that cannot be opened gives a negative code, not necessarily
  // the -1 of an unknown id.
  EXPECT_LT(sheet.PrintCheckPattern(167), 0);
}

}  // namespace
}  // namespace caredesk
