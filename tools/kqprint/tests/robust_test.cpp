// kqprint where the machine gets in its way: a disk that fills up during the print, and print
// commands killed at random moments. What it leaves behind is checked in the host root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "job.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "testkit/hostroot.h"
#include "testkit/pngfile.h"
#include "testkit/program.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture that makes a large job: `side` x `side` pixels of changing colour (3000: some 90 MB
// of print stream at the default settings).
void WriteLargeImage(const fs::path& file, int side) {
  kq::testkit::PngPicture p;
  p.width = p.height = side;
  p.samples.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width * 3; ++x)
      p.samples[static_cast<std::size_t>(y) * p.width * 3 + x] = static_cast<std::uint8_t>(x * 7 + y * 3);
  kq::testkit::WritePng(file, p);
}

void WriteSmallImage(const fs::path& file) {
  kq::testkit::PngPicture p;
  p.width = p.height = 8;
  p.samples.assign(std::size_t{8} * 8 * 3, 40);
  kq::testkit::WritePng(file, p);
}

// A kqprint started on `root` with its output in files beside the root; its end is awaited by
// Wait. A file-size limit (bytes, 0 for none) applies to the program alone.
struct Started {
  pid_t pid = -1;
  fs::path out, err;
};

Started Start(const fs::path& root, const fs::path& logs, const std::string& name, const std::vector<std::string>& args,
              rlim_t fileSizeLimit = 0) {
  Started s;
  s.out = logs / (name + ".out");
  s.err = logs / (name + ".err");
  const std::string program = std::string(KQ_BIN_DIR) + "/kqprint";
  std::vector<std::string> env = {"KQ_HOST_ROOT=" + root.string(), "KQ_UI=headless"};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  kq::testkit::KeepSanitizerOptions(env);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  argv.reserve(args.size() + 2);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string out = s.out.string(), err = s.err.string();
  s.pid = ::fork();
  if (s.pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (fileSizeLimit) {
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::signal(SIGXFSZ, SIG_DFL);  // as a shell starts it: the program must look after itself
    ::execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return s;
}

// The exit status, or 128 + the signal that ended it.
int Wait(const Started& s) {
  int status = 0;
  if (::waitpid(s.pid, &status, 0) != s.pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Every file below `folder` whose name begins with `prefix`.
std::vector<fs::path> FilesNamed(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename().string().rfind(prefix, 0) == 0) found.push_back(it->path());
  return found;
}

std::size_t Count(const fs::path& folder) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

// No job still being written or printed; a spool file for every job that keeps one, and none
// for a job that left the queue undelivered.
void ExpectNoJobLeft(const fs::path& root) {
  std::size_t spooled = 0;
  for (const auto& job : kq::spooler::Jobs()) {
    SCOPED_TRACE(job.id);
    EXPECT_EQ(job.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING), 0u);
    const bool kept = fs::exists(root / "spooler" / "jobs" / (std::to_string(job.id) + ".spl"));
    spooled += kept ? 1 : 0;
    EXPECT_FALSE(kept && !job.inQueue && job.delivery.empty());
  }
  EXPECT_EQ(Count(root / "spooler" / "jobs"), spooled) << "a spool file of no job";
}

// No entry of an ended process in the process table.
void ExpectNoEndedProcess(const fs::path& root) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(root / "kernel" / "procs", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const pid_t pid = static_cast<pid_t>(std::stol(it->path().filename().string()));
    EXPECT_TRUE(::kill(pid, 0) == 0 || errno != ESRCH) << "an entry of the ended process " << pid;
  }
}

// What a print that did not finish may not leave: temporary files of the driver and of kqprint,
// spool files of jobs that are no longer in the queue, a job still printing, dead processes in
// the process table.
void ExpectNothingLeft(const fs::path& root) {
  EXPECT_TRUE(FilesNamed(root / "Users", "VLQ").empty());
  EXPECT_TRUE(FilesNamed(root / "Temp", "kqprint-").empty());
  ExpectNoJobLeft(root);
  ExpectNoEndedProcess(root);
}

// The stores of the root as ./run check-root reads them.
void ExpectStoresWhole(const fs::path& root) {
  const auto check = kq::testkit::RunProgram(fs::path(KQ_BIN_DIR) / "checkroot", {root.string()}, {}, 60000);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

class KqprintRobust : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(logs_);
    WriteSmallImage(logs_ / "small.png");
    WriteLargeImage(logs_ / "large.png", 3000);
    WriteLargeImage(logs_ / "medium.png", 1500);
  }
  void TearDown() override {
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(logs_, ec);
  }

  // A host root on a file system of `bytes`, where the test may mount one; else none.
  bool SmallDisk(std::size_t bytes) {
    disk_ = logs_ / "disk";
    fs::create_directories(disk_);
    const std::string size = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", disk_.c_str(), "tmpfs", 0, size.c_str()) == 0;
    return mounted_;
  }

  kq::testkit::TempHostRoot root_;
  fs::path logs_ = root_.path().parent_path() / (root_.path().filename().string() + "-logs");
  fs::path disk_;
  bool mounted_ = false;
};

TEST_F(KqprintRobust, AFullDiskFailsThePrintWithAClearMessageAndGivesItsRoomBack) {
  // On a file system of its own where the test may mount one, filled but for 8 MB once the
  // driver is installed (and room to lay it out again); else under a file-size limit that the large job passes.
  const bool disk = SmallDisk(512u << 20);
  const fs::path root = disk ? disk_ / "root" : root_.path();
  kq::host::SetRoot(root);
  const rlim_t limit = disk ? 0 : 16u << 20;
  const std::string small = (logs_ / "small.png").string(), large = (logs_ / "large.png").string();

  // A first print lays out the root and the driver.
  Started first = Start(root, logs_, "first", {small});
  ASSERT_EQ(Wait(first), 0) << ReadAll(first.err);
  const std::size_t spoolFiles = Count(root / "spooler" / "jobs");
  if (disk) {
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(disk_.c_str(), &fs), 0);
    const off_t free = static_cast<off_t>(fs.f_bavail) * static_cast<off_t>(fs.f_frsize);
    const int ballast = ::open((disk_ / "ballast").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(ballast, 0);
    // Room for the driver's files, which each start lays out again, and 8 MB of the job.
    off_t driver = 0;
    for (const auto& e : fs::directory_iterator(root / "Windows/System32/spool/drivers/x64/3"))
      driver += static_cast<off_t>(e.file_size());
    ASSERT_EQ(::posix_fallocate(ballast, 0, free - driver - (off_t{8} << 20)), 0);
    ::close(ballast);
  }

  Started full = Start(root, logs_, "full", {large}, limit);
  EXPECT_EQ(Wait(full), 1) << "exit 1, not ended by a signal: " << ReadAll(full.err);
  const std::string said = ReadAll(full.err);
  EXPECT_NE(said.find("large.png was not printed: "), std::string::npos) << said;
  if (disk) {
    EXPECT_NE(said.find("the disk of " + root.string() + " is full"), std::string::npos) << said;
  }
  EXPECT_EQ(Count(root / "spooler" / "jobs"), spoolFiles) << "the failed job's spool file is gone";
  ExpectNothingLeft(root);
  ExpectStoresWhole(root);

  Started after = Start(root, logs_, "after", {small}, limit);
  EXPECT_EQ(Wait(after), 0) << ReadAll(after.err);
  EXPECT_NE(ReadAll(after.out).find("Printed "), std::string::npos);
}

TEST_F(KqprintRobust, ARootThatCannotBeWrittenIsNamedInTheMessage) {
  if (!SmallDisk(64u << 20)) GTEST_SKIP() << "the test may not mount a file system of its own";
  const fs::path root = disk_ / "root";
  const std::string small = (logs_ / "small.png").string();
  Started first = Start(root, logs_, "first", {small});
  ASSERT_EQ(Wait(first), 0) << ReadAll(first.err);
  ASSERT_EQ(::mount(nullptr, disk_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  Started refused = Start(root, logs_, "refused", {small});
  EXPECT_EQ(Wait(refused), 1);
  // A folder of the root that it cannot write, and why (not a module it would copy there).
  const std::string said = ReadAll(refused.err);
  EXPECT_NE(said.find(" " + root.string() + "/"), std::string::npos) << said;
  EXPECT_NE(said.find(": Read-only file system"), std::string::npos) << said;
  EXPECT_EQ(said.find(KQ_BIN_DIR), std::string::npos) << said;
}

TEST_F(KqprintRobust, EightPrintsAtOnceIntoOneRootEachMakeTheirOwnWholeJob) {
  const fs::path root = root_.path();
  // Four images, and one of them four times more.
  std::vector<std::string> images;
  for (int i = 0; i < 4; ++i) {
    kq::testkit::PngPicture p;
    p.width = 300 + 40 * i;
    p.height = 200 + 30 * i;
    p.samples.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    for (std::size_t k = 0; k < p.samples.size(); ++k) p.samples[k] = static_cast<std::uint8_t>(k * (i + 3));
    images.push_back((logs_ / ("picture-" + std::to_string(i) + ".png")).string());
    kq::testkit::WritePng(images.back(), p);
  }
  for (int i = 0; i < 4; ++i) images.push_back(images[0]);

  std::vector<Started> prints;
  for (std::size_t i = 0; i < images.size(); ++i)
    prints.push_back(Start(root, logs_, "print-" + std::to_string(i), {images[i]}));
  std::vector<std::string> files;
  for (std::size_t i = 0; i < prints.size(); ++i) {
    SCOPED_TRACE("print " + std::to_string(i) + " of " + images[i]);
    EXPECT_EQ(Wait(prints[i]), 0) << ReadAll(prints[i].err);
    // Its own file, named after the image, holding one whole job; no other process's words.
    const std::string said = ReadAll(prints[i].out);
    const std::size_t at = said.rfind(": ");
    const std::size_t end = said.rfind(" (");
    ASSERT_NE(at, std::string::npos) << said;
    ASSERT_NE(end, std::string::npos) << said;
    const std::string file = said.substr(at + 2, end - at - 2);
    EXPECT_EQ(fs::path(file).parent_path(), root / "spooler" / "output") << said;
    EXPECT_EQ(fs::path(file).filename().string().rfind(fs::path(images[i]).stem().string(), 0), 0u) << file;
    const std::string bytes = ReadAll(file);
    kqprint::SpooledJob job;
    job.size = bytes.size();
    job.pages = 1;
    job.head = bytes.substr(0, kqprint::kHeadBytes);
    job.tail = bytes.substr(bytes.size() > kqprint::kTailBytes ? bytes.size() - kqprint::kTailBytes : 0);
    EXPECT_TRUE(kqprint::CompleteJob(job, false)) << file;
    EXPECT_EQ(ReadAll(prints[i].err), "");
    files.push_back(file);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(std::unique(files.begin(), files.end()), files.end()) << "two prints named one file";
  ExpectNothingLeft(root);
  ExpectStoresWhole(root);
}

TEST_F(KqprintRobust, EightPrintsAtOnceEachShowOnlyTheirOwnDriversMessage) {
  const fs::path root = root_.path();
  // Trans files of the width of the 7x8 Youth (4,200 pixels) broken in two ways, each failing the
  // first band with a code of its own: a first row record that is none (-855), and a row record
  // followed by no data record (-856).
  const std::string header("\x23\x23\0\0\0\0\0\x08\x10\x68\x01\x04\0\0\0\0", 16);
  const std::string noRow = header + std::string(16, '\x55');
  const std::string noData =
      header + std::string("\x23\x23\0\x56", 4) + std::string(12, '\0') + std::string(12, '\x55');
  std::ofstream(logs_ / "no-row.qdtr", std::ios::binary) << noRow;
  std::ofstream(logs_ / "no-data.qdtr", std::ios::binary) << noData;
  const struct {
    const char* trans;  // nullptr: the small picture, printed whole
    int code;
  } kinds[] = {{"no-row.qdtr", -855}, {"no-data.qdtr", -856}, {nullptr, 0}, {nullptr, 0}};

  std::vector<Started> prints;
  for (int i = 0; i < 8; ++i) {
    const auto& kind = kinds[i % 4];
    std::vector<std::string> args{"--platen", "7x8 Youth"};
    if (kind.trans)
      args.insert(args.end(), {"--trans-file", (logs_ / kind.trans).string()});
    else
      args.push_back((logs_ / "small.png").string());
    prints.push_back(Start(root, logs_, "print-" + std::to_string(i), args));
  }
  for (int i = 0; i < 8; ++i) {
    const auto& kind = kinds[i % 4];
    SCOPED_TRACE("print " + std::to_string(i) + (kind.trans ? std::string(" of ") + kind.trans : ""));
    const int status = Wait(prints[i]);
    const std::string said = ReadAll(prints[i].err);
    if (!kind.trans) {
      EXPECT_EQ(status, 0) << said;
      EXPECT_EQ(said, "") << "no other print's message";
      continue;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "kqprint: the driver reports: Internal Error(" + std::to_string(kind.code) +
                        ")\n"
                        "kqprint: the test chart was not printed: the driver did not finish the job (the driver's "
                        "message is above); nothing was sent to the queue's port\n")
        << "its own message, once";
  }
  EXPECT_FALSE(fs::exists(root / "Windows" / "kqdata.kqd")) << "no print wrote the messenger's own file";
  ExpectNothingLeft(root);
  ExpectStoresWhole(root);
}

TEST_F(KqprintRobust, PrintsKilledAtRandomMomentsLeaveNothingOfThemBehind) {
  const fs::path root = root_.path();
  const std::string small = (logs_ / "small.png").string(), large = (logs_ / "medium.png").string();
  Started first = Start(root, logs_, "first", {small});
  ASSERT_EQ(Wait(first), 0) << ReadAll(first.err);

  // Each print is killed once the root has seen a random number of changes to its files (the
  // spool file, the driver's temporary files, the stores): before, during or after the page.
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const fs::path& folder : {root / "spooler", root / "spooler" / "jobs", root / "Temp", root / "kernel" / "procs",
                                 root / "Users" / "user" / "AppData" / "Local" / "Veltrin"}) {
    fs::create_directories(folder);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE), 0);
  }
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 6; ++round) {
    const int after = std::uniform_int_distribution<int>(1, 15000)(random);
    SCOPED_TRACE("killed after " + std::to_string(after) + " changes");
    Started print = Start(root, logs_, "killed-" + std::to_string(round), {large});
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, print.pid, 0));
    ASSERT_GE(ended, 0);
    int seen = 0;
    char events[16384];
    while (seen < after) {
      pollfd fds[2] = {{watch, POLLIN, 0}, {ended, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[1].revents) break;  // it ended on its own first
      if (!fds[0].revents) continue;
      const ssize_t n = ::read(watch, events, sizeof events);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;
           at += static_cast<ssize_t>(sizeof(inotify_event)) + reinterpret_cast<const inotify_event*>(events + at)->len)
        ++seen;
    }
    ::kill(print.pid, SIGKILL);
    Wait(print);
    ::close(ended);
  }
  ::close(watch);

  Started last = Start(root, logs_, "last", {small});
  EXPECT_EQ(Wait(last), 0) << ReadAll(last.err);
  ExpectNothingLeft(root);
  ExpectStoresWhole(root);
}

}  // namespace
