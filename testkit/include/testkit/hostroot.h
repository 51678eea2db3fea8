// A temporary host root for one test: a fresh folder with the machine's standard folders,
// made the process's root for the test's lifetime and removed afterwards. While it lives the
// profile folders are those below it (KQ_USER_FOLDERS=root, which programs the test starts
// inherit), and the kernel's USB printers those of the empty tree linux/ below it
// (KQ_USB_SYSROOT), so that a printer on the cable of the machine that runs the test is never
// one of the test's.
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
  // The folder the platform reads as "/" for the kernel's USB printers (sys/, dev/), empty.
  std::filesystem::path KernelTree() const { return path_ / "linux"; }
  // Writes a file below the root (parent folders made); the path is relative to the root.
  void WriteFile(const std::filesystem::path& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  std::optional<std::string> previousFolders_;
  std::optional<std::string> previousSysroot_;
};

}  // namespace kq::testkit
