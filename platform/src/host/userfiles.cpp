// The user's own files on the file-system drive, the profile folders, and Linux paths on the
// command line.
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"
#include "userfiles.h"

namespace fs = std::filesystem;

namespace kq::host {
namespace {

struct Named {
  fs::path path;
  bool folder = false;
};

std::mutex g_mutex;
std::vector<Named> g_named;  // guarded by g_mutex
// A count, so that scopes may nest; per thread, so that other threads gain nothing from it.
thread_local int t_browsing = 0;

// Compares names only, without touching the disk. /a/b against /a gives b and passes; /ab gives
// ../ab and fails; the folder itself gives a dot and passes.
bool Below(const fs::path& path, const fs::path& folder) {
  const fs::path rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

fs::path Home() {
  const char* home = std::getenv("HOME");
  return home && *home && fs::path(home).is_absolute() ? fs::path(home) : fs::path();
}

// The folder the XDG user-dirs file gives for key ("XDG_DOCUMENTS_DIR"), empty without one.
fs::path UserDirsEntry(const fs::path& home, const std::string& key) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path file = (config && *config ? fs::path(config) : home / ".config") / "user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=\"", 0) != 0) continue;
    std::string value = line.substr(key.size() + 2);
    const std::size_t end = value.rfind('"');
    if (end == std::string::npos) return {};
    value.resize(end);
    // $HOME/Docs becomes the home folder plus /Docs. A relative value is refused below, and
    // UserFolder then falls back to its default.
    if (value.rfind("$HOME", 0) == 0) return (home.string() + value.substr(5));
    return fs::path(value).is_absolute() ? fs::path(value) : fs::path();
  }
  return {};
}

std::u16string NameAndGrant(const fs::path& linux) {
  std::u16string name = WindowsPathOf(linux);
  UserNamed(name);
  return name;
}

}  // namespace

namespace detail {

bool MayReach(const fs::path& linux) {
  if (t_browsing > 0) return true;
  std::lock_guard lock(g_mutex);
  for (const Named& n : g_named) {
    if (linux == n.path) return true;
    // A file grants its siblings but nothing deeper: naming /tmp/x/a.txt opens /tmp/x/b.txt, not
    // /tmp/x/sub/c.txt. A folder grants its whole tree.
    if (n.folder ? Below(linux, n.path) : linux.parent_path() == n.path.parent_path()) return true;
  }
  return false;
}

UserBrowsing::UserBrowsing() { ++t_browsing; }
UserBrowsing::~UserBrowsing() { --t_browsing; }

}  // namespace detail

void UserNamed(std::u16string_view windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != u':' || (windowsPath[0] | 0x20) != (kFileSystemDrive | 0x20)) return;
  fs::path linux;
  {
    // The path may not be granted yet, so browsing is switched on for the mapping alone; the block
    // ends it before the lock is taken.
    detail::UserBrowsing reach;
    linux = MapPath(windowsPath);
  }
  std::error_code ec;
  // A path that does not exist yet is recorded as a file. If it is a folder when named again, the
  // pair differs and a second entry is added.
  const bool folder = fs::is_directory(linux, ec);
  std::lock_guard lock(g_mutex);
  for (const Named& n : g_named)
    if (n.path == linux && n.folder == folder) return;
  g_named.push_back({linux, folder});
}

std::u16string CommandLineArgument(std::string_view argument) {
  std::u16string unchanged = Utf8ToWide(argument);
  if (argument.empty() || argument[0] == '-' || argument.find('\\') != std::string_view::npos) return unchanged;
  if (argument.size() >= 2 && argument[1] == ':') {
    // Already a Windows name: one on the file-system drive was named by whoever started us.
    UserNamed(unchanged);
    return unchanged;
  }
  std::error_code ec;
  fs::path full = fs::absolute(fs::path(argument), ec);
  if (ec) return unchanged;
  full = full.lexically_normal();
  // A trailing slash leaves an empty file name: /tmp/x/ becomes /tmp/x, while the root stays as it
  // is.
  if (!full.has_filename() && full.has_parent_path() && full != full.root_path()) full = full.parent_path();
  if (fs::exists(full, ec)) return NameAndGrant(full);
  // A file yet to be written, in a folder that exists ("out/report.txt", "/tmp/x.png").
  const bool hasFolderPart = argument.find('/', 1) != std::string_view::npos;
  // A bare word that names nothing on disk stays a word, and so does /x, since the search skips
  // the first character.
  if (hasFolderPart && fs::is_directory(full.parent_path(), ec)) return NameAndGrant(full);
  return unchanged;
}

bool RealUserFolders() {
  const char* v = std::getenv("KQ_USER_FOLDERS");
  return !(v && std::string_view(v) == "root");
}

// Documents is looked up as XDG_DOCUMENTS_DIR; without a usable entry it is Documents under the
// home folder. Without an absolute HOME the result is empty.
fs::path UserFolder(std::string_view which) {
  fs::path home = Home();
  if (home.empty() || which.empty()) return home;
  std::string key;
  for (char c : which) key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (key == "DOWNLOADS") key = "DOWNLOAD";
  fs::path folder = UserDirsEntry(home, "XDG_" + key + "_DIR");
  return folder.empty() ? home / std::string(which) : folder.lexically_normal();
}

}  // namespace kq::host
