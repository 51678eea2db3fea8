/*
 * Decodes the three firmware version layouts and turns them into documents. One table per layout
 * drives both directions: it gives the part code to look for in the reply, the member name in the
 * document and the rule for showing that member. A part's row number is also its index in the
 * record's version array, so table and array must stay in step. The document functions chain
 * decoding, the result test, conversion to JSON and serialization.
 */
#include "records/firmware_version.h"

#include <cstdio>
#include <span>

#include "base/error.h"
#include "records/json_text.h"

namespace KqBidi {

namespace {

// Decides in ToJson whether a part becomes a member. A part under kAlways that the reply did not
// list still appears, as 00.00.0000.
enum class Presence {
  kAlways,
  kWhenNonZero,          // the part's own version is not 0
  kWithSpecialHeads,     // either special head version (0x0604, 0x0605) is not 0
  kNonZeroWithSpecials,  // both of the above
};

// One table row. The code is matched against reply entries, and the key is the member name in the
// document.
struct FirmwarePart {
  std::uint16_t code;
  const char* key;
  Presence presence;
};

// Reordering rows moves the versions to other indexes of the record's array, so code that reads
// the array by index would have to follow.
constexpr FirmwarePart kBaseParts[] = {
    {0x0100, "main_pcb_firmware", Presence::kAlways},
    {0x0200, "maintenance_pcb_firmware_color", Presence::kAlways},
    {0x0201, "maintenance_pcb_firmware_white", Presence::kAlways},
    {0x0300, "message_data", Presence::kAlways},
    {0x0400, "font_data", Presence::kAlways},
    {0x0500, "test_print_data", Presence::kAlways},
    {0x0600, "head_firmware_color", Presence::kAlways},
    {0x0601, "head_firmware_white", Presence::kAlways},
    {0x0700, "lcd_firmware", Presence::kAlways},
    {0x0800, "bottle_firmware", Presence::kWhenNonZero},
};

// Three rows depend on the special heads. 0x0604 and 0x0605 appear together as soon as either
// version is non-zero, while 0x0203 also needs a non-zero version of its own.
constexpr FirmwarePart kKqv6Parts[] = {
    {0x0100, "main_pcb_firmware", Presence::kAlways},
    {0x0200, "actuator_pcb_firmware_1", Presence::kAlways},
    {0x0201, "actuator_pcb_firmware_2", Presence::kAlways},
    {0x0202, "actuator_pcb_firmware_3", Presence::kAlways},
    {0x0203, "actuator_pcb_firmware_4", Presence::kNonZeroWithSpecials},
    {0x0300, "message_data", Presence::kAlways},
    {0x0400, "font_data", Presence::kAlways},
    {0x0500, "test_print_data", Presence::kAlways},
    {0x0600, "head_firmware_color_a", Presence::kAlways},
    {0x0601, "head_firmware_color_b", Presence::kAlways},
    {0x0602, "head_firmware_white_a", Presence::kAlways},
    {0x0603, "head_firmware_white_b", Presence::kAlways},
    {0x0604, "head_firmware_special_a", Presence::kWithSpecialHeads},
    {0x0605, "head_firmware_special_b", Presence::kWithSpecialHeads},
    {0x0700, "lcd_firmware", Presence::kAlways},
};

// Codes 0x0200, 0x0201 and 0x0202 have other names here than in the tables above, so a reply must
// be decoded and shown with the same layout. The rows need not be in code order, because lookups
// compare codes.
constexpr FirmwarePart kKqv300Parts[] = {
    {0x0100, "main_pcb_firmware", Presence::kAlways},   {0x0200, "maintenance_pcb_fpga", Presence::kAlways},
    {0x0300, "message_data", Presence::kAlways},        {0x0400, "font_data", Presence::kAlways},
    {0x0500, "test_print_data", Presence::kAlways},     {0x0600, "head_firmware_color", Presence::kAlways},
    {0x0601, "head_firmware_white", Presence::kAlways}, {0x0700, "lcd_firmware", Presence::kAlways},
    {0x0202, "bottle_fpga", Presence::kWhenNonZero},    {0x0900, "carriage_firmware", Presence::kAlways},
    {0x0A00, "platen_firmware", Presence::kAlways},     {0x0201, "ink_supply_fpga", Presence::kAlways},
};

constexpr std::uint64_t kHeaderSize = 4;
constexpr std::uint64_t kEntrySize = 16;

template <class Record, std::size_t N>
Record Decode(const SequenceRef& payload, const FirmwarePart (&parts)[N]) {
  // Stops the build when a row is added to a table without widening the record's array, or the
  // other way round.
  static_assert(std::tuple_size_v<decltype(Record::versions)> == N);
  Record record{};
  record.result = static_cast<std::int32_t>(ReadBigEndian32(payload));
  // After the 4-byte result only whole entries are accepted: 36 bytes hold two entries, 40 bytes
  // are refused, and 4 bytes alone give a record with all versions 0.
  if (payload.size() < kHeaderSize || (payload.size() - kHeaderSize) % kEntrySize != 0) throw Error::BadReply();
  for (std::uint64_t at = kHeaderSize; at < payload.size(); at += kEntrySize) {
    const SequenceRef entry = payload.substr(at);
    const std::uint16_t code = ReadBigEndian16(entry);
    // The version word is at bytes 4-7 of the entry; bytes 2-3 and 8-15 are not used.
    const std::uint32_t version = ReadBigEndian32(entry.substr(4));
    // Codes are unique within each table, so an entry fills at most one slot, and an unknown code
    // matches no row and is passed over.
    for (std::size_t i = 0; i < N; ++i) {
      if (parts[i].code == code) record.versions[i] = version;
    }
  }
  return record;
}

// Gives 0 both for a code the layout lacks and for a part the reply left out, so callers cannot
// tell the two apart.
template <std::size_t N>
std::uint32_t VersionOf(const std::array<std::uint32_t, N>& versions, const FirmwarePart (&parts)[N],
                        std::uint16_t code) {
  for (std::size_t i = 0; i < N; ++i) {
    if (parts[i].code == code) return versions[i];
  }
  return 0;
}

// N is deduced from the array and from the table, so pairing versions with a table of another
// length does not compile.
template <std::size_t N>
nlohmann::json ToJson(const std::array<std::uint32_t, N>& versions, const FirmwarePart (&parts)[N]) {
  // Worked out before the loop because the rule of one row depends on others: 0x0203 stands ahead
  // of 0x0604 and 0x0605 in its table. If only 0x0604 is non-zero, 0x0605 is still shown, as
  // 00.00.0000.
  const bool specials = VersionOf(versions, parts, 0x0604) != 0 || VersionOf(versions, parts, 0x0605) != 0;
  nlohmann::json document = nlohmann::json::object();
  for (std::size_t i = 0; i < N; ++i) {
    const bool own = versions[i] != 0;
    bool present = true;
    switch (parts[i].presence) {
      case Presence::kAlways: break;
      case Presence::kWhenNonZero: present = own; break;
      case Presence::kWithSpecialHeads: present = specials; break;
      case Presence::kNonZeroWithSpecials: present = own && specials; break;
    }
    if (present) document[parts[i].key] = FormatFirmwareVersionText(versions[i]);
  }
  return document;
}

// Takes and returns the record by value so that the document functions can place the result test
// between decoding and conversion in one expression.
template <class Record>
Record Checked(Record record) {
  if (record.result != 0) throw Error(record.result);
  return record;
}

}  // namespace

FirmwareVersionRecord DecodeFirmwareVersion(const SequenceRef& payload) {
  return Decode<FirmwareVersionRecord>(payload, kBaseParts);
}

FirmwareVersionKqv6Record DecodeFirmwareVersionKqv6(const SequenceRef& payload) {
  return Decode<FirmwareVersionKqv6Record>(payload, kKqv6Parts);
}

FirmwareVersionKqv300Record DecodeFirmwareVersionKqv300(const SequenceRef& payload) {
  return Decode<FirmwareVersionKqv300Record>(payload, kKqv300Parts);
}

nlohmann::json FirmwareVersionToJson(const std::array<std::uint32_t, 10>& versions) {
  return ToJson(versions, kBaseParts);
}

nlohmann::json FirmwareVersionKqv6ToJson(const std::array<std::uint32_t, 15>& versions) {
  return ToJson(versions, kKqv6Parts);
}

nlohmann::json FirmwareVersionKqv300ToJson(const std::array<std::uint32_t, 12>& versions) {
  return ToJson(versions, kKqv300Parts);
}

std::string FormatFirmwareVersionText(std::uint32_t version) {
  // The text takes 10 characters and a terminator. The digits are hexadecimal: 0x10AB000F becomes
  // 10.ab.000f.
  char text[16];
  std::snprintf(text, sizeof text, "%02x.%02x.%04x", version >> 24, (version >> 16) & 0xFFu, version & 0xFFFFu);
  return text;
}

std::string FirmwareVersionDocument(const SequenceRef& payload) {
  return SerializeDocument(FirmwareVersionToJson(Checked(DecodeFirmwareVersion(payload)).versions));
}

std::string FirmwareVersionKqv6Document(const SequenceRef& payload) {
  return SerializeDocument(FirmwareVersionKqv6ToJson(Checked(DecodeFirmwareVersionKqv6(payload)).versions));
}

std::string FirmwareVersionKqv300Document(const SequenceRef& payload) {
  return SerializeDocument(FirmwareVersionKqv300ToJson(Checked(DecodeFirmwareVersionKqv300(payload)).versions));
}

}  // namespace KqBidi
