// The EEPROM block exports: list, load, store and the release of a loaded block.
#include <cstdlib>
#include <cstring>

#include "capi/query_common.h"
#include "command/eeprom.h"

namespace {

using KqBidi::capi::GuardedCall;
using KqBidi::capi::NullPrinterArgument;

// A loaded block is one allocation: the record, then its bytes, which data and storage point at.
kqbidi_eeprom_block_data* NewBlock(const KqBidi::EepromBlockRecord& record) {
  const std::size_t size = record.data.size();
  void* memory = std::malloc(sizeof(kqbidi_eeprom_block_data) + (size == 0 ? 1 : size));
  if (memory == nullptr) throw std::bad_alloc();
  auto* block = static_cast<kqbidi_eeprom_block_data*>(memory);
  auto* bytes = reinterpret_cast<std::uint8_t*>(block + 1);
  if (size != 0) std::memcpy(bytes, record.data.data(), size);
  block->first = record.first;
  block->second = record.second;
  block->size = size;
  block->data = bytes;
  block->storage = bytes;
  return block;
}

}  // namespace

extern "C" {

DEVLINK_API kqbidi_eeprom_block_list kqbidi_list_eeprom_blocks(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  if (NullPrinterArgument(printer, error)) return kqbidi_eeprom_block_list{0, nullptr};
  return GuardedCall(error, kqbidi_eeprom_block_list{0, nullptr}, [&] {
    const KqBidi::EepromBlockListRecord record = KqBidi::ListEepromBlocks(*printer->printer);
    const std::size_t count = record.blocks.size();
    // A library array also for no entries: the caller releases what a success returns.
    auto* blocks = static_cast<kqbidi_eeprom_block_info*>(
        std::malloc(sizeof(kqbidi_eeprom_block_info) * (count == 0 ? 1 : count)));
    if (blocks == nullptr) throw std::bad_alloc();
    for (std::size_t i = 0; i < count; ++i) {
      blocks[i].first = record.blocks[i].first;
      blocks[i].second = record.blocks[i].second;
      blocks[i].third = record.blocks[i].third;
    }
    return kqbidi_eeprom_block_list{count, blocks};
  });
}

DEVLINK_API kqbidi_eeprom_block_data* kqbidi_load_eeprom_block_data(kqbidi_printer_tag* printer, int32_t block_number,
                                                                    kqbidi_error_tag* error) {
  if (NullPrinterArgument(printer, error)) return nullptr;
  return GuardedCall(error, static_cast<kqbidi_eeprom_block_data*>(nullptr),
                     [&] { return NewBlock(KqBidi::LoadEepromBlock(*printer->printer, block_number)); });
}

DEVLINK_API void kqbidi_store_eeprom_block_data(kqbidi_printer_tag* printer, const kqbidi_eeprom_block_data* block,
                                                kqbidi_error_tag* error) {
  if (NullPrinterArgument(printer, error)) return;
  if (block == nullptr) {
    KqBidi::capi::Report(error, KqBidi::kErrorInvalidArgument, "block");
    return;
  }
  // Only the first four fields: a record the caller built has no storage.
  KqBidi::capi::GuardedVoid(error, [&] {
    KqBidi::StoreEepromBlock(*printer->printer,
                             KqBidi::EepromBlock{block->first, block->second, block->data, block->size});
  });
}

DEVLINK_API void kqbidi_free_eeprom_block_data(kqbidi_eeprom_block_data* block) { std::free(block); }

}  // extern "C"
