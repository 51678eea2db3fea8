// The EEPROM block commands: list the printer's blocks, load one with its checksum verified and
// store one back with a fresh checksum. Each call is one exchange on its own connector.
#pragma once

#include <cstdint>

#include "records/eeprom.h"
#include "transport/printer.h"

namespace KqBidi {

// Item 85 alone; reply item 38. A non-zero result is thrown as its code.
EepromBlockListRecord ListEepromBlocks(Printer& printer);
// Item 28 alone with the block number; reply item 7 (result, length and checksum tested).
EepromBlockRecord LoadEepromBlock(Printer& printer, std::int32_t block_number);
// Items 22 and 23; reply item 9 of at least 16 bytes, its result thrown when not 0.
void StoreEepromBlock(Printer& printer, const EepromBlock& block);

}  // namespace KqBidi
