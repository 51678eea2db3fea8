// The service commands: one request (the maintenance-mode item and the command item, or the
// command item alone for the input/output check) and the printer's result in the command's
// reply item. Values are placed in their bytes unchecked; the printer judges them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/packet.h"
#include "transport/printer.h"

namespace KqBidi {

struct ServiceCommand {
  bool maintenance_prefix;  // item 22 first
  std::uint16_t code;
  std::uint16_t reply;
};

// Sequence id and connector, then the payload built (pointer arguments are read here), the
// exchange, and the result test of the reply item (at least 16 bytes; a non-zero result is
// thrown as its code).
void RunServiceCommand(Printer& printer, const ServiceCommand& command, const std::function<Bytes()>& payload);

// The 16-character confirmation word of the history reset: the setting's REG_SZ text (its
// first 16 bytes, zero-filled when shorter), or the default when the setting is absent.
constexpr const char16_t* kServiceSettingsKey = u"SOFTWARE\\Veltrin\\devlink";
constexpr const char16_t* kHistoryResetWordValue = u"HistoryResetWord";
constexpr const char* kDefaultHistoryResetWord = "RESET-HISTORY-OK";
Bytes HistoryResetWord();

}  // namespace KqBidi
