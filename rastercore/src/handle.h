// The validity test of rastercore's handles and objects, shared by the exports and every stage
// that is handed an object by pointer.
#pragma once

#include <cstdint>

namespace kq::raster {

// NULL and the all-ones pointer value are invalid handles everywhere.
inline bool IsLiveHandle(const void* p) { return p != nullptr && reinterpret_cast<std::intptr_t>(p) != -1; }

}  // namespace kq::raster
