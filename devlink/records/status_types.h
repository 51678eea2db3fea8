// Decoded field types shared by the status records of every model family.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace KqBidi {

using CodeList = std::array<std::uint16_t, 20>;   // 20 error or warning codes, record order
using Ipv4Address = std::array<std::uint8_t, 4>;  // wire order, first octet first

using PrinterStateFlags = std::array<bool, 7>;  // PrinterStateToJson order
using PlatenFlags = std::array<bool, 6>;        // PlatenStatusToJson order
using PlatenFlagsKqv6 = std::array<bool, 4>;    // PlatenStatusKqv6ToJson order
using MaintainingFlags = std::array<bool, 7>;   // MaintainingStatusToJson order

// A maintenance counter: count first, whatever order the wire uses.
struct CounterPair {
  std::uint32_t count = 0;
  std::uint32_t time = 0;  // seconds since 2000-01-01T00:00:00Z, read as signed when shown
};

struct Job {
  std::string name;
  std::uint32_t id = 0;
};

struct SensorPair {
  std::int32_t temperature = 0;
  std::int32_t humidity = 0;
};

}  // namespace KqBidi
