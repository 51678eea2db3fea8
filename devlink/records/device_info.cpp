/*
 * Builds one JSON object with two members, both turned from number to text by the same lookup.
 */
#include "records/device_info.h"

#include "base/packet.h"

namespace KqBidi {

nlohmann::json DeviceInfoToJson(int driver_code, int device_code) {
  nlohmann::json document = nlohmann::json::object();
  document["driver"] = ModelTextFromCode(driver_code);
  document["device"] = ModelTextFromCode(device_code);
  return document;
}

}  // namespace KqBidi
