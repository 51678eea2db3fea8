// The model name inside an IEEE 1284 device id (fields "KEY:value;").
#pragma once

#include <string>

namespace KqBidi {

// The characters between the first "MDL:" (case-sensitive, anywhere in the text, even inside
// another key) and the first ';' after it, untrimmed. No "MDL:", or no ';' after it, gives the
// empty text. Never fails.
std::string ParseDeviceIdModel(const std::string& device_id);

}  // namespace KqBidi
