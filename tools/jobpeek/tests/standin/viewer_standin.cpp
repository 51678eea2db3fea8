// A stand-in for the viewer library in the tests of its callers: its KQV6Quick records each call
// (mode, flag, path and the host process's command line, tab-separated, one line per call in the
// host root's viewer-standin/calls.txt) and returns the end code that the test wrote to
// viewer-standin/result (2, the viewer's cancel code, when there is none).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host.h"
#include "viewer/jobpeeklib.h"

extern "C" __attribute__((visibility("default"))) std::int64_t KQV6Quick(ViewerArgs* args) {
  const auto folder = kq::host::Root() / "viewer-standin";
  std::filesystem::create_directories(folder);
  std::u16string path;
  for (std::size_t i = 0; i < JOBPEEK_PATH_UNITS && args->path[i]; ++i)
    path.push_back(static_cast<char16_t>(args->path[i]));
  const WCHAR* commandLine = GetCommandLineW();
  std::ofstream calls(folder / "calls.txt", std::ios::app);
  calls << args->mode << '\t' << args->flag << '\t' << kq::host::WideToUtf8(path) << '\t'
        << kq::host::WideToUtf8(commandLine ? commandLine : u"") << '\n';
  std::ifstream in(folder / "result");
  long long result = 2;
  if (in) in >> result;
  return result;
}
