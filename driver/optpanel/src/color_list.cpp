/*
 * Turns the text of a colour list into entries of a packed colour and a display text.
 * ReadColorList loads the whole file and hands it to ParseColorList, which takes the count from
 * the first line and then walks the text line by line. The output vector is emptied at the start
 * and filled only when parsing succeeds.
 */
#include "color_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>

namespace kq::optpanel {
namespace {

constexpr std::size_t kLineChars = 99;  // characters of a line that are read

// The next line of the text without its line end, cut to the characters that are read; false
// at the end of the text.
bool NextLine(const char*& p, const char* end, std::string& line) {
  line.clear();
  if (p >= end) return false;
  const char* lf = std::find(p, end, '\n');
  line.assign(p, lf);
  // The carriage return goes before the cut, so it never counts towards the limit; p still moves
  // past the whole line, however long.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kLineChars) line.resize(kLineChars);
  p = lf == end ? end : lf + 1;
  return true;
}

// Text that does not start with a number gives 0, and Channel later limits outsized values: 300
// becomes 255.
long Number(const std::string& field) { return std::strtol(field.c_str(), nullptr, 10); }

int Channel(long v) { return static_cast<int>(std::clamp(v, 0L, 255L)); }

}  // namespace

void MakeDisplayText(const std::string& name, int r, int g, int b, char out[32]) {
  char numbers[24];
  const int n = std::snprintf(numbers, sizeof numbers, " (%d,%d,%d)", r, g, b);
  // The widest numbers, " (255,255,255)", take 14 characters and leave 17 of the 31 for the name.
  const std::size_t room = 31 - std::min<std::size_t>(static_cast<std::size_t>(n), 31);
  const std::string shown = name.substr(0, std::min(name.size(), room));
  std::snprintf(out, 32, "%s%s", shown.c_str(), numbers);
}

int ParseColorList(const char* text, std::size_t size, std::vector<ColorListEntry>& out) {
  out.clear();
  const char* p = text;
  const char* end = text + size;
  std::string line;
  NextLine(p, end, line);
  const long count = Number(line);
  if (count < 1) return kColorListBadCount;
  std::vector<ColorListEntry> entries;
  try {
    // Limited before the reserve, so the file's count cannot dictate the memory asked for.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), kMaxColorEntries);
    entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      NextLine(p, end, line);  // a missing line reads as empty
      // Fields end at a comma; the first character always belongs to the first field.
      std::string fields[4];
      int field = 0;
      for (std::size_t k = 0; k < line.size() && field < 4; ++k) {
        // A fourth comma ends the loop, so from "1,2,3,a,b" the name is "a".
        if (k > 0 && line[k] == ',') {
          ++field;
          continue;
        }
        fields[field] += line[k];
      }
      const int r = Channel(Number(fields[0]));
      const int g = Channel(Number(fields[1]));
      const int b = Channel(Number(fields[2]));
      ColorListEntry entry;
      // 10, 20, 30 packs to 0x1E140A, with red in the low byte.
      entry.color = static_cast<std::uint32_t>(r | (g << 8) | (b << 16));
      MakeDisplayText(fields[3], r, g, b, entry.text);
      entries.push_back(entry);
    }
  } catch (const std::bad_alloc&) {
    return kColorListNoMemory;
  }
  out = std::move(entries);
  return 0;
}

int ReadColorList(const std::filesystem::path& file, std::vector<ColorListEntry>& out) {
  out.clear();
  // Binary mode leaves line ends as stored; NextLine strips them.
  std::ifstream in(file, std::ios::binary);
  if (!in) return kColorListMissing;
  try {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseColorList(text.data(), text.size(), out);
  } catch (const std::bad_alloc&) {
    return kColorListNoMemory;
  }
}

}  // namespace kq::optpanel
