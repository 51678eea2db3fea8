// Service-side state for the printer emulator: log pieces as the printer sends them (in order,
// shuffled, repeated or with pieces left out), parts-log payloads, and EEPROM blocks kept as
// state that list, load and store requests read and change. Encoded with the emulator's own
// wire helpers, apart from the library under test.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "testkit/emulator.h"
#include "testkit/printer_wire.h"

namespace kq::testkit {

// One operation-log reply item (code 6): result 0, the piece number, the data length, the
// last flag, three zero bytes, then the data.
wire::Item LogPieceItem(std::uint32_t index, const wire::Bytes& data, bool last);
// Request item 35 is answered by these items, in this order, in one reply packet.
void ServeLog(PrinterEmulator& printer, std::vector<wire::Item> items);

// A parts-log reply payload: result, the 18-digit code and serial number fields, then the data.
wire::Bytes PartsLogPayload(std::uint32_t result, const std::string& digits_18_code, const std::string& serial_number,
                            const wire::Bytes& data);

// The printer's word checksum: big-endian 32-bit words added modulo 2^32, a short last word
// completed with zero bytes.
std::uint32_t BlockWordSum(const wire::Bytes& data);

// EEPROM blocks kept by the emulator. List (85 -> 38), load (28 -> 7) and store (23 -> 9) are
// answered from and into the state; a stored block whose checksum does not match its data is
// refused with result 1 and leaves the state unchanged.
class EepromState {
 public:
  struct Block {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::uint32_t third = 0;
    wire::Bytes data;
  };

  void Attach(PrinterEmulator& printer);
  void Put(std::int32_t number, Block block);
  Block Get(std::int32_t number) const;
  std::size_t Stores() const;
  // The next load answers with a checksum one higher than the data's.
  void CorruptNextLoad();

 private:
  std::vector<wire::Item> List() const;
  std::vector<wire::Item> Load(const wire::Item& request);
  std::vector<wire::Item> Store(const wire::Item& request);

  mutable std::mutex mutex_;
  std::map<std::int32_t, Block> blocks_;
  std::size_t stores_ = 0;
  bool corrupt_next_ = false;
};

}  // namespace kq::testkit
