// rundll32: runs an entry point of a module as "rundll32 <module>,<entry> <arguments>". The
// entry is looked up in its UTF-16 form first (<entry>W), then as named, and called as
// (window, module instance, argument text, show command); the program's exit code is 0 when
// it was called, 1 otherwise.
#include <string>

#include "platform/host.h"
#include "platform/loader.h"

int main() {
  const std::u16string line = GetCommandLineW();
  // Skip the program's own name (quoted or not), then the module and entry up to a blank.
  std::size_t at = 0;
  bool quoted = false;
  for (; at < line.size(); ++at) {
    if (line[at] == u'"')
      quoted = !quoted;
    else if (!quoted && (line[at] == u' ' || line[at] == u'\t'))
      break;
  }
  while (at < line.size() && (line[at] == u' ' || line[at] == u'\t')) ++at;
  const std::size_t end = line.find_first_of(u" \t", at);
  const std::u16string target = line.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
  std::u16string arguments = end == std::u16string::npos ? u"" : line.substr(end + 1);
  const auto comma = target.find(u',');
  if (comma == std::u16string::npos) return 1;
  HMODULE module = LoadLibraryW(target.substr(0, comma).c_str());
  if (!module) return 1;
  const std::string entry = kq::host::WideToUtf8(target.substr(comma + 1));
  using Entry = void (*)(void*, HMODULE, LPCWSTR, int);
  auto proc = reinterpret_cast<Entry>(GetProcAddress(module, (entry + "W").c_str()));
  if (!proc) proc = reinterpret_cast<Entry>(GetProcAddress(module, entry.c_str()));
  if (!proc) {
    FreeLibrary(module);
    return 1;
  }
  proc(nullptr, module, arguments.c_str(), 10 /* SW_SHOWDEFAULT */);
  FreeLibrary(module);
  return 0;
}
