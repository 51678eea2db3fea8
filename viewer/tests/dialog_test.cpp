// The viewer's dialogs driven as an operator would: the entry's two modes, opening files
// (command line, chooser, drop), the layer and view switches, zoom, details, the printer list
// and sending, keyboard and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dialogs.h"
#include "entry.h"
#include "hosthelpers/hostenv.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/loader.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "resource.h"
#include "streambuilder.h"
#include "testkit/hostroot.h"
#include "testkit/layout.h"

namespace sp = kq::spooler;
namespace ut = kq::ui::test;

namespace kq::viewer::testing {
namespace {

constexpr const char16_t* kPt = u"Veltrin KQV-6 Polytint PLVM";

// Expected texts are written as plain strings, so window texts are converted before they are
// compared.
std::string Utf8(const std::u16string& s) { return kq::host::WideToUtf8(s); }

// A white-and-colour job of two layers (white, then colour) with ink estimates and settings.
std::string ShirtJob(std::uint8_t flags = 0x54, std::uint32_t colourInk = 1234) {
  // The stream has two graphics blocks and no raster rows. The ink counts after them are what make
  // the job count as having ink, and so let it be sent.
  StreamBuilder b;
  const std::string name = "Front print";
  b.Sharp(0x22, Bytes(name.begin(), name.end()));
  // The second byte is the print count, which the panel and the details show as "3 pieces".
  b.Sharp(0x05, {0, 3, 0, 0, 0, 0, 0, 0});
  b.Sharp(0x2C, Bytes(32, 0)).Sharp(0x2D, Bytes(32, 0));
  GraphicsStartFields white;
  // White ink without a colour group makes this the layer listed as "1  W".
  white.colourGroup = 0;
  white.white = 1;
  GraphicsStart(b, white).GraphicsEnd();
  GraphicsStartFields colour;
  // Only the orange/green set is marked in the colour layer. 0x54 & 0x60 is 0x40 and gives 2,
  // while 0x14 leaves 0x00 and 0x64 leaves 0x60, and both give 0.
  colour.specialSet = (flags & 0x60) == 0x40 ? 2 : 0;
  GraphicsStart(b, colour).GraphicsEnd();
  Bytes dots(136, 0);
  // Counts are hundredths of a cc, white at 128 and colour at 132: 256 is 2.56 cc, and the default
  // 1234 is 12.34 cc.
  StreamBuilder::Put32(dots, 128, 256);
  StreamBuilder::Put32(dots, 132, colourInk);
  b.Sharp(0x53, dots);
  return Job(b.str(), flags);
}

// The colour chooser answers OK with `colour`.
void AnswerColourChooser(COLORREF colour) {
  // The colour is captured by value because the chooser calls back long after this function has
  // returned. The answer stays in force until another answerer is set; SetUp and TearDown take it
  // away.
  kq::ui::SetChooserAnswerer([colour](const kq::ui::ChooserCall&) {
    kq::ui::ChooserAnswer a;
    a.ok = true;
    a.color = colour;
    return a;
  });
}

ViewerArgs Args(int mode, const std::u16string& path = u"") {
  ViewerArgs a;
  // Zeroing the structure first also ends the path, since the copy below writes no terminator. The
  // path has to be shorter than the array, which is not checked here.
  std::memset(&a, 0, sizeof a);
  a.mode = mode;
  std::copy(path.begin(), path.end(), a.path);
  return a;
}

// Runs the viewer on its own thread while the test acts as the operator from the test thread.
// Start launches it and returns the main dialog, and Finish waits for its end and hands over the
// result code. A test may stop with the dialog still open, because TearDown closes what is left.
// The message box and chooser logs, the answerers and the clock live outside the fixture and are
// reset around each test.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the clock under manual control, the dialog's timers run only when a test advances the
    // time. That makes the state before and after a timer observable.
    kq::clock::SetManual();
    kq::ui::ClearMessageBoxLog();
    kq::ui::ClearChooserLog();
    kq::ui::SetMessageBoxAnswerer(nullptr);
    // Without an answerer a file chooser behaves as if it was cancelled, which several tests rely
    // on.
    kq::ui::SetChooserAnswerer(nullptr);
    // This command line names only the program. In mode 0 that means no file was given and the
    // open chooser appears at once, so tests that want a file set their own.
    kq::host::SetCommandLine(u"\"C:\\Program Files\\Veltrin\\jobpeek.exe\"");
    // The user has to be one of those with full access in UsbQueue.
    sp::SetCurrentUser(u"operator");
  }
  void TearDown() override {
    // True both for a test that failed half-way and for one that left its dialog open on purpose.
    // After Finish the thread is no longer joinable and there is nothing to close.
    if (ui_.joinable()) {
      // A test that failed half-way may leave a nested dialog over the main one.
      for (int id : {IDD_DETAIL, IDD_PRINTER, IDD_ABOUT})
        if (HWND nested = ut::FindDialog(id)) ut::Close(nested);
      if (HWND d = ut::FindDialog(IDD_VIEWER)) ut::Click(d, IDCANCEL);
      // Destroying a std::thread that is still joinable ends the process. The thread also uses
      // members of this fixture, so it has to be gone before they are.
      ui_.join();
    }
    // Answerers and clock are put back only after the join, so a dialog that is still closing
    // keeps the ones it was started with.
    kq::ui::SetMessageBoxAnswerer(nullptr);
    kq::ui::SetChooserAnswerer(nullptr);
    kq::clock::SetReal();
  }

  // Creates the file below the temporary root and returns the Windows path under which the viewer
  // sees it: "job.qdv6" becomes C:\Users\op\job.qdv6.
  std::u16string Write(const std::string& name, const std::string& bytes) {
    root_.WriteFile("Users/op/" + name, bytes);
    return u"C:\\Users\\op\\" + kq::host::Utf8ToWide(name);
  }

  // Runs KQV6Quick on a UI thread; returns the main dialog once it shows (null when none did).
  HWND Start(const ViewerArgs& args) {
    // The thread receives the address of the arguments and outlives this call, whose parameter is
    // often a temporary. Hence the copy in a member.
    args_ = args;
    // An earlier run must have been ended with Finish before this, because assigning to a joinable
    // std::thread terminates the process.
    ui_ = kq::kernel::StartThread([this] { result_ = RunViewer(&args_); });
    // Lets the start-up run its course first, so that a null result means no dialog and not one
    // that is merely late.
    ut::Settle();
    return ut::FindDialog(IDD_VIEWER);
  }
  std::int64_t Finish() {
    // Blocks until the dialog has ended, so a test closes it first. The join also makes the result
    // written by the other thread visible here.
    ui_.join();
    return result_;
  }

  // A local queue of this model on a USB port, offered by the printer walk.
  void UsbQueue(const std::u16string& name) {
    sp::AddPort({.name = u"USB001", .kind = sp::PortKind::Usb});
    // A failed assertion in a helper leaves only the helper. The test goes on and then fails at
    // the step that needs the queue.
    ASSERT_TRUE(sp::AddQueue({.name = name, .driver = kPt, .port = u"USB001", .fullAccess = {u"admin", u"operator"}}));
    ASSERT_TRUE(sp::SetQueueData(name, u"VlNuvCheck", 4, {0, 0, 0, 0}));
  }

  // The texts of the boxes shown since the log was last cleared, in the order they appeared.
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& box : kq::ui::MessageBoxLog()) out.push_back(Utf8(box.text));
    return out;
  }

  kq::testkit::TempHostRoot root_;
  ViewerArgs args_{};
  std::thread ui_;
  std::int64_t result_ = 0;
};

// In mode 1 the Browse button is labelled "Save" and ends the dialog, and the result code tells
// the caller which kind of job was accepted. 513 is 0x201 and 769 is 0x301: the low byte is 1 in
// each case, and the byte above it follows the flag bits 0x60.
TEST_F(Dialogs, ModeOneOffersToSaveAPrintFile) {
  struct Case {
    std::uint8_t flags;
    std::int64_t code;
  } cases[] = {{0x54, 513}, {0x14, 1}, {0x64, 769}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags));
    HWND d = Start(Args(1, Write("job.qdv6", ShirtJob(c.flags))));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_BROWSE))), "Save");
    EXPECT_FALSE(ut::Visible(ut::Control(d, IDC_SEND)));
    EXPECT_EQ(Utf8(ut::Text(d)), "KQV-6 Polytint PLVM File Output Preview window");
    EXPECT_EQ(ut::Style(d) & WS_MINIMIZEBOX, 0u);
    EXPECT_TRUE(ut::Click(d, IDC_BROWSE));
    // Finish is needed in each pass, not just for the code: the next pass starts a new thread and
    // rewrites the same file.
    EXPECT_EQ(Finish(), c.code);
  }
  // Closing any other way is the cancel code.
  HWND d = Start(Args(1, Write("job.qdv6", ShirtJob())));
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(ut::Close(d));
  EXPECT_EQ(Finish(), 2);
}

TEST_F(Dialogs, TheSharedModuleShowsItsOwnDialog) {
  // As the messenger calls it: the library loaded by name, its strings and templates its own.
  HMODULE library = LoadLibraryW(u"jobpeeklib.dll");
  ASSERT_NE(library, nullptr);
  auto entry = reinterpret_cast<KQV6QuickProc>(GetProcAddress(library, "KQV6Quick"));
  ASSERT_NE(entry, nullptr);
  args_ = Args(1, Write("job.qdv6", ShirtJob()));
  // Start is bound to RunViewer in the test program, so the thread is started here with the entry
  // point taken from the library.
  ui_ = kq::kernel::StartThread([this, entry] { result_ = entry(&args_); });
  HWND d = ut::FindDialog(IDD_VIEWER);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_BROWSE))), "Save");
  EXPECT_TRUE(ut::Click(d, IDC_BROWSE));
  EXPECT_EQ(Finish(), 513);
  // Comes after Finish, since the UI thread runs code inside the library until it has ended.
  FreeLibrary(library);
}

TEST_F(Dialogs, TheApplicationObjectTakesTheLanguageOfTheToolsKey) {
  HKEY key = nullptr;
  // The key is written in the 32-bit registry view, the one the flag KEY_WOW64_32KEY selects, and
  // has to exist before the dialog starts.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", 0, nullptr, 0,
                            KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD german = 7;
  ASSERT_EQ(RegSetValueExW(key, u"SetupLangID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&german), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(AfxGetApp(), &theApp);
  // The stored 7 is a primary language and becomes a full identifier: 1024 + 7 = 1031, German as
  // used in Germany.
  EXPECT_EQ(theApp.m_langId, 1031);
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_SEND))), "An Drucker senden");
  EXPECT_TRUE(ut::Click(d, IDCANCEL));
  EXPECT_EQ(Finish(), 2);
  // The language belongs to the application object, which outlives this test. It is set back to US
  // English because the other tests expect English texts.
  hosthelpers::SetAppLanguage(1033);
}

TEST_F(Dialogs, ModeOneWithAFileThatDoesNotLoadClosesSilently) {
  // Sixteen zero bytes followed by "A", which does not load as a job. The same kind of failure
  // shows a message in mode 0; here the caller gets only the cancel code.
  EXPECT_EQ(Start(Args(1, Write("bad.qdv6", std::string(16, '\0') + "A"))), nullptr);
  EXPECT_EQ(Finish(), 2);
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

TEST_F(Dialogs, ModeOneSavesATransFileWithoutShowingIt) {
  // The length is given because the data contains zero bytes; without it the string would end
  // after the two "#" characters. 12 bytes of header and the 9 of "mask rows" make 21.
  const std::string mask("##\0\x01\0\0\0\x04\0\0\x02\0mask rows", 21);
  const std::u16string path = Write("mask.tmp", mask);
  kq::ui::SetChooserAnswerer([](const kq::ui::ChooserCall&) {
    kq::ui::ChooserAnswer a;
    a.ok = true;
    a.path = u"C:\\Users\\op\\shirt.qdtr";
    return a;
  });
  ViewerArgs a = Args(1, path);
  // Called directly on the test thread: no dialog is expected, and the chooser is answered from
  // the function above, so nothing blocks. The result is -1 even though the file was saved.
  EXPECT_EQ(RunViewer(&a), -1);
  auto calls = kq::ui::ChooserLog();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, kq::ui::ChooserKind::Save);
  EXPECT_EQ(Utf8(calls[0].defaultExtension), "qdtr");
  ASSERT_GE(calls[0].filters.size(), 1u);
  EXPECT_EQ(Utf8(calls[0].filters[0].first), "KQV6 Trans File (*.qdtr)");
  EXPECT_EQ(Utf8(calls[0].filters[0].second), "*.qdtr");
  EXPECT_NE(calls[0].flags & OFN_OVERWRITEPROMPT, 0u);
  std::ifstream saved(root_.path() / "Users/op/shirt.qdtr", std::ios::binary);
  // Compared byte for byte, so the saved file has to be an unchanged copy, zero bytes included.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), mask);

  // Cancelled: nothing is written.
  kq::ui::SetChooserAnswerer(nullptr);
  a = Args(1, Write("mask2.tmp", "\x01\x02"));
  // Same result as after a successful save, so the return value does not tell the caller which of
  // the two happened.
  EXPECT_EQ(RunViewer(&a), -1);
  EXPECT_EQ(ut::FindDialog(IDD_VIEWER), nullptr);
}

TEST_F(Dialogs, ModeZeroOpensTheCommandLineFile) {
  // The space in the name is the point: the path must be quoted on the command line and still
  // arrive in one piece.
  const std::u16string path = Write("job 1.qdv6e", ShirtJob());
  kq::host::SetCommandLine(u"\"C:\\Program Files\\Veltrin\\jobpeek.exe\" \"" + path + u"\"");
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  // In mode 0 the title is the path of the open file, which later tests use to see which file is
  // open.
  EXPECT_EQ(ut::Text(d), path);
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_JOBNAME))), "Front print");
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_COLOURINK))), "12.34 cc");
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_PRINT))), "3 pieces");
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_POLYTINT))), "On");
  EXPECT_TRUE(ut::Visible(ut::Control(d, IDC_HIGHLIGHT)));   // a white job's row
  EXPECT_FALSE(ut::Visible(ut::Control(d, IDC_INKVOLUME)));  // a colour-only job's row
  EXPECT_FALSE(ut::Visible(ut::Control(d, IDC_COMMENT)));
  EXPECT_FALSE(ut::Visible(ut::Control(d, IDC_RADIO_C)));
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_SEND))), "Send to Printer");
  EXPECT_TRUE(ut::Enabled(ut::Control(d, IDC_SEND)));
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_BROWSE))), "Browse...");
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDCANCEL))), "Close");
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_ZOOM_MIN))), "100 %");
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_ZOOM_MAX))), "600 %");
  HWND layers = ut::Control(d, IDC_LAYER);
  // Two layers give three entries, because the composite is appended as "Total". It is also the
  // one selected at the start, index 2.
  ASSERT_EQ(ut::Items(layers).size(), 3u);
  EXPECT_EQ(Utf8(ut::Items(layers)[0]), "1  W");
  EXPECT_EQ(Utf8(ut::Items(layers)[1]), "2  CMYK PV");
  EXPECT_EQ(Utf8(ut::Items(layers)[2]), "Total");
  EXPECT_EQ(ut::Selection(layers), 2);
  EXPECT_TRUE(ut::Click(d, IDCANCEL));
  EXPECT_EQ(Finish(), 2);
}

TEST_F(Dialogs, ModeZeroWithoutArgumentOpensTheChooserAtOnce) {
  const std::u16string path = Write("job.qdv6", ShirtJob(0x14));
  // The answerer has to be in place before Start, because the chooser opens during start-up and
  // not on a click.
  kq::ui::SetChooserAnswerer([path](const kq::ui::ChooserCall&) {
    kq::ui::ChooserAnswer a;
    a.ok = true;
    a.path = path;
    return a;
  });
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  auto calls = kq::ui::ChooserLog();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, kq::ui::ChooserKind::Open);
  EXPECT_EQ(Utf8(calls[0].defaultExtension), "qdv6e");
  ASSERT_GE(calls[0].filters.size(), 1u);
  EXPECT_EQ(Utf8(calls[0].filters[0].first), "QDV6EFile (*.qdv6e;*.qdv6;*.qdvpr;*.qdvp;*.qdv4)");
  EXPECT_EQ(Utf8(calls[0].filters[0].second), "*.qdv6e;*.qdv6;*.qdvpr;*.qdvp;*.qdv4");
  EXPECT_EQ(ut::Text(d), path);
  EXPECT_TRUE(ut::Click(d, IDCANCEL));
  EXPECT_EQ(Finish(), 2);

  // Cancelled: no file, and the Send button has no text.
  kq::ui::SetChooserAnswerer(nullptr);
  // The dialog still appears after a cancelled chooser, but with the general title instead of a
  // path. It is left open here and closed by TearDown.
  d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_SEND))), "");
  EXPECT_EQ(Utf8(ut::Text(d)), "KQV-6 Polytint PLVM File Output Preview window");
  EXPECT_TRUE(ut::Click(d, IDC_SEND));  // nothing happens without a file
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

TEST_F(Dialogs, KeysAndClosing) {
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  // Escape and Enter are the keys that normally end a dialog or press its default button. Neither
  // may do so here, whether the focus is on the dialog or on the layer list.
  EXPECT_TRUE(ut::PressEscape(d));
  HWND layers = ut::Control(d, IDC_LAYER);
  EXPECT_TRUE(ut::PressEscape(layers));
  EXPECT_TRUE(ut::FocusOn(layers));
  EXPECT_TRUE(ut::PressEnter(layers));
  // -1 stands for a dialog that has not ended. The details must not have opened through the Enter
  // key either.
  EXPECT_EQ(ut::EndResult(d), -1);  // still open
  EXPECT_NE(ut::FindDialog(IDD_VIEWER), nullptr);
  EXPECT_EQ(ut::FindDialog(IDD_DETAIL), nullptr);
  EXPECT_TRUE(ut::Close(d));
  EXPECT_EQ(Finish(), 2);
}

TEST_F(Dialogs, DroppedFilesOpenByExtension) {
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("first.qdv6", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  // The content is a valid job, so it is the extension alone that gets the file refused. The open
  // file stays, as the title shows.
  EXPECT_TRUE(ut::DropFiles(d, {Write("picture.PDF", ShirtJob())}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Qdv6 Data Error"}));
  EXPECT_EQ(Utf8(ut::Text(d)), "C:\\Users\\op\\first.qdv6");
  // The capitals show that the comparison of extensions ignores case.
  const std::u16string second = Write("second.QDV6E", ShirtJob(0x14));
  EXPECT_TRUE(ut::DropFiles(d, {second}));
  EXPECT_EQ(ut::Text(d), second);
  EXPECT_EQ(ut::Items(ut::Control(d, IDC_LAYER)).size(), 3u);
}

TEST_F(Dialogs, AFileThatFailsToLoadKeepsTheOpenOne) {
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("first.qdv6", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  // Three different failures, each with its own message and code. The 41 in the first is the
  // hexadecimal code of the letter "A", the byte that was read as a command.
  EXPECT_TRUE(ut::DropFiles(d, {Write("broken.qdv6", "A")}));
  EXPECT_TRUE(ut::DropFiles(d, {Write("blank.qdv6", "")}));
  EXPECT_TRUE(ut::DropFiles(d, {u"C:\\Users\\op\\missing.qdv6"}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Qdv6 Data Error (-21)\n(illegal command 41)",
                         "Qdv6 File is blank. (-97)",
                         "Open File Error.\nRestart PC and try again.\nIf failed, Please make contact to your dealer "
                         "or Veltrin. (-20)",
                     }));
  // Title and Send button still belong to the first file, so a failed load must not replace
  // anything before it has succeeded.
  EXPECT_EQ(Utf8(ut::Text(d)), "C:\\Users\\op\\first.qdv6");
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_SEND))), "Send to Printer");
}

TEST_F(Dialogs, LayerAndViewSwitches) {
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6e", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  HWND white = ut::Control(d, IDC_WHITEDATA), special = ut::Control(d, IDC_SPECIALDATA);
  // The composite holds white and colour with the orange/green set.
  EXPECT_TRUE(ut::Enabled(white));
  EXPECT_TRUE(ut::Enabled(special));
  EXPECT_FALSE(ut::Checked(white));
  // The switch toggles on each click. While the white-only view is on there are no special inks to
  // show, so the other switch is disabled and comes back with the second click.
  EXPECT_TRUE(ut::Click(white));
  EXPECT_TRUE(ut::Checked(white));
  EXPECT_FALSE(ut::Enabled(special));  // only while the white-only view is off
  EXPECT_TRUE(ut::Click(white));
  EXPECT_TRUE(ut::Enabled(special));

  // The white layer alone: the white-only view, both switches off.
  EXPECT_TRUE(ut::Select(ut::Control(d, IDC_LAYER), 0));
  // A layer with white ink alone forces the white-only view: the switch is shown as on, but cannot
  // be changed.
  EXPECT_TRUE(ut::Checked(white));
  EXPECT_FALSE(ut::Enabled(white));
  EXPECT_FALSE(ut::Enabled(special));
  // The colour layer with its special inks.
  EXPECT_TRUE(ut::Select(ut::Control(d, IDC_LAYER), 1));
  EXPECT_FALSE(ut::Checked(white));
  EXPECT_FALSE(ut::Enabled(white));
  EXPECT_TRUE(ut::Enabled(special));
}

TEST_F(Dialogs, ZoomAndScrolling) {
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  HWND across = ut::Control(d, IDC_HSCROLL);
  // The range counts from 0, so 300 columns end at 299.
  EXPECT_EQ(ut::RangeOf(across).max, 299);  // 2 in of 1-bit rows: 300 preview columns
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_RULER_HLEFT))), "-1.0");
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_RULER_HRIGHT))), "1.0");
  // Position 2 is 2 * 50 + 100 = 200 %. The page shrinks from 300 to 150 columns, and half of that
  // change, 75, becomes the new position.
  EXPECT_TRUE(ut::SetSliderPos(ut::Control(d, IDC_ZOOM), 2));  // 200 %
  EXPECT_EQ(ut::Position(across), 75);                         // the view centre stays
  // 300 columns cover 2 inches, so column 75 lies 0.5 inch from the left edge, which is -0.5 from
  // the centre. The middle of the view is column 75 + 75 = 150, exactly the platen centre.
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_RULER_HLEFT))), "-0.5");
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_RULER_HCENTRE))), "0.0");
  EXPECT_TRUE(ut::Scroll(across, SB_CTL, SB_PAGEDOWN));
  // A page further would be 75 + 150 = 225, but the last position is 300 - 150 = 150.
  EXPECT_EQ(ut::Position(across), 150);  // at most size - page
  EXPECT_TRUE(ut::Scroll(across, SB_CTL, SB_LINEUP));
  // A line is 150 / 16 = 9 columns in whole numbers, and 150 - 9 = 141.
  EXPECT_EQ(ut::Position(across), 141);  // a line is page / 16
}

TEST_F(Dialogs, PanningMovesTheZoomedView) {
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  HWND across = ut::Control(d, IDC_HSCROLL), down = ut::Control(d, IDC_VSCROLL);
  // A point inside the preview: above the middle of the horizontal scroll bar, in client pixels.
  POINT inside{};
  ASSERT_TRUE(ut::RunOnWindowThread(d, [&] {
    RECT bar{};
    GetWindowRect(across, &bar);
    // The bar runs along the bottom edge of the preview, so 20 pixels above its middle is inside
    // whatever the size of the window.
    inside = POINT{(bar.left + bar.right) / 2, bar.top - 20};
    // Mouse messages carry client coordinates, while GetWindowRect gives screen coordinates.
    ScreenToClient(d, &inside);
  }));
  auto post = [&](UINT message, int x, int y) {
    // The casts to WORD keep the low 16 bits, which is how a mouse message stores a coordinate,
    // including a negative one.
    return ut::Post(d, message, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  };
  // At 100 % there is nothing to pan.
  EXPECT_TRUE(post(WM_LBUTTONDOWN, inside.x, inside.y));
  EXPECT_TRUE(post(WM_MOUSEMOVE, inside.x - 40, inside.y - 40));
  EXPECT_TRUE(post(WM_LBUTTONUP, inside.x - 40, inside.y - 40));
  // At 100 % a page is as large as the grid, so the largest position is 0 and the drag has nowhere
  // to go.
  EXPECT_EQ(ut::Position(across), 0);

  EXPECT_TRUE(ut::SetSliderPos(ut::Control(d, IDC_ZOOM), 2));
  const int x0 = ut::Position(across), y0 = ut::Position(down);
  EXPECT_TRUE(post(WM_LBUTTONDOWN, inside.x, inside.y));
  EXPECT_TRUE(post(WM_MOUSEMOVE, inside.x - 40, inside.y - 40));  // dragging left and up
  const int x1 = ut::Position(across), y1 = ut::Position(down);
  // The picture follows the mouse: dragging it left and up brings in what lies to the right and
  // below, so both positions grow.
  EXPECT_GT(x1, x0);
  EXPECT_GT(y1, y0);
  EXPECT_TRUE(post(WM_LBUTTONUP, inside.x - 40, inside.y - 40));
  // Goes 80 pixels back in both directions. A drag that had survived the button release would
  // change both positions.
  EXPECT_TRUE(post(WM_MOUSEMOVE, inside.x + 40, inside.y + 40));  // released: no more panning
  EXPECT_EQ(ut::Position(across), x1);
  EXPECT_EQ(ut::Position(down), y1);
}

TEST_F(Dialogs, ResizingMovesThePreviewControlsOnItsTimer) {
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  HWND across = ut::Control(d, IDC_HSCROLL);
  const RECT before = ut::WindowRect(across);
  const RECT frame = ut::WindowRect(d);
  // Window calls that change the dialog are run on the thread that owns it.
  ASSERT_TRUE(ut::RunOnWindowThread(d, [&] {
    MoveWindow(d, frame.left, frame.top, frame.right - frame.left + 300, frame.bottom - frame.top + 200, TRUE);
  }));
  // The resize itself leaves the controls where they were. They follow only when the timer has
  // run, so a series of size changes leads to one new layout.
  EXPECT_EQ(ut::WindowRect(across).right - ut::WindowRect(across).left, before.right - before.left);
  // 100 ms is enough for the timer to fall due. Settle then lets the dialog handle it before the
  // sizes are read.
  kq::clock::Advance(100);
  ut::Settle();
  EXPECT_GT(ut::WindowRect(across).right - ut::WindowRect(across).left, before.right - before.left);
  EXPECT_GT(ut::WindowRect(across).top, before.top);
}

// The ruler labels sit by the ticks whose places they name (the edge and centre ticks are 10
// pixels long): across above the preview, centred on its left edge, its centre and its right
// edge; down, left of it, on its top edge, its centre and its bottom edge; and they follow the
// preview when the dialog is resized.
TEST_F(Dialogs, TheRulerLabelsSitByTheTicksTheyName) {
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  // Run once for the first layout and once after the resize, always against the current scroll
  // bars, so no pixel positions are fixed in the test.
  auto check = [&] {
    // The preview's edges, from its scroll bars under it and right of it.
    const RECT across = ut::WindowRect(ut::Control(d, IDC_HSCROLL)), down = ut::WindowRect(ut::Control(d, IDC_VSCROLL));
    // The horizontal bar has the width of the preview and the vertical bar its height, so together
    // they give its four edges.
    const LONG left = across.left, right = across.right, top = down.top, bottom = down.bottom;
    const std::pair<int, LONG> above[] = {
        {IDC_RULER_HLEFT, left}, {IDC_RULER_HCENTRE, (left + right) / 2}, {IDC_RULER_HRIGHT, right}};
    for (const auto& [id, x] : above) {
      SCOPED_TRACE(id);
      const RECT r = ut::WindowRect(ut::Control(d, id));
      // left + right is twice the middle of the label. Comparing the doubled values avoids a
      // rounded division, and a tolerance of 2 there is one pixel.
      EXPECT_NEAR(r.left + r.right, 2 * x, 2);  // its middle within a pixel
      // At least 10 pixels away, so that the label clears the tick, and at most 20, so that it
      // still visibly belongs to it.
      EXPECT_LE(r.bottom, top - 10);
      EXPECT_GE(r.bottom, top - 20);
    }
    const std::pair<int, LONG> beside[] = {
        {IDC_RULER_VTOP, top}, {IDC_RULER_VCENTRE, (top + bottom) / 2}, {IDC_RULER_VBOTTOM, bottom}};
    for (const auto& [id, y] : beside) {
      SCOPED_TRACE(id);
      const RECT r = ut::WindowRect(ut::Control(d, id));
      EXPECT_NEAR(r.top + r.bottom, 2 * y, 2);
      EXPECT_LE(r.right, left - 10);
      EXPECT_GE(r.right, left - 20);
    }
  };
  check();
  const RECT frame = ut::WindowRect(d);
  ASSERT_TRUE(ut::RunOnWindowThread(d, [&] {
    MoveWindow(d, frame.left, frame.top, frame.right - frame.left + 300, frame.bottom - frame.top + 200, TRUE);
  }));
  // The labels move with the preview on the same timer, so the second check makes sense only after
  // the clock has advanced.
  kq::clock::Advance(100);
  ut::Settle();
  check();
  EXPECT_TRUE(ut::Click(d, IDCANCEL));
  Finish();
}

TEST_F(Dialogs, DetailsListEverySetting) {
  // The stream still holds a white layer and a white ink count. The flags say colour only, so the
  // details must leave out the white rows.
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6", ShirtJob(0x10)));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  // The details run modally inside the click, which returns once they are up.
  EXPECT_TRUE(ut::Click(d, IDC_DETAILS));
  HWND details = ut::FindDialog(IDD_DETAIL);
  ASSERT_NE(details, nullptr);
  HWND list = ut::Control(details, IDC_DETAIL_LIST);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Utf8(ut::Text(details)), "Details");
  EXPECT_EQ(Utf8(ut::Text(ut::Control(details, IDCANCEL))), "Close");
  // The main dialog's icons, big and small.
  ASSERT_NE(ut::Icon(d, true), nullptr);
  ASSERT_NE(ut::Icon(d, false), nullptr);
  EXPECT_NE(ut::Icon(d, true), ut::Icon(d, false));
  EXPECT_EQ(ut::Icon(details, true), ut::Icon(d, true));
  EXPECT_EQ(ut::Icon(details, false), ut::Icon(d, false));
  EXPECT_EQ(Utf8(ut::ClassName(list)), "SysListView32");
  // The two lowest style bits of a list view hold its view type, so they are masked out before the
  // comparison.
  EXPECT_EQ(ut::Style(list) & 0x3, LVS_REPORT);
  DWORD extended = 0;
  RECT inside{};
  ASSERT_TRUE(ut::RunOnWindowThread(details, [&] {
    extended = static_cast<DWORD>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    GetClientRect(list, &inside);
  }));
  EXPECT_EQ(extended & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);

  // Two columns: the item column fits its texts, the value column takes the rest of the width.
  const auto columns = ut::ListColumns(list);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(Utf8(columns[0].first), "Item");
  EXPECT_EQ(Utf8(columns[1].first), "Value");
  EXPECT_GT(columns[0].second, 0);
  EXPECT_NE(columns[0].second, 100);  // sized to the texts, no longer the first 100 pixels
  // The widths add up to the client width exactly, which leaves neither a gap nor a horizontal
  // scroll bar.
  EXPECT_EQ(columns[0].second + columns[1].second, inside.right - inside.left);

  // One row per setting, item and value in their own cells; the empty rows have neither.
  using Row = std::vector<std::string>;
  std::vector<Row> rows;
  for (const auto& cells : ut::ListRows(list)) {
    Row row;
    for (const auto& cell : cells) row.push_back(Utf8(cell));
    // Brings every row to two cells, so that the separator rows can be compared with a pair of
    // empty texts.
    row.resize(2);
    rows.push_back(row);
  }
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows.front(), (Row{"Job Name :", "Front print"}));
  EXPECT_EQ(rows.back(), (Row{"Print :", "3 pieces"}));
  EXPECT_NE(std::find(rows.begin(), rows.end(), Row{"", ""}), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), Row{"Color Ink :", "12.34 cc"}), rows.end());
  // A colour-only job has no white rows.
  EXPECT_EQ(std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r[0] == "White Ink :"; }), rows.end());

  // At the main dialog's top-left corner, 350 pixels wide at 96 dpi and as tall as the main dialog.
  const RECT main = ut::WindowRect(d), own = ut::WindowRect(details);
  EXPECT_EQ(own.left, main.left);
  EXPECT_EQ(own.top, main.top);
  EXPECT_EQ(own.right - own.left, 350);
  EXPECT_EQ(own.bottom - own.top, main.bottom - main.top);

  // Resized: the list fills the dialog but for the margins, the value column follows.
  ASSERT_TRUE(ut::RunOnWindowThread(details, [&] { MoveWindow(details, own.left, own.top, 500, 400, TRUE); }));
  RECT client{};
  ASSERT_TRUE(ut::RunOnWindowThread(details, [&] {
    GetClientRect(details, &client);
    GetClientRect(list, &inside);
  }));
  const RECT listRect = ut::WindowRect(list), closeRect = ut::WindowRect(ut::Control(details, IDCANCEL));
  // The differences of 24 across and 60 down are the space left around the list; the part below it
  // holds the Close button, which keeps its size of 95 x 24.
  EXPECT_EQ(listRect.right - listRect.left, client.right - 24);
  EXPECT_EQ(listRect.bottom - listRect.top, client.bottom - 60);
  EXPECT_EQ(closeRect.right - closeRect.left, 95);
  EXPECT_EQ(closeRect.bottom - closeRect.top, 24);
  const auto resized = ut::ListColumns(list);
  ASSERT_EQ(resized.size(), 2u);
  // The item column is measured from its texts, which have not changed, so the extra width goes to
  // the value column.
  EXPECT_EQ(resized[0].second, columns[0].second);
  EXPECT_EQ(resized[0].second + resized[1].second, inside.right - inside.left);

  EXPECT_TRUE(ut::Click(details, IDCANCEL));
  EXPECT_EQ(ut::FindDialog(IDD_DETAIL), nullptr);
}

TEST_F(Dialogs, SendGoesToTheOneCompatiblePrinter) {
  UsbQueue(u"Polytint");
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6e", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(ut::Click(d, IDC_SEND));
  // With exactly one suitable printer the job is sent without the list and without a message.
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
  auto jobs = sp::Jobs(u"Polytint");
  ASSERT_EQ(jobs.size(), 1u);
  // The document name is the path of the file without its extension.
  EXPECT_EQ(Utf8(jobs[0].document), "C:\\Users\\op\\job");  // the sender's document name
  EXPECT_FALSE(ut::Enabled(ut::Control(d, IDC_SEND)));      // until timer 2
  // The button stays disabled for a moment after a send, which keeps a double click from sending
  // twice. 50 ms on the manual clock bring it back.
  kq::clock::Advance(50);
  ut::Settle();
  EXPECT_TRUE(ut::Enabled(ut::Control(d, IDC_SEND)));
  EXPECT_EQ(Utf8(ut::Text(ut::Control(d, IDC_SEND))), "Send to Printer");

  // The next attempt fails when the document is started. The injected 5 is not what the user sees:
  // the message carries the viewer's own code, -4.
  sp::InjectFault(u"Polytint", sp::Fault::StartDoc, 5);
  EXPECT_TRUE(ut::Click(d, IDC_SEND));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0],
            "Communication Error.\nCheck the Connection to the Printer and try again.\nIf another Communication Error "
            "occurs, reboot the Printer. Turn OFF the Printer and ON, and then try again. (-4)");
}

TEST_F(Dialogs, SendWithoutPrintersOrInk) {
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6e", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  // No queue was added in this test, so the search for printers comes back empty.
  EXPECT_TRUE(ut::Click(d, IDC_SEND));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Printer not found.\nCheck the USB/LAN connection, with power to the "
                                               "printer ON and confirm if the PC has the Print Driver installed."}));
  // A job without ink cannot be sent: the button is disabled, and a send is refused.
  StreamBuilder none;
  // A graphics block without raster rows and without the 0x53 ink counts is a job that loads but
  // has no ink.
  GraphicsStart(none, GraphicsStartFields{}).GraphicsEnd();
  EXPECT_TRUE(ut::DropFiles(d, {Write("noink.qdv6e", Job(none.str()))}));
  EXPECT_FALSE(ut::Enabled(ut::Control(d, IDC_SEND)));
  kq::ui::ClearMessageBoxLog();
  // The command is posted to the dialog itself because a disabled button takes no clicks. The
  // handler therefore has to make its own check and not rely on the button state.
  EXPECT_TRUE(ut::Post(d, WM_COMMAND, MAKEWPARAM(IDC_SEND, BN_CLICKED), 0));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Qdv6 File is blank."}));
}

TEST_F(Dialogs, SeveralPrintersAreOfferedInAList) {
  UsbQueue(u"First");
  UsbQueue(u"Second");
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6e", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  // The list runs modally inside the click, which returns once it is up.
  EXPECT_TRUE(ut::Click(d, IDC_SEND));
  HWND list = ut::FindDialog(IDD_PRINTER);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Utf8(ut::Text(list)), "Select Printer.");
  const std::vector<std::u16string> offered = ut::Items(ut::Control(list, IDC_PRINTERS));
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(Utf8(offered[0]), "First");
  EXPECT_EQ(Utf8(offered[1]), "Second");
  // The second entry is chosen, so a job in "First" would show that the selection was ignored.
  EXPECT_TRUE(ut::Select(ut::Control(list, IDC_PRINTERS), 1));
  EXPECT_TRUE(ut::Click(list, IDOK));
  EXPECT_EQ(sp::Jobs(u"Second").size(), 1u);
  EXPECT_TRUE(sp::Jobs(u"First").empty());
  // The send disabled the button, and the next click needs it again.
  kq::clock::Advance(50);
  ut::Settle();

  // OK without a selection.
  EXPECT_TRUE(ut::Click(d, IDC_SEND));
  list = ut::FindDialog(IDD_PRINTER);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(ut::Click(list, IDOK));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Printer not selected."}));

  // Closed: nothing is shown or sent.
  EXPECT_TRUE(ut::Click(d, IDC_SEND));
  list = ut::FindDialog(IDD_PRINTER);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(ut::Close(list));
  // Still the one message from before: closing the list is a silent cancel, unlike OK without a
  // selection.
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(sp::Jobs(u"First").empty());
}

// The panel's rows lie one under the other: the line after each separator ends above the next.
TEST_F(Dialogs, ThePanelsRowsDoNotOverlap) {
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6e", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  const std::pair<int, int> pairs[] = {{IDC_PLATEN_LABEL, IDC_METHOD_LABEL},
                                       {IDC_INK_LABEL, IDC_POLYTINT_LABEL},
                                       {IDC_COLOURINK_LABEL, IDC_WHITEINK_LABEL}};
  for (const auto& [upper, lower] : pairs) {
    SCOPED_TRACE(upper);
    // Both rows have to be visible in this job, because the position of a hidden control would
    // prove nothing.
    ASSERT_TRUE(ut::Visible(ut::Control(d, upper)) && ut::Visible(ut::Control(d, lower)));
    EXPECT_LE(ut::WindowRect(ut::Control(d, upper)).bottom, ut::WindowRect(ut::Control(d, lower)).top);
  }
  EXPECT_TRUE(ut::Click(d, IDCANCEL));
  Finish();
}

// The main dialog with a job, its details, the printer list, the About box and a message, in
// every language: the controls and their texts inside, and each in the gallery.
TEST_F(Dialogs, EveryLanguageKeepsItsTextsInsideInEveryDialog) {
  // Two queues are needed: with a single one the Send button would send at once and the printer
  // list would not appear.
  UsbQueue(u"First");
  UsbQueue(u"Second");
  const std::u16string job = Write("job.qdv6e", ShirtJob());
  for (LANGID language : kq::testkit::kUiLanguages) {
    SCOPED_TRACE(language);
    // Set before Start, because the viewer takes its language when it starts.
    kq::testkit::SetToolsLanguage(language);
    // The gallery step below works from the log, which must hold only the boxes of the current
    // language.
    kq::ui::ClearMessageBoxLog();
    kq::host::SetCommandLine(u"jobpeek.exe " + job);
    HWND d = Start(Args(0));
    ASSERT_NE(d, nullptr);
    std::vector<std::string> faults = kq::testkit::ShownProblems(d, "jobpeeklib", language, "viewer");
    // Problems are gathered and reported at the end of the pass, so that a fault in one dialog
    // does not hide those in the next.
    auto add = [&](std::vector<std::string> more) { faults.insert(faults.end(), more.begin(), more.end()); };
    EXPECT_TRUE(ut::Click(d, IDC_DETAILS));
    HWND details = ut::FindDialog(IDD_DETAIL);
    ASSERT_NE(details, nullptr);
    add(kq::testkit::ShownProblems(details, "jobpeeklib", language, "details"));
    EXPECT_TRUE(ut::Click(details, IDCANCEL));
    EXPECT_TRUE(ut::Click(d, IDC_SEND));
    HWND list = ut::FindDialog(IDD_PRINTER);
    ASSERT_NE(list, nullptr);
    add(kq::testkit::ShownProblems(list, "jobpeeklib", language, "printers"));
    EXPECT_TRUE(ut::Click(list, IDOK));  // none chosen: a message says so
    // 0x10 is the command id of the About entry in the system menu.
    EXPECT_TRUE(ut::ChooseSystemMenu(d, 0x10));
    HWND about = ut::FindDialog(IDD_ABOUT);
    ASSERT_NE(about, nullptr);
    add(kq::testkit::ShownProblems(about, "jobpeeklib", language, "about"));
    EXPECT_TRUE(ut::Click(about, IDOK));
    add(kq::testkit::BoxesToGallery("jobpeeklib", language));
    EXPECT_TRUE(ut::Click(d, IDCANCEL));
    // Ends the thread of this language; the next pass starts a new one in the same member.
    Finish();
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
  }
}

TEST_F(Dialogs, AboutBoxFromTheSystemMenu) {
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  auto menu = ut::SystemMenu(d);
  ASSERT_GE(menu.size(), 2u);
  // The entry is the last one in the system menu, with a separator directly above it.
  EXPECT_EQ(menu.back().id, 0x10u);
  EXPECT_EQ(Utf8(menu.back().text), "About KQV-6 Polytint PLVM File Viewer...");
  EXPECT_NE(menu[menu.size() - 2].flags & MF_SEPARATOR, 0u);
  EXPECT_TRUE(ut::ChooseSystemMenu(d, 0x10));
  HWND about = ut::FindDialog(IDD_ABOUT);
  ASSERT_NE(about, nullptr);
  // Both texts are read while the box is open and checked after it has closed, since its controls
  // are gone by then.
  const std::u16string caption = ut::Text(about);
  const std::u16string version = ut::Text(ut::Control(about, IDC_ABOUT_VERSION));
  EXPECT_TRUE(ut::Click(about, IDOK));
  EXPECT_EQ(Utf8(caption), "About KQV-6 Polytint PLVM File Viewer");
  EXPECT_EQ(Utf8(version), "KQV-6 Polytint PLVM File Viewer  Version 4.0.0");
}

TEST_F(Dialogs, ThePreviewPaintsTheLayerOverTheGarment) {
  // White ink in the left half of every row, none in the right half: 1-bit rows at 1200 dpi over
  // the whole 2 x 2 in platen.
  constexpr int kRowBytes = 300, kRows = 2400;
  StreamBuilder b;
  b.Sharp(0x2D, Bytes(32, 0));
  GraphicsStartFields g;
  g.white = 1;
  g.direction = 0;
  GraphicsStart(b, g).Compress(0);
  Bytes white(kRowBytes, 0);
  // The first 150 bytes are full, so ink covers 1200 dots or 1 inch, exactly up to the centre
  // line.
  std::fill(white.begin(), white.begin() + kRowBytes / 2, std::uint8_t{0xFF});
  for (int r = 0; r < kRows; ++r) b.LineFeed(r).Raster(0x63, 0, 0, white);
  b.GraphicsEnd();
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("white.qdv6", Job(b.str(), 0x14)));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);

  // The platen rectangle: the scroll bars run along its bottom and right edges.
  RECT platen{};
  ASSERT_TRUE(ut::RunOnWindowThread(d, [&] {
    RECT across = ut::WindowRect(ut::Control(d, IDC_HSCROLL)), down = ut::WindowRect(ut::Control(d, IDC_VSCROLL));
    // The last preview row lies directly above the horizontal bar, hence the - 1.
    POINT topLeft{across.left, down.top}, bottomRight{across.right, across.top - 1};
    ScreenToClient(d, &topLeft);
    ScreenToClient(d, &bottomRight);
    platen = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  }));
  // Makes sure the preview is large enough for the quarter points to keep clear of its frame and
  // centre lines.
  ASSERT_GT(platen.right - platen.left, 40);
  ASSERT_GT(platen.bottom - platen.top, 40);
  // Quarter points, clear of the frame and the centre lines.
  const int y = platen.top + (platen.bottom - platen.top) / 4;
  const int inkX = platen.left + (platen.right - platen.left) / 4;
  const int bareX = platen.left + 3 * (platen.right - platen.left) / 4;
  struct Seen {
    COLORREF ink, bare, swatch;
  };
  // Reads three pixels on the window's own thread, where each device context is also given back.
  // Used before and after the colour change, so both looks sample the same places.
  auto look = [&] {
    Seen seen{};
    EXPECT_TRUE(ut::RunOnWindowThread(d, [&] {
      HDC dc = GetDC(d);
      seen.ink = GetPixel(dc, inkX, y);
      seen.bare = GetPixel(dc, bareX, y);
      ReleaseDC(d, dc);
      HWND swatch = ut::Control(d, IDC_BGCOLOUR);
      HDC own = GetDC(swatch);
      // A little inside the corner, so that the fill is read and not the edge of the control.
      seen.swatch = GetPixel(own, 2, 2);
      ReleaseDC(swatch, own);
    }));
    return seen;
  };
  // A job without its own garment colour shows white ink over black.
  Seen seen = look();
  EXPECT_EQ(seen.ink, RGB(255, 255, 255));
  EXPECT_EQ(seen.bare, RGB(0, 0, 0));
  EXPECT_EQ(seen.swatch, RGB(0, 0, 0));

  AnswerColourChooser(RGB(10, 20, 30));
  EXPECT_TRUE(ut::Click(d, IDC_BGCHANGE));
  seen = look();
  // Only the bare garment and the swatch take the new colour; the inked half has to stay white.
  EXPECT_EQ(seen.ink, RGB(255, 255, 255));
  EXPECT_EQ(seen.bare, RGB(10, 20, 30));
  EXPECT_EQ(seen.swatch, RGB(10, 20, 30));
}

TEST_F(Dialogs, BackgroundColourFromTheChooser) {
  kq::host::SetCommandLine(u"jobpeek.exe " + Write("job.qdv6", ShirtJob()));
  HWND d = Start(Args(0));
  ASSERT_NE(d, nullptr);
  AnswerColourChooser(RGB(10, 20, 30));
  EXPECT_TRUE(ut::Click(d, IDC_BGCHANGE));
  auto calls = kq::ui::ChooserLog();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, kq::ui::ChooserKind::Color);
  EXPECT_EQ(calls[0].color, 0u);  // a white job without its own colour starts on black
  EXPECT_TRUE(ut::Click(d, IDC_BGCHANGE));
  // The second chooser starts from the colour chosen in the first, so the choice was kept and not
  // just painted.
  EXPECT_EQ(kq::ui::ChooserLog().back().color, RGB(10, 20, 30));
}

}  // namespace
}  // namespace kq::viewer::testing
