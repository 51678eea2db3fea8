/*
 * Holds a fixed table of seven platens as text and writes it to one file, making the folder first.
 * The Num line must match the count of platen lines below it.
 */
#include "drivertables/platen_table.h"

#include <fstream>
#include <stdexcept>

namespace kq::drivertables {

// Inches times 600 give the sizes, so 16x21 is 9600 by 12600; A3, 297 by 420 mm, rounds to 7016 by
// 9921.
std::string PlatenTableText() {
  // id, name, width, length, offset X, offset Y; sizes in 1/600 inch.
  return "KQV-6 PLVM platen table\r\n"
         "Num: 7\r\n"
         "200,10x12,6000,7200,-300,-300\r\n"
         "201,14x16,8400,9600,-450,-400\r\n"
         "202,16x18,9600,10800,-600,-500\r\n"
         "203,16x21,9600,12600,-600,-591\r\n"
         "204,7x8 Youth,4200,4800,-200,-200\r\n"
         "205,Sleeve,2400,9000,-100,-300\r\n"
         "206,Film A3,7016,9921,0,0\r\n";
}

void WritePlatenTable(const std::filesystem::path& driverFolder) {
  std::filesystem::create_directories(driverFolder);
  std::ofstream out(driverFolder / "KQV6PT.qdpi", std::ios::binary);
  out << PlatenTableText();
  out.close();
  if (!out) throw std::runtime_error("cannot write " + (driverFolder / "KQV6PT.qdpi").string());
}

}  // namespace kq::drivertables
