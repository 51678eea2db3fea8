// The printer driver put on the machine the way a user puts it there: the package's installer,
// pkgsetup, run on the host root from the driver package. kqprint never writes a driver file
// itself.
#pragma once

#include <filesystem>
#include <string>

namespace kqprint {

// Makes sure the host root holds the driver of the package at `package` (a folder of the build:
// the INF, the driver's files and FPort\): when the root's installed INF is not the package's
// (a fresh machine, or the package changed since it was installed) or the driver or its
// file-output queue is missing, the package is laid out as the installer's setup folder
// C:\Setup of the root and the installer (pkgsetup, of the program's own folder) runs there,
// headless (a print command needs no display), and must end with 0. One process at a time looks and installs (a
// machine-wide mutex), so print commands started together install once. The installer replaces a changed file by
// renaming a whole new one over it, so a process that has the old one open or loaded is not disturbed. False with the
// reason otherwise.
bool InstallDriverPackage(const std::filesystem::path& package, std::string& error);

}  // namespace kqprint
