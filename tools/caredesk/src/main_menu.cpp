/*
 * Maps a radio button to its first page and a printer's port bits to what the menu allows.
 */
#include "main_menu.h"

#include "sheet_core.h"

namespace caredesk {

std::uint32_t FirstPageOf(int radio) {
  for (const auto& p : kProcedures)
    if (p.radio == radio) return p.firstPage;
  return kPageFire0;
}

PrinterChoice ChoiceForPrinter(bool listEmpty, std::uint32_t bits) {
  // Setting all bits makes network true, so an empty list sets moveIpCheck while both branches
  // below are skipped.
  if (listEmpty) bits = 0xFFFFFFFFu;
  PrinterChoice choice;
  bool network = (bits & kPortNetwork) != 0;
  if (network && !listEmpty) {
    choice.nextButton = true;
    choice.ipEntryEnabled = false;
  } else if ((bits & kPortLocal) != 0 && !listEmpty) {
    choice.nextButton = true;
  }
  choice.moveIpCheck = network;
  return choice;
}

}  // namespace caredesk
