/*
 * Searches the model table by bit or driver name and the file-output port list by name, scanning
 * from the start and returning the first match.
 */
#include "hosthelpers/model_table.h"

#include <string_view>

#include "platform/host.h"

namespace hosthelpers {

const ModelRow* FindModelRow(std::uint32_t modelBit) {
  for (const auto& row : kModelTable)
    if (row.modelBit == modelBit) return &row;
  return nullptr;
}

// Names must match exactly, so a trailing blank gives 0, as does null.
std::uint32_t ModelBitOfDriverName(const WCHAR* driverName) {
  if (!driverName) return 0;
  std::u16string_view name(driverName, kq::host::WideLength(driverName));
  for (const auto& row : kModelTable)
    if (name == row.driverName) return row.modelBit;
  return 0;
}

bool IsFileOutputPortName(const WCHAR* portName) {
  if (!portName) return false;
  std::u16string_view name(portName, kq::host::WideLength(portName));
  for (const WCHAR* port : kFileOutputPortNames)
    if (name == port) return true;
  return false;
}

}  // namespace hosthelpers
