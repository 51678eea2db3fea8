// Every store of the host root with its file damaged the ways that happen (cut short by a crash,
// empty, not JSON, JSON of the wrong shape): the calls that read it fail with their interface's
// error, the file stays as it was, and no later call writes over it. And the check of a root,
// which names each damaged file with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "../internal/rootstate.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/net.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/usb.h"
#include "testkit/hostroot.h"
#include "testkit/program.h"

namespace sp = kq::spooler;
namespace net = kq::net;

namespace {

// Reads the file in binary, so the comparisons are byte for byte. A missing file gives an empty
// string, just as an empty file does; where that difference matters the caller must also ask
// whether the file exists, as Exercise does for the journal.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `text` is a std::string and not a C string because one of the damages holds zero bytes. `name`
// goes into the failure trace.
struct Damage {
  const char* name;
  std::string text;
};

// The four ways a store's file is found damaged: `whole` is a good file of the store, of which the
// first case keeps the first half (a crash in the middle of a write without a rename); `shape` is
// JSON that the store cannot use.
std::vector<Damage> Damages(const std::string& whole, const std::string& shape) {
  // Half of a JSON object lacks its closing brace, so it cannot parse. In the third case the
  // length 9 is given because the literal ends in two zero bytes, where a plain C string would
  // stop. The literal is split after \x7f because the E that follows is a hex digit and would be
  // read as part of the escape.
  return {{"cut short", whole.substr(0, whole.size() / 2)},
          {"empty", ""},
          {"not JSON", std::string("\x7f"
                                   "ELF\x02\x01\x01\0\0",
                                   9)},
          {"JSON of the wrong shape", shape}};
}

// Writes the damaged file, runs `calls` (which check their own errors and make the changes a
// program would make next) twice, and checks that the file and the journal beside it were left
// exactly as they were.
void Exercise(kq::testkit::TempHostRoot& root, const char* file, const std::vector<Damage>& damages,
              const std::function<void()>& calls) {
  // The `/` adds a path component, while `+=` on the next line appends to the name itself:
  // spooler/spooler.json gives spooler/spooler.json.journal.
  std::filesystem::path journal = root.path() / file;
  journal += ".journal";
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    root.WriteFile(file, d.text);
    // Taken after the damaged file is written and before the calls, so a difference found below
    // comes from the calls alone. The setup may or may not have left a journal; either state has
    // to survive.
    const bool hadJournal = std::filesystem::exists(journal);
    const std::string journalBytes = Slurp(journal);
    calls();
    calls();  // and again: the first failure changed nothing
    // Compared with the text that was written, so a repair, a truncation or a fresh empty store
    // put in its place would each fail here.
    EXPECT_EQ(Slurp(root.path() / file), d.text);
    EXPECT_EQ(std::filesystem::exists(journal), hadJournal);
    EXPECT_EQ(Slurp(journal), journalBytes);
  }
}

// The handle is opened while the file is still good, because the calls that take a handle could
// not be reached otherwise: OpenPrinterW itself fails once the file is damaged. The wrong shape
// has "jobs" as an object, where the store keeps a list.
TEST(DamagedStore, TheSpoolersCallsFailWithInvalidDataAndWriteNothing) {
  kq::testkit::TempHostRoot root;
  // The queue gives admin full access, and the handle below asks for PRINTER_ALL_ACCESS, so the
  // current user is set first.
  sp::SetCurrentUser(u"admin");
  ASSERT_TRUE(sp::AddQueue({.name = u"Q", .driver = u"D", .port = u"FILE:", .fullAccess = {u"admin"}}));
  HANDLE opened = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(u"Q", &opened, &all));  // before the damage
  const std::string whole = Slurp(root.path() / "spooler/spooler.json");
  Exercise(root, "spooler/spooler.json",
           Damages(whole, R"({"queues": [{"name": "Q", "port": "FILE:"}], "jobs": {"1": "printed"}})"), [&] {
             HANDLE h = nullptr;
             // The last error is cleared before each call that reports through it, so a code left
             // by the call before cannot pass for this one's.
             SetLastError(0);
             EXPECT_FALSE(OpenPrinterW(u"Q", &h, nullptr));
             EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
             DWORD needed = 0, returned = 0;
             SetLastError(0);
             // With no queues this same call succeeds and returns 0 entries, so the failure here
             // is what tells a damaged store from an empty one.
             EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
             EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
             std::u16string doc = u"d";
             // The structure takes a pointer to writable text, hence the local string `doc`
             // instead of a literal.
             DOC_INFO_1W info{doc.data(), nullptr, nullptr};
             SetLastError(0);
             EXPECT_EQ(StartDocPrinterW(opened, 1, reinterpret_cast<BYTE*>(&info)), 0u);
             EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
             BYTE value[4] = {1, 2, 3, 4};
             // SetPrinterDataW returns its error code directly, so the last error is not looked
             // at.
             EXPECT_EQ(SetPrinterDataW(opened, u"V", REG_BINARY, value, 4), ERROR_INVALID_DATA);
             SetLastError(0);
             // A queue with a new name is a plain write. Had the damaged file been taken for an
             // empty store, this call would have replaced it with one holding only Fresh.
             EXPECT_FALSE(sp::AddQueue({.name = u"Fresh", .driver = u"D", .port = u"FILE:"}));
             EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
             // Jobs has no error to return in this check; on a damaged store it gives an empty
             // list.
             EXPECT_TRUE(sp::Jobs().empty());
           });
  ClosePrinter(opened);
}

// In the wrong shape the instance id is a number instead of text. Enumeration, opening by path,
// the device id query and delivery each have their own way to fail, and all carry
// ERROR_INVALID_DATA.
TEST(DamagedStore, TheUsbCallsFailWithInvalidDataAndWriteNothing) {
  kq::testkit::TempHostRoot root;
  kq::usb::AddPrinter({.instanceId = u"USB\\VID_1A2B&PID_0006\\KQ1", .portName = u"USB001", .deviceId = "MDL:X;"});
  const std::string whole = Slurp(root.path() / "usb/usb.json");
  Exercise(root, "usb/usb.json", Damages(whole, R"({"printers": [{"instance_id": 7, "port_name": "USB001"}]})"), [&] {
    SetLastError(0);
    EXPECT_EQ(
        SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
        INVALID_DEVINFO_HANDLE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    SetLastError(0);
    // The path is the first printer's instance id in lower case with # for each backslash,
    // followed by the interface class: USB\VID_1A2B&PID_0006\KQ1 becomes
    // usb#vid_1a2b&pid_0006#kq1. It names a device that was in the good file, so a wrong name is
    // not the cause of the failure.
    EXPECT_EQ(
        OpenUsbDevice(u"\\\\?\\usb#vid_1a2b&pid_0006#kq1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", GENERIC_READ, 0, 0),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    std::string id;
    SetLastError(0);
    EXPECT_FALSE(kq::usb::DeviceIdOfPort(u"USB001", id));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_EQ(kq::usb::DeliverToPort(u"USB001", "job").error, ERROR_INVALID_DATA);
    // One change adds a record and the other alters an existing one. No result is checked here;
    // Exercise sees from the file's bytes that neither was written.
    kq::usb::AddPrinter({.instanceId = u"USB\\VID_1A2B&PID_0006\\KQ2", .portName = u"USB002"});
    kq::usb::SetPresent(u"USB\\VID_1A2B&PID_0006\\KQ1", false);
  });
}

// WSANO_RECOVERY differs from the host-not-found answer that an unknown name gets, so a program
// can tell a broken table from a missing host. The name asked for is one the good table held.
TEST(DamagedStore, ResolutionFailsWithNoRecoveryAndTheHostTableIsNotWritten) {
  kq::testkit::TempHostRoot root;
  net::WSADATA wsa;
  // Winsock has to be started before GetAddrInfoW may be called; WSACleanup at the end pairs with
  // it.
  ASSERT_EQ(net::WSAStartup(net::MAKEWORD(2, 2), &wsa), 0);
  net::AddHost("printer-a", {"127.0.0.61"});
  const std::string whole = Slurp(root.path() / "net/hosts.json");
  Exercise(root, "net/hosts.json", Damages(whole, R"({"hosts": ["printer-a", "127.0.0.61"]})"), [&] {
    net::ADDRINFOW* list = nullptr;
    EXPECT_EQ(net::GetAddrInfoW(u"printer-a", nullptr, nullptr, &list), net::WSANO_RECOVERY);
    // The list stays null on failure, so there is nothing to free.
    EXPECT_EQ(list, nullptr);
    // Two different changes to the same file, a host and the resolver switch; both must leave the
    // damaged bytes alone.
    net::AddHost("printer-b", {"127.0.0.62"});
    net::EnableSystemResolver(true);
  });
  net::WSACleanup();
}

TEST(DamagedStore, TheEchoFailsWithAGeneralFailureAndTheScriptIsNotWritten) {
  kq::testkit::TempHostRoot root;
  net::ScriptEcho("127.0.0.63", net::EchoAnswer::Reply, 0);
  const std::string whole = Slurp(root.path() / "net/icmp.json");
  Exercise(root, "net/icmp.json", Damages(whole, R"({"scripted": true, "answers": {"127.0.0.63": {"answer": "yes"}}})"),
           [&] {
             // The handle is opened with the script already damaged; the failure is expected from
             // the echo, not from the opening.
             HANDLE icmp = net::IcmpCreateFile();
             // The reply buffer receives a structure with a pointer in it, hence the alignment to
             // 8.
             alignas(8) unsigned char reply[64] = {};
             SetLastError(0);
             EXPECT_EQ(net::IcmpSendEcho(icmp, 0x3F00007F, nullptr, 0, nullptr, reply, sizeof reply, 1000), 0u);
             EXPECT_EQ(GetLastError(), net::IP_GENERAL_FAILURE);
             net::IcmpCloseHandle(icmp);
             EXPECT_TRUE(net::ScriptedEchoLog().empty());
             net::ScriptEcho("127.0.0.64", net::EchoAnswer::Silent, 0);
             net::UseScriptedEcho();
           });
}

// The key is created and kept open before the damage, so the calls on an open key are tested as
// well as those that open one. In the wrong shape the inner "keys" is a list, where the outer one
// is an object. Registry calls return their status, so the last error plays no part.
TEST(DamagedStore, TheRegistryFailsWithRegistryCorruptAndTheHiveIsNotWritten) {
  kq::testkit::TempHostRoot root;
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  const std::string whole = Slurp(root.path() / "registry/HKLM.json");
  Exercise(
      root, "registry/HKLM.json", Damages(whole, R"({"keys": {"SOFTWARE": {"keys": [], "values": {}}}, "values": {}})"),
      [&] {
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin", 0, KEY_READ, &k), ERROR_REGISTRY_CORRUPT);
        DWORD size = 4, value = 0;
        EXPECT_EQ(RegQueryValueExW(key, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_REGISTRY_CORRUPT);
        // Setting, creating and deleting would each rewrite the hive, so each has to be refused
        // before it writes.
        EXPECT_EQ(RegSetValueExW(key, u"W", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                  nullptr),
                  ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(RegDeleteValueW(key, u"V"), ERROR_REGISTRY_CORRUPT);
      });
  RegCloseKey(key);
}

TEST(DamagedStore, TheMachinesQueriesAnswerAsAMachineWithoutSettingsAndWriteNothing) {
  // The machine's queries have no error of their own: a damaged machine.json answers as a root
  // without one does, and a change to it is refused.
  kq::testkit::TempHostRoot root;
  // Both defaults are read while the root has no machine.json; they are what the damaged file must
  // answer with later, so this must come before the two setters.
  const kq::host::OsVersion plain = kq::host::GetOsVersion();
  const UINT plainCodePage = GetACP();
  kq::host::SetOsVersion({6, 1, 7601, VER_NT_WORKSTATION});
  kq::host::SetAnsiCodePage(932);
  // Makes sure the setting took effect, so that going back to the default below means something.
  ASSERT_EQ(GetACP(), 932u);
  const std::string whole = Slurp(root.path() / "machine.json");
  // Only "major" is wrong here; the code page 932 is well formed. GetACP must still give the
  // default, so one unusable member makes the whole file count as unusable.
  Exercise(root, "machine.json", Damages(whole, R"({"os": {"major": "six"}, "ansi_code_page": 932})"), [&] {
    const kq::host::OsVersion v = kq::host::GetOsVersion();
    EXPECT_EQ(v.major, plain.major);
    EXPECT_EQ(v.build, plain.build);
    EXPECT_EQ(GetACP(), plainCodePage);
    kq::host::SetOsVersion({5, 1, 2600, VER_NT_WORKSTATION});
    kq::host::SetAnsiCodePage(1252);
  });
}

TEST(DamagedStore, AMissingFileIsStillAnEmptyStore) {
  kq::testkit::TempHostRoot root;
  // `returned` starts at 7 so that the 0 checked below must have been written by the call.
  DWORD needed = 0, returned = 7;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(returned, 0u);
  HDEVINFO set =
      SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  // A set with no devices is still a valid handle, unlike the INVALID_DEVINFO_HANDLE that a
  // damaged file gives.
  ASSERT_NE(set, INVALID_DEVINFO_HANDLE);
  SetupDiDestroyDeviceInfoList(set);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  // Sound files get a row too, so an empty result also shows that the reads above created no state
  // file.
  EXPECT_TRUE(kq::host::CheckRoot(root.path()).empty()) << "nothing to check in an empty root";
}

// A row comes back for each state file present, in a fixed order, with an empty reason when it
// reads whole. machine.json has no row because this root has none.
TEST(DamagedStore, TheCheckOfARootNamesEachDamagedFileWithItsReason) {
  kq::testkit::TempHostRoot root;
  ASSERT_TRUE(sp::AddQueue({.name = u"Q", .driver = u"D", .port = u"FILE:"}));
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Veltrin", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(key);
  root.WriteFile("usb/usb.json", R"({"controllers": [{"path": "\\\\?\\pci#hc0", "root_)");
  root.WriteFile("net/hosts.json", "");
  root.WriteFile("net/icmp.json", R"({"scripted": true, "log": [1, 2]})");
  root.WriteFile("registry/HKLM.json", "hive");
  const std::string spooler = Slurp(root.path() / "spooler/spooler.json");

  struct Row {
    std::string file;
    std::string reason;  // how it begins; empty: the store reads whole
  } expected[] = {
      {"spooler/spooler.json", ""},
      {"usb/usb.json", "cut short"},
      {"net/hosts.json", "the file is empty"},
      {"net/icmp.json", "the echo script's \"log\" is a list, not a list of texts"},
      {"registry/HKCU.json", ""},
      {"registry/HKLM.json", "not JSON"},
  };
  const auto rows = kq::host::CheckRoot(root.path());
  // The loop indexes `expected` by the row number, so a different count has to stop the test here.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].file);
    EXPECT_EQ(rows[i].file, expected[i].file);
    // Compares only the beginning, as a reason may go on with details. An empty expectation would
    // match anything this way ("" equals ""), so the next check also demands that both are empty
    // or neither is.
    EXPECT_EQ(rows[i].reason.substr(0, expected[i].reason.size()), expected[i].reason) << rows[i].reason;
    EXPECT_EQ(rows[i].reason.empty(), expected[i].reason.empty()) << rows[i].reason;
  }
  EXPECT_EQ(Slurp(root.path() / "spooler/spooler.json"), spooler) << "the check changes nothing";
  EXPECT_EQ(Slurp(root.path() / "registry/HKLM.json"), "hive");
}

// A path that exists but cannot be read as a file must be reported; treating it like a missing
// file would let a later call start a new store there.
TEST(DamagedStore, AStoreThatIsAFolderOrCannotBeReadIsNamedSoAndNeverTakenForAnEmptyOne) {
  kq::testkit::TempHostRoot root;
  std::filesystem::create_directories(root.path() / "spooler/spooler.json");
  std::filesystem::create_directories(root.path() / "usb");
  // A name that cannot be opened, whoever asks (a permission would not stop the superuser).
  std::filesystem::create_symlink("usb.json", root.path() / "usb/usb.json");
  root.WriteFile("net/hosts.json", "{\"hosts\": ");

  struct Row {
    std::string file;
    std::string reason;
  } expected[] = {
      {"spooler/spooler.json", "it is a folder, not a file"},
      {"usb/usb.json", "the file cannot be read (Too many levels of symbolic links)"},
      {"net/hosts.json", "cut short"},
  };
  const auto rows = kq::host::CheckRoot(root.path());
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].file);
    EXPECT_EQ(rows[i].file, expected[i].file);
    // The system's own wording is expected in brackets for the link, which points to its own name,
    // so following it never ends.
    EXPECT_EQ(rows[i].reason.substr(0, expected[i].reason.size()), expected[i].reason) << rows[i].reason;
  }
  // The spooler's calls fail on it as on a damaged file, and write nothing in its place.
  SetLastError(0);
  EXPECT_FALSE(sp::AddQueue({.name = u"Q", .driver = u"D", .port = u"FILE:"}));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "spooler/spooler.json"));
  // is_symlink looks at the link itself; a check that follows it would run into the loop.
  EXPECT_TRUE(std::filesystem::is_symlink(root.path() / "usb/usb.json"));
}

// A journal of `lines` (each with its right checksum) after the document `document`.
std::string JournalAfter(const std::string& document, const std::vector<std::string>& lines) {
  // Sixteen hex digits and the closing zero.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(kq::rootstate::Checksum(document)));
  std::string out = "kq-journal " + std::to_string(document.size()) + " " + hash + " 0000000000000001\n";
  for (const auto& line : lines) {
    // The checksum covers the line without its newline. With it right, a complaint about the line
    // must come from what the line holds.
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(kq::rootstate::Checksum(line)));
    out += std::string(hash) + " " + line + "\n";
  }
  return out;
}

// State files made to cost a crash or gigabytes: values nested 100,000 deep in the document or in
// a journal line, and a journal line that doubles the document 40 times. The check names each as
// damage, the spooler's calls fail with its error, and both files stay as they are.
TEST(DamagedStore, HostileStateFilesAreDamageAndCostNoMoreThanTheirSize) {
  const std::string empty = R"({"ports":[],"queues":[],"jobs":[]})";
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Builds one journal line with 40 copy operations, to the paths /d0 to /d39. Applied in turn,
  // they would grow 34 bytes past 34 * 2^40, about 37 trillion, so the line must be refused before
  // it is carried out.
  std::string doubling = "[";
  for (int i = 0; i < 40; ++i)
    doubling += std::string(i ? "," : "") + R"({"op":"copy","from":"","path":"/d)" + std::to_string(i) + "\"}";
  doubling += "]";
  struct Case {
    const char* name;
    std::string document, journal;  // no journal when empty
    std::string file, reason;       // the file the check names and how its reason begins
  } cases[] = {
      {"a member nested 100,000 deep", R"({"ports":[],"queues":[],"jobs":[],"deep":)" + deep + "}", "",
       "spooler/spooler.json", "the document holds arrays and objects nested deeper than"},
      {"a journal line adding a value nested 100,000 deep", empty,
       JournalAfter(empty, {R"([{"op":"add","path":"/deep","value":)" + deep + "}]"}), "spooler/spooler.json.journal",
       "journal line 2 holds arrays and objects nested deeper than"},
      {"a journal line of 40 copies of the document", empty, JournalAfter(empty, {doubling}),
       "spooler/spooler.json.journal", "journal line 2 holds a change the stores never write (\"copy\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case, so the journal of one case is not found beside the document of the
    // next.
    kq::testkit::TempHostRoot root;
    root.WriteFile("spooler/spooler.json", c.document);
    if (!c.journal.empty()) root.WriteFile("spooler/spooler.json.journal", c.journal);
    const auto rows = kq::host::CheckRoot(root.path());
    // Just one row: in the last two cases the document is good and the damage is reported under
    // the journal's name alone.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].file, c.file);
    EXPECT_EQ(rows[0].reason.substr(0, c.reason.size()), c.reason) << rows[0].reason;
    for (int attempt = 0; attempt < 2; ++attempt) {  // the print command adds its port first
      SetLastError(0);
      EXPECT_FALSE(sp::AddPort({.name = u"USB001", .kind = sp::PortKind::Usb}));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
      EXPECT_TRUE(sp::Jobs().empty());
    }
    EXPECT_EQ(Slurp(root.path() / "spooler/spooler.json"), c.document);
    // For the first case no journal was written, and a missing file reads as the empty string that
    // `journal` holds.
    EXPECT_EQ(Slurp(root.path() / "spooler/spooler.json.journal"), c.journal);
  }
}

// The exit code is 0 when every store reads whole, 1 when a file is damaged and 2 when the folder
// is not a host root. Without arguments the program takes the root from KQ_HOST_ROOT; otherwise
// from its argument.
TEST(DamagedStore, TheCheckRootProgramNamesEachFileAndTellsByItsExitCode) {
  kq::testkit::TempHostRoot root;
  ASSERT_TRUE(sp::AddQueue({.name = u"Q", .driver = u"D", .port = u"FILE:"}));
  const auto check = [&](const std::vector<std::string>& arguments) {
    return kq::testkit::RunProgram(KQ_CHECKROOT, arguments, {"KQ_HOST_ROOT=" + root.path().string()});
  };
  auto r = check({});
  EXPECT_EQ(r.status, 0) << r.err;
  // The output is compared in full: the queue added above made the one state file that is counted.
  EXPECT_EQ(r.out, "  spooler/spooler.json: reads whole\n" + root.path().string() +
                       ": every store reads whole (1 state files).\n");

  root.WriteFile("spooler/spooler.json", R"({"queues": [ {"name": "KQV)");
  root.WriteFile("net/hosts.json", R"({"hosts": 7})");
  r = check({root.path().string()});
  EXPECT_EQ(r.status, 1);
  // The text in brackets is left open by searching for the part before it.
  EXPECT_NE(r.out.find("  spooler/spooler.json: DAMAGED: cut short ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  net/hosts.json: DAMAGED: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": 2 of 2 state files cannot be used; they are left as they are.\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(Slurp(root.path() / "spooler/spooler.json"), R"({"queues": [ {"name": "KQV)");

  r = check({(root.path() / "no such folder").string()});
  EXPECT_EQ(r.status, 2);
  // This message goes to the error stream, while the reports on stores go to the output.
  EXPECT_NE(r.err.find("is not a host root"), std::string::npos) << r.err;
}

}  // namespace
