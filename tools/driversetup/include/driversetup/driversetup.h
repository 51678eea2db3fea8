// The printer driver put on the machine the way a user puts it there: the package's installer,
// pkgsetup, run on the host root from the driver package. The print command and the programs on
// the desktop that work with the model's queues (the viewer, the maintenance tool, the firmware
// updater) set the machine up through this on their start; none of them writes a driver file
// itself. Also the names of what the installer puts in place, and where its driver's files are.
#pragma once

#include <filesystem>
#include <string>

#include "platform/win.h"

namespace driversetup {

// The driver the package's installer puts in place (the driver name a queue of a printer of this
// model carries, by which the maintenance tool and the firmware updater find it among the
// machine's queues), and the file-output queue it makes.
inline constexpr char16_t kModelDriver[] = u"Veltrin KQV-6 Polytint PLVM";
inline constexpr char16_t kFileQueue[] = u"Veltrin KQV-6 Polytint PLVM FileOutput";

// The files of the queue's driver (full Windows paths): the driver file is the rendering
// plug-in, the configuration file the UI plug-in. False when the queue or its driver is not
// there.
struct DriverFiles {
  std::u16string renderPlugin;
  std::u16string uiPlugin;
};
bool FilesOfQueueDriver(const std::u16string& queue, DriverFiles& files);

// The language of the package's programs on this machine: the tools key's "SetupLangID", which
// they read and the package's outer setup writes. On a machine that has none, the setup takes the
// user's locale (LC_ALL, LC_MESSAGES, LANG: the first one set) when it names one of the package's
// ten languages, and writes it there, so the programs speak the user's language from their first
// start; a value already there (the user's own choice) is kept. Gives the LANGID the installer is
// started with: the value when it is one of the ten in its LANGID form, else 1033.
LANGID SetUpLanguage();

// Where the installer's windows go: nowhere (a program that needs no display), or where the
// program itself shows its windows (the desktop, or headless when the program is).
enum class InstallerWindows { kHeadless, kOnTheDesktop };

// Makes sure the host root holds the driver of the package at `package` (a folder of the build:
// the INF, the driver's files and FPort\): when the root's installed INF is not the package's
// (a fresh machine, or the package changed since it was installed) or the driver or its
// file-output queue is missing, the package is laid out as the installer's setup folder
// C:\Setup of the root and the installer (pkgsetup, of the program's own folder) runs there,
// and must end with 0. One process at a time looks and installs (a machine-wide mutex), so
// programs started together install once. The installer replaces a changed file by renaming a
// whole new one over it, so a process that has the old one open or loaded is not disturbed.
// False with the reason otherwise.
bool InstallDriverPackage(const std::filesystem::path& package, InstallerWindows windows, std::string& error);

// The driver package the build made for the running program: the folder "package" beside the
// program's own folder.
std::filesystem::path PackageOfThisProgram();

// A program's start on the desktop: without a desktop it says so and ends, as every program of
// windows does (kq::ui::RequireDisplay); else the machine is set up from PackageOfThisProgram()
// with the installer's progress window on the desktop. A machine that cannot be set up is said
// on the error output ("<program>: ...") and the program goes on with the printers it has.
void SetUpOnStart(const char* program);

}  // namespace driversetup
