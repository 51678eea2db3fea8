#include <cstdlib>
#include <mutex>

#include "platform/host.h"

namespace kq::host {
namespace {

std::mutex g_rootMutex;
std::filesystem::path g_root;  // guarded by g_rootMutex; empty until first use

bool IsSeparator(char32_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

std::filesystem::path Root() {
  std::lock_guard lock(g_rootMutex);
  if (g_root.empty()) {
    const char* env = std::getenv("KQ_HOST_ROOT");
    g_root = std::filesystem::absolute(env && *env ? std::filesystem::path(env) : std::filesystem::path("hostroot"));
  }
  return g_root;
}

void SetRoot(const std::filesystem::path& root) {
  std::lock_guard lock(g_rootMutex);
  g_root = std::filesystem::absolute(root);
}

std::filesystem::path MapPath(std::u16string_view path) {
  // Drop a drive prefix ("C:"); the rest is split on either separator.
  if (path.size() >= 2 && path[1] == u':') path.remove_prefix(2);
  std::filesystem::path out = Root();
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    std::size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    if (j > i) {
      std::u16string_view part = path.substr(i, j - i);
      if (part == u"..") {
        if (out != Root()) out = out.parent_path();
      } else if (part != u".") {
        out /= WideToUtf8(part);
      }
    }
    i = j;
  }
  return out;
}

std::filesystem::path MapPath(std::string_view path) { return MapPath(Utf8ToWide(path)); }

std::u16string WindowsPathOf(const std::filesystem::path& hostPath) {
  std::filesystem::path rel = std::filesystem::absolute(hostPath).lexically_relative(Root());
  std::u16string out = u"C:";
  for (const auto& part : rel) {
    if (part == ".") continue;
    out += u'\\';
    out += Utf8ToWide(part.string());
  }
  if (out == u"C:") out += u'\\';
  return out;
}

std::size_t WideLength(const WCHAR* text) {
  std::size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

}  // namespace kq::host
