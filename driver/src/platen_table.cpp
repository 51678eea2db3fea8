// The platen table KQV6PT.qdpi: one reader for both plug-ins.
#include "driver/platen_table.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "hosthelpers/hostenv.h"
#include "platform/host.h"

namespace kq::driver {
namespace {

constexpr char16_t kPlatenTableFileW[] = u"KQV6PT.qdpi";

// Line ends count as blanks, so empty lines between entries are skipped.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads a number the way atoi does (leading blanks and a sign, stops at the first other
// character), saturating instead of overflowing.
std::int32_t ReadNumber(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f')) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  long long value = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    // Stops one above INT_MAX, so endless digits cannot overflow and -2147483648 still comes out
    // exactly. A positive value at that limit is lowered to INT_MAX below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<std::int32_t>(value);
}

}  // namespace

// Returns 0 and fills out only when the whole table parses; it is emptied at the start and the
// entries collect in a local table, so a bad line never leaves a partial result.
int ParsePlatenTable(const char* text, std::size_t size, PlatenTable& out) {
  out = {};
  const char* p = text;
  const char* end = text + size;
  // Line 1 is ignored; the count line follows after optional blanks.
  while (p < end && *p != '\n') ++p;
  if (p == end) return kPlatenTableUnusable;
  while (p < end && IsBlank(*p)) ++p;
  if (end - p < 4 || std::memcmp(p, "Num:", 4) != 0) return kPlatenTableUnusable;
  p += 4;
  const char* lineEnd = p;
  while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
  // ReadNumber skips line feeds as blanks, so the line end bounds it; otherwise a missing count
  // would be taken from the first entry's id. An empty count reads as 0 and is rejected.
  const std::int32_t count = ReadNumber(p, lineEnd);
  if (count < 1 || count > 999) return kPlatenTableUnusable;
  p = lineEnd;
  while (p < end && IsBlank(*p)) ++p;

  PlatenTable table;
  table.entries.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    // An entry line is closed by its line feed, the last one too.
    const char* lf = p;
    while (lf < end && *lf != '\n') ++lf;
    if (lf == end) return kPlatenTableUnusable;
    const char* cuts[7];
    int commas = 0;
    // Each field starts one past its cut, so the first cut sits just before the line. The line
    // "3,Large,400,500,0,10" gives id 3, name Large, width 400, length 500 and offsets 0 and 10.
    cuts[0] = p - 1;
    for (const char* q = p; q < lf; ++q)
      if (*q == ',') {
        // A sixth comma is refused before it is stored, since the last cut is kept for the line
        // feed.
        if (++commas > 5) return kPlatenTableUnusable;
        cuts[commas] = q;
      }
    if (commas != 5) return kPlatenTableUnusable;
    cuts[6] = lf;
    auto field = [&](int k) { return std::make_pair(cuts[k] + 1, cuts[k + 1]); };
    PlatenEntry entry;
    entry.id = ReadNumber(field(0).first, field(0).second);
    auto [nameBegin, nameEnd] = field(1);
    const std::size_t nameLength = static_cast<std::size_t>(nameEnd - nameBegin);
    // A name over 31 bytes rejects the table instead of being shortened. Blanks around a name are
    // kept, unlike those before a number.
    if (nameLength > 31) return kPlatenTableUnusable;
    std::memcpy(entry.name, nameBegin, nameLength);
    entry.width = ReadNumber(field(2).first, field(2).second);
    entry.length = ReadNumber(field(3).first, field(3).second);
    entry.offsetX = ReadNumber(field(4).first, field(4).second);
    entry.offsetY = ReadNumber(field(5).first, field(5).second);
    table.entries.push_back(entry);
    // Kept in step with entries: the same index means the same platen.
    table.ids.push_back(entry.id);
    // Text after the last counted entry is never looked at.
    p = lf + 1;
    while (p < end && IsBlank(*p)) ++p;
  }
  out = std::move(table);
  return 0;
}

// A file that cannot be opened or read gives the unusable code and leaves out untouched; running
// out of memory has its own code and empties it.
int ReadPlatenTable(PlatenTable& out) {
  try {
    WCHAR folder[hosthelpers::kPathUnits];
    hosthelpers::GetSpoolDriverDirW(folder);
    std::u16string path = folder;
    // The name is appended without a separator, so the folder text has to end in one.
    path += kPlatenTableFileW;
    std::ifstream file(kq::host::MapPath(path), std::ios::binary);
    if (!file) return kPlatenTableUnusable;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return kPlatenTableUnusable;
    return ParsePlatenTable(text.data(), text.size(), out);
  } catch (const std::bad_alloc&) {
    out = {};
    return kPlatenTableNoMemory;
  }
}

}  // namespace kq::driver
