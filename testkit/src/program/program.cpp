/*
 * Starts programs with an environment built for the test and reports how they ended.
 * RunProgramCopy runs a copy from a chosen folder and waits for as long as it takes, while
 * RunProgram collects both output streams under a time guard. Argument and environment arrays are
 * built before the fork, so the child has only system calls left to make. RecordedMessageBoxes
 * reads a log below the same kind of root folder.
 */
#include "testkit/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kq::testkit {

// Carries the sanitizer settings of the test process over to a program that otherwise gets a
// replaced environment. An entry the caller already gave wins over the inherited one.
void KeepSanitizerOptions(std::vector<std::string>& env) {
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    const std::string prefix = std::string(name) + "=";
    bool given = false;
    for (const std::string& e : env) given = given || e.rfind(prefix, 0) == 0;
    if (!given) env.push_back(prefix + value);
  }
}

// The program sees only the two KQ variables and the sanitizer options, not PATH or HOME. The
// result is its exit code, 127 when it could not be executed, or -1 when the fork failed or a
// signal ended it. A failing copy throws.
int RunProgramCopy(const std::filesystem::path& root, const std::filesystem::path& program, const std::string& fileName,
                   const std::vector<std::string>& arguments) {
  const std::filesystem::path copy = root / fileName;
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  std::string env = "KQ_HOST_ROOT=" + root.string();
  std::string headless = "KQ_UI=headless";  // the copy's windows are for the test driver
  std::string path = copy.string();
  std::vector<std::string> args = arguments;
  // The pointers refer into path and args, so neither may change until the fork.
  std::vector<char*> argv = {path.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> kept = {env, headless};
  KeepSanitizerOptions(kept);
  std::vector<char*> envp;
  envp.reserve(kept.size() + 1);
  for (std::string& e : kept) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, int guardMs) {
  ProgramResult result;
  int out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the new program, apart from the copies that dup2
  // makes as its standard output and error, which do not carry the flag. The parent closes its own
  // write ends after the fork, since otherwise the reads would never see the end of the output.
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  std::string path = program.string();
  std::vector<std::string> args = arguments;
  std::vector<char*> argv = {path.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = environment;
  KeepSanitizerOptions(env);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(out[0]);
    ::close(err[0]);
    return result;
  }
  // Both pipes are read until the program closes them (it ended) or the guard passes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
  // Both pipes are polled together: reading one to its end first could block a program that has
  // filled the other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open = 2;
  bool ended = false;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Also reached when the program has ended but a process it started still holds a pipe open.
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ended = true;
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up is handled by reading as well, because output may still be waiting in the pipe;
      // the end shows as a read of 0.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe can be waited for alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // After the guard the status is -1 whatever waitpid says, and the output read so far is kept in
  // the result.
  result.status = !ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A log that does not exist reads as an empty string.
std::string RecordedMessageBoxes(const std::filesystem::path& root) {
  std::ifstream log(root / "ui" / "messageboxes.jsonl");
  return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
}

}  // namespace kq::testkit
