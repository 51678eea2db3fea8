/*
 * Translates between Windows-style paths and Linux ones. A path on the file-system drive maps to
 * the real tree where MayReach allows it; other paths land under one root folder, whatever their
 * drive letter. The root is chosen once, by SetRoot or at first use from the environment, and
 * shared under a mutex. WindowsPathOf goes the other way.
 */
#include <cstdlib>
#include <mutex>

#include "platform/host.h"
#include "private_files.h"
#include "userfiles.h"

namespace kq::host {
namespace {

std::mutex g_rootMutex;
std::filesystem::path g_root;  // guarded by g_rootMutex; empty until first use

bool IsSeparator(char32_t c) { return c == u'\\' || c == u'/'; }

// Appends the parts of path to base; ".." never climbs above base.
std::filesystem::path Walk(const std::filesystem::path& base, std::u16string_view path) {
  std::filesystem::path out = base;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    std::size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    if (j > i) {
      std::u16string_view part = path.substr(i, j - i);
      if (part == u"..") {
        // At the base, ".." is dropped: from /r, "a\..\..\b" gives /r/b.
        if (out != base) out = out.parent_path();
      } else if (part != u".") {
        out /= WideToUtf8(part);
      }
    }
    i = j;
  }
  return out;
}

bool OnFileSystemDrive(std::u16string_view path) {
  // Adding 32 turns an ASCII capital into its small letter, so either case of the drive matches.
  return path.size() >= 2 && path[1] == u':' && (path[0] == kFileSystemDrive || path[0] == kFileSystemDrive + 32);
}

}  // namespace

std::filesystem::path DefaultRoot() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, since it would name a different folder in each working
  // directory.
  if (data && *data && std::filesystem::path(data).is_absolute()) return std::filesystem::path(data) / "kq-hostroot";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "kq-hostroot";
  return std::filesystem::absolute("hostroot");
}

std::filesystem::path Root() {
  std::lock_guard lock(g_rootMutex);
  if (g_root.empty()) {
    const char* env = std::getenv("KQ_HOST_ROOT");
    if (env && *env) {
      g_root = std::filesystem::absolute(env);
    } else {
      // The user's one machine: made on first use, so that every program finds it.
      g_root = DefaultRoot();
      std::error_code ec;
      std::filesystem::create_directories(g_root, ec);
    }
  }
  return g_root;
}

void SetRoot(const std::filesystem::path& root) {
  std::lock_guard lock(g_rootMutex);
  // Made absolute now, so that a later change of working directory does not move the root.
  g_root = std::filesystem::absolute(root);
}

std::filesystem::path MapPath(std::u16string_view path) {
  if (OnFileSystemDrive(path)) {
    std::filesystem::path linux = Walk("/", path.substr(2));
    // A refused path falls through and is mapped below the root instead, with its drive dropped.
    if (detail::MayReach(linux)) return linux;
  }
  // Drop a drive prefix ("C:"); the rest is split on either separator.
  if (path.size() >= 2 && path[1] == u':') path.remove_prefix(2);
  std::filesystem::path mapped = Walk(Root(), path);
  if (auto own = kq::kernel::detail::PrivateFileOf(mapped)) return *own;
  return mapped;
}

std::filesystem::path MapPath(std::string_view path) { return MapPath(Utf8ToWide(path)); }

std::u16string WindowsPathOf(const std::filesystem::path& hostPath) {
  const std::filesystem::path full = std::filesystem::absolute(hostPath).lexically_normal();
  // Compares names only, without resolving links. With root /r, /r/a/b gives a/b and so "C:\a\b";
  // a result starting with ".." lies outside.
  std::filesystem::path rel = full.lexically_relative(Root());
  std::u16string out = u"C:";
  if (rel.empty() || *rel.begin() == "..") {
    // Outside the root: its name on the file-system drive.
    out[0] = kFileSystemDrive;
    rel = full.relative_path();
  }
  for (const auto& part : rel) {
    if (part == "." || part.empty()) continue;
    out += u'\\';
    out += Utf8ToWide(part.string());
  }
  // The root itself leaves no parts, and a bare "C:" would lack the separator that marks the
  // drive's top folder.
  if (out.size() == 2) out += u'\\';
  return out;
}

std::size_t WideLength(const WCHAR* text) {
  std::size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

}  // namespace kq::host
