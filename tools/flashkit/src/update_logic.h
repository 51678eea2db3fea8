// The update logic of the firmware updater: which parts of the chosen printer are older than the
// current update file's, the model check, the update request, and the result text that the last
// page shows.
//
// Runs on the wizard's thread; every printer call opens the printer by its queue name, makes one
// call of the device protocol and closes it again, blocking the caller until the printer answers.
// Error codes are those of the device protocol's error record: 0 success, 1000-1011 and -1 from
// the library, any other value the printer's own result. In demonstration mode nothing reaches a
// printer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "update_file.h"

namespace flashkit {

// The thirteen versions of the printer, in the order of kPrinterVersionKeys; 0xFFFFFFFF for a key
// the printer did not report.
inline constexpr std::size_t kPrinterVersionCount = 13;
inline constexpr const char* kPrinterVersionKeys[kPrinterVersionCount] = {
    "main_pcb_firmware",     "actuator_pcb_firmware_1", "actuator_pcb_firmware_2", "actuator_pcb_firmware_3",
    "message_data",          "test_print_data",         "head_firmware_color_a",   "head_firmware_color_b",
    "head_firmware_white_a", "head_firmware_white_b",   "head_firmware_special_a", "head_firmware_special_b",
    "lcd_firmware"};
using PrinterVersionRecord = std::array<std::uint32_t, kPrinterVersionCount>;

inline constexpr std::uint32_t kNoVersion = 0xFFFFFFFFu;
inline constexpr std::uint32_t kDemoPrinterVersion = 0x00010000u;
inline constexpr const char* kExpectedModelCode = "VKQ60SBJ2000042";
// A file part image that lies beyond the end of the file (a damaged or cut file): the part is
// not sent, and the operator is asked for the right file. The updater's own code, apart from
// the device protocol's (1000-1011, -1) so that a connection failure keeps its own text.
inline constexpr int kImageUnreadable = -2;

// The update state and logic of the wizard sheet; the sheet derives from it.
class UpdateLogic : public UpdateFile {
 public:
  // demoMode is the application's flag, read at every call (it may be set during the run).
  explicit UpdateLogic(const std::int32_t& demoMode) : demoMode_(demoMode) {}

  // The chosen printer's spooler queue name; null gives an empty name.
  void SetPrinterName(const WCHAR* name);
  const std::u16string& PrinterName() const { return printerName_; }

  // The printer's versions from its kqv6 firmware version document. 0 in demonstration mode
  // (record untouched), else the device protocol's code; a reply that is not a JSON object or
  // holds a version that is not a "%02x.%02x.%04x" text gives 1006.
  int ReadPrinterVersions(PrinterVersionRecord& out);
  // 0xFFFFFFFF when the key is absent; the text's two dots removed and the rest read as hex
  // otherwise; kMalformedVersion (-1) for a value that is not a version text.
  static constexpr std::int64_t kMalformedVersion = -1;
  static std::int64_t ParseVersionText(const nlohmann::json& document, const char* key);

  // Compares the printer's versions with the file's and sets the needs-update flags; anyUpdate
  // tells whether any is set. A non-zero code sets no flag.
  int CompareVersions(std::int32_t& anyUpdate);
  // The comparison's second half: stores the six printer versions taken from the record (an
  // actuator or head version counts as 0 unless all of its boards agree), reads the file's and
  // sets the flags; true when any is set.
  bool ApplyPrinterVersions(const PrinterVersionRecord& printer);

  // The identifiers' model code, serial number and MAC address.
  int ReadPrinterIdentity(std::string& modelCode, std::string& serialNumber, std::string& macAddress);
  // modelOk = 1 exactly when the first 15 characters of the model code, in upper case, are
  // "VKQ60SBJ2000042".
  int CheckPrinterModel(std::int32_t& modelOk);

  // The display names ("    %s\r\n") and versions ("printer -> file\r\n") of the parts that
  // need an update, and of those that don't; a part the printer did not report is left out.
  void BuildUpdateList(std::u16string& names, std::u16string& versions) const;
  void BuildSkippedList(std::u16string& names, std::u16string& versions) const;

  // Sends the flagged parts in one update request. kImageUnreadable when an image lies beyond
  // the end of the file (nothing is sent then).
  int SendUpdateParts();

  // The string id of a warning that keeps the wizard on its page, or 0.
  static UINT ShowUpdateError(int code);
  // The string id of a failure result for the last page, or 0.
  static UINT ResultTextForError(int code);

  void SetResultText(UINT id, std::int32_t failure);
  std::int32_t GetResultText(std::u16string& text) const;
  void ClearResultText();
  void ClearFailureFlag() { failure_ = 0; }

  const std::array<std::int32_t, kPartCount>& NeedsUpdate() const { return needsUpdate_; }
  const std::array<std::uint32_t, kPartCount>& PrinterPartVersions() const { return printerVersions_; }
  const std::array<std::uint32_t, kPartCount>& FilePartVersions() const { return fileVersions_; }

 private:
  bool Demo() const { return demoMode_ != 0; }
  void BuildList(bool flagged, std::u16string& names, std::u16string& versions) const;

  const std::int32_t& demoMode_;
  std::u16string printerName_;
  std::u16string resultText_;
  std::int32_t failure_ = 0;
  std::array<std::int32_t, kPartCount> needsUpdate_{};
  std::array<std::uint32_t, kPartCount> printerVersions_{};
  std::array<std::uint32_t, kPartCount> fileVersions_{};
};

}  // namespace flashkit
