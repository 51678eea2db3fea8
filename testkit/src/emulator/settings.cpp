/*
 * Emulates a printer's settings: hosts change them with update requests and read them back with
 * queries. Two tables pair request codes with a reply code and a function, and the constructor
 * turns their rows into emulator handlers. An update is stored when the result set for its code is
 * 0 and is acknowledged in either case; a query encodes the current values. Handlers and public
 * accessors share one State under its mutex, so a test can prepare what a host will read or
 * inspect what it wrote.
 */
#include <map>
#include <mutex>

#include "testkit/printer_settings.h"

namespace kq::testkit {

namespace {

using wire::Bytes;
using wire::Item;

// 255 in the four times marks a day without a schedule, which is how a fresh or cleared array
// starts.
struct HumidifyDay {
  std::uint8_t times[4] = {255, 255, 255, 255};  // start hour, start minute, end hour, end minute
};

}  // namespace

// Held by shared pointer, because the handlers registered with the emulator may outlive the
// PrinterSettings object. The functions that take a State do no locking; their caller holds the
// mutex.
struct PrinterSettings::State {
  mutable std::mutex mutex;
  std::map<std::uint16_t, std::uint32_t> results;
  // Circulation: the stored count and entries {mode, hour, minute}; the printer's default is
  // its own empty form, one entry of mode 1 at FF:FF.
  Bytes circulation{1, 0, 0, 0, 1, 0, 0xFF, 0xFF};
  // Kept apart from the times, since the reply lists seven days even for an empty schedule and
  // needs this flag to mark it.
  bool humidify_empty = true;
  std::array<HumidifyDay, 7> humidify{};
  std::uint8_t extension = 1;
  std::uint32_t clock = 0;
  std::int32_t utc_offset = 0;
  std::uint32_t expiration = 0, printer_time = 0;
  std::uint8_t polyester_disabled = 0;
  std::array<std::uint8_t, 32> host_name{};
  std::uint32_t address_setting = 1;
  std::array<std::uint8_t, 12> ipv4{};

  // A code that no test has set counts as success, 0.
  std::uint32_t Result(std::uint16_t code) const {
    auto it = results.find(code);
    return it == results.end() ? 0 : it->second;
  }
  // bytes 0-3 the result, then `rest`.
  Item Reply(std::uint16_t request_code, std::uint16_t reply_code, const Bytes& rest) const {
    Item item{reply_code, {}};
    // The result is looked up by the request's code, while the item itself carries the reply's
    // code.
    wire::Be32(item.payload, Result(request_code));
    item.payload.insert(item.payload.end(), rest.begin(), rest.end());
    return item;
  }
};

namespace {

// A payload too short for the field reads as 0, so a truncated update stores 0 instead of keeping
// the old value.
std::uint32_t Be32At(const Bytes& b, std::size_t at) { return b.size() >= at + 4 ? wire::ReadBe32(b.data() + at) : 0; }

using Store = void (*)(PrinterSettings::State&, const Bytes& payload);
using Fetch = Bytes (*)(const PrinterSettings::State&);

// Byte 0 counts the 4-byte entries that follow a 4-byte header, so 2 entries need 12 bytes. A
// shorter payload leaves the old schedule, and surplus bytes are dropped. The bytes are kept as
// received so that the reply can return them unchanged.
void Circulation(PrinterSettings::State& s, const Bytes& p) {
  if (p.empty()) return;
  const std::size_t n = p[0];
  if (p.size() < 4 + 4 * n) return;
  s.circulation.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(4 + 4 * n));
}

// Reply: result, count, 3 bytes, then {mode, 0, hour, minute} per entry.
Bytes CirculationReply(const PrinterSettings::State& s) { return s.circulation; }

// The header and the entries take 8 bytes each, so 2 entries need 24. A payload that is long
// enough replaces the whole week: days it does not name go back to 255.
void Humidify(PrinterSettings::State& s, const Bytes& p) {
  if (p.empty()) return;
  const std::size_t n = p[0];
  if (p.size() < 8 + 8 * n) return;
  s.humidify = {};
  s.humidify_empty = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* e = p.data() + 8 + 8 * i;
    // Day FF in an entry means an empty schedule; it also discards the days copied before it and
    // ends the scan.
    if (e[1] == 0xFF) {
      s.humidify = {};
      s.humidify_empty = true;
      return;
    }
    // Day numbers from 7 to 254 are skipped without affecting the other entries.
    if (e[1] < 7)
      for (int k = 0; k < 4; ++k) s.humidify[e[1]].times[k] = e[2 + k];
  }
}

// Reply: result, 4 bytes, then seven entries {1, day, four times, 0, 0}; an empty schedule
// puts day FF in the first entry.
Bytes HumidifyReply(const PrinterSettings::State& s) {
  Bytes rest(4 + 56, 0);
  for (std::size_t d = 0; d < 7; ++d) {
    std::uint8_t* e = rest.data() + 4 + 8 * d;
    e[0] = 1;
    e[1] = static_cast<std::uint8_t>(d);
    for (int k = 0; k < 4; ++k) e[2 + k] = s.humidify[d].times[k];
  }
  // Index 5 is the day byte of the first entry, after the 4 leading bytes and that entry's
  // constant 1.
  if (s.humidify_empty) rest[5] = 0xFF;
  return rest;
}

void Extension(PrinterSettings::State& s, const Bytes& p) {
  if (!p.empty()) s.extension = p[0];
}
Bytes ExtensionReply(const PrinterSettings::State& s) { return {s.extension, 0, 0, 0}; }

void Clock(PrinterSettings::State& s, const Bytes& p) { s.clock = Be32At(p, 0); }
// Reply: result, UTC seconds since 2000, sign, hours, minutes, seconds.
Bytes ClockReply(const PrinterSettings::State& s) {
  Bytes rest;
  // The stored clock is local time, so the offset is taken off to give UTC. Unsigned wraparound
  // handles a negative offset: a clock of 10000 with offset -3600 gives 13600.
  wire::Be32(rest, s.clock - static_cast<std::uint32_t>(s.utc_offset));
  // Widened to 64 bits before negating, because the lowest 32-bit value has no positive
  // counterpart in 32 bits.
  const std::uint32_t magnitude =
      static_cast<std::uint32_t>(s.utc_offset < 0 ? -std::int64_t{s.utc_offset} : s.utc_offset);
  rest.push_back(s.utc_offset < 0 ? 1 : 0);
  // An offset of -12600 seconds is sent as sign 1, 3 hours, 30 minutes and 0 seconds.
  rest.push_back(static_cast<std::uint8_t>(magnitude / 3600));
  rest.push_back(static_cast<std::uint8_t>(magnitude / 60 % 60));
  rest.push_back(static_cast<std::uint8_t>(magnitude % 60));
  return rest;
}

void Polyester(PrinterSettings::State& s, const Bytes& p) {
  // The update carries just the two times; the disabled flag changes through SetPolyester alone.
  s.expiration = Be32At(p, 0);
  s.printer_time = Be32At(p, 4);
}
// Reply: result, expiration, printer time, disabled flag, 3 bytes.
Bytes PolyesterReply(const PrinterSettings::State& s) {
  Bytes rest;
  wire::Be32(rest, s.expiration);
  wire::Be32(rest, s.printer_time);
  rest.insert(rest.end(), {s.polyester_disabled, 0, 0, 0});
  return rest;
}

void HostName(PrinterSettings::State& s, const Bytes& p) {
  // Cleared first, so that a shorter name leaves no tail of the previous one.
  s.host_name = {};
  for (std::size_t i = 0; i < 32 && i < p.size(); ++i) s.host_name[i] = p[i];
}
Bytes HostNameReply(const PrinterSettings::State& s) { return Bytes(s.host_name.begin(), s.host_name.end()); }

void AddressSetting(PrinterSettings::State& s, const Bytes& p) { s.address_setting = Be32At(p, 0); }
Bytes AddressSettingReply(const PrinterSettings::State& s) {
  Bytes rest;
  wire::Be32(rest, s.address_setting);
  return rest;
}

void Ipv4(PrinterSettings::State& s, const Bytes& p) {
  // Bytes the payload does not supply keep their earlier values. The query table has no row for
  // this setting; tests read it through Ipv4Address.
  for (std::size_t i = 0; i < 12 && i < p.size(); ++i) s.ipv4[i] = p[i];
}

struct Update {
  std::uint16_t request, reply;
  Store store;
};
struct Query {
  std::uint16_t request, reply;
  Fetch fetch;
};

// To add a setting, write its store function and add a row here, plus a fetch function and a row
// in kQueries if hosts can read it back.
constexpr Update kUpdates[] = {
    {130, 82, Circulation}, {153, 99, Humidify}, {155, 101, Extension},    {128, 80, Clock},
    {145, 95, Polyester},   {74, 63, HostName},  {76, 65, AddressSetting}, {65, 45, Ipv4},
};
constexpr Query kQueries[] = {
    {131, 83, CirculationReply}, {154, 100, HumidifyReply}, {156, 102, ExtensionReply},    {129, 81, ClockReply},
    {146, 96, PolyesterReply},   {75, 64, HostNameReply},   {77, 66, AddressSettingReply},
};

}  // namespace

PrinterSettings::PrinterSettings(PrinterEmulator& emulator) : state_(std::make_shared<State>()) {
  for (const Update& u : kUpdates) {
    // The lambda copies the row and shares the state, so it depends on neither the loop variable
    // nor this object.
    emulator.AnswerWith(u.request, [state = state_, u](const Item& item) -> std::vector<Item> {
      std::lock_guard lock(state->mutex);
      // With a non-zero result the values stay as they were, and the host still gets a reply
      // carrying that result.
      if (state->Result(u.request) == 0) u.store(*state, item.payload);
      return {state->Reply(u.request, u.reply, Bytes(12, 0))};
    });
  }
  for (const Query& q : kQueries) {
    emulator.AnswerWith(q.request, [state = state_, q](const Item&) -> std::vector<Item> {
      std::lock_guard lock(state->mutex);
      return {state->Reply(q.request, q.reply, q.fetch(*state))};
    });
  }
}

// Works for update and query codes alike. A query with a non-zero result still carries its data
// after the result.
void PrinterSettings::SetResult(std::uint16_t request_code, std::uint32_t result) {
  std::lock_guard lock(state_->mutex);
  state_->results[request_code] = result;
}

void PrinterSettings::SetUtcOffset(std::int32_t seconds) {
  std::lock_guard lock(state_->mutex);
  state_->utc_offset = seconds;
}

std::uint32_t PrinterSettings::ClockValue() const {
  std::lock_guard lock(state_->mutex);
  return state_->clock;
}

// Takes local time, the same form a host's update stores; the query reply subtracts the UTC offset
// from it.
void PrinterSettings::SetClockValue(std::uint32_t value) {
  std::lock_guard lock(state_->mutex);
  state_->clock = value;
}

void PrinterSettings::SetPolyester(std::uint32_t expiration, std::uint32_t printer_time, std::uint8_t disabled) {
  std::lock_guard lock(state_->mutex);
  state_->expiration = expiration;
  state_->printer_time = printer_time;
  state_->polyester_disabled = disabled;
}

// The expiration comes first, then the printer time.
std::array<std::uint32_t, 2> PrinterSettings::Polyester() const {
  std::lock_guard lock(state_->mutex);
  return {state_->expiration, state_->printer_time};
}

std::array<std::uint8_t, 32> PrinterSettings::HostName() const {
  std::lock_guard lock(state_->mutex);
  return state_->host_name;
}

void PrinterSettings::SetHostName(const std::array<std::uint8_t, 32>& field) {
  std::lock_guard lock(state_->mutex);
  state_->host_name = field;
}

std::array<std::uint8_t, 12> PrinterSettings::Ipv4Address() const {
  std::lock_guard lock(state_->mutex);
  return state_->ipv4;
}

std::uint32_t PrinterSettings::AddressSetting() const {
  std::lock_guard lock(state_->mutex);
  return state_->address_setting;
}

void PrinterSettings::SetAddressSetting(std::uint32_t setting) {
  std::lock_guard lock(state_->mutex);
  state_->address_setting = setting;
}

void PrinterSettings::SetHumidifyExtension(std::uint8_t value) {
  std::lock_guard lock(state_->mutex);
  state_->extension = value;
}

}  // namespace kq::testkit
