/*
 * Cuts the model text out of a device id by two forward searches.
 */
#include "base/device_id.h"

namespace KqBidi {

std::string ParseDeviceIdModel(const std::string& device_id) {
  const std::size_t key = device_id.find("MDL:");
  if (key == std::string::npos) return std::string();
  const std::size_t start = key + 4;
  if (start >= device_id.size()) return std::string();
  const std::size_t end = device_id.find(';', start);
  if (end == std::string::npos) return std::string();
  // For "MDL:X1;" start is 4 and end is 6, giving "X1".
  return device_id.substr(start, end - start);
}

}  // namespace KqBidi
