// Writes a transparent-colour list (KQV6PT.qdt) of our own colours into a folder.
#pragma once

#include <filesystem>
#include <string>

namespace kq::drivertables {

// The text of the generated list: the count line and one "R,G,B,name" line per colour; the
// first entry is white, the colour most often left unprinted.
std::string ColorListText();
void WriteColorList(const std::filesystem::path& folder);

}  // namespace kq::drivertables
