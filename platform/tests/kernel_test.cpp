/*
 * Checks the platform's Win32-style kernel calls on a POSIX host: named objects, waits, threads,
 * files, the registry and impersonation. Peer runs a helper program on the same temporary host
 * root and sends it a command a line, so a test can move two processes step by step and kill one
 * to see what stays behind. To know that a thread has reached its wait, the tests call
 * WaitUntilIdle or WaitUntilProcessIdle before they act. Some put the clock under manual control,
 * which the fixture undoes. An error code is read straight after the call it belongs to, before
 * another call can replace it.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "testkit/hostroot.h"

namespace {

// The second process: the peer program, driven one command line at a time over pipes.
class Peer {
 public:
  // Starts the helper with its standard input and output on two pipes. In each pair index 0 is the
  // end to read from and index 1 the end to write to.
  explicit Peer(const std::filesystem::path& root) {
    int toPeer[2], fromPeer[2];
    // If this returns early the streams stay null and pid_ stays -1, which the destructor allows
    // for.
    if (::pipe(toPeer) != 0 || ::pipe(fromPeer) != 0) return;
    // The strings are built before the fork. The test process may have other threads, and then the
    // child should do nothing but system calls before it executes the program.
    std::string env = "KQ_HOST_ROOT=" + root.string();
    std::string headless = "KQ_UI=headless";  // its message boxes are answered for the test
    const char* path = KQ_PLATFORM_PEER;
    char* argv[] = {const_cast<char*>(path), nullptr};
    // This list is the helper's whole environment; nothing is inherited from the test process.
    char* envp[] = {env.data(), headless.data(), nullptr};
    pid_ = ::fork();
    // The child closes the test's ends as well, since with its own copy of the writing end it
    // would never see the end of its input. If the program cannot be executed the child leaves
    // with 127, and the test then reads "<eof>".
    if (pid_ == 0) {
      ::dup2(toPeer[0], 0);
      ::dup2(fromPeer[1], 1);
      ::close(toPeer[1]);
      ::close(fromPeer[0]);
      ::execve(path, argv, envp);
      ::_exit(127);
    }
    ::close(toPeer[0]);
    ::close(fromPeer[1]);
    // The streams take over the descriptors, so fclose closes them. The child's ends are closed
    // here by now, which lets a read report the end of file once the helper is gone.
    in_ = ::fdopen(toPeer[1], "w");
    out_ = ::fdopen(fromPeer[0], "r");
  }
  ~Peer() {
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    // The test for a positive pid matters: Kill leaves -1 behind, and kill with -1 would signal
    // every process the user may signal. Waiting for the child keeps it from staying as a zombie.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would close the same streams and kill the same process a second time.
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // The newline ends the command. The stream to a pipe is buffered, so without the flush the
  // helper might not get the command and Ask would wait for an answer that does not come.
  void Send(const std::string& command) {
    std::fputs((command + "\n").c_str(), in_);
    std::fflush(in_);
  }
  // Blocks until the helper has written a line and returns it without its newline. A helper that
  // has ended gives "<eof>", so a comparison fails with a readable text.
  std::string Read() {
    char buf[256];
    if (!std::fgets(buf, sizeof(buf), out_)) return "<eof>";
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // For commands that answer at once. Where a second line comes later, as after "block", the test
  // fetches it with Read.
  std::string Ask(const std::string& command) {
    Send(command);
    return Read();
  }
  // Returns only when the process has been reaped, so the system has closed its descriptors and
  // dropped its file locks before the test goes on.
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // From here on pid() gives -1, so a test that needs the number must take it before the kill.
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

// The helper writes codes in decimal, so ERROR_ALREADY_EXISTS appears as 183 in its answers.
std::string Code(DWORD v) { return std::to_string(v); }

class Kernel : public ::testing::Test {
 protected:
  // Puts the clock back even when a test stopped at a failed assertion, so that the timed waits of
  // the next test can run out.
  void TearDown() override { kq::clock::SetReal(); }
  kq::testkit::TempHostRoot root_;
};

TEST_F(Kernel, GlobalMutexLivesWhileAProcessHoldsIt) {
  Peer a(root_.path());
  ASSERT_EQ(a.Ask("mutex Global\\KQ-Test_Mutex"), "ok 0");  // A creates it

  HANDLE h = CreateMutexW(nullptr, FALSE, u"Global\\KQ-Test_Mutex");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // This handle must go before the kill. While it is open it would keep the mutex alive, and the
  // test could not tell whether the killed process left anything.
  EXPECT_TRUE(CloseHandle(h));

  a.Kill();  // SIGKILL: no chance to close anything
  h = CreateMutexW(nullptr, FALSE, u"Global\\KQ-Test_Mutex");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // nothing was left behind
  EXPECT_TRUE(CloseHandle(h));
}

// Once a prefix is kept private, the same name stands for two separate mutexes, one in each
// process. Both directions are checked.
TEST_F(Kernel, NamesKeptPrivateAreThisProcesssOwnAndReachNoOtherProcess) {
  Peer a(root_.path());
  ASSERT_EQ(a.Ask("mutex Global\\KQ-Own_Mutex"), "ok 0");
  // The helper has its mutex already, so the next open would find it if the name were still
  // shared.
  kq::kernel::KeepNamesPrivate(u"Global\\KQ-Own_");
  // The peer's object of that name is not this process's...
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\KQ-Own_Mutex"), nullptr);
  HANDLE own = CreateMutexW(nullptr, FALSE, u"Global\\KQ-Own_Mutex");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // ...nor is this one the peer's, while names of other prefixes are still shared.
  EXPECT_EQ(a.Ask("close Global\\KQ-Own_Mutex"), "ok");
  // This process still holds its own mutex of that name. The helper finds nothing because its only
  // handle to its own one was closed just before.
  EXPECT_EQ(a.Ask("open-mutex Global\\KQ-Own_Mutex"), "fail " + Code(ERROR_FILE_NOT_FOUND));
  HANDLE shared = CreateMutexW(nullptr, FALSE, u"Global\\KQ-Shared_Mutex");
  EXPECT_EQ(a.Ask("open-mutex Global\\KQ-Shared_Mutex"), "ok");
  CloseHandle(shared);
  CloseHandle(own);
}

TEST_F(Kernel, AFileKeptPrivateIsThisProcesssOwnAndTheOthersKeepTheSharedOne) {
  const auto shared = root_.path() / "Windows" / "shared.dat";
  std::filesystem::create_directories(shared.parent_path());
  // The stream is a temporary, closed at the end of the statement, so the text is in the file
  // before the name is made private.
  std::ofstream(shared, std::ios::binary) << "the others' record";
  kq::kernel::KeepFilePrivate(u"C:\\Windows\\shared.dat");
  // This process's copy does not exist until it writes it, and then it holds its own bytes.
  EXPECT_EQ(CreateFileW(u"C:\\Windows\\shared.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Creating the file through the same Windows path makes the private copy; the stream further
  // down reads the host path to show that the shared one kept its text.
  HANDLE own = CreateFileW(u"C:\\Windows\\shared.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(own, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(own, "mine", 4, &written, nullptr));
  CloseHandle(own);
  char back[8] = {};
  DWORD read = 0;
  HANDLE again = CreateFileW(u"C:\\Windows\\shared.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(ReadFile(again, back, sizeof back, &read, nullptr));
  CloseHandle(again);
  EXPECT_EQ(std::string(back, read), "mine");
  // The shared file is as the others left it, and another process still opens that one (held
  // open by it, so that this process's copy is seen to be another file).
  std::ifstream in(shared, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the others' record");
  Peer other(root_.path());
  ASSERT_EQ(other.Ask("file C:\\Windows\\shared.dat read"), "ok");
  // Both sides open without sharing, so with one file between them this open would fail with a
  // sharing violation.
  HANDLE mine = CreateFileW(u"C:\\Windows\\shared.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(mine, INVALID_HANDLE_VALUE) << "no sharing conflict with the other process's handle";
  if (mine != INVALID_HANDLE_VALUE) CloseHandle(mine);
}

TEST_F(Kernel, TheProcessTableKeepsNoEntryOfAProcessThatWasKilledOnceAnotherStarts) {
  const auto procs = root_.path() / "kernel" / "procs";
  // Two processes with a registered thread each: each has its entry.
  Peer killed(root_.path()), living(root_.path());
  for (Peer* p : {&killed, &living}) {
    // Only the first two characters are compared, because the first helper creates the event and
    // answers "ok 0" while the second finds it there and answers "ok 183".
    ASSERT_EQ(p->Ask("event Global\\KQ-Table_Event manual unset").substr(0, 2), "ok");
    // The helper answers and then goes into its wait, so its thread is registered and its entry
    // has been written.
    ASSERT_EQ(p->Ask("block Global\\KQ-Table_Event"), "blocking");
  }
  // The path is worked out before the kill, since pid() no longer gives the number afterwards.
  const auto killedEntry = procs / std::to_string(killed.pid());
  const auto livingEntry = procs / std::to_string(living.pid());
  ASSERT_TRUE(std::filesystem::exists(killedEntry));
  ASSERT_TRUE(std::filesystem::exists(livingEntry));
  killed.Kill();
  EXPECT_TRUE(std::filesystem::exists(killedEntry)) << "nothing ran at its end";

  // The next process that starts takes the killed one's entry away, and only that one.
  Peer next(root_.path());
  ASSERT_EQ(next.Ask("event Global\\KQ-Table_Event manual unset").substr(0, 2), "ok");
  ASSERT_EQ(next.Ask("block Global\\KQ-Table_Event"), "blocking");
  EXPECT_FALSE(std::filesystem::exists(killedEntry));
  EXPECT_TRUE(std::filesystem::exists(livingEntry));
  EXPECT_TRUE(std::filesystem::exists(procs / std::to_string(next.pid())));
}

TEST_F(Kernel, ObjectOutlivesAKilledHolderWhileAnotherHoldsIt) {
  Peer a(root_.path());
  ASSERT_EQ(a.Ask("mutex Global\\KQ-Kept"), "ok 0");
  // This second handle is what keeps the object alive when the helper is killed.
  HANDLE kept = CreateMutexW(nullptr, FALSE, u"Global\\KQ-Kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  a.Kill();

  HANDLE again = OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\KQ-Kept");
  EXPECT_NE(again, nullptr);
  HANDLE created = CreateMutexW(nullptr, FALSE, u"Global\\KQ-Kept");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(created);
  CloseHandle(again);

  // And a third process sees it too, until the last handle goes.
  Peer c(root_.path());
  EXPECT_EQ(c.Ask("mutex Global\\KQ-Kept"), "ok " + Code(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(c.Ask("close Global\\KQ-Kept"), "ok");
  // The other handles, here and in the third process, are closed by now, so this one is the last
  // and the name goes with it.
  CloseHandle(kept);
  EXPECT_EQ(c.Ask("open-mutex Global\\KQ-Kept"), "fail " + Code(ERROR_FILE_NOT_FOUND));
}

TEST_F(Kernel, ManualEventSetInOneProcessWakesAWaitInAnother) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Global\\KQ-Test_Event");
  ASSERT_NE(event, nullptr);
  Peer a(root_.path());
  ASSERT_EQ(a.Ask("event Global\\KQ-Test_Event manual unset"), "ok " + Code(ERROR_ALREADY_EXISTS));

  struct Arg {
    HANDLE event;
  } arg{event};
  // The thread returns the result of its wait as its exit code, which lets the test read it later.
  // The argument lives in the test's frame, so the thread has to end before the test does.
  HANDLE waiter = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<Arg*>(p)->event, 60000); }, &arg, 0,
      nullptr);
  ASSERT_NE(waiter, nullptr);
  ASSERT_TRUE(kq::kernel::WaitUntilIdle());  // the waiter is blocked in its wait
  // The thread's handle is not signalled while the thread runs, so the timeout shows that it is
  // still in its wait.
  EXPECT_EQ(WaitForSingleObject(waiter, 0), WAIT_TIMEOUT);

  EXPECT_EQ(a.Ask("set Global\\KQ-Test_Event"), "ok");
  EXPECT_EQ(WaitForSingleObject(waiter, 60000), WAIT_OBJECT_0);
  // Starts at a value that differs from WAIT_OBJECT_0, which is 0, so the check below proves that
  // the exit code was written.
  DWORD code = 99;
  EXPECT_TRUE(GetExitCodeThread(waiter, &code));
  EXPECT_EQ(code, WAIT_OBJECT_0);
  // Manual reset: it stays set for everyone until reset.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(a.Ask("wait Global\\KQ-Test_Event 0"), "wait 0");
  EXPECT_EQ(a.Ask("reset Global\\KQ-Test_Event"), "ok");
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(waiter);
  CloseHandle(event);
}

// A wait on an address parks its thread until a wake, returns at once when the value already
// differs, and refuses sizes other than 1, 2, 4 and 8 bytes.
TEST_F(Kernel, WaitOnAddressParksUntilWoken) {
  struct Arg {
    std::atomic<std::uint32_t> value{7};
    std::atomic<int> looks{0};
  } arg;
  HANDLE waiter = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* a = static_cast<Arg*>(p);
        std::uint32_t seen = 7;
        // The wait may return without a change of the value, so the thread looks again and waits
        // once more while it still reads 7.
        while (a->value.load() == seen) {
          a->looks.fetch_add(1);
          WaitOnAddress(&a->value, &seen, sizeof seen, INFINITE);
        }
        return a->value.load();
      },
      &arg, 0, nullptr);
  ASSERT_NE(waiter, nullptr);
  ASSERT_TRUE(kq::kernel::WaitUntilIdle());  // the waiter is parked in its wait
  EXPECT_EQ(WaitForSingleObject(waiter, 0), WAIT_TIMEOUT);
  EXPECT_GE(arg.looks.load(), 1);
  // The store has to come before the wake. The other way round, the thread could wake, still read
  // 7 and park again with no further wake to come.
  arg.value.store(9);
  WakeByAddressAll(&arg.value);
  EXPECT_EQ(WaitForSingleObject(waiter, 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(waiter, &code));
  EXPECT_EQ(code, 9u);
  CloseHandle(waiter);

  std::uint16_t small = 3, other = 4;
  EXPECT_TRUE(WaitOnAddress(&small, &other, sizeof small, INFINITE));  // differs: no wait
  std::uint64_t wide = 5;
  SetLastError(0);
  // The size is checked although the values are equal and the time is unlimited; without the
  // refusal this call would not return.
  EXPECT_FALSE(WaitOnAddress(&wide, &wide, 3, INFINITE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(WaitOnAddress(&wide, &wide, sizeof wide, 0));  // equal, no time to wait
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
}

// A value that another thread stores while the waiter looks at it: the wait reads it as one
// atomic load of its size (the store and the look do not race), and the waiter sees the last one.
TEST_F(Kernel, WaitOnAddressLooksAtAValueStoredMeanwhile) {
  // The last value is a multiple of 1024, 1,048,576 = 1024 * 1024, so the final store is followed
  // by a wake. Without that wake the waiter could stay parked on the value before it.
  static constexpr std::uint32_t kLast = 1 << 20;
  std::atomic<std::uint32_t> value{0};
  HANDLE publisher = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* v = static_cast<std::atomic<std::uint32_t>*>(p);
        for (std::uint32_t n = 1; n <= kLast; ++n) {
          v->store(n);
          if (n % 1024 == 0) WakeByAddressAll(v);  // the waiter mostly looks while the stores go on
        }
        return 0;
      },
      &value, 0, nullptr);
  ASSERT_NE(publisher, nullptr);
  // The wait returns when the value differs from the one seen last, so each round passes on the
  // newest value and stores in between may be missed.
  std::uint32_t seen = 0;
  while (seen != kLast) {
    EXPECT_TRUE(WaitOnAddress(&value, &seen, sizeof seen, INFINITE));
    const std::uint32_t now = value.load();
    // The stored numbers only rise, so a smaller one would mean a torn or outdated read.
    ASSERT_GE(now, seen);
    seen = now;
  }
  EXPECT_EQ(WaitForSingleObject(publisher, 60000), WAIT_OBJECT_0);
  CloseHandle(publisher);
}

TEST_F(Kernel, MutexOfAKilledOwnerIsAbandoned) {
  Peer a(root_.path());
  // With "owned" the helper holds the mutex and not just a handle to it, which is what makes the
  // kill an abandonment.
  ASSERT_EQ(a.Ask("mutex Global\\KQ-Owned owned"), "ok 0");
  HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\KQ-Owned");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);  // A owns it
  a.Kill();
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_ABANDONED);  // taken, and reported so
  // The abandoned wait did hand over ownership, so the release succeeds. After it the mutex is an
  // ordinary one again.
  EXPECT_TRUE(ReleaseMutex(h));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);  // reported once
  EXPECT_TRUE(ReleaseMutex(h));
  CloseHandle(h);
}

TEST_F(Kernel, MutexHandsOverBetweenProcesses) {
  // The creator owns the mutex from the start, so the helper's first wait has to time out.
  HANDLE h = CreateMutexW(nullptr, TRUE, u"Global\\KQ-Handover");
  ASSERT_NE(h, nullptr);
  Peer a(root_.path());
  ASSERT_EQ(a.Ask("mutex Global\\KQ-Handover"), "ok " + Code(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(a.Ask("wait Global\\KQ-Handover 0"), "wait " + Code(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(h));
  EXPECT_EQ(a.Ask("wait Global\\KQ-Handover 60000"), "wait 0");
  // The handle here is still good, but ownership is with the living helper, so the result is a
  // timeout and not WAIT_ABANDONED.
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);  // A owns it now, alive
  CloseHandle(h);
}

TEST_F(Kernel, GlobalAndSessionNamesAreApart) {
  Peer a(root_.path());
  // A name without a prefix belongs to the session. The Global name below must therefore be new,
  // while the plain name and the Local one both lead to this mutex.
  ASSERT_EQ(a.Ask("mutex KQ-Scoped"), "ok 0");
  HANDLE global = CreateMutexW(nullptr, FALSE, u"Global\\KQ-Scoped");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE session = CreateMutexW(nullptr, FALSE, u"KQ-Scoped");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // the same user's session name
  HANDLE local = CreateMutexW(nullptr, FALSE, u"Local\\KQ-Scoped");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(global);
  CloseHandle(session);
  CloseHandle(local);
}

TEST_F(Kernel, ProcessIdleWhileItsThreadsWait) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"Global\\KQ-Idle");
  Peer a(root_.path());
  ASSERT_EQ(a.Ask("event Global\\KQ-Idle auto unset"), "ok " + Code(ERROR_ALREADY_EXISTS));
  std::string pidLine = a.Ask("pid");
  // The answer is "pid " and the number, so the number begins at the fifth character.
  DWORD pid = static_cast<DWORD>(std::stoul(pidLine.substr(4)));
  EXPECT_FALSE(kq::kernel::ProcessIdle(pid));  // no registered thread yet
  EXPECT_EQ(a.Ask("block Global\\KQ-Idle"), "blocking");
  // The "blocking" answer comes before the wait itself, so the test waits until the thread has
  // parked before it sets the event.
  ASSERT_TRUE(kq::kernel::WaitUntilProcessIdle(pid));
  EXPECT_TRUE(SetEvent(event));
  // This is the second line of the "block" command, sent when the wait has ended; 0 is
  // WAIT_OBJECT_0.
  EXPECT_EQ(a.Read(), "woke 0");
  // The automatic event was consumed by A's wait.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

// A value goes from the helper to this process and a changed one goes back, so both sides must
// read what the other wrote last and not a copy they loaded earlier.
TEST_F(Kernel, RegistryChangesAreSeenByTheOtherProcess) {
  Peer a(root_.path());
  EXPECT_EQ(a.Ask("regset SOFTWARE\\Veltrin\\KQV-6_PT_Tools SetupLangID 1041"), "ok 0");
  HKEY k = nullptr;
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6_PT_Tools", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &k),
      ERROR_SUCCESS);
  // The size goes in as the room in v and has to cover a DWORD's four bytes.
  DWORD v = 0, size = 4;
  ASSERT_EQ(RegQueryValueExW(k, u"SetupLangID", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 1041u);
  v = 2052;
  ASSERT_EQ(RegSetValueExW(k, u"SetupLangID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(a.Ask("regget SOFTWARE\\Veltrin\\KQV-6_PT_Tools SetupLangID"), "value 2052");
}

// ---- One process -------------------------------------------------------------------------------

TEST_F(Kernel, NamedObjectGoesWithItsLastHandle) {
  HANDLE a = CreateEventW(nullptr, TRUE, TRUE, u"KQ-Last");
  ASSERT_NE(a, nullptr);
  HANDLE b = OpenEventW(SYNCHRONIZE, FALSE, u"KQ-Last");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // the same object, still set
  CloseHandle(a);
  HANDLE c = OpenEventW(SYNCHRONIZE, FALSE, u"KQ-Last");  // b still holds it
  EXPECT_NE(c, nullptr);
  CloseHandle(b);
  CloseHandle(c);
  // Clears the thread's error first, so the code checked below must come from the failed open.
  SetLastError(0);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"KQ-Last"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A session name is kept as an entry in a directory named after the user id. The entry has to go
  // with the last handle, or a later create would find the name taken.
  EXPECT_FALSE(
      std::filesystem::exists(root_.path() / "kernel" / ("session-" + std::to_string(::getuid())) / "KQ-Last"));
}

TEST_F(Kernel, OpenOfAMissingNameAndKindMismatch) {
  SetLastError(0);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\KQ-Nobody"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE m = CreateMutexW(nullptr, FALSE, u"KQ-Kind");
  ASSERT_NE(m, nullptr);
  SetLastError(0);
  // Mutexes and events share one set of names. A name in use by the other kind is refused with
  // ERROR_INVALID_HANDLE, where a missing one gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"KQ-Kind"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"KQ-Kind"), nullptr);
  EXPECT_FALSE(SetEvent(m));
  CloseHandle(m);
  // Reports a new object, which shows that the refused create and opens above left no hold on the
  // name.
  HANDLE freed = CreateMutexW(nullptr, FALSE, u"KQ-Kind");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(freed);
}

TEST_F(Kernel, BadHandlesFailCleanly) {
  auto bogus = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7777));
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(bogus));
  EXPECT_FALSE(ReleaseMutex(bogus));
  // The same handle is closed twice. The first close succeeds and the second must be refused like
  // any unknown value.
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_FALSE(CloseHandle(e));
  HANDLE none[1] = {};
  // A count of zero is refused outright and is not taken for a wait that is already satisfied.
  EXPECT_EQ(WaitForMultipleObjects(0, none, FALSE, 0), WAIT_FAILED);
}

TEST_F(Kernel, MutexIsRecursiveAndOwnedByItsThread) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  // Creating it owned counts once and this wait counts again. That is why two releases succeed
  // below and the third is refused.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursion
  struct Arg {
    HANDLE m;
    BOOL released;
    DWORD error;
    DWORD wait;
  } arg{m, TRUE, 0, 0};
  // Runs on a thread that does not own the mutex: its release must fail without touching the
  // count, and its wait must time out instead of passing as recursion.
  auto other = [](LPVOID p) -> DWORD {
    auto* a = static_cast<Arg*>(p);
    a->released = ReleaseMutex(a->m);
    a->error = GetLastError();
    a->wait = WaitForSingleObject(a->m, 0);
    return 0;
  };
  HANDLE t = CreateThread(nullptr, 0, other, &arg, 0, nullptr);
  // The results in arg are plain fields, so they are read only after the thread has ended.
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_FALSE(arg.released);
  EXPECT_EQ(arg.error, ERROR_NOT_OWNER);
  EXPECT_EQ(arg.wait, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST_F(Kernel, ThreadEndingWithAMutexAbandonsIt) {
  HANDLE m = CreateMutexW(nullptr, FALSE, u"KQ-ThreadAbandon");
  // The thread takes the mutex and ends without a release. Its exit code is the result of the
  // wait, which proves that it did own the mutex.
  HANDLE t = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), 0); }, m, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(t);
  CloseHandle(m);
}

TEST_F(Kernel, WaitForSeveralObjects) {
  // Three kinds side by side: a is manual and unset, b is automatic and set, c is manual and set.
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE b = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  HANDLE c = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE all[3] = {a, b, c};
  // The lowest signalled index wins, so b answers with 1 although c is set too. Taking b resets
  // it, and the same wait then answers with 2.
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);  // the first signalled
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);  // b was automatic
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);  // a is not set
  // A wait for all must not take part of the set when it times out, so b is still set here. This
  // wait takes it, and b is set again below.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);               // and wait-all took nothing
  SetEvent(a);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);  // taken by wait-all
  for (HANDLE h : all) CloseHandle(h);
}

TEST_F(Kernel, AutomaticEventReleasesOneWaiterPerSet) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> woke{0};
  struct Arg {
    HANDLE e;
    std::atomic<int>* woke;
  } arg{e, &woke};
  auto waiter = [](LPVOID p) -> DWORD {
    auto* a = static_cast<Arg*>(p);
    DWORD r = WaitForSingleObject(a->e, 60000);
    a->woke->fetch_add(1);
    return r;
  };
  HANDLE t[3];
  // The three threads share one argument and the same automatic event, so which of them a set
  // releases is left open.
  for (auto& h : t) h = CreateThread(nullptr, 0, waiter, &arg, 0, nullptr);
  ASSERT_TRUE(kq::kernel::WaitUntilIdle());
  SetEvent(e);
  // The result is the index of the thread that ended, so any value below 3 will do.
  EXPECT_EQ(WaitForMultipleObjects(3, t, FALSE, 60000) < 3, true);
  // Waits until things are quiet again before counting. A second thread woken by mistake would
  // have added to the counter by then.
  ASSERT_TRUE(kq::kernel::WaitUntilIdle());
  EXPECT_EQ(woke.load(), 1);
  SetEvent(e);
  ASSERT_TRUE(kq::kernel::WaitUntilIdle());
  EXPECT_EQ(woke.load(), 2);
  SetEvent(e);
  EXPECT_EQ(WaitForMultipleObjects(3, t, TRUE, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(woke.load(), 3);
  for (HANDLE h : t) CloseHandle(h);

  // Sets without a waiter do not add up.
  SetEvent(e);
  // The second set finds the event set already and changes nothing, so one wait takes it and the
  // next times out.
  SetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST_F(Kernel, TimedWaitRunsOnThePlatformClock) {
  // The clock is made manual before the thread starts, so its 120,000 ms run only as the test
  // advances them.
  kq::clock::SetManual();
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), 120000); }, e, 0, nullptr);
  ASSERT_TRUE(kq::kernel::WaitUntilIdle());
  kq::clock::Advance(119999);
  // Gives a wait that ended too early the time to show itself; 1 ms is still missing at this
  // point.
  ASSERT_TRUE(kq::kernel::WaitUntilIdle());
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);  // still waiting
  kq::clock::Advance(1);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, WAIT_TIMEOUT);
  CloseHandle(t);
  CloseHandle(e);
}

TEST_F(Kernel, ASuspendedThreadRunsNothingUntilResumed) {
  // The thread function is a lambda without captures and gets no argument, so it reaches the
  // counter as a static. That is also why the counter is reset in each round.
  static std::atomic<int> ran{0};
  // Asked for its id, the thread is made at once and waits; otherwise it is made at the resume.
  for (const bool askId : {false, true}) {
    SCOPED_TRACE(askId);
    ran = 0;
    DWORD id = 0;
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          ++ran;
          return 11;
        },
        nullptr, CREATE_SUSPENDED, askId ? &id : nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(id != 0, askId);
    ASSERT_TRUE(kq::kernel::WaitUntilIdle()) << "a suspended thread keeps the process busy";
    EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(ran, 0);
    // The result is the suspend count before the call: 1 for the suspended thread, and 0 further
    // down once nothing is left to resume.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 11u);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ResumeThread(t), 0u) << "a thread that runs has nothing to resume";
    CloseHandle(t);
  }
  SetLastError(0);
  EXPECT_EQ(ResumeThread(reinterpret_cast<HANDLE>(0x7777)), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

namespace {

// A thread that notes the processor it starts on, then waits for `go` before it looks at the
// processors it may use.
struct Placed {
  std::atomic<bool> go{false};
  // This and the field below are not atomic. The test reads them only after its wait for the
  // thread has ended.
  int startedOn = -1;
  cpu_set_t allowed{};
};

DWORD NoteWherePlaced(LPVOID p) {
  auto* placed = static_cast<Placed*>(p);
  // Has to be the first thing the thread does, since the scheduler may move it at any later
  // moment.
  placed->startedOn = sched_getcpu();
  while (!placed->go) std::this_thread::yield();
  // Looked at only after `go`, when the test has finished placing and resuming the thread. A
  // restriction left over from the placing would show here.
  sched_getaffinity(0, sizeof placed->allowed, &placed->allowed);
  return 0;
}

}  // namespace

TEST_F(Kernel, AThreadStartsOnItsIdealProcessorAndStaysFreeToLeaveIt) {
  cpu_set_t process;
  ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
  // With a single processor the thread would start on the ideal one whatever the call did.
  if (CPU_COUNT(&process) < 2) GTEST_SKIP() << "one processor only";
  // The last processor the process may use, one it does not run on now if it can.
  int ideal = -1;
  // The first usable processor is taken in any case, as a fallback, and later ones replace it
  // unless the test is running on them. With 0 to 3 usable and the test on 3, the result is 2.
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &process) && (ideal < 0 || c != sched_getcpu())) ideal = c;
  // Made at the resume, or asked for its id and so made at once and held until then.
  for (const bool askId : {false, true}) {
    SCOPED_TRACE(askId);
    bool startedThere = false;
    // The system may still start it elsewhere when that processor is busy: a few tries.
    for (int attempt = 0; attempt < 20 && !startedThere; ++attempt) {
      Placed placed;
      DWORD id = 0;
      HANDLE t = CreateThread(nullptr, 0, NoteWherePlaced, &placed, CREATE_SUSPENDED, askId ? &id : nullptr);
      ASSERT_NE(t, nullptr);
      // The call returns the previous choice, and 0 stands for none so far. The query with
      // MAXIMUM_PROCESSORS then returns the new choice and leaves it in place.
      EXPECT_EQ(SetThreadIdealProcessor(t, static_cast<DWORD>(ideal)), 0u) << "no ideal processor before";
      EXPECT_EQ(SetThreadIdealProcessor(t, MAXIMUM_PROCESSORS), static_cast<DWORD>(ideal)) << "only asks";
      EXPECT_EQ(ResumeThread(t), 1u);
      placed.go = true;
      EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
      // The ideal processor is a hint about where to start. The thread's set of allowed processors
      // must equal the one of the process in each attempt, even one that started elsewhere.
      EXPECT_TRUE(CPU_EQUAL(&placed.allowed, &process)) << "it may run on every processor the process may";
      startedThere = placed.startedOn == ideal;
      CloseHandle(t);
    }
    EXPECT_TRUE(startedThere);
  }

  // A running thread moves at once and keeps every processor too.
  Placed running;
  // The same function on a thread that was not suspended: it waits for `go`, so it is still
  // running when its ideal processor is set.
  HANDLE t = CreateThread(nullptr, 0, NoteWherePlaced, &running, 0, nullptr);
  EXPECT_EQ(SetThreadIdealProcessor(t, static_cast<DWORD>(ideal)), 0u);
  running.go = true;
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(CPU_EQUAL(&running.allowed, &process));
  SetLastError(0);
  EXPECT_EQ(SetThreadIdealProcessor(t, static_cast<DWORD>(ideal)), static_cast<DWORD>(-1)) << "it has ended";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(t);
}

TEST_F(Kernel, AnIdealProcessorTheThreadMayNotUseIsRefusedAndTheThreadStillRuns) {
  cpu_set_t process;
  ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
  // Finds the lowest number the process may not use. If it may use every number the set can hold,
  // this ends at CPU_SETSIZE.
  int barred = 0;
  while (barred < CPU_SETSIZE && CPU_ISSET(barred, &process)) ++barred;
  for (const bool askId : {false, true}) {
    SCOPED_TRACE(askId);
    Placed placed;
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, NoteWherePlaced, &placed, CREATE_SUSPENDED, askId ? &id : nullptr);
    // Tries a number outside the allowed set and one past the end of the set itself.
    for (const DWORD processor : {static_cast<DWORD>(barred), static_cast<DWORD>(CPU_SETSIZE) + 5}) {
      // Skips the barred number when the search above found none and stopped at CPU_SETSIZE; the
      // second number still covers the range check.
      if (processor >= static_cast<DWORD>(CPU_SETSIZE) && processor == static_cast<DWORD>(barred)) continue;
      SCOPED_TRACE(processor);
      SetLastError(0);
      EXPECT_EQ(SetThreadIdealProcessor(t, processor), static_cast<DWORD>(-1));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(SetThreadIdealProcessor(t, MAXIMUM_PROCESSORS), 0u) << "nothing was set";
    // The refused calls must leave the thread as it was: still suspended once, and free to use
    // every processor of the process.
    EXPECT_EQ(ResumeThread(t), 1u);
    placed.go = true;
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CPU_EQUAL(&placed.allowed, &process));
    CloseHandle(t);
  }
  EXPECT_EQ(SetThreadIdealProcessor(reinterpret_cast<HANDLE>(0x7777), 0), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Kernel, SleepingThreadsCountAsParked) {
  kq::clock::SetManual();
  // Other threads may be registered already, so the counts are compared with this starting value.
  std::size_t before = kq::kernel::RegisteredThreadCount();
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        Sleep(5000);
        return 7;
      },
      nullptr, 0, nullptr);
  // Holds as soon as CreateThread returns: the new thread counts before it has run, so
  // WaitUntilIdle cannot overlook it.
  EXPECT_EQ(kq::kernel::RegisteredThreadCount(), before + 1);
  ASSERT_TRUE(kq::kernel::WaitUntilIdle());
  // As many threads are parked as are registered, so the sleeping one counts the same as one in a
  // wait.
  EXPECT_EQ(kq::kernel::ParkedThreadCount(), before + 1);
  kq::clock::Advance(5000);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 7u);
  CloseHandle(t);
}

}  // namespace

namespace {

TEST_F(Kernel, ShareModesHoldAcrossProcessesAndGoWithAKilledHolder) {
  Peer a(root_.path());
  // This creates the file and keeps it open without sharing, so the open below fails because of
  // the share mode and not because the file is missing.
  ASSERT_EQ(a.Ask("file C:\\Windows\\kqdata.kqd write"), "ok");  // no sharing
  HANDLE h =
      CreateFileW(u"C:\\Windows\\kqdata.kqd", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  a.Kill();
  // The file itself stays after the kill; only the hold on it went with the process.
  h = CreateFileW(u"C:\\Windows\\kqdata.kqd", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  // Now the roles are swapped: this process holds the file, and the helper is refused until the
  // handle is closed.
  Peer b(root_.path());
  EXPECT_EQ(b.Ask("file C:\\Windows\\kqdata.kqd read"), "fail " + Code(ERROR_SHARING_VIOLATION));
  CloseHandle(h);
  EXPECT_EQ(b.Ask("file C:\\Windows\\kqdata.kqd read"), "ok");
}

}  // namespace

namespace {

TEST_F(Kernel, MessageBoxOfAnotherProcessIsHeldUntilReleased) {
  // This has to be in place before the helper shows its box, since the test depends on the box
  // waiting for the release event.
  root_.WriteFile("ui/messagebox-hold", "");
  // Manual reset keeps the event set, so a release that comes before the box has begun to wait is
  // not lost.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"Global\\KqMessageBoxRelease");
  Peer a(root_.path());
  DWORD pid = static_cast<DWORD>(std::stoul(a.Ask("pid").substr(4)));
  // However this test ends, the peer's box is released, so the peer can exit and the test
  // cannot hang on it.
  struct ReleaseOnExit {
    HANDLE event;
    // The guard is declared after the helper and so is destroyed before it. On an early return
    // too, the release comes before the helper is taken down.
    ~ReleaseOnExit() { SetEvent(event); }
  } releaseOnExit{release};
  // Sent without reading: the answer comes only when the box is closed, so Ask would block here.
  a.Send("msgbox Vista_Data_Error");
  // The peer can look idle for a moment before it has read the command (parked in its read
  // while the command is on its way), so idleness alone does not prove the box is up: wait
  // until the box is also logged.
  std::string line;
  for (int attempt = 0; attempt < 10000 && line.empty(); ++attempt) {
    ASSERT_TRUE(kq::kernel::WaitUntilProcessIdle(pid));
    // The log is opened again on each try, so a line written since the last one is found from the
    // start of the file.
    std::ifstream log(root_.path() / "ui" / "messageboxes.jsonl");
    if (!std::getline(log, line)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(line.empty());
  EXPECT_NE(line.find("\"text\":\"Vista_Data_Error\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"caption\":\"KQ Printer Driver\""), std::string::npos) << line;
  // 4112 is 4096 for the system-modal flag plus 16 for the error icon.
  EXPECT_NE(line.find("\"type\":4112"), std::string::npos) << line;  // MB_SYSTEMMODAL | MB_ICONERROR
  EXPECT_TRUE(SetEvent(release));
  // Answer 1 is IDOK, the button the released box reports.
  EXPECT_EQ(a.Read(), "answer 1");
  CloseHandle(release);
}

}  // namespace

namespace {

TEST(Identity, ThreadsRunWithTheirProcesssIdentity) {
  // Starts as a value other than null, so the check below proves that the failed call cleared it.
  HANDLE token = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(1));
  SetLastError(0);
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  EXPECT_EQ(token, nullptr);
  EXPECT_TRUE(RevertToSelf());
  EXPECT_TRUE(SetThreadToken(nullptr, nullptr));
  EXPECT_EQ(kq::kernel::ImpersonatedClient(), u"");
  char dir[MAX_PATH];
  // On success the length leaves out the terminator: "C:\Windows" has 10 characters. With too
  // little room the call returns the size it needs, terminator included, which is 11.
  EXPECT_EQ(GetWindowsDirectoryA(dir, MAX_PATH), 10u);
  EXPECT_STREQ(dir, "C:\\Windows");
  EXPECT_EQ(GetWindowsDirectoryA(dir, 5), 11u);
}

TEST(Identity, AClientsRightsStopAtTheWindowsDirectoryUntilTheThreadRevertsToSelf) {
  kq::testkit::TempHostRoot root;
  // The list of calls is compared as a whole at the end, so entries from before must not be in it.
  kq::kernel::ClearImpersonationCalls();
  kq::kernel::ImpersonateClient(u"operator");
  HANDLE token = nullptr;
  // The token is kept across the revert, so that the client's identity can be put back from it
  // later.
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &token));
  ASSERT_NE(token, nullptr);
  struct Case {
    const char16_t* path;
    DWORD access, disposition;
    bool allowed;
  } cases[] = {
      {u"C:\\Windows\\kqdata.kqd", GENERIC_WRITE, CREATE_ALWAYS, false},
      {u"C:\\Windows\\System32\\new.dll", GENERIC_WRITE, CREATE_NEW, false},
      {u"C:\\Temp\\client.txt", GENERIC_WRITE, CREATE_ALWAYS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kq::host::WideToUtf8(c.path));
    HANDLE f = CreateFileW(c.path, c.access, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(f != INVALID_HANDLE_VALUE, c.allowed);
    // The error is read right after the open, since the close below could change it.
    if (!c.allowed) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  }
  ASSERT_TRUE(RevertToSelf());
  EXPECT_EQ(kq::kernel::ImpersonatedClient(), u"");
  // The same path, access and disposition as the first case, so only the change of identity
  // explains the different result.
  HANDLE f = CreateFileW(u"C:\\Windows\\kqdata.kqd", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(f, INVALID_HANDLE_VALUE) << "the process's own identity may write there";
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  ASSERT_TRUE(SetThreadToken(nullptr, token));
  EXPECT_EQ(kq::kernel::ImpersonatedClient(), u"operator");
  CloseHandle(token);
  // A null token ends the impersonation, so the thread leaves the test with its process's
  // identity.
  ASSERT_TRUE(SetThreadToken(nullptr, nullptr));
  // The entries must appear in call order. Opens that were allowed leave none, and the name after
  // the arrow is the client in force afterwards, empty for the process's own identity.
  EXPECT_EQ(kq::kernel::ImpersonationCalls(),
            (std::vector<std::string>{"OpenThreadToken", "denied C:\\Windows\\kqdata.kqd",
                                      "denied C:\\Windows\\System32\\new.dll", "RevertToSelf -> ",
                                      "SetThreadToken -> operator", "SetThreadToken -> "}));
}

}  // namespace
