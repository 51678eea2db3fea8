/*
 * Gives a test a machine of its own for the lifetime of one object: a fresh temporary folder
 * becomes the host root, and two environment variables are pointed away from the real system. The
 * constructor saves the earlier root and variables before replacing them, and the destructor puts
 * them back and deletes the folder. This state is process-wide, so nested objects must end in
 * reverse order.
 */
#include "testkit/hostroot.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/host.h"

namespace kq::testkit {

TempHostRoot::TempHostRoot() : previous_(kq::host::Root()) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kqroot-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so tmpl holds the real path afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  for (const char* dir : {"Windows/System32/spool/drivers/x64/3", "ProgramData", "Users/user/AppData/Local", "Temp",
                          "registry", "spooler", "usb", "linux"})
    std::filesystem::create_directories(path_ / dir);
  kq::host::SetRoot(path_);
  // The profile folders stay in the test's machine, never the home folder of whoever runs it.
  const char* folders = std::getenv("KQ_USER_FOLDERS");
  // Copied, because setenv may invalidate the pointer from getenv; nullopt records that the
  // variable was unset, which differs from empty.
  previousFolders_ = folders ? std::optional<std::string>(folders) : std::nullopt;
  ::setenv("KQ_USER_FOLDERS", "root", 1);
  const char* sysroot = std::getenv("KQ_USB_SYSROOT");
  previousSysroot_ = sysroot ? std::optional<std::string>(sysroot) : std::nullopt;
  ::setenv("KQ_USB_SYSROOT", KernelTree().c_str(), 1);
}

TempHostRoot::~TempHostRoot() {
  kq::host::SetRoot(previous_);
  if (previousFolders_)
    ::setenv("KQ_USER_FOLDERS", previousFolders_->c_str(), 1);
  else
    ::unsetenv("KQ_USER_FOLDERS");
  if (previousSysroot_)
    ::setenv("KQ_USB_SYSROOT", previousSysroot_->c_str(), 1);
  else
    ::unsetenv("KQ_USB_SYSROOT");
  // With an error code remove_all reports a failed deletion there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempHostRoot::DriverFolder() const { return path_ / "Windows/System32/spool/drivers/x64/3"; }

void TempHostRoot::WriteFile(const std::filesystem::path& relative, const std::string& bytes) const {
  auto full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kq::testkit
