/*
 * Turns on the keep-printed-jobs attribute of a print queue: reads its level 2 settings, sets one
 * bit and writes the whole block back.
 */
#include "testkit/spooled.h"

#include <vector>

namespace kq::testkit {

bool KeepPrintedJobs(const std::u16string& queue) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(queue.c_str(), &h, &access)) return false;
  DWORD needed = 0;
  // With no buffer this call only reports the size needed.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  bool ok = needed >= sizeof(PRINTER_INFO_2W) && GetPrinterW(h, 2, buffer.data(), needed, &needed);
  if (ok) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    info->Attributes |= PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
    ok = SetPrinterW(h, 2, buffer.data(), 0) != FALSE;
  }
  ClosePrinter(h);
  return ok;
}

}  // namespace kq::testkit
