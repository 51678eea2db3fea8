// The converter's window: its texts, the About item of its system menu and the About box, and
// files dropped on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app.h"
#include "hosthelpers/hostenv.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/uigdi.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"
#include "testkit/layout.h"
#include "testkit/manifest.h"
#include "testkit/pngfile.h"

namespace {

namespace ut = kq::ui::test;

// Runs the modal dialog on a thread of its own, while the test's thread finds it by its dialog id
// and drives it through its handle. The dialog's thread writes result_, so a test may read it only
// after joining ui_.
class Window : public ::testing::Test {
 protected:
  // The language is set before the thread starts because the dialog loads its texts while it
  // initialises. A failed ASSERT here leaves only this helper, not the test that called it.
  void Open(LANGID language) {
    hosthelpers::SetAppLanguage(language);
    ui_ = kq::kernel::StartThread([this] {
      alphamaker::CImgConvDlg dialog;
      result_ = dialog.DoModal();
    });
    main_ = ut::FindDialog(101);
    ASSERT_NE(main_, nullptr);
  }
  void TearDown() override {
    // A test that closed the window and joined the thread itself has nothing left to end here.
    // Otherwise the join is needed, since destroying a joinable std::thread terminates the
    // program.
    if (ui_.joinable()) {
      ut::Close(main_);
      ui_.join();
    }
    // The language and the screen are not members of the fixture, so they are put back to English
    // and 96 dpi for the next test.
    hosthelpers::SetAppLanguage(1033);
    kq::ui::SetScreen(1920, 1080, 96);
  }
  kq::testkit::TempHostRoot root;
  std::thread ui_;
  HWND main_ = nullptr;
  INT_PTR result_ = 0;
};

TEST_F(Window, TheWindowSpeaksTheChosenLanguage) {
  Open(1041);
  EXPECT_EQ(ut::Text(main_), u"Veltrin KQ Transparency");
  EXPECT_EQ(ut::Text(ut::Control(main_, 1001)), u"画像ファイルをドロップしてください。");
  EXPECT_NE(ut::Icon(main_, true), nullptr);
  const auto menu = ut::SystemMenu(main_);
  ASSERT_FALSE(menu.empty());
  // The About item is appended after its separator, so it must be the last entry.
  EXPECT_EQ(menu.back().id, 16u);
  EXPECT_EQ(menu.back().text, u"Veltrin KQ Transparency のバージョン情報(&A)...");
  // Without this style the window would get no WM_DROPFILES messages.
  EXPECT_NE(ut::ExStyle(main_) & WS_EX_ACCEPTFILES, 0u);
}

// The window and its About box in every language: the controls and their texts inside, and each
// in the gallery.
TEST_F(Window, EveryLanguageKeepsItsTextsInside) {
  // Each round opens a new window, as the texts are loaded only once per dialog. The thread must
  // be joined before the next Open, because assigning to a std::thread that is still joinable
  // terminates the program.
  for (LANGID language : kq::testkit::kUiLanguages) {
    SCOPED_TRACE(language);
    Open(language);
    std::vector<std::string> faults = kq::testkit::ShownProblems(main_, "alphamaker", language, "window");
    EXPECT_TRUE(ut::ChooseSystemMenu(main_, 16));
    HWND about = ut::FindDialog(100);
    ASSERT_NE(about, nullptr);
    for (std::string& f : kq::testkit::ShownProblems(about, "alphamaker", language, "about")) faults.push_back(f);
    // The About box is modal over the main dialog, so it is closed first.
    EXPECT_TRUE(ut::Click(about, IDOK));
    ut::Close(main_);
    ui_.join();
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
  }
}

TEST_F(Window, DroppedImagesAreConvertedBesideThemselves) {
  kq::testkit::PngPicture white;
  white.width = 1;
  white.height = 1;
  white.alpha = true;
  white.samples = {255, 255, 255, 255};
  kq::testkit::WritePng(root.path() / "art/a.png", white);
  kq::testkit::WritePng(root.path() / "art/b.png", white);
  Open(1033);
  // The outputs are read straight afterwards, so this counts on the drop having been handled by
  // the time the call returns.
  EXPECT_TRUE(ut::DropFiles(main_, {u"C:\\art\\a.png", u"C:\\art\\b.png"}));
  for (const char* out : {"art/a.png_out.png", "art/b.png_out.png"}) {
    SCOPED_TRACE(out);
    const auto picture = kq::testkit::ReadPng(root.path() / out);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->Rgba(0, 0), 0xFFFFFF00u);
  }
  EXPECT_TRUE(ut::Visible(main_)) << "nothing else happens";
}

TEST_F(Window, TheAboutBoxGrowsItsBannerWithTheScreensDensity) {
  // Set before the About box opens, because the box reads the density once, while it initialises.
  kq::ui::SetScreen(1920, 1080, 144);
  Open(1033);
  EXPECT_TRUE(ut::ChooseSystemMenu(main_, 16));
  HWND about = ut::FindDialog(100);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(ut::Text(about), u"Veltrin KQ Transparency");
  EXPECT_EQ(ut::Text(ut::Control(about, 1001)), u"Veltrin KQ Transparency  Version 3.2.0");
  HWND picture = ut::Control(about, 1003);
  auto* bitmap = static_cast<HBITMAP>(ut::Image(picture));
  ASSERT_NE(bitmap, nullptr) << "bitmap 129 is the banner";
  BITMAP info{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  // The bitmap keeps its own size at any density; only the control that shows it grows.
  EXPECT_EQ(info.bmWidth, 288);
  EXPECT_EQ(info.bmHeight, 36);
  const RECT banner = ut::WindowRect(picture);
  RECT unscaled{0, 0, 187, 24};  // the template's size in dialog units
  // Turns the template's dialog units into pixels for this dialog's font, the size the control has
  // before it is scaled.
  ASSERT_TRUE(MapDialogRect(about, &unscaled));
  // The same integer formula as in the dialog, multiplying first, so both sides round alike: 288
  // pixels would give 144 * 288 / 96 = 432.
  EXPECT_EQ(banner.right - banner.left, 144 * unscaled.right / 96);
  EXPECT_EQ(banner.bottom - banner.top, 144 * unscaled.bottom / 96);
  EXPECT_TRUE(ut::Click(about, IDOK));
  EXPECT_EQ(ut::FindDialog(100), nullptr);
  ut::Close(main_);
  ui_.join();
  // Closing the window ends the modal loop as a cancel would. The value is read after the join,
  // when the thread has stored it.
  EXPECT_EQ(result_, IDCANCEL);
}

TEST_F(Window, TheApplicationRunsTheDialogInItsLanguageAndThenEndsTheProcess) {
  // The test program's own file name carries no language token: the registry decides.
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQVpro Tools", 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // A setup language number that the map turns into 1036, the LANGID expected at the end.
  const DWORD french = 12;
  ASSERT_EQ(RegSetValueExW(k, u"SetupLangID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&french), 4), ERROR_SUCCESS);
  RegCloseKey(k);
  // Starts as TRUE, so the FALSE expected below can only come from InitInstance.
  BOOL started = TRUE;
  LANGID chosen = 0;
  // The application object lives on the dialog's thread and is gone when that thread ends, so its
  // results are copied into locals, which are read after the join.
  ui_ = kq::kernel::StartThread([&] {
    alphamaker::CImgConvApp app;
    started = app.InitInstance();
    chosen = app.m_LangId;
  });
  main_ = ut::FindDialog(101);
  ASSERT_NE(main_, nullptr);
  EXPECT_EQ(ut::Text(ut::Control(main_, 1001)), u"Déposez le fichier image.");
  ut::Close(main_);
  ui_.join();
  EXPECT_FALSE(started) << "no message loop follows";
  EXPECT_EQ(chosen, 1036);
}

TEST(Manifest, TheProgramRunsWithTheCallersRightsDpiAwareWithVersion6Controls) {
  EXPECT_EQ(kq::testkit::ReadManifestRequests(kq::testkit::OwnManifest()),
            (kq::testkit::ManifestRequests{"asInvoker", "true", "6.0.0.0"}));
}

}  // namespace
