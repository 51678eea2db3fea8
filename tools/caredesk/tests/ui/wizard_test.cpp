// The maintenance tool as an operator meets it: the start (demo mode, the single instance),
// the main page's printer list and menu, the About box, and the network address and log
// procedures, in demo mode and against the printer emulator.
#include <fstream>
#include <iterator>

#include "testkit/emulator_service.h"
#include "testkit/printer_settings.h"
#include "wizard_fixture.h"

namespace caredesk_test {
namespace {

std::string ReadHostFile(const std::u16string& windowsPath) {
  std::ifstream in(kq::host::MapPath(windowsPath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Wizard, SecondCopyShowsTheWarningAndEnds) {
  HANDLE first = CreateMutexW(nullptr, TRUE, u"CAREDESK");
  ASSERT_NE(first, nullptr);
  kq::host::SetCommandLine(u"caredesk.exe");
  caredesk::RunMaintenanceTool(demo_, modulePath_, language_);
  auto boxes = kq::ui::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"KQV-6 Polytint PLVM Maintenance has already started.");
  EXPECT_EQ(boxes[0].caption, kCaption);
  EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_TRUE(ut::TopLevelWindows().empty());
  CloseHandle(first);
}

// "-demo" counts in the arguments only: the program's own path may pass through a folder so named.
TEST_F(Wizard, AFolderNamedLikeTheDemoSwitchStartsNoDemo) {
  Start(u"\"C:\\Tools\\x-demo\\caredesk.exe\" /s");
  EXPECT_EQ(demo_, 0);
}

TEST_F(Wizard, DemoStartOffersTheVirtualPrinter) {
  Start(u"caredesk.exe -Demo");
  EXPECT_EQ(demo_, 1);
  EXPECT_EQ(Page(), 101);
  HWND list = Item(1042);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ut::Items(list), std::vector<std::u16string>{u"Virtual printer"});
  EXPECT_EQ(ut::ItemData(list, 0), 0x40000010);
  EXPECT_EQ(ut::Selection(list), 0);
  auto buttons = ut::Buttons(sheet_);
  EXPECT_TRUE(buttons.nextEnabled);
  EXPECT_FALSE(buttons.backEnabled);
  EXPECT_EQ(CancelText(), u"Close");
  // The menu: head replacement checked, the IP entry offered for a local printer, the variant
  // radios hidden, the texts from the string table.
  EXPECT_TRUE(ut::Checked(Item(1045)));
  EXPECT_TRUE(ut::Enabled(Item(1046)));
  EXPECT_FALSE(ut::Visible(Item(1337)));
  EXPECT_EQ(
      ut::Text(Item(1063)),
      u"Make initial settings after head replacement. (Factory initial settings have been made before shipping.)");
  EXPECT_EQ(ut::Text(Item(1043)), u"Search");
  // The About box from the system menu.
  ASSERT_TRUE(ut::ChooseSystemMenu(sheet_, 16));
  HWND about = ut::FindDialog(100);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(ut::Text(about), kCaption);
  EXPECT_EQ(ut::Text(GetDlgItem(about, 1039)), u"KQV-6 Polytint PLVM Maintenance  Version 4.0.0");
  EXPECT_TRUE(ut::Click(about, 1));
  EXPECT_EQ(ut::FindDialog(100), nullptr);
  // Close ends the program.
  EXPECT_TRUE(ut::PressCancel(sheet_));
  ui_.join();
}

// The picture is its template size times the screen's DPI / 96; the text line beside it has
// the same template width and keeps it.
TEST_F(Wizard, AboutPictureGrowsWithTheScreensDpi) {
  Start(u"caredesk.exe -demo");
  auto widths = [&] {
    EXPECT_TRUE(ut::ChooseSystemMenu(sheet_, 16));
    HWND about = ut::FindDialog(100);
    RECT picture = ut::WindowRect(GetDlgItem(about, 1041));
    RECT line = ut::WindowRect(GetDlgItem(about, 1039));
    EXPECT_TRUE(ut::Click(about, 1));
    return std::pair<int, int>(picture.right - picture.left, line.right - line.left);
  };
  auto normal = widths();
  EXPECT_EQ(normal.first, normal.second);
  kq::ui::SetScreen(1920, 1080, 144);
  auto large = widths();
  kq::ui::SetScreen(1920, 1080, 96);
  EXPECT_EQ(large.first, large.second * 3 / 2);
}

TEST_F(Wizard, CtrlShiftSearchSwitchesDemoModeOn) {
  Start(u"caredesk.exe");
  EXPECT_EQ(demo_, 0);
  EXPECT_TRUE(ut::Items(Item(1042)).empty());
  EXPECT_FALSE(ut::Buttons(sheet_).nextEnabled);
  EXPECT_TRUE(ut::Click(sheet_, 1043));  // Search alone: still nothing
  EXPECT_EQ(demo_, 0);
  ut::HoldKeys({VK_CONTROL, VK_SHIFT});
  EXPECT_TRUE(ut::Click(sheet_, 1043));
  ut::ReleaseKeys();
  EXPECT_EQ(demo_, 1);
  EXPECT_EQ(ut::Items(Item(1042)), std::vector<std::u16string>{u"Virtual printer"});
  EXPECT_TRUE(ut::Buttons(sheet_).nextEnabled);
}

TEST_F(Wizard, NetworkPrinterHasNoIpProcedure) {
  NetworkPrinter("127.0.0.73", u"KQV-6 Net");
  Start(u"caredesk.exe");
  EXPECT_EQ(ut::Items(Item(1042)), std::vector<std::u16string>{u"KQV-6 Net"});
  EXPECT_FALSE(ut::Enabled(Item(1046)));
  EXPECT_FALSE(ut::Enabled(Item(1061)));
  EXPECT_TRUE(ut::Buttons(sheet_).nextEnabled);
}

// The menu's radio buttons are one group: the procedure chosen is the only one checked, so Next
// opens it even where it comes late in the order Next looks in.
TEST_F(Wizard, AProcedureChosenInTheMenuIsTheOnlyOneChecked) {
  Start(u"caredesk.exe -demo");
  EXPECT_TRUE(ut::Checked(Item(1045)));  // the head replacement, checked at the start
  ASSERT_TRUE(ut::Click(sheet_, 1049));  // the white-circulation schedule
  EXPECT_TRUE(ut::Checked(Item(1049)));
  EXPECT_FALSE(ut::Checked(Item(1045)));
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), 145);
}

TEST_F(Wizard, DemoIpProcedureManualAndAutomatic) {
  Start(u"caredesk.exe -demo");
  ASSERT_TRUE(ut::Click(sheet_, 1046));
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), 142);
  EXPECT_EQ(CancelText(), u"Cancel");
  Buttons();
  EXPECT_TRUE(ut::Checked(Item(1170)));  // manual: the sheet's method 0
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), 140);
  EXPECT_EQ(ut::Text(Item(1162)), u"192.168.0.0");
  EXPECT_EQ(ut::Text(Item(1163)), u"255.255.255.0");
  EXPECT_EQ(ut::Text(Item(1164)), u"192.168.0.254");
  EXPECT_TRUE(ut::Type(Item(1162), u"192.168.1.10"));
  Buttons();
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(kq::ui::MessageBoxLog().back().text, u"IP address has been assigned.\nReturn to Main screen.");
  EXPECT_EQ(Page(), 101);

  // Automatic: the host name, filtered as typed.
  Buttons();
  ASSERT_TRUE(ut::Click(sheet_, 1046));
  ASSERT_TRUE(ut::PressNext(sheet_));
  Buttons();
  ASSERT_TRUE(ut::Click(sheet_, 1171));
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), 143);
  EXPECT_EQ(ut::Text(Item(1173)), u"KQV-6");
  EXPECT_TRUE(ut::Type(Item(1173), u"my_printer 2.local"));
  EXPECT_EQ(ut::Text(Item(1173)), u"myprinter2.local");
  Buttons();
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), 101);
  // The values stay in the sheet for the rest of the run.
  Buttons();
  ASSERT_TRUE(ut::Click(sheet_, 1046));
  ASSERT_TRUE(ut::PressNext(sheet_));
  Buttons();
  EXPECT_TRUE(ut::Checked(Item(1171)));
  ASSERT_TRUE(ut::Click(sheet_, 1170));
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(ut::Text(Item(1162)), u"192.168.1.10");
}

TEST_F(Wizard, IpProcedureOnAUsbPrinter) {
  UsbPrinter(u"KQV-6 USB");
  kq::testkit::PrinterSettings settings(*emulator_);
  settings.SetAddressSetting(0);  // a fixed address
  kq::testkit::EepromState eeprom;
  eeprom.Attach(*emulator_);
  std::vector<std::uint8_t> block(72, 0);
  const std::vector<std::uint8_t> stored = {10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 254};
  std::copy(stored.begin(), stored.end(), block.begin() + 60);
  eeprom.Put(0x8011, {.data = block});

  Start(u"caredesk.exe");
  EXPECT_EQ(ut::Items(Item(1042)), std::vector<std::u16string>{u"KQV-6 USB"});
  EXPECT_EQ(ut::ItemData(Item(1042), 0), 0x40000010);
  EXPECT_TRUE(ut::Enabled(Item(1046)));
  ASSERT_TRUE(ut::Click(sheet_, 1046));
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_TRUE(AdvanceUntil([&] { return Page() == 142; }, 250));
  Buttons();
  EXPECT_TRUE(ut::Checked(Item(1170)));
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_TRUE(AdvanceUntil([&] { return Page() == 140; }, 250));
  EXPECT_EQ(settings.AddressSetting(), 0u);
  EXPECT_EQ(ut::Text(Item(1162)), u"10.1.2.3");
  EXPECT_EQ(ut::Text(Item(1163)), u"255.255.0.0");
  EXPECT_EQ(ut::Text(Item(1164)), u"10.1.0.254");

  // The printer refuses the gateway: an information box, and the page stays for a correction.
  settings.SetResult(65, 13);
  EXPECT_TRUE(ut::Type(Item(1164), u"10.9.9.9"));
  Buttons();
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_TRUE(AdvanceUntil([&] { return !kq::ui::MessageBoxLog().empty(); }, 250));
  EXPECT_EQ(kq::ui::MessageBoxLog().back().text, u"Assignment Failure of Default Gateway to the Printer.");
  EXPECT_EQ(kq::ui::MessageBoxLog().back().type, MB_OK);
  EXPECT_EQ(Page(), 140);

  settings.SetResult(65, 0);
  EXPECT_TRUE(ut::Type(Item(1162), u"192.168.1.10"));
  EXPECT_TRUE(ut::Type(Item(1163), u"255.255.255.0"));
  EXPECT_TRUE(ut::Type(Item(1164), u"192.168.1.1"));
  kq::ui::ClearMessageBoxLog();
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_TRUE(AdvanceUntil([&] { return !kq::ui::MessageBoxLog().empty(); }, 250));
  EXPECT_EQ(kq::ui::MessageBoxLog().back().text, u"IP address has been assigned.\nReturn to Main screen.");
  ut::Settle();
  EXPECT_EQ(Page(), 101);
  const std::array<std::uint8_t, 12> sent = {192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1};
  EXPECT_EQ(settings.Ipv4Address(), sent);
}

TEST_F(Wizard, DemoLogRunsTheWholeProgress) {
  Start(u"caredesk.exe -demo");
  ASSERT_TRUE(ut::Click(sheet_, 1047));
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), 120);
  Buttons();
  EXPECT_EQ(ut::Text(Item(1149)), u"C:\\Users\\" + kq::spooler::CurrentUser() + u"\\Documents");
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), 121);
  EXPECT_FALSE(ut::Enabled(GetDlgItem(sheet_, IDCANCEL)));
  HWND status = Item(1153);
  ASSERT_TRUE(AdvanceUntil([&] { return ut::Position(Item(1154)) == 42001; }, 1, 2000));
  Buttons();
  std::u16string text = ut::Text(status);
  const std::u16string folder = u"C:\\Users\\" + kq::spooler::CurrentUser() + u"\\Documents\\KQV6E_xxxx0000_";
  EXPECT_EQ(text.substr(0, folder.size()), folder);
  EXPECT_NE(text.find(u".log\nA Log File was successfully created. Thanks for your cooperation."),
            std::u16string::npos);
  EXPECT_TRUE(ut::Enabled(GetDlgItem(sheet_, IDCANCEL)));
  EXPECT_TRUE(ut::Buttons(sheet_).nextEnabled);
  // No file in demo mode.
  EXPECT_EQ(ReadHostFile(text.substr(0, text.find(u'\n'))), "");
  ASSERT_TRUE(ut::PressNext(sheet_));
  EXPECT_EQ(Page(), 101);
  // Back on the main page with the log entry checked, the menu shows its bottom.
  SCROLLINFO menu = ut::ScrollInfo(GetParent(Item(1047)), SB_VERT);
  EXPECT_GT(menu.nPos, 0);
  EXPECT_EQ(menu.nPos, menu.nMax - static_cast<int>(menu.nPage));
}

TEST_F(Wizard, LogFromThePrinterIntoTheChosenFolder) {
  // The file is named by the PC's clock in UTC: 2026-12-17 09:05:30 UTC gives 261217_0905.
  kq::clock::PinWallClock(1797498330000);
  NetworkPrinter("127.0.0.74", u"KQV-6 Net");
  std::vector<std::uint8_t> payload(46, 0);
  const std::string serial = "A0123456";
  std::copy(serial.begin(), serial.end(), payload.begin() + 22);
  emulator_->Answer(108, 60, payload);
  kq::testkit::ServeLog(*emulator_,
                        {kq::testkit::LogPieceItem(0, {'a', 'b'}, false), kq::testkit::LogPieceItem(1, {'c'}, true)});
  Start(u"caredesk.exe");
  ASSERT_TRUE(ut::Click(sheet_, 1047));
  ASSERT_TRUE(ut::PressNext(sheet_));
  Buttons();
  // The chooser picks C:\Temp; the folder gets its trailing backslash.
  kq::ui::SetChooserAnswerer([](const kq::ui::ChooserCall&) {
    kq::ui::ChooserAnswer answer;
    answer.ok = true;
    answer.path = u"C:\\Temp";
    return answer;
  });
  ASSERT_TRUE(ut::Click(sheet_, 1150));
  kq::ui::SetChooserAnswerer({});
  EXPECT_EQ(ut::Text(Item(1149)), u"C:\\Temp\\");
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_TRUE(AdvanceUntil([&] { return Page() == 121; }));
  ASSERT_TRUE(AdvanceUntil([&] { return ut::Enabled(GetDlgItem(sheet_, IDCANCEL)); }));
  std::u16string text = ut::Text(Item(1153));
  std::u16string path = text.substr(0, text.find(u'\n'));
  EXPECT_EQ(path, u"C:\\Temp\\KQV6E_xxxx3456_261217_0905.log");
  EXPECT_EQ(ReadHostFile(path), "abc");
  EXPECT_EQ(ut::Position(Item(1154)), 42001);

  // Back to the folder page; a folder that cannot be written keeps the operator there.
  Buttons();
  ASSERT_TRUE(ut::PressBack(sheet_));
  EXPECT_EQ(Page(), 120);
  Buttons();
  EXPECT_EQ(ut::Text(Item(1149)), u"C:\\Temp\\");  // the folder chosen before
  EXPECT_TRUE(ut::Paste(Item(1149), u"C:\\No Such Folder"));
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_TRUE(AdvanceUntil([&] { return !kq::ui::MessageBoxLog().empty(); }));
  EXPECT_EQ(kq::ui::MessageBoxLog().back().text,
            u"Cannot make a log file.\nSelect the folder where the log file can be written.");
  EXPECT_EQ(Page(), 120);
}

TEST_F(Wizard, LogFailsWhenThePrinterDoesNotAnswer) {
  NetworkPrinter("127.0.0.75", u"KQV-6 Net");
  Start(u"caredesk.exe");
  ASSERT_TRUE(ut::Click(sheet_, 1047));
  ASSERT_TRUE(ut::PressNext(sheet_));
  Buttons();
  // No identifiers (the printer never answers): the communication message, and the page stays.
  emulator_->Ignore(108);
  ASSERT_TRUE(ut::PressNext(sheet_));
  ASSERT_TRUE(AdvanceUntil([&] { return !kq::ui::MessageBoxLog().empty(); }));
  EXPECT_EQ(kq::ui::MessageBoxLog().back().text.substr(0, 20), u"Communication Error.");
  EXPECT_EQ(kq::ui::MessageBoxLog().back().text.substr(kq::ui::MessageBoxLog().back().text.size() - 7), u" (1005)");
  EXPECT_EQ(Page(), 120);
}

}  // namespace
}  // namespace caredesk_test
