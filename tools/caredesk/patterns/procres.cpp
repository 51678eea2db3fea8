// procres: writes, at build time, the maintenance tool's check-pattern print jobs and the
// pictures of its procedure pages, with the resource script that embeds them.
//
//   procres <output folder>
//
// Writes <folder>/<id>.qdp for every pattern (the jobs of layout.h, written by jobwriter.h),
// <folder>/<id>.bmp for every picture (pictures.h) and <folder>/procres.rc with one
// `<id> QDP "<id>.qdp"` or `<id> BITMAP "<id>.bmp"` line each. The library the jobs are written
// with reads the machine's code page from a host root: the folder's own "root".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jobwriter.h"
#include "layout.h"
#include "pictures.h"
#include "platform/host.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: procres <output folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir / "root", ec);
  kq::host::SetRoot(dir / "root");

  std::string rc = "// Written by procres: the check-pattern jobs and pictures of the procedure pages.\n";
  const auto write = [&](const std::string& file, const std::vector<std::uint8_t>& bytes) {
    if (WriteFile(dir / file, bytes)) return true;
    std::fprintf(stderr, "procres: cannot write %s\n", (dir / file).c_str());
    return false;
  };
  for (const procres::JobSpec& job : procres::Jobs()) {
    std::string error;
    const std::vector<std::uint8_t> bytes = procres::WriteJob(job, &error);
    if (bytes.empty()) {
      std::fprintf(stderr, "procres: job %d: %s\n", job.id, error.c_str());
      return 1;
    }
    const std::string file = std::to_string(job.id) + ".qdp";
    if (!write(file, bytes)) return 1;
    rc += std::to_string(job.id) + " QDP \"" + file + "\"\n";
  }
  for (const auto& [id, bitmap] : procres::Pictures()) {
    const std::string file = std::to_string(id) + ".bmp";
    if (!write(file, bitmap)) return 1;
    rc += std::to_string(id) + " BITMAP \"" + file + "\"\n";
  }
  const std::vector<std::uint8_t> script(rc.begin(), rc.end());
  return write("procres.rc", script) ? 0 : 1;
}
