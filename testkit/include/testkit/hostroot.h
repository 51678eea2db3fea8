// A temporary host root for one test: a fresh folder with the machine's standard folders,
// made the process's root for the test's lifetime and removed afterwards. While it lives the
// profile folders are those below it (KQ_USER_FOLDERS=root, which programs the test starts
// inherit).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kq::testkit {

class TempHostRoot {
 public:
  TempHostRoot();
  ~TempHostRoot();
  TempHostRoot(const TempHostRoot&) = delete;
  TempHostRoot& operator=(const TempHostRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The driver folder below the root (Windows/System32/spool/drivers/x64/3).
  std::filesystem::path DriverFolder() const;
  // Writes a file below the root (parent folders made); the path is relative to the root.
  void WriteFile(const std::filesystem::path& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  std::optional<std::string> previousFolders_;
};

}  // namespace kq::testkit
