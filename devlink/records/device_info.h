// The DeviceInfo document: which printer family the queue's driver names and which one the
// printer itself reports.
#pragma once

#include <nlohmann/json.hpp>

namespace KqBidi {

// {"device": ModelTextFromCode(device_code), "driver": ModelTextFromCode(driver_code)}: codes 1-8
// give "KQV-4xx", "KQV pro", "KQV600", "KQV600 PLVM", "KQV6INKSERVER", "KQV600NBA", "KQV600SBA",
// "KQV300"; any other code gives "unknown".
nlohmann::json DeviceInfoToJson(int driver_code, int device_code);

}  // namespace KqBidi
