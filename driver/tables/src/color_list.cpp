/*
 * Builds a fixed list of five colours as CR LF text and writes it to one file.
 */
#include "drivertables/color_list.h"

#include <fstream>
#include <stdexcept>

namespace kq::drivertables {

std::string ColorListText() {
  return "5\r\n"
         "255,255,255,White\r\n"
         "0,0,0,Black\r\n"
         "255,0,0,Red\r\n"
         "0,128,0,Green\r\n"
         "0,0,255,Blue\r\n";
}

void WriteColorList(const std::filesystem::path& folder) {
  // The folder must already exist, because a missing one makes the open fail and the function
  // throw.
  std::ofstream out(folder / "KQV6PT.qdt", std::ios::binary);
  out << ColorListText();
  out.close();
  if (!out) throw std::runtime_error("cannot write " + (folder / "KQV6PT.qdt").string());
}

}  // namespace kq::drivertables
