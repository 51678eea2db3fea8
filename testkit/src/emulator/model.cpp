#include "testkit/model_printer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kq::testkit {

namespace {

using wire::Bytes;

// The adjustment and head-data commands: request item, reply item. Each is answered with a
// 16-byte payload of result 0; what the values mean is the printer's business.
constexpr std::pair<std::uint16_t, std::uint16_t> kCommands[] = {
    {46, 34},    // firing timing
    {48, 34},    // firing timing by head index
    {63, 35},    // white/colour alignment
    {62, 35},    // white/special alignment
    {157, 103},  // heads alignment
    {72, 52},    // V-rating
    {49, 52},    // V-rating by head index
    {116, 97},   // V-rating adjustment
    {136, 88},   // print-head serial number
    {50, 88},    // print-head serial number by head index
    {53, 40},    // carriage speed adjustment
    {109, 61},   // carriage round-trip correction
    {114, 62},   // belt pitch and head length correction
    {118, 62},   // the same, platen-rolling layout
};

void PutText(Bytes& out, std::string_view text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

EepromState::Block NetworkBlock() {
  EepromState::Block block{0x8011, 1, 0, Bytes(72, 0)};
  for (std::size_t i = 0; i < 4; ++i) {
    block.data[60 + i] = ModelPrinter::kAddress[i];
    block.data[64 + i] = ModelPrinter::kMask[i];
    block.data[68 + i] = ModelPrinter::kGateway[i];
  }
  return block;
}

EepromState::Block VRatingBlock() {
  EepromState::Block block{0x8016, 1, 0, Bytes(440, 0)};
  for (std::size_t i = 432; i < 438; ++i) block.data[i] = ModelPrinter::kVRating;
  return block;
}

Bytes LogBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The firmware parts of this model by part code, with their versions; an update's part image
// (type, flag, 2 bytes, size, version, ...) sets every part of its type.
class Firmware {
 public:
  Firmware() {
    for (std::uint16_t code : {0x0100, 0x0200, 0x0201, 0x0202, 0x0300, 0x0400, 0x0500, 0x0600, 0x0601, 0x0602, 0x0603,
                               0x0604, 0x0605, 0x0700})
      versions_[code] = ModelPrinter::kFirmwareVersion;
  }
  std::vector<wire::Item> Versions() const {
    std::lock_guard lock(mutex_);
    Bytes out(4, 0);
    for (const auto& [code, version] : versions_) {
      wire::Be16(out, code);
      wire::Be16(out, 0);
      wire::Be32(out, version);
      out.insert(out.end(), 8, 0);
    }
    return {{4, std::move(out)}};
  }
  void Take(const Bytes& image) {
    if (image.size() < 16) return;
    std::lock_guard lock(mutex_);
    const std::uint32_t version = wire::ReadBe32(image.data() + 8);
    for (auto& [code, v] : versions_)
      if ((code >> 8) == image[0]) v = version;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::uint16_t, std::uint32_t> versions_;
};

}  // namespace

ModelPrinter::ModelPrinter(PrinterEmulator& emulator)
    : settings_(std::make_unique<PrinterSettings>(emulator)), eeprom_(std::make_unique<EepromState>()) {
  eeprom_->Put(0x8011, NetworkBlock());
  // The alignment block: the stored white alignments (and the current X offsets) all 0.
  eeprom_->Put(0x8013, {0x8013, 1, 0, Bytes(64, 0)});
  eeprom_->Put(0x8016, VRatingBlock());
  eeprom_->Attach(emulator);
  for (auto [request, reply] : kCommands) emulator.Answer(request, reply, Bytes(16, 0));

  const std::string_view first = kLogText.substr(0, kLogText.find("Line 2"));
  ServeLog(emulator,
           {LogPieceItem(0, LogBytes(first), false), LogPieceItem(1, LogBytes(kLogText.substr(first.size())), true)});

  emulator.Answer(108, 60, Identifiers());

  auto firmware = std::make_shared<Firmware>();
  emulator.AnswerWith(27, [firmware](const wire::Item&) { return firmware->Versions(); });
  emulator.AnswerWith(26, [firmware](const wire::Item& item) {
    firmware->Take(item.payload);
    return std::vector<wire::Item>{};  // a part image gets no reply item of its own
  });
}

wire::Bytes ModelPrinter::Identifiers() {
  // Result, the 18-digit code and the serial number (18 bytes each), the MAC address.
  Bytes identifiers(4, 0);
  PutText(identifiers, "VKQ60SBJ2000042", 18);
  PutText(identifiers, "SN0001", 18);
  identifiers.insert(identifiers.end(), {0x10, 0x11, 0x12, 0x13, 0x14, 0x15});
  return identifiers;
}

}  // namespace kq::testkit
