#include "records/device_info.h"

namespace KqBidi {

namespace {

const char* ModelText(int code) {
  static constexpr const char* kTexts[] = {"KQV-4xx",       "KQV pro",   "KQV600",    "KQV600 PLVM",
                                           "KQV6INKSERVER", "KQV600NBA", "KQV600SBA", "KQV300"};
  if (code < 1 || code > 8) return "unknown";
  return kTexts[code - 1];
}

}  // namespace

nlohmann::json DeviceInfoToJson(int driver_code, int device_code) {
  nlohmann::json document = nlohmann::json::object();
  document["driver"] = ModelText(driver_code);
  document["device"] = ModelText(device_code);
  return document;
}

}  // namespace KqBidi
