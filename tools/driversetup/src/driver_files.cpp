/*
 * Looks up a queue's driver files in two steps: the queue gives its driver's name, and the
 * installed driver of that name gives the two paths.
 */
#include <vector>

#include "driversetup/driversetup.h"

#include "platform/spooler.h"

namespace driversetup {

bool FilesOfQueueDriver(const std::u16string& queue, DriverFiles& files) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(queue.c_str(), &printer, nullptr)) return false;
  DWORD needed = 0, returned = 0;
  std::u16string driver;
  GetPrinterDriverW(printer, nullptr, 1, nullptr, 0, &needed);
  // Eight-byte words keep the structure aligned, and the + 1 covers the remainder: 20 bytes needed
  // give 3 words, 24 bytes.
  std::vector<std::uint64_t> block(needed / 8 + 1);
  if (needed && GetPrinterDriverW(printer, nullptr, 1, reinterpret_cast<BYTE*>(block.data()), needed, &needed)) {
    const auto* info = reinterpret_cast<const DRIVER_INFO_1W*>(block.data());
    if (info->pName) driver = info->pName;
  }
  ClosePrinter(printer);
  if (driver.empty()) return false;
  // The driver's files, from the installed drivers.
  needed = 0;
  EnumPrinterDriversW(nullptr, nullptr, 2, nullptr, 0, &needed, &returned);
  // The block can be overwritten here because `driver` holds its own copy of the name.
  block.assign(needed / 8 + 1, 0);
  if (!needed ||
      !EnumPrinterDriversW(nullptr, nullptr, 2, reinterpret_cast<BYTE*>(block.data()), needed, &needed, &returned))
    return false;
  const auto* drivers = reinterpret_cast<const DRIVER_INFO_2W*>(block.data());
  for (DWORD i = 0; i < returned; ++i) {
    if (!drivers[i].pName || drivers[i].pName != driver || !drivers[i].pDriverPath || !drivers[i].pConfigFile) continue;
    files.renderPlugin = drivers[i].pDriverPath;
    files.uiPlugin = drivers[i].pConfigFile;
    // The first entry with the name and both paths decides; `files` is already overwritten even
    // when this gives false.
    return !files.renderPlugin.empty() && !files.uiPlugin.empty();
  }
  return false;
}

}  // namespace driversetup
