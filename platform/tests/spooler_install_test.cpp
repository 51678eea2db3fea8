// The spooler's installation calls (queues, drivers, monitors), the print UI installer's driver
// installation from an INF, file finding and the system's message texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/host.h"
#include "platform/loader.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "platform/unidrv.h"
#include "testkit/hostroot.h"

namespace {

namespace sp = kq::spooler;

// Gives each test an empty spooler host with three driver files in the driver folder and a monitor
// library in System32. The helpers wrap the level 2 structures, so a test names only the fields it
// varies and reads GetLastError after a refusal.
class SpoolerInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // Handles obtained as this user may change a queue, while one opened as "user" is denied. The
    // name is set outside the fixture object, so TearDown has to put it back for later tests.
    sp::SetCurrentUser(u"admin");
    for (const char* f : {"drv.dll", "data.gpd", "ui.dll"})
      root.WriteFile(std::string("Windows/System32/spool/drivers/x64/3/") + f, f);
    root.WriteFile("Windows/System32/mon.dll", "monitor");
  }
  void TearDown() override { sp::SetCurrentUser(u"user"); }

  // The structure wants writable strings, so the literals are copied into locals. It holds only
  // pointers to them, which is enough because they live until the call has returned.
  BOOL AddDriver(const char16_t* name, const char16_t* env = u"Windows x64", const char16_t* data = u"data.gpd") {
    std::u16string n = name, e = env, d = u"drv.dll", g = data, u = u"ui.dll";
    DRIVER_INFO_2W info{3, n.data(), e.data(), d.data(), g.data(), u.data()};
    return AddPrinterDriverW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  }
  // The library is given as a bare file name; the default one works because SetUp placed it in
  // System32.
  BOOL AddMonitor(const char16_t* name, const char16_t* library = u"mon.dll", const char16_t* env = u"Windows x64") {
    std::u16string n = name, e = env, l = library;
    MONITOR_INFO_2W info{n.data(), e.data(), l.data()};
    return AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  }
  // Returns an open handle that the caller must pass to ClosePrinter, or null on refusal. Fields
  // not set here stay zero, among them the device mode, for which the spooler supplies a default.
  HANDLE AddPrinter(const char16_t* name, const char16_t* port, const char16_t* driver,
                    const char16_t* processor = u"WinPrint", const char16_t* type = u"RAW") {
    std::u16string n = name, p = port, d = driver, pp = processor, t = type;
    PRINTER_INFO_2W info{};
    info.pPrinterName = n.data();
    info.pPortName = p.data();
    info.pDriverName = d.data();
    info.pPrintProcessor = pp.data();
    info.pDatatype = t.data();
    return AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  }

  kq::testkit::TempHostRoot root;
};

TEST_F(SpoolerInstall, DriversAndMonitorsKeepTheirRecords) {
  EXPECT_FALSE(AddDriver(u"Model A", u"Windows NT x86"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ENVIRONMENT);
  // The files named in the record must already lie in the driver folder; registering a driver does
  // not bring them there.
  EXPECT_FALSE(AddDriver(u"Model A", u"Windows x64", u"missing.gpd"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(AddDriver(u"Model A"));
  ASSERT_TRUE(AddDriver(u"Model A")) << "replaced";
  DWORD needed = 0, count = 0;
  // The first call passes no buffer, fails, and reports the size in needed. The second repeats the
  // request with a buffer of that size.
  EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // 64-bit elements align the buffer for the pointers in the structure, and the + 1 covers the
  // remainder: 20 bytes would give 3 elements, or 24 bytes.
  std::vector<std::uint64_t> b(needed / 8 + 1);
  ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 2, reinterpret_cast<BYTE*>(b.data()), needed, &needed, &count));
  // Adding the driver twice left one record, so the second call replaced the first.
  ASSERT_EQ(count, 1u);
  const auto* d = reinterpret_cast<DRIVER_INFO_2W*>(b.data());
  EXPECT_EQ(d->cVersion, 3u);
  EXPECT_EQ(std::u16string(d->pName), u"Model A");
  // The record was added with a bare file name but is returned with the full path in the driver
  // folder.
  EXPECT_EQ(std::u16string(d->pDataFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\data.gpd");

  EXPECT_FALSE(AddMonitor(u"Mon", u"absent.dll"));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  ASSERT_TRUE(AddMonitor(u"Mon"));
  // A monitor differs from a driver here: adding the same name again is refused, not treated as a
  // replacement.
  EXPECT_FALSE(AddMonitor(u"Mon"));
  EXPECT_EQ(GetLastError(), ERROR_PRINT_MONITOR_ALREADY_EXISTS);

  // The monitor's own name serves as the port. From here the queue holds both the monitor and the
  // driver in use, and the deletions below must fail until it is gone.
  HANDLE q = AddPrinter(u"Queue", u"Mon", u"Model A");
  ASSERT_NE(q, nullptr) << GetLastError();
  // Closing the handle does not delete the queue, so what blocks the deletions is the queue itself
  // and not an open handle.
  ClosePrinter(q);
  EXPECT_FALSE(DeleteMonitorW(nullptr, u"Windows x64", u"Mon"));
  EXPECT_EQ(GetLastError(), ERROR_PRINT_MONITOR_IN_USE);
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, u"Model A"));
  EXPECT_EQ(GetLastError(), ERROR_PRINTER_DRIVER_IN_USE);
  // With the queue removed, the same two deletions succeed. Repeating them then gives the
  // "unknown" errors, which shows that the records are really gone.
  ASSERT_TRUE(sp::RemoveQueue(u"Queue"));
  EXPECT_TRUE(DeleteMonitorW(nullptr, u"Windows x64", u"Mon"));
  EXPECT_FALSE(DeleteMonitorW(nullptr, u"Windows x64", u"Mon"));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINT_MONITOR);
  EXPECT_TRUE(DeletePrinterDriverW(nullptr, nullptr, u"Model A"));
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, u"Model A"));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
}

TEST_F(SpoolerInstall, NewQueuesAreCheckedAndChangedThroughAdministeringHandles) {
  ASSERT_TRUE(AddDriver(u"Model A"));
  ASSERT_TRUE(sp::AddPort({.name = u"LPT1:", .kind = sp::PortKind::Local}));
  // Each row spoils one field of an otherwise valid request, so the expected error can come only
  // from that field. The driver and the LPT1: port were added above to make the other fields pass.
  const struct {
    const char16_t *name, *port, *driver, *processor, *type;
    DWORD error;
  } refused[] = {{u"Q", u"NOPORT:", u"Model A", u"WinPrint", u"RAW", ERROR_UNKNOWN_PORT},
                 {u"Q", u"LPT1:", u"Model B", u"WinPrint", u"RAW", ERROR_UNKNOWN_PRINTER_DRIVER},
                 {u"Q", u"LPT1:", u"Model A", u"Other", u"RAW", ERROR_UNKNOWN_PRINTPROCESSOR},
                 {u"Q", u"LPT1:", u"Model A", u"WinPrint", u"EMF", ERROR_INVALID_DATATYPE},
                 {u"", u"LPT1:", u"Model A", u"WinPrint", u"RAW", ERROR_INVALID_PRINTER_NAME}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(AddPrinter(c.name, c.port, c.driver, c.processor, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The same request with nothing spoiled is accepted, which also shows that the refusals above
  // left no queue named Q behind.
  HANDLE q = AddPrinter(u"Q", u"LPT1:", u"Model A");
  ASSERT_NE(q, nullptr);
  // Queue names are compared without regard to case, so "q" collides with "Q".
  EXPECT_EQ(AddPrinter(u"q", u"LPT1:", u"Model A"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);

  DWORD needed = 0;
  GetPrinterW(q, 2, nullptr, 0, &needed);
  std::vector<std::uint64_t> b(needed / 8 + 1);
  ASSERT_TRUE(GetPrinterW(q, 2, reinterpret_cast<BYTE*>(b.data()), needed, &needed));
  // This pointer leads into b and stays valid as long as b is not resized. It is used again below
  // after the buffer has been filled a second time.
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(b.data());
  ASSERT_NE(info->pDevMode, nullptr) << "a default device mode";
  // The device mode is placed in the same buffer as the strings, so both kinds of data have to
  // keep their own alignment: 8 bytes for the structure, 2 for the UTF-16 text.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(info->pDevMode) % 8, 0u);
  for (const WCHAR* text : {info->pPrinterName, info->pPortName, info->pDriverName, info->pParameters})
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text) % 2, 0u) << "the strings beside it stay aligned";
  EXPECT_EQ(info->pDevMode->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(info->pDevMode->dmPaperSize, 1);
  info->pDevMode->dmPaperSize = 137;
  // A named string is needed because pPortName wants writable text that lives until SetPrinterW
  // returns. The rest of the structure goes back as it was read, so only the port and paper size
  // change.
  std::u16string file = u"FILE:";
  info->pPortName = file.data();
  ASSERT_TRUE(SetPrinterW(q, 2, reinterpret_cast<BYTE*>(info), 0)) << GetLastError();
  ClosePrinter(q);

  // The user changes before the queue is opened again, so the new handle has printing rights only.
  // Reading through it still works and shows that the changes belong to the queue, not to the
  // handle that made them.
  sp::SetCurrentUser(u"user");
  ASSERT_TRUE(OpenPrinterW(u"Q", &q, nullptr));
  // The earlier size still fits, as "FILE:" is as long as "LPT1:".
  ASSERT_TRUE(GetPrinterW(q, 2, reinterpret_cast<BYTE*>(b.data()), needed, &needed));
  EXPECT_EQ(std::u16string(info->pPortName), u"FILE:");
  EXPECT_EQ(info->pDevMode->dmPaperSize, 137);
  EXPECT_FALSE(SetPrinterW(q, 2, reinterpret_cast<BYTE*>(info), 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "a handle opened for printing";
  ClosePrinter(q);
}

TEST_F(SpoolerInstall, ThePrintUiInstallerTakesTheDriverFromTheInf) {
  // The model name reaches the installer indirectly: %Name% is looked up in [Strings]. Its value
  // holds a semicolon, which starts a comment in an INF outside quotes, so a parser that cut there
  // would find no "Model; One".
  root.WriteFile("Pkg/My.inf",
                 "; My.inf\r\n[Manufacturer]\r\nMaker=Models\r\n[Models]\r\n\"%Name%\" = INSTALL\r\n"
                 "[INSTALL]\r\nCopyFiles=FILES\r\nDriverFile=d.dll\r\nDataFile=m.gpd\r\nConfigFile=u.dll\r\n"
                 "[FILES]\r\nd.dll\r\nm.gpd\r\nu.dll\r\n[Strings]\r\nName=\"Model; One\"\r\n");
  for (const char* f : {"d.dll", "m.gpd", "u.dll"}) root.WriteFile(std::string("Pkg/") + f, f);
  // The relative .\My.inf below is resolved against the current directory, so this must come
  // before the calls.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Pkg"));
  HMODULE printui = LoadLibraryW(u"printui.dll");
  ASSERT_NE(printui, nullptr);
  using Entry = DWORD (*)(void*, void*, LPCWSTR, UINT);
  auto entry = reinterpret_cast<Entry>(GetProcAddress(printui, "PrintUIEntryW"));
  ASSERT_NE(entry, nullptr);
  // The entry point returns its error code directly, with 0 for success, so GetLastError is not
  // consulted. The first four calls fail for different reasons: an unlisted model, a missing INF,
  // an action other than /ia, and a foreign environment.
  EXPECT_EQ(entry(nullptr, nullptr, u"/ia /m \"Model Two\" /f \".\\My.inf\"", 5), ERROR_UNKNOWN_PRINTER_DRIVER);
  EXPECT_EQ(entry(nullptr, nullptr, u"/ia /m \"Model; One\" /f \".\\None.inf\"", 5), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(entry(nullptr, nullptr, u"/dd /m \"Model; One\"", 5), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(entry(nullptr, nullptr, u"/ia /m \"Model; One\" /f \".\\My.inf\" /h \"x86\"", 5),
            ERROR_INVALID_ENVIRONMENT);
  ASSERT_EQ(entry(nullptr, nullptr, u"/ia /m \"Model; One\" /f \".\\My.inf\" /h \"x64\"", 5), 0u);
  // Installing the same package by its absolute path succeeds again but must not add a second copy
  // to the store, which the oem1.inf check below confirms.
  ASSERT_EQ(entry(nullptr, nullptr, u"/ia /m \"Model; One\" /f \"C:\\Pkg\\My.inf\"", 5), 0u);
  FreeLibrary(printui);
  EXPECT_TRUE(std::filesystem::exists(root.DriverFolder() / "m.gpd"));
  EXPECT_TRUE(std::filesystem::exists(root.path() / "Windows/inf/oem0.inf"));
  EXPECT_FALSE(std::filesystem::exists(root.path() / "Windows/inf/oem1.inf")) << "the same package is stored once";
  DWORD needed = 0, count = 0;
  EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<std::uint64_t> b(needed / 8 + 1);
  ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(b.data()), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<DRIVER_INFO_1W*>(b.data())->pName), u"Model; One");

  // Uninstalling works on the stored copy under Windows\inf. The source INF exists but is refused,
  // since it is not in the store.
  EXPECT_FALSE(DiUninstallDriverW(nullptr, u"C:\\Pkg\\My.inf", 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "not a package of the store";
  // Starts as TRUE so that finding FALSE afterwards proves the call wrote to it.
  BOOL reboot = TRUE;
  EXPECT_TRUE(DiUninstallDriverW(nullptr, u"C:\\Windows\\inf\\oem0.inf", 0, &reboot));
  EXPECT_FALSE(reboot);
  EXPECT_FALSE(std::filesystem::exists(root.path() / "Windows/inf/oem0.inf"));
  EXPECT_FALSE(DiUninstallDriverW(nullptr, u"C:\\Windows\\inf\\oem0.inf", 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(SpoolerInstall, ADriverFileIsReplacedOnlyWhenItChangedAndNeverUnderItsReaders) {
  root.WriteFile("Pkg/My.inf",
                 "; My.inf\r\n[Manufacturer]\r\nMaker=Models\r\n[Models]\r\n\"Model\" = INSTALL\r\n"
                 "[INSTALL]\r\nCopyFiles=FILES\r\nDriverFile=d.dll\r\nDataFile=m.gpd\r\nConfigFile=u.dll\r\n"
                 "[FILES]\r\nd.dll\r\nm.gpd\r\nu.dll\r\n");
  for (const char* f : {"d.dll", "m.gpd", "u.dll"}) root.WriteFile(std::string("Pkg/") + f, std::string("old ") + f);
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Pkg"));
  HMODULE printui = LoadLibraryW(u"printui.dll");
  using Entry = DWORD (*)(void*, void*, LPCWSTR, UINT);
  auto entry = reinterpret_cast<Entry>(GetProcAddress(printui, "PrintUIEntryW"));
  ASSERT_NE(entry, nullptr);
  const LPCWSTR install = u"/ia /m \"Model\" /f \".\\My.inf\"";
  ASSERT_EQ(entry(nullptr, nullptr, install, 5), 0u);
  const std::filesystem::path data = root.DriverFolder() / "m.gpd", plugin = root.DriverFolder() / "d.dll";
  // Taken after the first install, so any later rewrite of the data file would show as a different
  // time.
  const auto unchanged = std::filesystem::last_write_time(data);
  // A reader holds the installed plug-in open while the package changes and is installed again.
  std::ifstream reader(plugin, std::ios::binary);
  // Only the plug-in changes. Its new text differs from the old in content and length, so writing
  // it into the existing file would be visible to the open reader.
  root.WriteFile("Pkg/d.dll", "new d.dll, longer than the old one");
  ASSERT_EQ(entry(nullptr, nullptr, install, 5), 0u);
  FreeLibrary(printui);
  // The reader takes its content only now, after the second install. It can still see the old text
  // only if the new file took over the name and the old one was left untouched. The extra
  // parentheses keep the line from being parsed as a function declaration.
  std::string held((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(held, "old d.dll") << "the reader keeps the file it opened";
  std::ifstream now(plugin, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(now)), std::istreambuf_iterator<char>()),
            "new d.dll, longer than the old one");
  EXPECT_EQ(std::filesystem::last_write_time(data), unchanged) << "a file that did not change is left alone";
  // A new file may be prepared under a name starting with a dot before it takes the final name;
  // none may remain once the install has finished.
  for (const auto& e : std::filesystem::directory_iterator(root.DriverFolder()))
    EXPECT_NE(e.path().filename().string().front(), '.') << "left of the replacement: " << e.path();
}

TEST(FindFiles, PatternsMatchWithoutRegardToCaseInNameOrder) {
  kq::testkit::TempHostRoot root;
  for (const char* f : {"Windows/inf/oem2.inf", "Windows/inf/OEM10.INF", "Windows/inf/oem1.pnf", "Windows/inf/usb.inf"})
    root.WriteFile(f, "x");
  // A directory whose name fits the pattern has to be listed as well, marked by its attribute.
  std::filesystem::create_directories(root.path() / "Windows/inf/oemdir.inf");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"C:\\Windows\\inf\\oem*.inf", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // FindFirstFileW already delivers the first match, so both lists start with it and the loop adds
  // the rest.
  std::vector<std::u16string> names{data.cFileName};
  std::vector<DWORD> attributes{data.dwFileAttributes};
  while (FindNextFileW(find, &data)) {
    names.push_back(data.cFileName);
    attributes.push_back(data.dwFileAttributes);
  }
  // Tells a normal end of the listing from a failure, and is read before FindClose can change the
  // last error.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(find));
  // The order ignores case and compares character by character, so OEM10 precedes oem2 because '1'
  // sorts before '2'. oem1.pnf fails on its extension and usb.inf on its start.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"OEM10.INF", u"oem2.inf", u"oemdir.inf"}));
  EXPECT_EQ(attributes[2], FILE_ATTRIBUTE_DIRECTORY);
  // A folder without a match and a folder that does not exist give different errors, here and two
  // lines below.
  EXPECT_EQ(FindFirstFileW(u"C:\\Windows\\inf\\x?.inf", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileW(u"C:\\Nowhere\\*.inf", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  find = FindFirstFileW(u"C:\\Windows\\inf\\usb.inf", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 1u);
  FindClose(find);
}

TEST(SystemMessages, KnownCodesHaveTheirTexts) {
  WCHAR text[128] = {};
  // The count covers the 39 characters of the sentence plus the carriage return and line feed,
  // without the terminator.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 3000, 0, text, 128, nullptr), 41u);
  EXPECT_EQ(std::u16string(text), u"The specified print monitor is unknown.\r\n");
  // A buffer that is too small gets a failure and not a shortened text.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 3000, 0, text, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  WCHAR* block = nullptr;
  // With the allocate flag the buffer argument is really the address of a pointer, hence the cast.
  // The call stores a new block there, which the caller releases with LocalFree.
  ASSERT_NE(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0,
                           reinterpret_cast<WCHAR*>(&block), 0, nullptr),
            0u);
  EXPECT_EQ(std::u16string(block), u"Access is denied.\r\n");
  LocalFree(block);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 424242, 0, text, 128, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

}  // namespace
