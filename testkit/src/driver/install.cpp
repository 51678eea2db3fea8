#include "testkit/driver_install.h"

#include <unistd.h>

#include <system_error>

#include "platform/host.h"
#include "platform/spooler.h"
#include "testkit/color_list.h"
#include "testkit/colourtables.h"
#include "testkit/platen_table.h"
#include "testkit/qdbh.h"
#include "testkit/tables.h"

namespace kq::testkit {

namespace fs = std::filesystem;

bool InstallDriver(const fs::path& moduleFolder, std::string* error) {
  const fs::path root = kq::host::Root();
  const fs::path driverFolder = root / "Windows/System32/spool/drivers/x64/3";
  std::error_code ec;
  const std::string user = kq::host::WideToUtf8(kq::spooler::CurrentUser());
  for (const fs::path& dir : {fs::path("Windows/System32/spool/drivers/x64/3"), fs::path("ProgramData"),
                              fs::path("Users") / user / "AppData/Local", fs::path("Temp"), fs::path("registry"),
                              fs::path("spooler"), fs::path("usb")}) {
    fs::create_directories(root / dir, ec);
    if (ec) {
      if (error) *error = "cannot make " + (root / dir).string() + ": " + ec.message();
      return false;
    }
  }
  // The driver's files are made whole in a folder of this process's own and then renamed into
  // the driver folder one by one, so that another process printing meanwhile reads either the
  // old file or the new one, never one half written (nor a module changed under its mapping).
  const fs::path staging = root / "Temp" / ("kqprint-" + std::to_string(::getpid()) + "-driver");
  struct Removed {
    fs::path folder;
    ~Removed() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } removed{staging};
  fs::create_directories(staging, ec);
  if (ec) {
    if (error) *error = "cannot make " + staging.string() + ": " + ec.message();
    return false;
  }
  for (const char* module : {"rendershim.so", "uishim.so"}) {
    const fs::path from = moduleFolder / module;
    if (!fs::exists(from)) {
      if (error) *error = "missing module " + from.string();
      return false;
    }
    fs::copy_file(from, staging / module, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      if (error) *error = "cannot install " + std::string(module) + " in " + staging.string() + ": " + ec.message();
      return false;
    }
  }
  // The advanced-settings dialog, where it was built, with its colour list beside it.
  if (fs::exists(moduleFolder / "optpanel.so")) {
    fs::copy_file(moduleFolder / "optpanel.so", staging / "optpanel.so", fs::copy_options::overwrite_existing, ec);
    if (ec) {
      if (error) *error = "cannot install optpanel.so in " + staging.string() + ": " + ec.message();
      return false;
    }
  }
  try {
    WriteColorList(staging);
    WriteColourTables(staging);
    WriteAutoSettingFiles(staging);
    WriteQdbhFiles(staging);
    WritePlatenTable(staging);
  } catch (const std::exception& e) {
    if (error) *error = std::string("cannot write the table files: ") + e.what();
    return false;
  }
  for (auto it = fs::directory_iterator(staging, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code moved;
    fs::rename(it->path(), driverFolder / it->path().filename(), moved);
    if (moved) {
      if (error) *error = "cannot install the driver in " + driverFolder.string() + ": " + moved.message();
      return false;
    }
  }
  // The family's file-output port monitor, its library put in the system directory whole under
  // a new name and renamed over the old one, so that a process that has it loaded keeps its copy.
  const fs::path monitorLibrary = root / "Windows/System32/KQV6PTFportmon.dll";
  const fs::path staged = root / "Windows/System32" / ("KQV6PTFportmon.dll." + std::to_string(::getpid()));
  fs::copy_file(moduleFolder / "KQV6PTFportmon.so", staged, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(staged, monitorLibrary, ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(staged, ec);
    if (error)
      *error = "cannot install the file-output port monitor in " + monitorLibrary.parent_path().string() + ": " + why;
    return false;
  }
  std::u16string monitorName = kFileOutputPort, environment = kEnvironmentX64, library = u"KQV6PTFportmon.dll";
  MONITOR_INFO_2W monitor{monitorName.data(), environment.data(), library.data()};
  const bool monitorAdded = AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&monitor)) ||
                            ::GetLastError() == ERROR_PRINT_MONITOR_ALREADY_EXISTS;
  // The driver of those files: the rendering plug-in its driver file, the UI plug-in its
  // configuration file, the platen table its data file.
  std::u16string driverName = kDriverName, render = u"rendershim.so", data = u"KQV6PT.qdpi", ui = u"uishim.so";
  DRIVER_INFO_2W driver{3, driverName.data(), environment.data(), render.data(), data.data(), ui.data()};
  const bool driverAdded = AddPrinterDriverW(nullptr, 2, reinterpret_cast<BYTE*>(&driver)) != FALSE;
  if (!monitorAdded || !driverAdded ||
      !kq::spooler::AddQueue(
          {kDriverQueueName, kDriverName, kFileOutputPort, {u"admin", kq::spooler::CurrentUser()}})) {
    const DWORD code = ::GetLastError();
    if (error) *error = "cannot add the file-output queue (error " + std::to_string(code) + ")";
    // A state file that cannot be used is left for a person to inspect: say which one and how to
    // find out what is wrong with it.
    if (error && code == ERROR_INVALID_DATA)
      *error += ": the spooler's state " + (root / "spooler" / "spooler.json").string() +
                " cannot be used and is left as it is (./run check-root names what is wrong)";
    return false;
  }
  return true;
}

}  // namespace kq::testkit
