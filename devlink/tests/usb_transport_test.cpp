// The USB path end to end: the request as a RAW job through the queue into the emulated
// device, the job polled until it leaves, the replies read from the device; the busy rule, the
// job and read time-outs, and the per-device mutex across processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "base/error.h"
#include "command/transaction.h"
#include "devlink/devlink.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "testkit/paced.h"
#include "transport/printer.h"
#include "transport/usb.h"
#include "transport/usb_stream.h"
#include "usb_fixture.h"

namespace {

using devlink_test::kInstanceId;
using devlink_test::kUsbQueue;
using devlink_test::kUsbQueueUtf8;
using KqBidi::RequestPacket;
namespace wire = kq::testkit::wire;

constexpr char16_t kMutexName[] = u"kqbidi_USB_VID_1A2B&PID_0006_KQ0001";

using devlink_test::Outcome;

// One exchange through the queue: maintenance item 22 (answered) and item 60 (scripted).
Outcome Exchange(std::uint32_t id, bool with_reply = true) {
  return devlink_test::ExchangeWith(kUsbQueueUtf8, id, with_reply);
}

// The jobs the queue still lists, by their document names.
std::vector<kq::spooler::JobRecord> Listed() {
  std::vector<kq::spooler::JobRecord> out;
  for (auto& j : kq::spooler::Jobs(kUsbQueue))
    if (j.inQueue) out.push_back(j);
  return out;
}

class UsbTransport : public devlink_test::UsbMachine {
 protected:
  void SetUp() override {
    UsbMachine::SetUp();
    StartPrinter();
    printer_->Answer(60, 316, {0xA1, 0xB2, 0xC3});
  }
};

TEST_F(UsbTransport, FullExchangeThroughTheSpoolerJob) {
  Outcome out = Exchange(0x01020304);
  ASSERT_EQ(out.code, 0) << out.detail;
  ASSERT_EQ(out.replies.size(), 1u);
  EXPECT_EQ(out.replies[0].sequence_id, 0x01020304u);
  ASSERT_EQ(out.replies[0].items.size(), 2u);
  EXPECT_EQ(out.replies[0].items[0].code, 48);
  EXPECT_EQ(out.replies[0].items[1].code, 316);
  EXPECT_EQ(out.replies[0].items[1].payload, (KqBidi::Bytes{0xA1, 0xB2, 0xC3}));

  // The request went to the device as one RAW job of the queue, padded for model code 4 (the
  // device's "KQV600 PLVM"): whole 2,048-byte blocks.
  auto jobs = device_->Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  auto request = wire::DecodeRequest(jobs[0]);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->id, 0x01020304u);
  EXPECT_EQ(jobs[0].size() % 2048, 0u);
  auto records = kq::spooler::Jobs(kUsbQueue);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].document, u"KQV4 Realtime Status");
  EXPECT_EQ(records[0].datatype, u"RAW");
  EXPECT_EQ(records[0].writes, (std::vector<DWORD>{static_cast<DWORD>(jobs[0].size())}));  // one write
  EXPECT_FALSE(records[0].inQueue);
  EXPECT_EQ(device_->ReadersOpened(), 1u);
}

TEST_F(UsbTransport, RepliesAreReadInPacketSizedReads) {
  auto connector = KqBidi::ConnectorForQueue(kUsbQueueUtf8);
  ASSERT_EQ(connector->ReadSize(), 64u);
  auto stream = connector->OpenUsb();
  // A reply of several packets' worth waits on the device; each read takes at most one packet.
  device_->Push(wire::Bytes(150, 0x5A));
  std::vector<std::uint8_t> buffer(64);
  std::size_t total = 0;
  while (total < 150) {
    const std::size_t n = stream->Read(buffer);
    ASSERT_GT(n, 0u);
    ASSERT_LE(n, 64u);
    total += n;
  }
  EXPECT_EQ(total, 150u);
}

TEST_F(UsbTransport, JobIsPolledUntilItLeavesTheQueue) {
  device_->SetHold({.status = JOB_STATUS_PRINTING, .ms = 3000});
  const std::uint64_t start = kq::clock::NowMs();
  Outcome out = kq::testkit::RunPaced([] { return Exchange(77); }, [&] { return !device_->Jobs().empty(); }, 250);
  ASSERT_EQ(out.code, 0) << out.detail;
  ASSERT_EQ(out.replies.size(), 1u);
  const std::uint64_t waited = kq::clock::NowMs() - start;
  EXPECT_GE(waited, 3000u);
  EXPECT_LT(waited, 120000u);
  EXPECT_TRUE(Listed().empty());
  // The job the printer held lets go of its spool file when it leaves, and keeps its size.
  const auto records = kq::spooler::Jobs(kUsbQueue);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].size, device_->Jobs()[0].size());
  EXPECT_FALSE(
      std::filesystem::exists(kq::host::Root() / "spooler" / "jobs" / (std::to_string(records[0].id) + ".spl")));
}

TEST_F(UsbTransport, RequestWithoutAwaitedRepliesEndsWhenTheJobHasLeft) {
  Outcome out = Exchange(78, false);
  EXPECT_EQ(out.code, 0) << out.detail;
  EXPECT_TRUE(out.replies.empty());
  EXPECT_EQ(device_->Jobs().size(), 1u);
  EXPECT_TRUE(Listed().empty());
}

TEST_F(UsbTransport, BusyRuleByJobStatusBit) {
  struct Case {
    const char* name;
    DWORD status;
    std::int32_t code;
  } cases[] = {
      {"paused", JOB_STATUS_PAUSED, 0},
      {"in error", JOB_STATUS_ERROR, 0},
      {"being deleted", JOB_STATUS_DELETING, 0},
      {"offline", JOB_STATUS_OFFLINE, 0},
      {"waiting, no status bit", 0, 0},
      {"paper out", JOB_STATUS_PAPEROUT, 0},
      {"spooling", JOB_STATUS_SPOOLING, 1009},
      {"printing", JOB_STATUS_PRINTING, 1009},
      {"printed", JOB_STATUS_PRINTED, 1009},
      {"restarting", JOB_STATUS_RESTART, 1009},
      {"complete", JOB_STATUS_COMPLETE, 1009},
      {"paused while printing", JOB_STATUS_PAUSED | JOB_STATUS_PRINTING, 1009},
  };
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD other = kq::spooler::AddHeldJob(kUsbQueue, u"Someone's T-shirt", c.status);
    ASSERT_NE(other, 0u);
    Outcome out = Exchange(100);
    EXPECT_EQ(out.code, c.code) << out.detail;
    if (c.code == 0) ++sent;
    EXPECT_EQ(device_->Jobs().size(), sent);  // a busy printer gets no request job
    HANDLE q = nullptr;
    ASSERT_TRUE(OpenPrinterW(kUsbQueue, &q, nullptr));
    EXPECT_TRUE(SetJobW(q, other, 0, nullptr, JOB_CONTROL_DELETE));
    ClosePrinter(q);
  }
}

TEST_F(UsbTransport, JobThatNeverLeavesIsDeletedAfter120Seconds) {
  device_->SetHold({.status = JOB_STATUS_PRINTING, .ms = 0});
  const std::uint64_t start = kq::clock::NowMs();
  Outcome out = kq::testkit::RunPaced([] { return Exchange(79); }, [&] { return !device_->Jobs().empty(); }, 1000);
  EXPECT_EQ(out.code, 1005);
  EXPECT_EQ(out.detail, "");
  EXPECT_GT(kq::clock::NowMs() - start, 120000u);
  auto records = kq::spooler::Jobs(kUsbQueue);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].inQueue);
  EXPECT_TRUE(records[0].status & JOB_STATUS_DELETED);
  EXPECT_EQ(device_->ReadersOpened(), 1u);

  // The lock went with the failed exchange: the next one runs.
  device_->SetHold({});
  EXPECT_EQ(Exchange(80).code, 0);
}

TEST_F(UsbTransport, JobStillListedAt119SecondsIsPolledAgain) {
  device_->SetHold({.status = JOB_STATUS_PRINTING, .ms = 119000});
  Outcome out = kq::testkit::RunPaced([] { return Exchange(81); }, [&] { return !device_->Jobs().empty(); }, 1000);
  EXPECT_EQ(out.code, 0) << out.detail;
}

TEST_F(UsbTransport, FailedJobStartIs1011) {
  kq::spooler::InjectFault(kUsbQueue, kq::spooler::Fault::StartDoc, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Exchange(82).code, 1011);
  EXPECT_TRUE(device_->Jobs().empty());
  kq::spooler::ClearFaults(kUsbQueue);
  // A page that cannot be started: the document is ended all the same, so the printer gets an
  // empty job and the request is never sent.
  kq::spooler::InjectFault(kUsbQueue, kq::spooler::Fault::StartPage, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Exchange(83).code, 1011);
  ASSERT_TRUE(device_->WaitForJobs(1));
  EXPECT_TRUE(device_->Jobs()[0].empty());
  EXPECT_TRUE(Listed().empty());
}

TEST_F(UsbTransport, ReadTimeOutIs1005WithItsDetail) {
  printer_->SetFaults({.drop = true});
  const std::uint64_t start = kq::clock::NowMs();
  Outcome out = kq::testkit::RunPaced([] { return Exchange(84); }, [&] { return !device_->Jobs().empty(); }, 500);
  EXPECT_EQ(out.code, 1005);
  EXPECT_EQ(out.detail, "UsbPort::Read: timed out while reading from USB port");
  EXPECT_GE(kq::clock::NowMs() - start, 5000u);
}

TEST_F(UsbTransport, StaleReplyOfAnotherIdIsDropped) {
  // A reply of an earlier exchange still waiting in the device's output.
  device_->Push(wire::ReplyPacket(84, {{48, wire::Bytes(16, 1)}, {316, {0xEE}}}));
  printer_->SetFaults({.stale_first = true});
  Outcome out = Exchange(90);
  ASSERT_EQ(out.code, 0) << out.detail;
  ASSERT_EQ(out.replies.size(), 1u);
  EXPECT_EQ(out.replies[0].sequence_id, 90u);
  EXPECT_EQ(out.replies[0].items[1].payload, (KqBidi::Bytes{0xA1, 0xB2, 0xC3}));
}

TEST_F(UsbTransport, AbsentDeviceIsUnavailable) {
  kq::usb::SetPresent(kInstanceId, false);
  EXPECT_EQ(Exchange(91).code, 1003);
  EXPECT_TRUE(device_->Jobs().empty());
}

TEST_F(UsbTransport, MutexIsRecursiveWithinAThread) {
  using KqBidi::communications::win::UsbStream;
  // Whether another thread gets the device's mutex at once.
  auto takenElsewhere = [] {
    bool taken = false;
    std::thread other = kq::kernel::StartThread([&taken] {
      HANDLE m = CreateMutexW(nullptr, FALSE, kMutexName);
      const DWORD w = m ? WaitForSingleObject(m, 0) : WAIT_FAILED;
      taken = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
      if (taken) ReleaseMutex(m);
      if (m) CloseHandle(m);
    });
    other.join();
    return taken;
  };
  std::optional<UsbStream> first, second;
  first.emplace(kUsbQueue);
  EXPECT_FALSE(takenElsewhere());
  EXPECT_NO_THROW(second.emplace(kUsbQueue)) << "taken again by the same thread, without waiting";
  EXPECT_FALSE(takenElsewhere());
  second.reset();
  EXPECT_FALSE(takenElsewhere()) << "the first stream still holds the device";
  first.reset();
  EXPECT_TRUE(takenElsewhere()) << "both let go of it";
}

TEST_F(UsbTransport, CInterfaceOverTheUsbPath) {
  kqbidi_error_tag error{-7, "x"};
  kqbidi_printer_tag* p = kqbidi_open_printer(kUsbQueueUtf8, &error);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(kqbidi_get_connection_interface(p, &error), 1);
  const char* id = kqbidi_get_ieee1284_device_id(p, &error);
  ASSERT_NE(id, nullptr);
  EXPECT_STREQ(id, "MFG:Veltrin;CMD:KQ;MDL:KQV600 PLVM;CLS:PRINTER;");
  kqbidi_free_string(id);
  const char* info = kqbidi_get_device_info(p, &error);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info, "{\"device\":\"KQV600 PLVM\",\"driver\":\"KQV600 PLVM\"}");
  kqbidi_free_string(info);
  EXPECT_TRUE(kqbidi_is_maintenance_mode_acceptable(p, &error));
  EXPECT_EQ(error.code, 0);
  ASSERT_EQ(device_->Jobs().size(), 1u);

  // A busy queue reaches the caller as 1009.
  kq::spooler::AddHeldJob(kUsbQueue, u"A long print", JOB_STATUS_PRINTING);
  EXPECT_FALSE(kqbidi_is_maintenance_mode_acceptable(p, &error));
  EXPECT_EQ(error.code, 1009);
  kqbidi_close_printer(p);
}

TEST(UsbMutexName, BackslashesBecomeUnderscores) {
  EXPECT_EQ(KqBidi::communications::win::DeviceMutexName(u"USB\\VID_1A2B&PID_0006\\KQ0001"), kMutexName);
  EXPECT_EQ(KqBidi::communications::win::DeviceMutexName(u"A\\\\B"), u"kqbidi_A__B");
}

#ifdef KQ_PLATFORM_PEER
// The second process: the platform's peer program, one command per line.
class Peer {
 public:
  explicit Peer(const std::filesystem::path& root) {
    int to[2], from[2];
    if (::pipe(to) != 0 || ::pipe(from) != 0) return;
    std::string env = "KQ_HOST_ROOT=" + root.string();
    std::string user = std::string("KQ_USER=") + kq::host::WideToUtf8(kq::spooler::CurrentUser());
    const char* path = KQ_PLATFORM_PEER;
    char* argv[] = {const_cast<char*>(path), nullptr};
    char* envp[] = {env.data(), user.data(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to[0], 0);
      ::dup2(from[1], 1);
      ::close(to[1]);
      ::close(from[0]);
      ::execve(path, argv, envp);
      ::_exit(127);
    }
    ::close(to[0]);
    ::close(from[1]);
    in_ = ::fdopen(to[1], "w");
    out_ = ::fdopen(from[0], "r");
  }
  ~Peer() {
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    Kill();
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  std::string Ask(const std::string& command) {
    std::fputs((command + "\n").c_str(), in_);
    std::fflush(in_);
    char buf[256];
    if (!std::fgets(buf, sizeof buf, out_)) return "<eof>";
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

const std::string kMutexUtf8 = "kqbidi_USB_VID_1A2B&PID_0006_KQ0001";

TEST_F(UsbTransport, MutexHeldByAnotherProcessGives1009AfterTheWaitNotBefore) {
  Peer holder(root_.path());
  ASSERT_EQ(holder.Ask("mutex " + kMutexUtf8 + " owned").rfind("ok", 0), 0u);

  testing::internal::CaptureStderr();
  std::promise<void> started;
  auto call = std::async(std::launch::async, [&] {
    kq::kernel::RegisterThread();
    started.set_value();
    Outcome o = Exchange(92);
    kq::kernel::UnregisterThread();
    return o;
  });
  started.get_future().wait();
  // The exchange waits for the mutex on the platform clock: at 999 ms it is still waiting.
  ASSERT_TRUE(kq::kernel::WaitUntilIdle());
  kq::clock::Advance(999);
  ASSERT_TRUE(kq::kernel::WaitUntilIdle());
  EXPECT_EQ(call.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  kq::clock::Advance(2);
  Outcome out = call.get();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.code, 1009);
  EXPECT_EQ(err, "Mutex already locked\n");
  EXPECT_TRUE(device_->Jobs().empty());  // nothing was sent

  // Once the holder lets go, the next exchange runs.
  ASSERT_EQ(holder.Ask("close " + kMutexUtf8), "ok");
  EXPECT_EQ(Exchange(93).code, 0);
}

TEST_F(UsbTransport, KilledHolderDoesNotBlockTheNextExchange) {
  // This process keeps the mutex object alive, so the holder's death leaves it abandoned.
  HANDLE keep = CreateMutexW(nullptr, FALSE, kMutexName);
  ASSERT_NE(keep, nullptr);
  {
    Peer holder(root_.path());
    ASSERT_EQ(holder.Ask("mutex " + kMutexUtf8 + " owned").rfind("ok", 0), 0u);
    holder.Kill();
  }
  EXPECT_EQ(Exchange(94).code, 0);
  // And the library did not keep it: another process can take it at once.
  Peer next(root_.path());
  ASSERT_EQ(next.Ask("mutex " + kMutexUtf8).rfind("ok", 0), 0u);
  EXPECT_EQ(next.Ask("wait " + kMutexUtf8 + " 0"), "wait 0");
  CloseHandle(keep);
}
#endif

}  // namespace
