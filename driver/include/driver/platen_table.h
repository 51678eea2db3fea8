// The platen table KQV6PT.qdpi in the spool driver folder: the platens the driver offers, read
// by the rendering plug-in for the page geometry and by the UI plug-in for its platen list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kq::driver {

// Codes of the reader (the rendering plug-in's codes for them).
constexpr int kPlatenTableUnusable = -5;
constexpr int kPlatenTableNoMemory = -6;

inline constexpr char kPlatenTableFile[] = "KQV6PT.qdpi";

// One entry of the platen table; sizes in 1/600 inch.
struct PlatenEntry {
  std::int32_t id = 0;
  char name[32] = {};
  std::int32_t width = 0;
  std::int32_t length = 0;
  std::int32_t offsetX = 0;
  std::int32_t offsetY = 0;
};

struct PlatenTable {
  std::vector<PlatenEntry> entries;  // in file order
  std::vector<std::int32_t> ids;     // the entries' ids, in file order
};

// Parses the text of a platen table. 0 with the table; kPlatenTableUnusable when the text
// deviates in any way from the format (nothing returned).
int ParsePlatenTable(const char* text, std::size_t size, PlatenTable& out);
// Reads KQV6PT.qdpi from the spool driver folder and parses it; kPlatenTableNoMemory when the
// entries cannot be held.
int ReadPlatenTable(PlatenTable& out);

}  // namespace kq::driver
