// Special folders, folder creation, attributes and temporary file names below the host root.
#include "platform/shell.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "machine_store.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "tempfiles.h"
#include "wide_text.h"

namespace fs = std::filesystem;

namespace {

// Answers Windows folder, attribute and temporary-file calls with operations on the host file
// system. Incoming Windows paths go through MapPath before the file system is touched, while
// callers get Windows text back through CopyOut, which refuses text that does not fit together
// with its terminator. IsUserAnAdmin joins the "administrators" list of the machine document,
// which SetAdministrators and ClearAdministrators edit, with the process's real write access to
// three folders.
bool CopyOut(const std::u16string& text, WCHAR* out, std::size_t units) {
  if (text.size() + 1 > units) return false;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return true;
}

using kq::host::detail::FromAnsi;

// A profile folder ("Documents", ..., or "" for the profile itself): the user's real one on the
// file-system drive, named by the user as theirs, or the one below the root where the user's
// folders stay in the machine.
std::u16string ProfileFolder(const std::string& which) {
  if (kq::host::RealUserFolders()) {
    const fs::path real = kq::host::UserFolder(which);
    // Without a real folder the path falls through to the one under C:\Users.
    if (!real.empty()) {
      std::u16string name = kq::host::WindowsPathOf(real);
      kq::host::UserNamed(name);
      return name;
    }
  }
  std::u16string text = u"C:\\Users\\" + kq::spooler::CurrentUser();
  // The profile itself gets no trailing backslash.
  if (!which.empty()) text += u"\\" + kq::host::Utf8ToWide(which);
  return text;
}

}  // namespace

HRESULT SHGetFolderPathW(void*, int folder, HANDLE, DWORD, WCHAR* path) {
  if (!path) return E_INVALIDARG;
  std::u16string text;
  // Only the low byte selects the folder; flag bits above it, such as CSIDL_FLAG_CREATE, are
  // dropped.
  switch (folder & 0xFF) {
    case CSIDL_LOCAL_APPDATA: text = u"C:\\Users\\" + kq::spooler::CurrentUser() + u"\\AppData\\Local"; break;
    case CSIDL_APPDATA: text = u"C:\\Users\\" + kq::spooler::CurrentUser() + u"\\AppData\\Roaming"; break;
    case CSIDL_COMMON_APPDATA: text = u"C:\\ProgramData"; break;
    case CSIDL_PERSONAL: text = ProfileFolder("Documents"); break;
    case CSIDL_DESKTOPDIRECTORY: text = ProfileFolder("Desktop"); break;
    case CSIDL_MYPICTURES: text = ProfileFolder("Pictures"); break;
    case CSIDL_PROFILE: text = ProfileFolder(""); break;
    case CSIDL_WINDOWS: text = u"C:\\Windows"; break;
    case CSIDL_SYSTEM: text = u"C:\\Windows\\System32"; break;
    case CSIDL_PROGRAM_FILES: text = u"C:\\Program Files"; break;
    default: return E_INVALIDARG;
  }
  std::error_code ec;
  // The folder is made whether or not the caller asked for it, and a failure to make it is
  // ignored: S_OK says only that the text fitted.
  fs::create_directories(kq::host::MapPath(std::u16string_view(text)), ec);
  return CopyOut(text, path, MAX_PATH) ? S_OK : E_INVALIDARG;
}

BOOL CreateDirectoryW(LPCWSTR path, void*) {
  if (!path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const fs::path host = kq::host::MapPath(std::u16string_view(path));
  std::error_code ec;
  // The order of the checks picks the error code: anything already at the path, even a plain file,
  // is reported before a missing parent.
  if (fs::exists(host, ec)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  // Only the last level is created, so the parent must be there already.
  if (!fs::is_directory(host.parent_path(), ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (!fs::create_directory(host, ec)) {
    // A false result without an error means the directory appeared after the check above, for
    // instance made by another process.
    SetLastError(ec ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const fs::path host = kq::host::MapPath(std::u16string_view(path));
  std::error_code ec;
  // fs::remove deletes plain files too, so this check keeps them from being removed here.
  if (!fs::is_directory(host, ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // The removal is not recursive: a folder that still has entries fails and is reported as access
  // denied.
  if (!fs::remove(host, ec)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(kq::host::MapPath(std::u16string_view(path)), ec);
  if (ec || !fs::exists(status)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return fs::is_directory(status) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

DWORD GetFileAttributesA(LPCSTR path) {
  if (!path) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  // An empty string needs no check here because GetFileAttributesW rejects it.
  const std::u16string wide = FromAnsi(path);
  return GetFileAttributesW(wide.c_str());
}

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, WCHAR* out) {
  if (!folder || !out) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  std::u16string base(folder);
  if (!base.empty() && base.back() != u'\\') base += u'\\';
  // At most three units of the prefix count: folder "C:\Temp", prefix "abcd" and number 0x1A2B
  // give "C:\Temp\abc1A2B.TMP".
  std::u16string pre = prefix ? std::u16string(prefix).substr(0, 3) : std::u16string();
  std::error_code ec;
  if (!fs::is_directory(kq::host::MapPath(std::u16string_view(folder)), ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  auto nameOf = [&](UINT n) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", n);
    return base + pre + kq::host::Utf8ToWide(hex) + u".TMP";
  };
  // With a number given by the caller the name is only composed; no file is created or looked for.
  // Just the low 16 bits are used, so 0x12345 becomes 2345.
  if (unique != 0) {
    const std::u16string name = nameOf(unique & 0xFFFFu);
    if (!CopyOut(name, out, MAX_PATH)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    return unique & 0xFFFFu;
  }
  // What processes that ended left of this prefix goes first, so that their files do not pile up.
  kq::kernel::detail::RemoveLeftTempFiles(kq::host::MapPath(std::u16string_view(folder)), kq::host::WideToUtf8(pre));
  // A starting point that differs between processes, then the next free number; a name another
  // process takes at the same moment gives way to the next.
  static std::atomic<UINT> next{static_cast<UINT>(GetTickCount()) ^ static_cast<UINT>(::getpid() << 8)};
  // The counter is shared by the threads of the process, and fetch_add hands each a different
  // value until the 16 bits wrap. Zero is skipped because a return of 0 means failure.
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    UINT n = next.fetch_add(1) & 0xFFFFu;
    if (n == 0) continue;
    const std::u16string name = nameOf(n);
    const fs::path host = kq::host::MapPath(std::u16string_view(name));
    // Creating the file is itself the test for a free name. errno has to be read before another
    // call can change it.
    if (!kq::kernel::detail::MakeHeldTempFile(host)) {
      if (errno == EEXIST) continue;
      SetLastError(errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
      return 0;
    }
    // The file exists by now, so a name that does not fit the caller's buffer has to take the file
    // and its hold away again.
    if (!CopyOut(name, out, MAX_PATH)) {
      fs::remove(host, ec);
      kq::kernel::detail::ReleaseTempFile(host);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    return n;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

namespace {

// Whether the process may create files in a folder of the root (the nearest folder that exists
// when it is not made yet).
bool Writable(fs::path folder) {
  std::error_code ec;
  // Climbs to the nearest existing folder: if "/r/registry" is missing, "/r" is tested. The loop
  // ends at the file-system root, whose parent is itself, or when a relative path runs empty.
  while (!folder.empty() && !fs::is_directory(folder, ec)) {
    const fs::path parent = folder.parent_path();
    if (parent == folder) break;
    folder = parent;
  }
  // Creating an entry in a directory takes both write and search permission.
  return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

BOOL IsUserAnAdmin() {
  const nlohmann::json machine = kq::host::detail::ReadMachine();
  // No list means no restriction by name, and folder access alone decides. An empty list, or a
  // value that is not an array, makes nobody an administrator.
  if (machine.contains("administrators")) {
    const nlohmann::json& list = machine.at("administrators");
    if (!list.is_array()) return FALSE;
    const std::string user = kq::host::WideToUtf8(kq::spooler::CurrentUser());
    bool listed = false;
    // Names are compared exactly, including case.
    for (const auto& name : list) listed = listed || (name.is_string() && name.get<std::string>() == user);
    if (!listed) return FALSE;
  }
  const fs::path root = kq::host::Root();
  return Writable(kq::host::MapPath(u"C:\\Windows\\System32")) && Writable(root / "registry") &&
                 Writable(root / "spooler")
             ? TRUE
             : FALSE;
}

namespace kq::shell {

// An empty vector stores an empty list, which shuts everyone out; ClearAdministrators is the way
// back to no restriction.
void SetAdministrators(const std::vector<std::u16string>& users) {
  kq::host::detail::ChangeMachine([&](nlohmann::json& doc) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& u : users) list.push_back(kq::host::WideToUtf8(u));
    doc["administrators"] = list;
  });
}

void ClearAdministrators() {
  kq::host::detail::ChangeMachine([](nlohmann::json& doc) { doc.erase("administrators"); });
}

}  // namespace kq::shell
