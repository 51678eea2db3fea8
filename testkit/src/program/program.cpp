#include "testkit/program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <utility>

namespace kq::testkit {

int RunProgram(const std::filesystem::path& root, const std::filesystem::path& program,
               const std::vector<std::string>& arguments, const std::filesystem::path& output,
               const std::filesystem::path& errors) {
  std::string env = "KQ_HOST_ROOT=" + root.string();
  std::string path = program.string();
  std::vector<std::string> args = arguments;
  std::vector<char*> argv = {path.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* envp[] = {env.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& [file, fd] : {std::pair{&output, STDOUT_FILENO}, std::pair{&errors, STDERR_FILENO}}) {
      if (file->empty()) continue;
      const int to = ::open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (to < 0 || ::dup2(to, fd) < 0) ::_exit(127);
    }
    ::execve(path.c_str(), argv.data(), envp);
    ::_exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgramCopy(const std::filesystem::path& root, const std::filesystem::path& program, const std::string& fileName,
                   const std::vector<std::string>& arguments) {
  const std::filesystem::path copy = root / fileName;
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  return RunProgram(root, copy, arguments);
}

std::string RecordedMessageBoxes(const std::filesystem::path& root) {
  std::ifstream log(root / "ui" / "messageboxes.jsonl");
  return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
}

}  // namespace kq::testkit
