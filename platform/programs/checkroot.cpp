// checkroot [DIR]: reads every store of a host root (DIR, else KQ_HOST_ROOT, else the user's
// machine in the XDG data folder) the way the platform's calls read them and names each state
// file that cannot be used, with the reason.
// Changes nothing. Exit code 0 when every store reads whole, 1 when one does not, 2 for a root
// that is not there.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host.h"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
    std::fprintf(stderr, "usage: checkroot [host root]\n");
    return 2;
  }
  const char* env = std::getenv("KQ_HOST_ROOT");
  const std::filesystem::path root = argc == 2 ? argv[1] : env && *env ? env : kq::host::DefaultRoot();
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    std::fprintf(stderr, "checkroot: %s is not a host root (no such folder)\n", root.c_str());
    return 2;
  }
  const auto rows = kq::host::CheckRoot(root);
  int damaged = 0;
  for (const auto& row : rows) {
    if (row.reason.empty()) {
      std::printf("  %s: reads whole\n", row.file.c_str());
    } else {
      std::printf("  %s: DAMAGED: %s\n", row.file.c_str(), row.reason.c_str());
      ++damaged;
    }
  }
  if (damaged)
    std::printf("%s: %d of %zu state files cannot be used; they are left as they are.\n", root.c_str(), damaged,
                rows.size());
  else
    std::printf("%s: every store reads whole (%zu state files).\n", root.c_str(), rows.size());
  return damaged ? 1 : 0;
}
