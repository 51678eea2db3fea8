// Fills the C smoke test's host root with the generated driver tables that a page needs to open.
#include <cstdio>
#include <filesystem>

#include "testkit/colourtables.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rastercore_smoke_tables HOSTROOT\n");
    return 2;
  }
  const std::filesystem::path folder =
      std::filesystem::path(argv[1]) / "Windows" / "System32" / "spool" / "drivers" / "x64" / "3";
  kq::testkit::WriteColourTables(folder);
  return 0;
}
