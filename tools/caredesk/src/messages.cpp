/*
 * Picks the string for an error code and shows it under the tool's caption through the toolscommon
 * boxes.
 */
#include "messages.h"

namespace caredesk {

std::uint32_t KqBidiErrorStringId(int code) {
  switch (code) {
    case 0: return 0;
    case 1:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18: return 223;
    case 6: return 220;
    case 7: return 221;
    case 12: return 378;
    case 13: return 379;
    case 19: return 224;
    case 1001:
    case 1003:
    case 1005:
    case 1006:
    case 1011: return 217;
    case 1002:
    case 1004:
    case 1007:
    case 1010: return 222;
    case 1009: return 219;
    case -223: return 225;
    case -210: return 389;
    // Any unlisted code lands here, so 0 is the only code that yields id 0.
    default: return 218;
  }
}

int ShowWarningBox(std::uint32_t id, int code) { return toolscommon::ShowWarningBox(kCaption, id, code); }

int ShowInfoBox(std::uint32_t id, HWND owner) { return toolscommon::ShowInfoBox(kCaption, id, owner); }

void ShowKqBidiError(int code) {
  std::uint32_t id = KqBidiErrorStringId(code);
  // Codes 14 and 15 share string 223; passing the code on lets the shown number tell them apart.
  if (id != 0) ShowWarningBox(id, code);
}

}  // namespace caredesk
