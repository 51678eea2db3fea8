/*
 * Compares the firmware versions a printer reports with those in the chosen update file, then
 * sends the parts whose file version is higher. SetPrinterName chooses the queue and
 * CompareVersions fills the flags and both version arrays. The list builders and SendUpdateParts
 * work from that stored state, so they need a comparison first. File words are read anew when
 * sending, not kept from the comparison. Codes from printer calls map either to a warning that
 * holds the page or to a result text, never to both.
 */
#include "update_logic.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "devlink/devlink.h"
#include "hosthelpers/hostenv.h"
#include "platform/host.h"

namespace flashkit {
namespace {

// One opened printer for one call; closed on destruction.
class OpenedPrinter {
 public:
  // The UTF-8 name is a temporary that lives until the open call returns, so its pointer is valid
  // for just that call. Failure shows only in error.code, which callers test before they use
  // get().
  OpenedPrinter(const std::u16string& queueName, kqbidi_error_tag& error)
      : printer_(kqbidi_open_printer(kq::host::WideToUtf8(queueName).c_str(), &error)) {}
  ~OpenedPrinter() { kqbidi_close_printer(printer_); }
  // A copy would close the same handle a second time.
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
  kqbidi_printer_tag* get() const { return printer_; }

 private:
  kqbidi_printer_tag* printer_;
};

// A JSON text of the device protocol, released with kqbidi_free_string.
struct TextDeleter {
  void operator()(const char* text) const { kqbidi_free_string(text); }
};
using OwnedText = std::unique_ptr<const char, TextDeleter>;

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::u16string VersionLine(std::uint32_t from, std::uint32_t to) {
  return VersionText(from) + u" -> " + VersionText(to) + u"\r\n";
}

}  // namespace

// Null is tested first because the length is taken from the pointer.
void UpdateLogic::SetPrinterName(const WCHAR* name) {
  printerName_ = name ? std::u16string(name, kq::host::WideLength(name)) : std::u16string();
}

// The result is 64 bits wide so that -1 for a malformed text stays distinct from 0xFFFFFFFF for an
// absent key.
std::int64_t UpdateLogic::ParseVersionText(const nlohmann::json& document, const char* key) {
  if (!document.is_object() || !document.contains(key)) return kNoVersion;
  const nlohmann::json& value = document.at(key);
  if (!value.is_string()) return kMalformedVersion;
  const std::string& text = value.get_ref<const std::string&>();
  // The form the device protocol writes: two, two and four hexadecimal digits.
  if (text.size() != 10 || text[2] != '.' || text[5] != '.') return kMalformedVersion;
  std::int64_t v = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 2 || i == 5) continue;
    const char c = text[i];
    if (!IsHex(c)) return kMalformedVersion;
    // Setting bit 0x20 turns an upper-case letter into lower case, so 'B' gives 11 just as 'b'
    // does. IsHex has already ruled out other characters. "04.01.0a2b" ends as 0x04010A2B.
    v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

int UpdateLogic::ReadPrinterVersions(PrinterVersionRecord& out) {
  if (Demo()) return 0;
  kqbidi_error_tag error{};
  // Declared outside the block so that the reply outlives the printer, which is closed before
  // parsing starts.
  OwnedText text;
  {
    OpenedPrinter printer(printerName_, error);
    if (error.code != 0) return error.code;
    text.reset(kqbidi_fetch_firmware_version_for_kqv6(printer.get(), &error));
  }
  if (error.code != 0) return error.code;
  if (!text) return kqbidi_error_bad_reply;
  // With exceptions turned off, a syntax error yields a discarded value, tested below.
  const nlohmann::json document = nlohmann::json::parse(text.get(), nullptr, false);
  text.reset();
  if (document.is_discarded() || !document.is_object()) return kqbidi_error_bad_reply;
  // Filled apart from out, so a malformed version at a late key leaves the caller's record as it
  // was.
  PrinterVersionRecord read{};
  for (std::size_t i = 0; i < kPrinterVersionCount; ++i) {
    const std::int64_t v = ParseVersionText(document, kPrinterVersionKeys[i]);
    if (v == kMalformedVersion) return kqbidi_error_bad_reply;
    read[i] = static_cast<std::uint32_t>(v);
  }
  out = read;
  return 0;
}

int UpdateLogic::CompareVersions(std::int32_t& anyUpdate) {
  // Cleared before the printer is asked, so flags from an earlier comparison don't survive a
  // failed one.
  needsUpdate_.fill(0);
  anyUpdate = 0;
  PrinterVersionRecord printer;
  // Demonstration mode returns 0 without touching the record, so these values are what gets
  // compared there: file parts above 0.01.0000 are flagged.
  printer.fill(kDemoPrinterVersion);
  if (const int code = ReadPrinterVersions(printer); code != 0) return code;

  anyUpdate = ApplyPrinterVersions(printer) ? 1 : 0;
  return 0;
}

bool UpdateLogic::ApplyPrinterVersions(const PrinterVersionRecord& printer) {
  // Boards at 1.02.0003, 1.02.0003 and 1.02.0004 give 0, so any non-zero file version flags the
  // part. If none of the boards was reported, they agree on kNoVersion and the result is
  // kNoVersion.
  auto common = [&](std::size_t first, std::size_t count) {
    for (std::size_t i = first + 1; i < first + count; ++i)
      if (printer[i] != printer[first]) return std::uint32_t{0};
    return printer[first];
  };
  // Thirteen record entries become six parts: 1 to 3 are the actuator boards, 6 to 11 the heads.
  // The order must match kParts, since the loop below uses one index for both.
  printerVersions_ = {printer[0], common(1, 3), printer[4], printer[5], common(6, 6), printer[12]};
  bool any = false;
  for (std::size_t p = 0; p < kPartCount; ++p) {
    fileVersions_[p] = ReadFileWord(kParts[p].versionWord);
    // The comparison is unsigned and kNoVersion is the largest value, so an unreported part is
    // never flagged. Equal versions aren't either.
    needsUpdate_[p] = fileVersions_[p] > printerVersions_[p] ? 1 : 0;
    any = any || needsUpdate_[p] != 0;
  }
  return any;
}

int UpdateLogic::ReadPrinterIdentity(std::string& modelCode, std::string& serialNumber, std::string& macAddress) {
  // The serial number and MAC address keep whatever the caller passed in.
  if (Demo()) {
    modelCode = kExpectedModelCode;
    return 0;
  }
  kqbidi_error_tag error{};
  OwnedText text;
  {
    OpenedPrinter printer(printerName_, error);
    if (error.code != 0) return error.code;
    text.reset(kqbidi_fetch_identifiers(printer.get(), &error));
  }
  if (error.code != 0) return error.code;
  if (!text) return kqbidi_error_bad_reply;
  const nlohmann::json document = nlohmann::json::parse(text.get(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) return kqbidi_error_bad_reply;
  // A missing or non-string member leaves its output unchanged and is no error.
  auto member = [&](const char* key, std::string& out) {
    if (document.contains(key) && document.at(key).is_string()) out = document.at(key).get<std::string>();
  };
  member("digits_18_code", modelCode);
  member("serial_number", serialNumber);
  member("mac_address", macAddress);
  return 0;
}

int UpdateLogic::CheckPrinterModel(std::int32_t& modelOk) {
  modelOk = 0;
  std::string model, serial, mac;
  if (const int code = ReadPrinterIdentity(model, serial, mac); code != 0) return code;
  // A shorter code is taken whole and fails the comparison; an absent one stays empty and gives
  // modelOk 0 with return code 0.
  std::string head = model.substr(0, 15);
  for (char& c : head)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  modelOk = head == kExpectedModelCode ? 1 : 0;
  return 0;
}

void UpdateLogic::BuildList(bool flagged, std::u16string& names, std::u16string& versions) const {
  names.clear();
  versions.clear();
  for (std::size_t p = 0; p < kPartCount; ++p) {
    // Names and versions are appended in the same pass, so line n of one text belongs to line n of
    // the other.
    if ((needsUpdate_[p] != 0) != flagged || printerVersions_[p] == kNoVersion) continue;
    std::u16string name;
    hosthelpers::LoadLangCString(kParts[p].nameId, name);
    names += u"    " + name + u"\r\n";
    versions += VersionLine(printerVersions_[p], fileVersions_[p]);
  }
}

void UpdateLogic::BuildUpdateList(std::u16string& names, std::u16string& versions) const {
  BuildList(true, names, versions);
}

void UpdateLogic::BuildSkippedList(std::u16string& names, std::u16string& versions) const {
  BuildList(false, names, versions);
}

int UpdateLogic::SendUpdateParts() {
  // Asks the printer first, so a refusal returns before any image is read. This connection is
  // closed again at the end of the block.
  if (!Demo()) {
    kqbidi_error_tag error{};
    OpenedPrinter printer(printerName_, error);
    if (error.code != 0) return error.code;
    (void)kqbidi_is_maintenance_mode_acceptable(printer.get(), &error);
    if (error.code != 0) return error.code;
  }

  // The images of the flagged parts, each checked against the file's size before its buffer is
  // made, so that a size word beyond the file never allocates or sends anything.
  const std::uint32_t mainVersion = FileMainVersion();
  // Owns the bytes that parts points to, so it must outlive the update call. Growing the outer
  // vector moves the inner ones, which keeps their data pointers valid.
  std::vector<std::vector<std::uint8_t>> images;
  std::vector<kqbidi_firmware_part> parts;
  for (std::size_t p = 0; p < kPartCount; ++p) {
    if (!needsUpdate_[p]) continue;
    const std::uint32_t offset = ReadFileWord(kParts[p].offsetWord);
    const std::uint32_t size = ReadFileWord(kParts[p].sizeWord);
    std::uint64_t fileSize = 0;
    // The sum is made in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
    // and pass.
    if (!ReadFileSize(fileSize) || std::uint64_t{offset} + size > fileSize) return kImageUnreadable;
    std::vector<std::uint8_t>& image = images.emplace_back(size);
    if (!ReadFileBytes(offset, size, image.data())) return kImageUnreadable;
    parts.push_back({static_cast<std::int32_t>(kParts[p].type), 0, mainVersion, size, image.data()});
  }
  // Placed after the loop, so demonstration mode still reports an unreadable image.
  if (Demo()) return 0;

  kqbidi_error_tag error{};
  OpenedPrinter printer(printerName_, error);
  if (error.code != 0) return error.code;
  kqbidi_update_firmware(printer.get(), parts.data(), parts.size(), &error);
  return error.code;
}

UINT UpdateLogic::ShowUpdateError(int code) {
  switch (code) {
    case 1:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18: return 155;
    case kqbidi_error_port_busy: return 158;
    default: return 0;
  }
}

UINT UpdateLogic::ResultTextForError(int code) {
  // Codes that already have a warning get no result text: 14 gives 155 there and 0 here, while an
  // unlisted code such as 5 gives 130.
  if (code == 0 || ShowUpdateError(code) != 0) return 0;
  switch (code) {
    case 6: return 159;
    case 7: return 160;
    case kImageUnreadable: return 147;  // the file, not the connection, is at fault
    case kqbidi_error_not_supported:
    case kqbidi_error_access_denied:
    case kqbidi_error_no_memory:
    case kqbidi_error_system: return 161;
    default: return 130;
  }
}

// Stores the loaded text rather than the id, together with the failure flag that GetResultText
// returns.
void UpdateLogic::SetResultText(UINT id, std::int32_t failure) {
  std::u16string text;
  hosthelpers::LoadLangCString(id, text);
  resultText_ = text;
  failure_ = failure;
}

std::int32_t UpdateLogic::GetResultText(std::u16string& text) const {
  text = resultText_;
  return failure_;
}

// Drops the text as well, where ClearFailureFlag keeps it.
void UpdateLogic::ClearResultText() {
  resultText_.clear();
  failure_ = 0;
}

}  // namespace flashkit
