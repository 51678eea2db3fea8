// Installation: new and changed queues, the driver store and the port monitors.
#include <cstring>
#include <filesystem>

#include "handles.h"
#include "pack.h"
#include "platform/host.h"
#include "platform/unidrv.h"
#include "store.h"
#include "wide_text.h"

using namespace kq::spooler::detail;

namespace {

namespace fs = std::filesystem;
using kq::host::detail::Wide;

// Stored as "version" in each record AddPrinterDriverW writes, and reported by EnumPrinterDriversW
// for a record that has no version of its own. DriverFolder spells the same 3 in its path, so the
// two have to change together.
constexpr DWORD kDriverVersion = 3;

// A null or empty environment stands for kEnvironmentX64. Records are written and looked up
// through this function, so a driver added with null is found again under the full name.
std::string Env(const WCHAR* environment) {
  return environment && environment[0] ? U8(environment) : U8(std::u16string_view(kEnvironmentX64));
}

// Compares after Env has filled in the default, so null and "" pass. The last error is set here,
// which lets a caller simply return FALSE.
bool IsThisEnvironment(const WCHAR* environment) {
  if (SameName(Env(environment), U8(std::u16string_view(kEnvironmentX64)))) return true;
  ::SetLastError(ERROR_INVALID_ENVIRONMENT);
  return false;
}

std::u16string SystemDirectory() {
  WCHAR dir[MAX_PATH] = {};
  GetSystemDirectoryW(dir, MAX_PATH);
  return dir;
}

// Ends in a backslash, unlike SystemDirectory, so a file name can be appended directly.
std::u16string DriverFolder() { return SystemDirectory() + u"\\spool\\drivers\\x64\\3\\"; }

bool FileExists(const std::u16string& windowsPath) {
  std::error_code ec;
  // The overload with an error code returns false where the other would throw, so a missing or
  // unreadable path counts as no file. A directory does not count either.
  return fs::is_regular_file(kq::host::MapPath(std::u16string_view(windowsPath)), ec);
}

// The result points into `doc` and is good only until that list changes, so use it inside the
// Update callback that got the document. Null means no match, or that the list is missing or not
// an array.
json* FindIn(json& doc, const char* list, const std::string& name, const std::string& environment) {
  if (!doc.contains(list) || !doc[list].is_array()) return nullptr;
  for (auto& e : doc[list])
    if (e.is_object() && SameName(e.value("name", std::string()), name) &&
        SameName(e.value("environment", std::string()), environment))
      return &e;
  return nullptr;
}

// Matches on the name alone, whatever the environment, because a queue record names its driver
// without one. The document is const here, so `contains` must come before `at`, which throws on a
// missing key.
bool DriverInstalled(const json& doc, const std::string& name) {
  if (!doc.contains("drivers") || !doc.at("drivers").is_array()) return false;
  for (const auto& d : doc.at("drivers"))
    if (SameName(d.value("name", std::string()), name)) return true;
  return false;
}

// The bytes of a caller's device mode: the public part and the driver's extra bytes behind it.
std::string DevModeHex(const DEVMODEW* dm) {
  if (!dm) return {};
  // The caller's block must really hold this many bytes in one piece: dmSize 220 with
  // dmDriverExtra 36 reads 256 bytes from `dm`.
  const DWORD size = DWORD{dm->dmSize} + dm->dmDriverExtra;
  return Hex(reinterpret_cast<const BYTE*>(dm), size);
}

std::string DefaultDevModeHex(const std::u16string& printer) {
  DEVMODEW dm{};
  // dmDeviceName holds 32 characters. Copying at most 31 into the zeroed structure keeps the
  // terminator: a name of 40 characters is cut to its first 31.
  const std::size_t n = std::min<std::size_t>(printer.size(), 31);
  std::memcpy(dm.dmDeviceName, printer.data(), n * sizeof(WCHAR));
  dm.dmSpecVersion = 0x0401;
  dm.dmSize = sizeof(DEVMODEW);
  // These bits say which members carry a value, so they must match the three members set below.
  // dmDriverExtra stays 0, and the stored bytes are then the public part alone.
  dm.dmFields = 0x1 | 0x2 | 0x100;  // DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES
  dm.dmOrientation = 1;
  dm.dmPaperSize = 1;
  dm.dmCopies = 1;
  return DevModeHex(&dm);
}

// The checks AddPrinterDriverW and AddMonitorW share: only the local server and level 2 with an
// info record are known. Sets the last error and returns false when a check fails.
bool LocalLevel2(const WCHAR* name, DWORD level, const BYTE* info) {
  if (name && name[0]) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // The level is judged first: a wrong level with a null record reports ERROR_INVALID_LEVEL, not
  // ERROR_INVALID_PARAMETER.
  if (level != 2 || !info) {
    ::SetLastError(level != 2 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// The checks EnumPrinterDriversW and EnumMonitorsW share: both counts start at 0 (when given),
// both must be given, only the local server and levels 1 and 2 are known. Sets the last error and
// returns false when a check fails.
bool EnumArguments(const WCHAR* name, DWORD level, DWORD* needed, DWORD* returned) {
  if (needed) *needed = 0;
  if (returned) *returned = 0;
  // Past this check both pointers are known to be given, so the callers write through `returned`
  // without testing it again.
  if (!needed || !returned) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (name && name[0]) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (level != 1 && level != 2) {
    ::SetLastError(ERROR_INVALID_LEVEL);
    return false;
  }
  return true;
}

// Removes the first entry of `list` with that name and environment.
void EraseNamed(json& list, const std::string& name, const std::string& environment) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (SameName(it->value("name", std::string()), name) &&
        SameName(it->value("environment", std::string()), environment)) {
      // Erasing invalidates the iterator, so the loop has to end here. One removal is enough, as
      // AddPrinterDriverW replaces a record with the same name and environment and AddMonitorW
      // refuses a second one.
      list.erase(it);
      return;
    }
}

// TRUE for error 0; otherwise the error becomes the last error and the result is FALSE.
BOOL Finish(DWORD error) {
  if (!error) return TRUE;
  ::SetLastError(error);
  return FALSE;
}

}  // namespace

HANDLE AddPrinterW(const WCHAR* name, DWORD level, const BYTE* printer) {
  return Guarded(static_cast<HANDLE>(nullptr), [&]() -> HANDLE {
    if (name && name[0]) {
      ::SetLastError(ERROR_INVALID_NAME);
      return nullptr;
    }
    if (level != 2 || !printer) {
      ::SetLastError(level != 2 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    PRINTER_INFO_2W info;
    // Copying the structure out asks no alignment of the caller's buffer. Its string pointers
    // still refer to the caller's memory, so they are turned into strings before the call returns.
    std::memcpy(&info, printer, sizeof info);
    const std::u16string printerName = Wide(info.pPrinterName);
    if (printerName.empty() || printerName.find_first_of(u"\\,") != std::u16string::npos) {
      ::SetLastError(ERROR_INVALID_PRINTER_NAME);
      return nullptr;
    }
    if (info.pPrintProcessor && !SameName(U8(info.pPrintProcessor), "WinPrint")) {
      ::SetLastError(ERROR_UNKNOWN_PRINTPROCESSOR);
      return nullptr;
    }
    if (info.pDatatype && info.pDatatype[0] && !SameName(U8(info.pDatatype), "RAW")) {
      ::SetLastError(ERROR_INVALID_DATATYPE);
      return nullptr;
    }
    std::vector<std::string> users{"admin"};
    const std::string me = U8(kq::spooler::CurrentUser());
    // The creator is added only when not already listed: user "guest" gives ["admin", "guest"],
    // user "admin" gives ["admin"].
    if (!SameName(me, "admin")) users.push_back(me);
    // Attributes of 0 become QUEUED | LOCAL, and a null pDevMode gets a default built from the
    // queue's name. SetPrinterW has no such defaults: it stores the attributes as given and leaves
    // the old device mode when none is passed.
    json record = {
        {"name", U8(printerName)},
        {"driver", U8(info.pDriverName)},
        {"port", U8(info.pPortName)},
        {"full_access", users},
        {"attributes", info.Attributes ? info.Attributes : PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_LOCAL},
        {"comment", U8(info.pComment)},
        {"location", U8(info.pLocation)},
        {"data", json::object()},
        {"devmode", info.pDevMode ? DevModeHex(info.pDevMode) : DefaultDevModeHex(printerName)}};
    DWORD error = 0;
    // The checks run in the same callback as the insertion, so they judge the very document the
    // queue is added to. Only the first failure is reported: name taken, then unknown port, then
    // unknown driver.
    Update([&](json& doc) {
      if (FindQueue(doc, record["name"].get<std::string>()))
        error = ERROR_PRINTER_ALREADY_EXISTS;
      else if (FindPort(doc, record["port"].get<std::string>()).is_null())
        error = ERROR_UNKNOWN_PORT;
      else if (!DriverInstalled(doc, record["driver"].get<std::string>()))
        error = ERROR_UNKNOWN_PRINTER_DRIVER;
      if (error) return false;
      json& queues = doc["queues"];
      // Indexing a missing key creates a null value, which has to become an array before
      // push_back.
      if (!queues.is_array()) queues = json::array();
      queues.push_back(record);
      return true;
    });
    if (error) {
      ::SetLastError(error);
      return nullptr;
    }
    PrinterHandle h;
    h.kind = PrinterHandle::Kind::Queue;
    h.name = record["name"].get<std::string>();
    // Full access lets the creator go on to SetPrinterW, which asks for PRINTER_ACCESS_ADMINISTER
    // on the handle. The handle keeps the queue's name, and later calls look the record up by it.
    h.access = PRINTER_ALL_ACCESS;
    return Register(h);
  });
}

BOOL SetPrinterW(HANDLE printer, DWORD level, const BYTE* info, DWORD command) {
  return Guarded(FALSE, [&]() -> BOOL {
    PrinterHandle h;
    if (!WithHandle(printer, [&](PrinterHandle& handle) { h = handle; })) return FALSE;
    if (h.kind != PrinterHandle::Kind::Queue) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (level != 2 || command != 0) {
      ::SetLastError(level != 2 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!info) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The rights recorded in the handle decide, not the user making this call.
    if (!(h.access & PRINTER_ACCESS_ADMINISTER)) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    PRINTER_INFO_2W p;
    std::memcpy(&p, info, sizeof p);
    DWORD error = 0;
    Update([&](json& doc) {
      json* q = FindQueue(doc, h.name);
      // The handle holds only a name, so the queue may have gone since it was opened.
      if (!q) {
        error = ERROR_INVALID_PRINTER_NAME;
        return false;
      }
      const std::string port = U8(p.pPortName), driver = U8(p.pDriverName);
      // The port must exist even when it is not being changed. A driver name equal to the queue's
      // present one passes without being installed, so a new comment or location can still be
      // saved after the driver's record has gone.
      if (FindPort(doc, port).is_null())
        error = ERROR_UNKNOWN_PORT;
      else if (!SameName(driver, q->value("driver", std::string())) && !DriverInstalled(doc, driver))
        error = ERROR_UNKNOWN_PRINTER_DRIVER;
      // Every check comes before the first assignment, so a refused call leaves the queue record
      // as it was.
      if (error) return false;
      (*q)["port"] = port;
      (*q)["driver"] = driver;
      (*q)["comment"] = U8(p.pComment);
      (*q)["location"] = U8(p.pLocation);
      (*q)["attributes"] = p.Attributes;
      if (p.pDevMode) (*q)["devmode"] = DevModeHex(p.pDevMode);
      return true;
    });
    return Finish(error);
  });
}

BOOL EnumPrinterDriversW(const WCHAR* name, const WCHAR* environment, DWORD level, BYTE* buffer, DWORD size,
                         DWORD* needed, DWORD* returned) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (!EnumArguments(name, level, needed, returned)) return FALSE;
    // The environment is not checked against this one: an unknown name matches no record and gives
    // an empty list, not ERROR_INVALID_ENVIRONMENT.
    const std::string env = Env(environment);
    // `doc` refers into this state, so `state` must live as long as `doc` is used.
    const State state = Read();
    const json& doc = *state;
    std::vector<json> drivers;
    if (doc.contains("drivers") && doc["drivers"].is_array())
      for (const auto& d : doc["drivers"])
        if (SameName(d.value("environment", std::string()), env)) drivers.push_back(d);
    const DWORD count = static_cast<DWORD>(drivers.size());
    // The size of the record array alone, without the strings. With 8-byte pointers a
    // DRIVER_INFO_2W takes 48 bytes, so three drivers at level 2 give 144.
    const DWORD fixed = count * (level == 1 ? sizeof(DRIVER_INFO_1W) : sizeof(DRIVER_INFO_2W));
    BOOL ok = Fill(fixed, buffer, size, needed, [&](Packer& p, DWORD total) {
      for (DWORD i = 0; i < count; ++i) {
        const json& d = drivers[i];
        // A key missing from the record yields an empty string instead of an exception.
        auto str = [&](const char* key) { return U16(d.value(key, std::string())); };
        if (level == 1) {
          DRIVER_INFO_1W r{};
          r.pName = p.Put(str("name"), total);
          p.PutRecord(i, r);
        } else {
          DRIVER_INFO_2W r{};
          r.cVersion = d.value("version", kDriverVersion);
          r.pName = p.Put(str("name"), total);
          r.pEnvironment = p.Put(str("environment"), total);
          r.pDriverPath = p.Put(str("driver_path"), total);
          r.pDataFile = p.Put(str("data_file"), total);
          r.pConfigFile = p.Put(str("config_file"), total);
          p.PutRecord(i, r);
        }
      }
    });
    // On failure the count stays at the 0 EnumArguments put there, so a caller whose buffer was
    // too small is not told of records it did not get.
    if (ok) *returned = count;
    return ok;
  });
}

BOOL AddPrinterDriverW(const WCHAR* name, DWORD level, const BYTE* driverInfo) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (!LocalLevel2(name, level, driverInfo)) return FALSE;
    DRIVER_INFO_2W d;
    std::memcpy(&d, driverInfo, sizeof d);
    if (!IsThisEnvironment(d.pEnvironment)) return FALSE;
    const std::u16string driverName = Wide(d.pName);
    if (driverName.empty()) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // A bare file name is a file of the driver folder.
    auto full = [](const WCHAR* file) {
      std::u16string f = Wide(file);
      // "a.dll" becomes a path in the driver folder, while "C:\x\a.dll" is kept as it stands. An
      // empty name becomes the folder itself, which FileExists then refuses.
      return f.find_first_of(u"\\/") == std::u16string::npos ? DriverFolder() + f : f;
    };
    // All three files are checked before the state is touched, and the record keeps the full
    // paths, which EnumPrinterDriversW hands out.
    const std::u16string files[3] = {full(d.pDriverPath), full(d.pDataFile), full(d.pConfigFile)};
    for (const auto& f : files) {
      if (!FileExists(f)) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
      }
    }
    const json record = {{"name", U8(driverName)},    {"environment", Env(d.pEnvironment)},
                         {"version", kDriverVersion}, {"driver_path", U8(files[0])},
                         {"data_file", U8(files[1])}, {"config_file", U8(files[2])}};
    Update([&](json& doc) {
      // Adding a driver again replaces its whole record and succeeds. Queues refer to the driver
      // by name, so they need no change.
      if (json* existing = FindIn(doc, "drivers", record["name"], record["environment"])) {
        *existing = record;
        return true;
      }
      json& drivers = doc["drivers"];
      if (!drivers.is_array()) drivers = json::array();
      drivers.push_back(record);
      return true;
    });
    return TRUE;
  });
}

BOOL DeletePrinterDriverW(const WCHAR* name, const WCHAR* environment, const WCHAR* driverName) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (!IsThisEnvironment(environment)) return FALSE;
    const std::string driver = U8(driverName), env = Env(environment);
    // Starts as the failure, so the early return for an unknown driver needs no assignment. It
    // becomes 0 only once the record has been erased.
    DWORD error = ERROR_UNKNOWN_PRINTER_DRIVER;
    Update([&](json& doc) {
      if (!FindIn(doc, "drivers", driver, env)) return false;
      if (doc.contains("queues") && doc["queues"].is_array())
        for (const auto& q : doc["queues"])
          if (SameName(q.value("driver", std::string()), driver)) {
            error = ERROR_PRINTER_DRIVER_IN_USE;
            return false;
          }
      // Reached only after FindIn found the entry, so the list is an array with a match in it.
      EraseNamed(doc["drivers"], driver, env);
      error = 0;
      return true;
    });
    return Finish(error);
  });
}

BOOL AddMonitorW(const WCHAR* name, DWORD level, const BYTE* monitorInfo) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (!LocalLevel2(name, level, monitorInfo)) return FALSE;
    MONITOR_INFO_2W m;
    std::memcpy(&m, monitorInfo, sizeof m);
    if (!IsThisEnvironment(m.pEnvironment)) return FALSE;
    const std::u16string monitorName = Wide(m.pName), library = Wide(m.pDLLName);
    // The library must be a bare file name, because it is looked for directly in the system
    // directory: "mon.dll" passes, "sub\mon.dll" does not.
    if (monitorName.empty() || library.empty() || library.find_first_of(u"\\/") != std::u16string::npos) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!FileExists(SystemDirectory() + u"\\" + library)) {
      ::SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    const json record = {{"name", U8(monitorName)}, {"environment", Env(m.pEnvironment)}, {"library", U8(library)}};
    DWORD error = 0;
    Update([&](json& doc) {
      // Unlike a driver, a monitor already present under this name and environment is refused and
      // its record kept.
      if (FindIn(doc, "monitors", record["name"], record["environment"])) {
        error = ERROR_PRINT_MONITOR_ALREADY_EXISTS;
        return false;
      }
      json& monitors = doc["monitors"];
      if (!monitors.is_array()) monitors = json::array();
      monitors.push_back(record);
      return true;
    });
    return Finish(error);
  });
}

BOOL DeleteMonitorW(const WCHAR* name, const WCHAR* environment, const WCHAR* monitorName) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (name && name[0]) {
      ::SetLastError(ERROR_INVALID_NAME);
      return FALSE;
    }
    if (!IsThisEnvironment(environment)) return FALSE;
    const std::string monitor = U8(monitorName), env = Env(environment);
    DWORD error = ERROR_UNKNOWN_PRINT_MONITOR;
    Update([&](json& doc) {
      if (!FindIn(doc, "monitors", monitor, env)) return false;
      // The monitor's port is in use while a queue prints to it.
      if (doc.contains("queues") && doc["queues"].is_array())
        for (const auto& q : doc["queues"]) {
          // A queue names only its port, and the port's record names the monitor, so the check
          // takes two steps. A queue on port "P1" whose record says monitor "M" blocks deleting
          // "M"; a queue whose port has no record blocks nothing.
          const json port = FindPort(doc, q.value("port", std::string()));
          if (!port.is_null() && SameName(port.value("monitor", std::string()), monitor)) {
            error = ERROR_PRINT_MONITOR_IN_USE;
            return false;
          }
        }
      EraseNamed(doc["monitors"], monitor, env);
      error = 0;
      return true;
    });
    return Finish(error);
  });
}

BOOL EnumMonitorsW(const WCHAR* name, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (!EnumArguments(name, level, needed, returned)) return FALSE;
    const State state = Read();
    const json& doc = *state;
    // Monitors are listed whatever their environment, as this call takes none to filter by.
    json monitors = doc.contains("monitors") && doc["monitors"].is_array() ? doc["monitors"] : json::array();
    const DWORD count = static_cast<DWORD>(monitors.size());
    // With 8-byte pointers four monitors need 32 bytes at level 1 and 96 at level 2, before their
    // strings.
    const DWORD fixed = count * (level == 1 ? sizeof(MONITOR_INFO_1W) : sizeof(MONITOR_INFO_2W));
    BOOL ok = Fill(fixed, buffer, size, needed, [&](Packer& p, DWORD total) {
      for (DWORD i = 0; i < count; ++i) {
        const json& m = monitors[i];
        if (level == 1) {
          MONITOR_INFO_1W r{};
          r.pName = p.Put(U16(m.value("name", std::string())), total);
          p.PutRecord(i, r);
        } else {
          MONITOR_INFO_2W r{};
          r.pName = p.Put(U16(m.value("name", std::string())), total);
          r.pEnvironment = p.Put(U16(m.value("environment", std::string())), total);
          r.pDLLName = p.Put(U16(m.value("library", std::string())), total);
          p.PutRecord(i, r);
        }
      }
    });
    if (ok) *returned = count;
    return ok;
  });
}
