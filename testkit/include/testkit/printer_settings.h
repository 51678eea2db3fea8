// The printer's stored settings for the emulator: the schedules, the humidify extension, the
// clock, the polyester expiration and the network settings. Installed on a PrinterEmulator, it
// answers their update and fetch items from state kept across requests, so a later fetch sees
// what an earlier update stored, in the printer's own reply layouts (written here from the wire
// format, apart from the library). An update answered with a non-zero result stores nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "testkit/emulator.h"

namespace kq::testkit {

class PrinterSettings {
 public:
  // Installs the handlers; they keep the state alive, so this object may go first.
  explicit PrinterSettings(PrinterEmulator& emulator);

  // The result the printer puts in bytes 0-3 of its answer to a request item (default 0).
  void SetResult(std::uint16_t request_code, std::uint32_t result);

  // The clock's offset of local time from UTC in seconds; the printer reports its clock as
  // UTC = the stored local reading - offset.
  void SetUtcOffset(std::int32_t seconds);
  // The stored local clock reading, seconds since 2000-01-01 00:00:00 of the local wall clock.
  std::uint32_t ClockValue() const;
  void SetClockValue(std::uint32_t value);

  // The polyester expiration and printer times (device seconds) and the disabled flag byte.
  void SetPolyester(std::uint32_t expiration, std::uint32_t printer_time, std::uint8_t disabled);
  std::array<std::uint32_t, 2> Polyester() const;

  // The 32-byte host-name field and the 12 bytes of the fixed address as last stored.
  std::array<std::uint8_t, 32> HostName() const;
  void SetHostName(const std::array<std::uint8_t, 32>& field);
  std::array<std::uint8_t, 12> Ipv4Address() const;
  std::uint32_t AddressSetting() const;
  void SetAddressSetting(std::uint32_t setting);
  void SetHumidifyExtension(std::uint8_t value);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kq::testkit
