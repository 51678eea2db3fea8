#include "testkit/program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace kq::testkit {

int RunProgramCopy(const std::filesystem::path& root, const std::filesystem::path& program, const std::string& fileName,
                   const std::vector<std::string>& arguments) {
  const std::filesystem::path copy = root / fileName;
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  std::string env = "KQ_HOST_ROOT=" + root.string();
  std::string path = copy.string();
  std::vector<std::string> args = arguments;
  std::vector<char*> argv = {path.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* envp[] = {env.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(path.c_str(), argv.data(), envp);
    ::_exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RecordedMessageBoxes(const std::filesystem::path& root) {
  std::ifstream log(root / "ui" / "messageboxes.jsonl");
  return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
}

}  // namespace kq::testkit
