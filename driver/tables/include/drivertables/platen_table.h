// Writes a platen table (KQV6PT.qdpi) of our own platens into a driver folder.
#pragma once

#include <filesystem>
#include <string>

namespace kq::drivertables {

// The text of the generated table: a title line, "Num: n" and one line per platen; the ids
// run 200.. and include 203, the platen the driver's defaults select (a 16 x 21 in platen).
std::string PlatenTableText();
void WritePlatenTable(const std::filesystem::path& driverFolder);

}  // namespace kq::drivertables
