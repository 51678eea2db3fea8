// The driver's Main Setting page before a job, on the headless window system under the test
// driver: it opens on the settings of the command line, and OK gives the job what the user
// chose there, Cancel nothing.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "dialog.h"
#include "driver_ui.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/uitest.h"
#include "settings.h"
#include "testkit/driver_install.h"
#include "testkit/hostroot.h"

namespace {

namespace ut = kq::ui::test;

class KqprintDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(kq::testkit::InstallDriver(KQ_BIN_DIR, &error)) << error;
    tables = kqprint::ReadDriverTables();
    ASSERT_TRUE(kqprint::DefaultPart(kq::testkit::kDriverQueueName, part, error)) << error;
    ASSERT_TRUE(kqprint::ApplySettings({{"platen", "Sleeve"}, {"ink", "color-only"}, {"ink-volume", "7"}}, tables, part,
                                       job, error))
        << error;
    kq::clock::SetManual();
    ui = kq::kernel::StartThread(
        [this] { end = kqprint::ChooseInDialog(kq::testkit::kDriverQueueName, tables, part, job, message); });
    sheet = ut::FindWindowByCaption(u"OEM UI Page");
    ASSERT_NE(sheet, nullptr);
    // The sheet sets its common page up first and moves on to the Main Setting page.
    ut::Settle();
    kq::clock::Advance(100);
    ut::Settle();
  }
  void TearDown() override {
    if (ui.joinable()) {
      if (IsWindow(sheet)) ut::PressCancel(sheet);
      ui.join();
    }
    kq::clock::SetReal();
  }

  kq::testkit::TempHostRoot root;
  kqprint::DriverTables tables;
  kq::driver::OemPrivateDevmode part{};
  kqprint::JobSettings job;
  std::thread ui;
  HWND sheet = nullptr;
  kqprint::DialogEnd end = kqprint::DialogEnd::Failed;
  std::string message;
};

TEST_F(KqprintDialog, ThePageShowsTheCommandLinesSettingsAndOkPrintsWithWhatWasChosen) {
  EXPECT_EQ(ut::Text(ut::Control(sheet, 1069)), u"Color Ink Only");
  EXPECT_EQ(ut::Text(ut::Control(sheet, 1006)), u"Sleeve");
  EXPECT_EQ(ut::Position(ut::Control(sheet, 1036)), 7);
  ASSERT_TRUE(ut::Select(ut::Control(sheet, 1069), u"White Ink Only"));
  ASSERT_TRUE(ut::Select(ut::Control(sheet, 1006), u"7x8 Youth"));
  ASSERT_TRUE(ut::Click(sheet, 1099));  // 1200 x 600
  ASSERT_TRUE(ut::PressOk(sheet));
  ui.join();
  EXPECT_EQ(end, kqprint::DialogEnd::Ok);
  EXPECT_EQ(part.whiteInkOnly, 1);
  EXPECT_EQ(part.noWhiteInk, 0);
  EXPECT_EQ(part.resolution, 3);
  EXPECT_EQ(part.platen, 4);
  EXPECT_EQ(job.platen.id, 204);
  EXPECT_EQ(job.platen.width, 4200);
}

TEST_F(KqprintDialog, CancelKeepsTheSettingsAndPrintsNothing) {
  ASSERT_TRUE(ut::Select(ut::Control(sheet, 1069), u"White Ink Only"));
  const kq::driver::OemPrivateDevmode before = part;
  ASSERT_TRUE(ut::PressCancel(sheet));
  ui.join();
  EXPECT_EQ(end, kqprint::DialogEnd::Cancel);
  EXPECT_EQ(message, "nothing was printed: the settings were cancelled");
  EXPECT_EQ(part.whiteInkOnly, before.whiteInkOnly);
  EXPECT_EQ(part.noWhiteInk, 1);
  EXPECT_EQ(job.platen.id, 205);
}

}  // namespace
