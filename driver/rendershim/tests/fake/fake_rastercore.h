// A scripted stand-in of rastercore for the plug-in's page-flow tests: it records every call
// and writes a small, recognisable job through the plug-in's callback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rastercore/rastercore.h"

namespace fake {

struct Script {
  std::int32_t openStatus = 0;  // negative: the open fails and returns the all-ones handle
  std::int32_t bandResult = 0;
  std::int32_t endResult = 0;
  std::int32_t closeResult = 0;
  std::int32_t transOpenStatus = 0;
  bool useTempStreams = true;  // bands also write to streams 1-3, copied at the page end
};

struct State {
  Script script;
  std::vector<std::string> calls;
  QDPlatenParam platen{};
  QDImgProcessParam image{};
  std::int32_t width = 0;
  void* context = nullptr;
  WriteCallback callback = nullptr;
  std::vector<std::int32_t> callbackResults;  // every result the callback gave
  std::vector<bool> nullBits;                 // per band call: bits were null
  std::vector<std::int32_t> bandY;
  struct Band {
    std::int32_t width, rows, bitCount;
    std::vector<std::uint8_t> bytes;  // rows x width x bitCount / 8, empty for null bits
  };
  std::vector<Band> bands;  // per band call
};

State& Get();
void Reset();

}  // namespace fake
