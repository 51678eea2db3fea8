// A job on the file-output queue with the messenger resident ends in the viewer's save flow:
// the messenger (notifier's own loop) shows the job in the viewer, the Save As dialog names the
// file, and the print command learns whether it was saved; without a messenger (and when nobody
// saved it) the job is a print-data file named after its document, which the viewer opens when
// it is dropped on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "driver/devmode.h"
#include "driver_ui.h"
#include "hosthelpers/messenger.h"
#include "image.h"
#include "job.h"
#include "notifier.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/loader.h"
#include "platform/spooler.h"
#include "platform/uichoosers.h"
#include "platform/uitest.h"
#include "resource.h"
#include "settings.h"
#include "testkit/driver_install.h"
#include "testkit/hostroot.h"
#include "testkit/pngfile.h"
#include "testkit/program.h"
#include "testkit/spooled.h"
#include "viewer/jobpeeklib.h"

namespace {

namespace fs = std::filesystem;
namespace ut = kq::ui::test;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KqprintSaveFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(kq::testkit::InstallDriver(KQ_BIN_DIR, &error)) << error;
    kq::ui::ClearChooserLog();
    fs::create_directories(root.path() / "Users/user/Documents");
  }
  void TearDown() override {
    kq::ui::SetChooserAnswerer({});
    if (messenger.joinable()) {
      HANDLE terminal = CreateEventA(nullptr, TRUE, FALSE, hosthelpers::messenger::kTerminalEventA);
      SetEvent(terminal);
      messenger.join();
      CloseHandle(terminal);
    }
    if (job.joinable()) job.join();
  }

  // notifier's loop, resident from now on.
  void StartMessenger() {
    messenger = kq::kernel::StartThread([] { notifier::RunMessageLoop(); });
    ut::Settle();
  }

  // A page of a small solid image on the 7x8 Youth platen through the print command's job, on a
  // thread of its own: its port waits for the messenger.
  void StartJob() {
    std::string error;
    ASSERT_TRUE(kqprint::DefaultPart(kq::testkit::kDriverQueueName, page.part, error)) << error;
    const kqprint::DriverTables tables = kqprint::ReadDriverTables();
    ASSERT_TRUE(kqprint::ApplySettings({{"platen", "7x8 Youth"}}, tables, page.part, page.settings, error)) << error;
    image.width = 60;
    image.height = 40;
    image.pixels.assign(std::size_t{60} * 40 * 3, 40);
    kqprint::Placement place;
    place.x = 100;
    place.y = 200;
    place.width = 60;
    place.height = 40;
    drawer = std::make_unique<kqprint::PageDrawer>(image, place, false);
    page.queue = kq::testkit::kDriverQueueName;
    page.document = u"C:\\art\\shirt.png";
    page.page.width = page.settings.platen.width;
    page.page.height = page.settings.platen.length;
    page.page.draw = [this](int top, int rows, std::uint8_t* bits, std::size_t stride) {
      drawer->Draw(top, rows, bits, stride);
    };
    job = kq::kernel::StartThread([this] {
      kqprint::SideBySide batch(1, 1, [](const std::string&) {});
      outcome = kqprint::PrintPage(page, batch, 0, {});
    });
  }

  // The viewer the messenger shows once the job has reached the port (finding settles first).
  static HWND Viewer() { return ut::FindDialog(IDD_VIEWER); }

  kq::testkit::TempHostRoot root;
  std::thread messenger, job;
  kqprint::LoadedImage image;
  std::unique_ptr<kqprint::PageDrawer> drawer;
  kqprint::PageJob page;
  kqprint::JobOutcome outcome;
};

TEST_F(KqprintSaveFlow, TheUserSavesTheJobFromTheViewerUnderTheChosenNameWithTheChosenExtension) {
  ASSERT_TRUE(kq::testkit::KeepPrintedJobs(kq::testkit::kDriverQueueName));  // to compare the bytes
  StartMessenger();
  kq::ui::SetChooserAnswerer([](const kq::ui::ChooserCall&) {
    kq::ui::ChooserAnswer a;
    a.ok = true;
    a.path = u"C:\\Users\\user\\Documents\\my shirt.bin";
    return a;
  });
  StartJob();
  HWND viewer = Viewer();
  ASSERT_NE(viewer, nullptr) << "the viewer shows the job";
  EXPECT_EQ(ut::Text(ut::Control(viewer, IDC_BROWSE)), u"Save");
  ASSERT_TRUE(ut::Click(viewer, IDC_BROWSE));
  job.join();

  const auto calls = kq::ui::ChooserLog();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].initialName, u"shirt.qdv6e") << "the document's name, with the special inks' extension";
  EXPECT_TRUE(outcome.printed) << outcome.failure;
  EXPECT_EQ(outcome.delivery, "messenger");
  const fs::path saved = root.path() / "Users/user/Documents/my shirt.qdv6e";
  EXPECT_EQ(outcome.target, "") << "the messenger names the saved file to its user only";
  const auto jobs = kq::spooler::Jobs(kq::testkit::kDriverQueueName);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(ReadAll(saved), kq::spooler::JobBytes(jobs[0].id)) << "byte for byte what the driver produced";
  for (const auto& entry : fs::directory_iterator(root.path() / "Temp"))
    ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(KqprintSaveFlow, ACancelledSaveFailsThePrintAndKeepsItsPrintFile) {
  // Nobody saves the job: the viewer is closed, or its Save is followed by a cancelled Save As.
  for (const bool saveAsCancelled : {false, true}) {
    SCOPED_TRACE(saveAsCancelled ? "Save As cancelled" : "viewer closed");
    kq::ui::ClearChooserLog();
    kq::ui::SetChooserAnswerer([](const kq::ui::ChooserCall&) { return kq::ui::ChooserAnswer{}; });
    if (!messenger.joinable()) StartMessenger();
    StartJob();
    HWND viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(ut::Click(viewer, saveAsCancelled ? IDC_BROWSE : IDCANCEL));
    job.join();
    EXPECT_FALSE(outcome.printed) << "a job nobody saved is not printed";
    EXPECT_EQ(outcome.delivery, "messenger");
    EXPECT_EQ(kq::ui::ChooserLog().size(), saveAsCancelled ? 1u : 0u);
    EXPECT_TRUE(fs::is_empty(root.path() / "Users/user/Documents"));
    EXPECT_TRUE(fs::is_empty(root.path() / "Temp"));
    // The job is kept as a print-data file named after its document, and the message names it.
    const fs::path kept = root.path() / "spooler/output" / (saveAsCancelled ? "shirt (2).qdv6e" : "shirt.qdv6e");
    EXPECT_EQ(outcome.failure,
              "it was offered for saving through the messenger, and nobody saved it; its print file is kept as " +
                  kept.string());
    const auto jobs = kq::spooler::Jobs(kq::testkit::kDriverQueueName);
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(ReadAll(kept), kq::spooler::JobBytes(jobs.back().id)) << "byte for byte what the driver produced";
    EXPECT_TRUE(jobs.back().inQueue) << "the job stays in the queue as failed";
  }
}

TEST_F(KqprintSaveFlow, WithoutAMessengerTheJobIsNamedAfterItsDocumentAndTheViewerOpensItDropped) {
  // The print command as the user runs it, on a PNG called "logo.png".
  kq::testkit::PngPicture png{
      48, 24, false, std::vector<std::uint8_t>(std::size_t{48} * 24 * 3, 60), std::nullopt, std::nullopt, std::nullopt};
  kq::testkit::WritePng(root.path() / "logo.png", png);
  const kq::testkit::ProgramResult r = kq::testkit::RunProgram(
      fs::path(KQ_BIN_DIR) / "kqprint", {"--platen", "7x8 Youth", (root.path() / "logo.png").string()},
      {"KQ_HOST_ROOT=" + root.path().string(), "KQ_UI=headless"}, 300000);
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path file = root.path() / "spooler/output/logo.qdv6e";
  EXPECT_NE(r.out.find(": " + file.string() + " ("), std::string::npos) << r.out;
  ASSERT_TRUE(fs::exists(file));

  // The viewer, started on its own (its chooser cancelled), takes the file dropped on it.
  kq::host::SetCommandLine(u"\"C:\\Program Files\\Veltrin\\jobpeek.exe\"");
  HMODULE library = LoadLibraryW(u"jobpeeklib.dll");
  ASSERT_NE(library, nullptr);
  auto entry = reinterpret_cast<KQV6QuickProc>(GetProcAddress(library, "KQV6Quick"));
  ASSERT_NE(entry, nullptr);
  ViewerArgs args{};
  std::thread viewer = kq::kernel::StartThread([&] { entry(&args); });
  HWND dialog = ut::FindDialog(IDD_VIEWER);
  ASSERT_NE(dialog, nullptr);
  kq::ui::ClearMessageBoxLog();
  const std::u16string path = kq::host::WindowsPathOf(file);
  EXPECT_TRUE(ut::DropFiles(dialog, {path}));
  EXPECT_EQ(ut::Text(dialog), path) << "the dropped file is open";
  EXPECT_FALSE(ut::Items(ut::Control(dialog, IDC_LAYER)).empty());
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty()) << "no data error";
  ut::Click(dialog, IDCANCEL);
  viewer.join();
  FreeLibrary(library);
}

}  // namespace
