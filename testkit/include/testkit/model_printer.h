// The whole printer of this model for the emulator: every request that the maintenance tool and
// the firmware updater send is answered in the printer's reply layouts, so that a person (or a
// test on screen) can take every procedure to its end against it.
//
// Installed on a PrinterEmulator it answers
// - the settings it keeps (schedules, clock, humidify extension, network settings) through
//   PrinterSettings, so that a fetch sees what an earlier update stored;
// - the EEPROM blocks through EepromState, holding the network block 0x8011, the alignment
//   block 0x8013 and the V-rating block 0x8016 with the values below;
// - every adjustment and head-data command (firing timing, alignments, V-ratings, serial numbers,
//   carriage and belt-pitch corrections) with its reply item and result 0;
// - the operation log as two pieces of text (kLogText);
// - the printer's identifiers (Identifiers(); a later Answer of request 108 replaces them);
// - its firmware versions (request 27), fourteen parts at kFirmwareVersion, and the firmware
//   update: each part image of an update request (item 26, behind item 22) takes its version for
//   every part code of its type (the code's high byte), as the printer has them once it restarted.
// Print jobs (check patterns, firmware) are taken by the emulator's AcceptPrintJobs.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "testkit/emulator.h"
#include "testkit/emulator_service.h"
#include "testkit/printer_settings.h"

namespace kq::testkit {

class ModelPrinter {
 public:
  // The EEPROM contents it starts with.
  static constexpr std::uint8_t kAddress[4] = {192, 168, 0, 10};  // block 0x8011 bytes 60-63
  static constexpr std::uint8_t kMask[4] = {255, 255, 255, 0};    // 64-67
  static constexpr std::uint8_t kGateway[4] = {192, 168, 0, 1};   // 68-71
  static constexpr std::uint8_t kVRating = 2;                     // block 0x8016 bytes 432-437
  // The operation log it sends, in two pieces (the first ends after "Line 1\r\n").
  // The version of every firmware part it starts with (4.01.0a2a).
  static constexpr std::uint32_t kFirmwareVersion = 0x04010A2A;
  static constexpr std::string_view kLogText = "KQV-6 operation log\r\nLine 1\r\nLine 2\r\n";

  explicit ModelPrinter(PrinterEmulator& emulator);

  // The payload of its identifiers reply (item 60): result 0, the 18-digit code
  // "VKQ60SBJ2000042", the serial number "SN0001" and the MAC address 10-11-12-13-14-15.
  static wire::Bytes Identifiers();

  PrinterSettings& settings() { return *settings_; }
  EepromState& eeprom() { return *eeprom_; }

 private:
  std::unique_ptr<PrinterSettings> settings_;
  std::unique_ptr<EepromState> eeprom_;  // the emulator's handlers point at it: it must outlive them
};

}  // namespace kq::testkit
