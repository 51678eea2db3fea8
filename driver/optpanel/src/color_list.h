// The transparent-colour list KQV6PT.qdt beside the dialog library: a count line, then one line
// per colour "R,G,B,name".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kq::optpanel {

// Codes of the reader (not shown: an unreadable list leaves the dialog's list empty).
constexpr int kColorListBadCount = -2;
constexpr int kColorListNoMemory = -3;
constexpr int kColorListMissing = -4;

// Entries beyond this many are not read: a list of colours to pick from needs no more, and a
// count line asking for millions must not make millions of entries.
constexpr std::size_t kMaxColorEntries = 256;

inline constexpr char16_t kColorListFile[] = u"KQV6PT.qdt";

struct ColorListEntry {
  std::uint32_t color = 0;  // COLORREF: R | G << 8 | B << 16
  char text[32] = {};       // "name (R,G,B)", cut to fit
};

// "%s (%d,%d,%d)" of a name and a colour in 32 bytes; a long name is cut so that the numbers
// stay whole.
void MakeDisplayText(const std::string& name, int r, int g, int b, char out[32]);

// Parses the text of a list: 0 with the entries; kColorListBadCount for a count below 1.
int ParseColorList(const char* text, std::size_t size, std::vector<ColorListEntry>& out);
// Reads the list from a file; kColorListMissing when it cannot be opened.
int ReadColorList(const std::filesystem::path& file, std::vector<ColorListEntry>& out);

}  // namespace kq::optpanel
