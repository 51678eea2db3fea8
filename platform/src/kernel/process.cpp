// Child processes: a program started with the shared host root and the parent's current
// directory, watched until it ends.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel_objects.h"
#include "platform/host.h"
#include "platform/loader.h"
#include "wide_text.h"

// Starts a program with posix_spawn and presents it through Win32 process calls. CreateProcessW
// splits the command line, resolves its first argument to a file, builds the child's environment
// and spawns it; a detached thread then waits for the pid and passes the result to a ThreadObject.
// Both returned handles refer to that object, so GetExitCodeProcess can use the thread version.
extern char** environ;

BOOL CreateProcessW(LPCWSTR appName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                    LPVOID, LPCWSTR currentDirectory, STARTUPINFOW*, PROCESS_INFORMATION* info) {
  const std::u16string line = kq::host::detail::Wide(commandLine);
  // The program is taken only from the command line's first argument, so a call that names it in
  // appName is refused.
  if (appName || line.empty() || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  if (!argv || count < 1) {
    if (argv) LocalFree(argv);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(kq::host::WideToUtf8(kq::host::detail::Wide(argv[i])));
  std::u16string program = kq::host::detail::Wide(argv[0]);
  LocalFree(argv);
  const auto cut = program.find_last_of(u"\\/");
  const std::u16string base = cut == std::u16string::npos ? program : program.substr(cut + 1);
  // Only the last path component is tested, so a dot in a folder name does not count: dir.1\tool
  // becomes dir.1\tool.exe, while tool.com stays as it is.
  if (base.find(u'.') == std::u16string::npos) program += u".exe";
  const std::filesystem::path file = kq::loader::ResolveModuleFile(program);
  if (file.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // The child's machine: this root and this current directory.
  std::u16string directory = kq::host::detail::Wide(currentDirectory);
  if (directory.empty()) {
    WCHAR current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    directory = current;
  }
  std::vector<std::string> env;
  // Inherited values of both variables are dropped, so the child gets just the ones appended
  // below.
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "KQ_HOST_ROOT=", 13) != 0 && std::strncmp(*e, "KQ_CURRENT_DIRECTORY=", 21) != 0)
      env.push_back(*e);
  env.push_back("KQ_HOST_ROOT=" + kq::host::Root().string());
  env.push_back("KQ_CURRENT_DIRECTORY=" + kq::host::WideToUtf8(directory));
  // These arrays point into the strings of args and env, so neither vector may change before the
  // spawn.
  std::vector<char*> argp, envp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, file.c_str(), nullptr, nullptr, argp.data(), envp.data()) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto object = std::make_shared<kq::kernel::detail::ThreadObject>();
  object->SetId(static_cast<DWORD>(pid));
  // The watcher only reaps the child and signals its handle; it is not one of the package's
  // threads and never counts in the idleness of this process.
  std::thread([object, pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit status keeps only its low 8 bits: a child that exits with 259 reports 3. One ended
    // by a signal reports 1.
    object->Finish(WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 1u);
  }).detach();
  info->hProcess = kq::kernel::AddHandle(object);
  info->hThread = kq::kernel::AddHandle(object);
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) { return GetExitCodeThread(process, exitCode); }
