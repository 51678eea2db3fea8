// The jobs of one command printed side by side: in order into the queue, in order at the port
// with no other job's driver at work while the port offers a job to the messenger, and each with
// the bytes it has when it prints alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "batch.h"
#include "driver_ui.h"
#include "image.h"
#include "job.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "settings.h"
#include "testkit/driver_install.h"
#include "testkit/hostroot.h"
#include "testkit/printstream.h"

namespace {

namespace fs = std::filesystem;

// What the jobs of a batch did, in the order they did it.
struct Log {
  std::mutex mutex;
  std::vector<std::string> events;
  std::atomic<int> working{0};  // jobs whose driver works
  int underWay = 0;             // jobs admitted and not ended
  int beforePort = 0;           // jobs admitted and not yet at their port
  int mostUnderWay = 0, mostBeforePort = 0;
  bool workedBesideThePort = false;
  void Add(const std::string& event) {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }
  std::vector<std::string> Of(char kind) {
    std::lock_guard lock(mutex);
    std::vector<std::string> of;
    for (const std::string& e : events)
      if (e[0] == kind) of.push_back(e);
    return of;
  }
};

// One job's driver as the print command runs it: `bands` bands with a pause of `bandMs` each.
void Job(kqprint::SideBySide& batch, std::size_t i, int bands, int bandMs, Log& log) {
  batch.Admit(i);
  {
    std::lock_guard lock(log.mutex);
    log.mostUnderWay = std::max(log.mostUnderWay, ++log.underWay);
    log.mostBeforePort = std::max(log.mostBeforePort, ++log.beforePort);
  }
  batch.Begin(i);
  log.Add("b" + std::to_string(i));
  for (int band = 0; band < bands; ++band) {
    ++log.working;
    std::this_thread::sleep_for(std::chrono::milliseconds(bandMs));
    --log.working;
    batch.BetweenBands(i);
  }
  {
    std::lock_guard lock(log.mutex);
    --log.beforePort;
  }
  batch.ToPort(i);
  log.Add("p" + std::to_string(i));
  // The port takes the job's bytes, then offers the job to the messenger.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  batch.StepAside();
  for (int k = 0; k < 20; ++k) {
    if (log.working != 0) log.workedBesideThePort = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  batch.StepBack();
  {
    std::lock_guard lock(log.mutex);
    --log.underWay;
  }
  batch.Ended(i);
}

TEST(SideBySide, JobsBeginInOrderAndReachThePortInOrderAndNoDriverWorksWhileAPortOffersAJob) {
  kq::testkit::TempHostRoot root;
  Log log;
  {
    kqprint::SideBySide batch(5, 2, [](const std::string&) {});
    std::vector<std::thread> jobs;
    // Later jobs have fewer bands: left alone they would come first.
    for (std::size_t i = 0; i < 5; ++i)
      jobs.emplace_back(Job, std::ref(batch), i, static_cast<int>(12 - 2 * i), 3, std::ref(log));
    for (std::thread& t : jobs) t.join();
  }
  EXPECT_EQ(log.Of('b'), (std::vector<std::string>{"b0", "b1", "b2", "b3", "b4"}));
  EXPECT_EQ(log.Of('p'), (std::vector<std::string>{"p0", "p1", "p2", "p3", "p4"}));
  // Two drivers at work at once; jobs done with their drivers wait for their port beside them.
  EXPECT_EQ(log.mostBeforePort, 2);
  EXPECT_LE(log.mostUnderWay, 4);
  EXPECT_FALSE(log.workedBesideThePort);
}

TEST(SideBySide, AJobThatEndsBeforeItsDocumentLetsTheNextOneGoOn) {
  kq::testkit::TempHostRoot root;
  Log log;
  kqprint::SideBySide batch(3, 3, [](const std::string&) {});
  std::thread first([&] {
    batch.Admit(0);
    batch.Ended(0);  // its image could not be read again
  });
  std::thread second(Job, std::ref(batch), 1, 2, 1, std::ref(log));
  std::thread third(Job, std::ref(batch), 2, 2, 1, std::ref(log));
  first.join();
  second.join();
  third.join();
  EXPECT_EQ(log.Of('p'), (std::vector<std::string>{"p1", "p2"}));
}

TEST(SideBySide, TheNextJobStartsAndWorksWhileAnEarlierJobsBytesGoToItsPort) {
  kq::testkit::TempHostRoot root;
  // One job at a time before its port.
  kqprint::SideBySide batch(2, 1, [](const std::string&) {});
  std::atomic<bool> atPort{false};
  std::atomic<int> bandsBesideThePort{0};
  auto waitFor = [](auto done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::thread second([&] {
    batch.Admit(1);
    batch.Begin(1);
    waitFor([&] { return atPort.load(); });
    for (int band = 0; band < 3; ++band) {
      batch.BetweenBands(1);
      if (atPort) ++bandsBesideThePort;
    }
    batch.ToPort(1);
    batch.Ended(1);
  });
  batch.Admit(0);
  batch.Begin(0);
  batch.BetweenBands(0);
  batch.ToPort(0);
  // The first job's bytes go to its port until the second job's driver has done its bands.
  atPort = true;
  waitFor([&] { return bandsBesideThePort == 3; });
  atPort = false;
  batch.Ended(0);
  second.join();
  EXPECT_EQ(bandsBesideThePort, 3);
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A job's bytes less what tells the moment and the machine of its start, which a job printed
// beside others does not share with its lone print:
// - the job time, seconds since 1970 taken as the start command is written: in the start
//   command (bytes 8-11) and in the end command (bytes 8-11, the start command's), and the
//   settings record's own, taken as that record is written (payload bytes 2-5);
// - the host information record's readings of the memory free (its last two 16-bit values,
//   payload bytes 54-57; the first, the memory in all, stays).
// Nothing when the job is not a whole print stream with those records.
std::optional<std::string> Masked(std::string job) {
  const kq::testkit::ParsedStream stream =
      kq::testkit::ReadPrintStream(std::span(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
  const auto settings = stream.Find(0x2D);
  const auto host = stream.Find(0x71);
  if (!stream.ok || !stream.hasEnd || settings.size() != 1 || host.size() != 1) return std::nullopt;
  auto blank = [&](std::size_t at, std::size_t n) {
    std::fill_n(job.begin() + static_cast<std::ptrdiff_t>(at), n, '\0');
  };
  blank(stream.start.offset + 8, 4);
  blank(stream.end.offset + 8, 4);
  blank(settings[0]->offset + 8 + 2, 4);
  blank(host[0]->offset + 8 + 54, 4);
  return job;
}

// Small images of their own colours on the Sleeve platen through the print command's jobs.
class SideBySideJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(kq::testkit::InstallDriver(KQ_BIN_DIR, &error)) << error;
    ASSERT_TRUE(kqprint::DefaultPart(kq::testkit::kDriverQueueName, page_.part, error)) << error;
    const kqprint::DriverTables tables = kqprint::ReadDriverTables();
    ASSERT_TRUE(kqprint::ApplySettings({{"platen", "Sleeve"}}, tables, page_.part, page_.settings, error)) << error;
    page_.queue = kq::testkit::kDriverQueueName;
    page_.page.width = page_.settings.platen.width;
    page_.page.height = page_.settings.platen.length;
    for (int i = 0; i < 3; ++i) {
      kqprint::LoadedImage& image = images_[i];
      // Rows in three bands of 128: the jobs side by side halftone their images at the same time.
      image.width = 90 + 40 * i;
      image.height = 300;
      image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
      for (std::size_t k = 0; k < image.pixels.size(); ++k)
        image.pixels[k] = static_cast<std::uint8_t>((k * (7 + 2 * i)) % 251);
    }
  }

  // Jobs `from` .. `to` - 1 of the images in one batch; the files their ports wrote, in order.
  std::vector<std::string> Print(int from, int to) {
    const auto count = static_cast<std::size_t>(to - from);
    kqprint::SideBySide batch(count, count, [](const std::string&) {});
    std::vector<kqprint::JobOutcome> outcomes(count);
    std::vector<std::thread> jobs;
    for (std::size_t k = 0; k < count; ++k)
      jobs.emplace_back([&, k] {
        const int i = from + static_cast<int>(k);
        kqprint::Placement place;
        place.x = 30 * i;
        place.y = 20;
        place.width = images_[i].width;
        place.height = images_[i].height;
        kqprint::PageDrawer drawer(images_[i], place, false);
        kqprint::PageJob job = page_;
        job.document = u"image " + kq::host::Utf8ToWide(std::to_string(i));
        job.page.draw = [&drawer](int top, int rows, std::uint8_t* bits, std::size_t stride) {
          drawer.Draw(top, rows, bits, stride);
        };
        batch.Admit(k);
        outcomes[k] = kqprint::PrintPage(job, batch, k, {});
      });
    for (std::thread& t : jobs) t.join();
    std::vector<std::string> files;
    for (const kqprint::JobOutcome& o : outcomes) {
      EXPECT_TRUE(o.printed) << o.failure;
      files.push_back(o.target);
    }
    return files;
  }

  kq::testkit::TempHostRoot root_;
  kqprint::PageJob page_;
  kqprint::LoadedImage images_[3];
};

TEST_F(SideBySideJobs, EachJobHoldsTheBytesItHasWhenPrintedAloneAndTheQueueListsThemInOrder) {
  std::vector<std::string> together;
  for (const std::string& file : Print(0, 3)) together.push_back(ReadAll(file));
  ASSERT_EQ(together.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string alone = ReadAll(Print(i, i + 1).at(0));
    const auto& beside = together[static_cast<std::size_t>(i)];
    EXPECT_GT(beside.size(), 4096u);
    const std::optional<std::string> masked = Masked(beside);
    ASSERT_TRUE(masked.has_value()) << "not a whole print stream";
    EXPECT_TRUE(masked == Masked(alone)) << "the job's bytes differ";
  }
  // The three side by side, then each alone.
  const auto jobs = kq::spooler::Jobs(kq::testkit::kDriverQueueName);
  ASSERT_EQ(jobs.size(), 6u);
  for (std::size_t k = 0; k < jobs.size(); ++k)
    EXPECT_EQ(jobs[k].document, u"image " + kq::host::Utf8ToWide(std::to_string(k % 3)));
}

}  // namespace
