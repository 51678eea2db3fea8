// kqupdatefile: writes a firmware update file (.vwf) for this model, for manual runs of the
// updater.
//
//   kqupdatefile FILE [--main-version 0xVVVVVVVV]
//
// The file holds the six parts in their order, each a few recognisable bytes, at version
// 1.02.0003; the main part at the version given (4.01.0a2b by default). FILE is a path of the
// Linux file system.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testkit/update_file.h"

int main(int argc, char** argv) {
  std::string file;
  std::uint32_t mainVersion = 0x04010A2B;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--main-version" && i + 1 < argc) {
      mainVersion = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 0));
    } else if (file.empty() && !arg.empty() && arg[0] != '-') {
      file = arg;
    } else {
      file.clear();
      break;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: kqupdatefile FILE [--main-version 0xVVVVVVVV]\n");
    return 2;
  }
  kq::testkit::UpdateFileSpec spec;
  const char* images[] = {"MAIN", "ACT", "MSG01", "TEST-PRINT", "HEAD", "LCD-PANEL"};
  for (std::size_t p = 0; p < spec.parts.size(); ++p) spec.parts[p] = {0x01020003, images[p]};
  spec.parts[0].version = mainVersion;
  const std::string bytes = kq::testkit::MakeUpdateFile(spec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "kqupdatefile: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}
